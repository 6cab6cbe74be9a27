#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <string>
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
