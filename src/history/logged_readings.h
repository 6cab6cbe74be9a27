#pragma once

#include <QString>
#include <cstdint>
#include <vector>

#include "link/status_frame.h"
#include "trend/log_reader.h"

namespace qeb::history {

// One row of a measurement log: its moment and the device fields as the log holds them
// (outputs back as "1"/"0"; brightness and contrast are not in the log and stay empty).
struct LoggedReading {
    std::int64_t timeSecs = 0;
    link::StatusFrame frame;
};

// The rows of the measurement log at `path`, by the trend's own reading of logs: the same
// refusals (trend::LogReadError) and the same dates, rows crossing midnight going on into the
// next day.
std::vector<LoggedReading> ReadLoggedReadings(const QString& path);

// One row of the trend's reading of a log as the history stores it.
LoggedReading LoggedReadingOf(trend::LogRow&& row);

}  // namespace qeb::history
