#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace qeb::history {

// Both ends included, in seconds since the epoch.
struct TimeRange {
    std::int64_t fromSecs = 0;
    std::int64_t toSecs = 0;
};

// FROM and TO of an export: "yyyy-MM-dd" or "yyyy-MM-ddThh:mm[:ss]", local time. As TO, a date
// alone takes in that whole day and a time without seconds its whole minute. Nothing for a text
// of another form or a date that does not exist.
std::optional<std::int64_t> ParseRangeStart(const QString& text);
std::optional<std::int64_t> ParseRangeEnd(const QString& text);

}  // namespace qeb::history
