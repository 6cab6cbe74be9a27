#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "trend/trend_series.h"

namespace qeb::trend {

// Why a file is not a measurement log of this program; the window words it for the user.
class LogReadError : public core::FileError {
public:
    enum class Reason {
        CannotOpen,  // missing, unreadable
        TooLarge,    // far beyond any log the program writes
        NotLogName,  // not "2016-10-01 {183005}.csv" nor its final form
        NoHeader,    // the first line is not the log's header
        BadRow,      // a row without nine fields, a time that is not hh:nn[:ss], outputs not on/off
    };
    LogReadError(Reason reason, int line, const std::string& what)
        : core::FileError(what), m_reason(reason), m_line(line) {}
    Reason reason() const { return m_reason; }
    // 1-based line of the file, 0 when the fault is not in a line.
    int line() const { return m_line; }

private:
    Reason m_reason;
    int m_line;
};

// A year of one row a minute is about 30 MB; a bigger file is not one of ours.
inline constexpr qint64 kLogFileLimitBytes = 64LL * 1024 * 1024;

// When the log named `fileName` (without folder) was started: both the running name
// "2016-10-01 {183005}.csv" and the final one "2016-10-01 {183005}    2016-10-01 {190210}.csv".
std::optional<QDateTime> LogStartFromFileName(const QString& fileName);

// One row of a measurement log: its moment (in UTC) and its device fields as the log holds them.
// The outputs are "on", "off" or "" (a state the device did not give as 0 or 1).
struct LogRow {
    QDateTime moment;
    std::string ph, phMin, phMax, ppm, kh, alarm, outO2, outCO2;
};

class RowTimeLine;

// A measurement log read one row at a time, so a file of any accepted size costs a line's memory:
// the same checks and the same moments as ReadMeasurementLogRows, which reads through it. The
// name, the size and the header are checked on construction; a bad row throws when reached.
class MeasurementLogStream {
public:
    // Throws LogReadError.
    explicit MeasurementLogStream(const QString& path);
    ~MeasurementLogStream();
    MeasurementLogStream(const MeasurementLogStream&) = delete;
    MeasurementLogStream& operator=(const MeasurementLogStream&) = delete;

    // The next row, or none at the end. A row in the skipped spring hour is passed over and its
    // line number added to `skippedLines` when given. Throws LogReadError.
    std::optional<LogRow> Next(std::vector<int>* skippedLines = nullptr);
    qint64 BytesRead() const { return m_bytesRead; }
    qint64 FileBytes() const { return m_fileBytes; }

private:
    // One line without its line end, or none at the end of the file.
    std::optional<std::string_view> ReadLine();

    QFile m_file;
    qint64 m_fileBytes = 0;
    qint64 m_bytesRead = 0;
    int m_lineNumber = 0;
    std::unique_ptr<RowTimeLine> m_timeLine;
    std::array<char, 1024> m_line{};
};

// The rows of a measurement log. Rows carry only the wall-clock time of day, read with the rules
// of the machine's time zone (the zone the log was written in is not in the file): the next row
// is the first moment at or after the row before that the clock showed that time, so a time
// earlier on the clock is the next day, and the hour the clock repeats in autumn goes on in
// order. A time the clock skipped in spring was never shown by this zone: its row is left out,
// and its line number added to `skippedLines` when given. Throws LogReadError.
std::vector<LogRow> ReadMeasurementLogRows(const QString& path,
                                           std::vector<int>* skippedLines = nullptr);

// The same rows as points on the time line.
std::vector<TrendPoint> ReadMeasurementLog(const QString& path);

}  // namespace qeb::trend
