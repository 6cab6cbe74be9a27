#pragma once

#include <QDateTime>
#include <cstdint>

#include "ui/language_texts.h"

// What the trend window's files share: spans, the clock reading and texts used by more than one
// of them. Not for use outside the trend window's files.
namespace qeb::ui::trend_window_parts {

inline constexpr qint64 kHourMs = 60LL * 60 * 1000;
inline constexpr qint64 kDayMs = 24 * kHourMs;
inline constexpr std::int64_t kDaySecs = 24 * 60 * 60;

inline constexpr Phrase kImport{"Importuj pliki pomiarów…", "Import logs…"};
inline constexpr Phrase kLogFilter{"Pliki pomiarów Qeb-01 (*.csv)",
                                   "Qeb-01 measurement logs (*.csv)"};

struct RangeChoice {
    Phrase text;
    std::int64_t secs;  // 0: everything
    const char* objectName;
};
inline constexpr RangeChoice kRangeChoices[] = {
    {{"1 h", "1 h"}, 60 * 60, "Range1h"},
    {{"24 h", "24 h"}, kDaySecs, "Range24h"},
    {{"7 dni", "7 days"}, 7 * kDaySecs, "Range7d"},
    {{"30 dni", "30 days"}, 30 * kDaySecs, "Range30d"},
    {{"1 rok", "1 year"}, 365 * kDaySecs, "Range1y"},
    {{"Wszystko", "All"}, 0, "RangeAll"},
};

inline qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

inline std::int64_t FloorSecs(qint64 ms) {
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

}  // namespace qeb::ui::trend_window_parts
