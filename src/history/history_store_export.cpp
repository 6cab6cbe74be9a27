/*
 * Writes stored readings or minute summaries in a time range out as CSV, and finds how much of a
 * range survives only as summaries. Both exports step a query in time order and add each row's
 * text to CsvOut. CsvOut hands the text to the device in chunks of about kChunkBytes and reports
 * progress after each chunk. ExportDate turns each row's time into date text. An SQL failure in
 * any query is passed to ReadFailed, which always throws, so the catch blocks need no return.
 */
#include <QDateTime>
#include <QFileDevice>
#include <QIODevice>
#include <cmath>
#include <cstdio>
#include <string>

#include "history/history_store.h"
#include "history/history_store_parts.h"
#include "monitor/measurement_log.h"

// Exporting stored readings, or the minute summaries, as CSV in the measurement log's style.
namespace qeb::history {
namespace {

// Chunk size in bytes. Progress is reported only when a chunk is written, so a smaller export may
// never call the progress callback.
constexpr std::size_t kChunkBytes = 64 * 1024;

// CSV text gathered in chunks. Every write is checked, the last flush too: a file keeps what
// it was given in a buffer of its own, so a full disk shows only when that goes to the system,
// and a small export is nothing but that last part.
class CsvOut {
public:
    CsvOut(QIODevice& out, const ExportProgress& progress) : m_out(out), m_progress(progress) {}

    std::string& Text() { return m_text; }
    // A row up to `timeSecs` is in Text().
    void RowDone(std::int64_t timeSecs) {
        m_text += monitor::kLogLineEnd;
        ++m_rows;
        // A single row longer than the chunk is still written whole; the size is only checked once
        // the row is complete.
        if (m_text.size() >= kChunkBytes) {
            Write();
            if (m_progress) {
                m_progress(timeSecs);
            }
        }
    }
    std::int64_t Finish() {
        Write();
        // Only file devices are flushed here, since other QIODevice kinds have no flush to check.
        // The returned count is data rows only, not the header.
        if (auto* file = qobject_cast<QFileDevice*>(&m_out); file != nullptr && !file->flush()) {
            Fail(file->errorString());
        }
        return m_rows;
    }

private:
    void Write() {
        if (m_out.write(m_text.data(), static_cast<qint64>(m_text.size())) !=
            static_cast<qint64>(m_text.size())) {
            Fail(m_out.errorString());
        }
        m_text.clear();
    }
    [[noreturn]] static void Fail(const QString& why) {
        throw core::FileError("Unable to write the export (" + why.toStdString() + ")");
    }

