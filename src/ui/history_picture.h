#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "history/history_store.h"
#include "trend/trend_series.h"

namespace qeb::ui {

// How finely the trend reads the history for a span: single readings for a few hours, minute
// summaries up to a few days, hour summaries beyond, so that no span asks the file for more
// than a few thousand rows and a year draws as fast as an hour.
enum class HistoryDetail { Readings, Minutes, Hours };

inline constexpr std::int64_t kReadingsUpToSecs = 3 * 60 * 60;
inline constexpr std::int64_t kMinutesUpToSecs = 4 * 24 * 60 * 60;

HistoryDetail DetailFor(std::int64_t spanSecs);

// What the trend draws of the history over one span: the points in time order, cut into
// stretches where the history has no readings (the program was closed, the controller silent),
// and the alarm events of the span.
struct HistoryPicture {
    HistoryDetail detail = HistoryDetail::Readings;
    std::vector<trend::TrendPoint> points;
    // Index into `points` of the first point after each gap; no line is drawn across a gap.
    std::vector<std::size_t> gapsBefore;
    std::vector<history::AlarmEvent> alarms;
    std::size_t rowsRead = 0;
};

// A summary has no range or alarm limits (those are NaN in its points); its pH is drawn as its
// lowest and highest figures in the order they most likely came, its outputs as on when they
// were on for at least half of it.
HistoryPicture ReadHistoryPicture(history::HistoryStore& store, const history::TimeRange& range);

// Appends the points of this run that are newer than the picture's last point and inside
// `range`: the session commits readings once a second, the trend shows them at once.
void AppendLiveTail(HistoryPicture& picture, const std::vector<trend::TrendPoint>& live,
                    const history::TimeRange& range);

}  // namespace qeb::ui
