#include "history/logged_readings.h"

#include <string_view>

#include "trend/log_reader.h"

namespace qeb::history {
namespace {

// The log writes the device's "1"/"0" as on/off; anything else it left empty.
std::string OutputField(std::string_view text) {
    if (text == "on") {
        return "1";
    }
    if (text == "off") {
        return "0";
    }
    return {};
}

}  // namespace

LoggedReading LoggedReadingOf(trend::LogRow&& row) {
    LoggedReading reading;
    reading.timeSecs = row.moment.toSecsSinceEpoch();
    link::StatusFrame& frame = reading.frame;
    frame.PH = std::move(row.ph);
    frame.PHmin = std::move(row.phMin);
    frame.PHmax = std::move(row.phMax);
    frame.PPM = std::move(row.ppm);
    frame.KH = std::move(row.kh);
    frame.Alarm = std::move(row.alarm);
    frame.OutO2 = OutputField(row.outO2);
    frame.OutCO2 = OutputField(row.outCO2);
    return reading;
}

std::vector<LoggedReading> ReadLoggedReadings(const QString& path) {
    // The trend's reader decides what a log is and when each row was.
    std::vector<trend::LogRow> rows = trend::ReadMeasurementLogRows(path);
    std::vector<LoggedReading> readings;
    readings.reserve(rows.size());
    for (trend::LogRow& row : rows) {
        readings.push_back(LoggedReadingOf(std::move(row)));
    }
    return readings;
}

}  // namespace qeb::history
