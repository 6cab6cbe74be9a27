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

std::vector<LoggedReading> ReadLoggedReadings(const QString& path) {
    // The trend's reader decides what a log is and when each row was.
    const std::vector<trend::LogRow> rows = trend::ReadMeasurementLogRows(path);
    std::vector<LoggedReading> readings;
    readings.reserve(rows.size());
    for (const trend::LogRow& row : rows) {
        LoggedReading reading;
        reading.timeSecs = row.moment.toSecsSinceEpoch();
        link::StatusFrame& frame = reading.frame;
        frame.PH = row.ph;
        frame.PHmin = row.phMin;
        frame.PHmax = row.phMax;
        frame.PPM = row.ppm;
        frame.KH = row.kh;
        frame.Alarm = row.alarm;
        frame.OutO2 = OutputField(row.outO2);
        frame.OutCO2 = OutputField(row.outCO2);
        readings.push_back(std::move(reading));
    }
    return readings;
}

}  // namespace qeb::history
