#include "history/logged_readings.h"

#include <QFile>
#include <string_view>

#include "trend/log_reader.h"

namespace qeb::history {
namespace {

constexpr std::size_t kLogFieldCount = 9;

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find(';', start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return fields;
        }
        start = end + 1;
    }
}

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
    // The trend's reader decides what a log is and when each row was; this only keeps the
    // texts beside its points, row for row.
    const std::vector<trend::TrendPoint> points = trend::ReadMeasurementLog(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw trend::LogReadError(trend::LogReadError::Reason::CannotOpen, 0,
                                  file.errorString().toStdString());
    }
    const QByteArray content = file.read(trend::kLogFileLimitBytes + 1);
    const std::string_view text(content.constData(), static_cast<std::size_t>(content.size()));

    std::vector<LoggedReading> readings;
    readings.reserve(points.size());
    std::size_t at = text.find('\n');
    at = at == std::string_view::npos ? text.size() : at + 1;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::vector<std::string_view> fields = SplitFields(line);
        if (readings.size() >= points.size() || fields.size() != kLogFieldCount) {
            break;
        }
        LoggedReading reading;
        reading.timeSecs = points[readings.size()].timeMs / 1000;
        link::StatusFrame& frame = reading.frame;
        frame.PH = fields[1];
        frame.PHmin = fields[2];
        frame.PHmax = fields[3];
        frame.PPM = fields[4];
        frame.KH = fields[5];
        frame.Alarm = fields[6];
        frame.OutO2 = OutputField(fields[7]);
        frame.OutCO2 = OutputField(fields[8]);
        readings.push_back(std::move(reading));
    }
    if (readings.size() != points.size()) {
        // The file changed between the two reads (a log still being written).
        throw trend::LogReadError(trend::LogReadError::Reason::BadRow, 0,
                                  "The file changed while it was read");
    }
    return readings;
}

}  // namespace qeb::history