    QIODevice& m_out;
    const ExportProgress& m_progress;
    std::string m_text;
    std::int64_t m_rows = 0;
};

// The local date of a moment as the export writes it; one local-time conversion per day, not
// per row.
class ExportDate {
public:
    const std::string& Of(std::int64_t secs) {
        if (secs < m_dayStart || secs >= m_dayEnd) {
            const QDate date = QDateTime::fromSecsSinceEpoch(secs).date();
            m_dayStart = date.startOfDay().toSecsSinceEpoch();
            // The next day's start is asked for, not start plus 86400, so days of 23 or 25 hours
            // are bounded correctly.
            m_dayEnd = date.addDays(1).startOfDay().toSecsSinceEpoch();
            m_text = date.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        }
        return m_text;
    }

private:
    // Start 1 and end 0 make an empty range that every value falls outside, so the first call
    // always converts.
    std::int64_t m_dayStart = 1;
    std::int64_t m_dayEnd = 0;
    std::string m_text;
};

// Hundredths as the device writes a pH, "7,05"; nothing for an unknown value.
std::string PhField(const Statement& query, int column) {
    if (query.IsNull(column)) {
        return {};
    }
    // The stored value is in hundredths, so 705 becomes "7,05" and 700 becomes "7,00".
    const std::int64_t cents = query.Int(column);
    char text[32];
    std::snprintf(text, sizeof text, "%lld,%02lld", static_cast<long long>(cents / 100),
                  static_cast<long long>(cents % 100));
    return text;
}

}  // namespace

std::int64_t HistoryStore::ExportCsv(const TimeRange& range, QIODevice& out,
                                     const std::optional<QString>& port,
                                     const ExportProgress& progress) try {
    // BETWEEN includes both ends of the range. Ordering by id after t keeps readings with equal
    // times in the order they were stored.
    Statement query(m_db,
                    port ? "SELECT t, f_ph, f_ph_min, f_ph_max, f_ppm, f_kh, f_alarm, f_out_o2, "
                           "f_out_co2 FROM readings WHERE t BETWEEN ?1 AND ?2 AND source IN "
                           "(SELECT id FROM sources WHERE port = ?3) ORDER BY t, id"
                         : "SELECT t, f_ph, f_ph_min, f_ph_max, f_ppm, f_kh, f_alarm, f_out_o2, "
                           "f_out_co2 FROM readings WHERE t BETWEEN ?1 AND ?2 ORDER BY t, id");
    query.Bind(1, range.fromSecs).Bind(2, range.toSecs);
    if (port) {
        query.BindText(3, *port);
    }
    ResetOnExit reset(query);
    CsvOut csv(out, progress);
    // The log header has no date column, because each log row is given date and time together as
    // its first text.
    csv.Text() = "Date;";
    csv.Text() += monitor::kLogHeader;
    csv.Text() += monitor::kLogLineEnd;
    ExportDate date;
    // One frame is reused for every row, and each row overwrites all eight of its fields.
    link::StatusFrame frame;
    while (query.Step()) {
        const std::int64_t t = query.Int(0);
        frame.PH = query.Text(1);
        frame.PHmin = query.Text(2);
        frame.PHmax = query.Text(3);
        frame.PPM = query.Text(4);
        frame.KH = query.Text(5);
        frame.Alarm = query.Text(6);
        frame.OutO2 = query.Text(7);
        frame.OutCO2 = query.Text(8);
        const QTime time = QDateTime::fromSecsSinceEpoch(t).time();
        char timeText[16];
        // The leading ";" separates this time from the date text it is appended to.
        std::snprintf(timeText, sizeof timeText, ";%02d:%02d:%02d", time.hour(), time.minute(),
                      time.second());
        csv.Text() += monitor::LogRow(date.Of(t) + timeText, frame);
        csv.RowDone(t);
    }
    return csv.Finish();
} catch (const SqlFailure& failure) {
    ReadFailed(m_path, failure);
}

std::int64_t HistoryStore::ExportSummariesCsv(const TimeRange& range, QIODevice& out,
                                              const ExportProgress& progress) try {
    Statement query(m_db,
                    "SELECT m.start, m.readings, m.first_ph, m.low_ph, m.high_ph, m.last_ph, "
                    "m.co2_sum, m.co2_count, m.o2_on, m.co2_on, s.port FROM minutes m "
                    "JOIN sources s ON s.id = m.source WHERE m.start BETWEEN ?1 AND ?2 "
                    "ORDER BY m.start, m.source");
    // The lower bound goes through StepStart with the minute length, so a summary whose minute
    // began before range.fromSecs can still match.
    query.Bind(1, StepStart(range.fromSecs, kSecondsPerMinute)).Bind(2, range.toSecs);
    ResetOnExit reset(query);
    CsvOut csv(out, progress);
    csv.Text() = std::string(kSummaryExportHeader) + std::string(monitor::kLogLineEnd);
    ExportDate date;
    while (query.Step()) {
        const std::int64_t start = query.Int(0);
        const std::int64_t readings = query.Int(1);
        const QTime time = QDateTime::fromSecsSinceEpoch(start).time();
        char fields[64];
        std::snprintf(fields, sizeof fields, ";%02d:%02d;%lld;", time.hour(), time.minute(),
                      static_cast<long long>(readings));
        std::string& row = csv.Text();
        row += date.Of(start) + fields;
        row += PhField(query, 2) + ";" + PhField(query, 3) + ";" + PhField(query, 4) + ";" +
               PhField(query, 5) + ";";
        // With no CO2 values in the minute, the mean field stays empty. Otherwise a sum of 2400
        // over 3 values gives "800.0", written as "800,0".
        if (const std::int64_t co2Count = query.Int(7); co2Count > 0) {
            std::snprintf(fields, sizeof fields, "%.1f",
                          query.Real(6) / static_cast<double>(co2Count));
            std::string mean(fields);
            mean.replace(mean.find('.'), 1, ",");
            row += mean;
        }
        // A minute with zero readings divides by 1, not 0. With 60 readings and o2_on at 30, the
        // O2 field is 50.
        const double count = static_cast<double>(std::max<std::int64_t>(1, readings));
        std::snprintf(fields, sizeof fields, ";%ld;%ld;",
                      std::lround(100.0 * static_cast<double>(query.Int(8)) / count),
                      std::lround(100.0 * static_cast<double>(query.Int(9)) / count));
        row += fields;
        // The port is the one free-text field in the row, so it goes through SpreadsheetSafeField.
        row += monitor::SpreadsheetSafeField(query.Text(10));
        csv.RowDone(start);
    }
    return csv.Finish();
} catch (const SqlFailure& failure) {
    ReadFailed(m_path, failure);
}

// Returns the part of the range covered by minute summaries whose readings are gone, clipped to
// the range, together with how many readings those minutes counted.
std::optional<SummaryOnlySpan> HistoryStore::SummaryOnlyPart(const TimeRange& range) try {
    // Retention takes the oldest readings first: a minute that ended before the oldest kept
    // reading has none left.
    Statement query(m_db,
                    "SELECT min(first_t), max(last_t), sum(readings) FROM minutes "
                    "WHERE start BETWEEN ?1 AND ?2 AND last_t >= ?3 AND first_t <= ?2 "
                    "AND last_t < coalesce((SELECT min(t) FROM readings), ?2 + 1)");
    // Parameter 3 keeps minutes whose last reading is at or after range.fromSecs. A summary that
    // starts early but ends before the range is therefore not counted.
    query.Bind(1, StepStart(range.fromSecs, kSecondsPerMinute))
        .Bind(2, range.toSecs)
        .Bind(3, range.fromSecs);
    ResetOnExit reset(query);
    // An aggregate over no rows still yields one row of NULLs, so a NULL minimum means no such
    // minute. With no readings left at all, coalesce turns toSecs plus one into the limit, and
    // every matching minute counts.
    if (!query.Step() || query.IsNull(0)) {
        return std::nullopt;
    }
    return SummaryOnlySpan{std::max(range.fromSecs, query.Int(0)),
                           std::min(range.toSecs, query.Int(1)), query.Int(2)};
} catch (const SqlFailure& failure) {
    ReadFailed(m_path, failure);
}

}  // namespace qeb::history
