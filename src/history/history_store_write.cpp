/*
 * Keeps the readings, alarm events and device commands that the Add methods queue in memory until
 * Flush writes them in one BEGIN IMMEDIATE transaction. Inside it the readings are inserted and
 * folded into minute and hour summaries, which are merged into the stored rows. The events and
 * commands are inserted, a chunk of old readings is pruned, and the transaction commits. If the
 * file is busy at the start, the queue waits for the next Flush. Any other failure rolls back,
 * drops the queue and stays quiet about later failures until a Flush succeeds. Source ids are
 * cached per port between flushes.
 */
#include <sqlite3.h>

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string_view>
#include <utility>

#include "history/history_store.h"
#include "history/history_store_parts.h"
#include "monitor/measurement.h"

// Writing: additions buffered between flushes, one transaction per Flush with its summaries,
// and retention deleting old single readings a chunk at a time.
namespace qeb::history {
namespace {

// The pH text a measurement log holds when the reading was above the scale.
constexpr std::string_view kLoggedAboveScale = ">10";

// Adds a summary of some readings to the stored one of the same step and source. Old values on
// the right of SET: the row before this update.
std::string MergeSummarySql(const char* table) {
    // The coalesce keeps the known side when one pH is NULL, since SQLite's min() and max() give
    // NULL if any argument is. On equal times, first_ph keeps the stored value because the test is
    // <, and last_ph takes the new one because the test is >=.
    return std::string("INSERT INTO ") + table +
           "(start, source, readings, first_t, first_ph, low_ph, high_ph, last_t, last_ph, "
           "co2_sum, co2_count, o2_on, co2_on) "
           "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13) "
           "ON CONFLICT(start, source) DO UPDATE SET "
           "readings = readings + excluded.readings, "
           "first_ph = CASE WHEN excluded.first_t < first_t THEN excluded.first_ph "
           "ELSE first_ph END, "
           "first_t = min(first_t, excluded.first_t), "
           "low_ph = coalesce(min(low_ph, excluded.low_ph), low_ph, excluded.low_ph), "
           "high_ph = coalesce(max(high_ph, excluded.high_ph), high_ph, excluded.high_ph), "
           "last_ph = CASE WHEN excluded.last_t >= last_t THEN excluded.last_ph "
           "ELSE last_ph END, "
           "last_t = max(last_t, excluded.last_t), "
           "co2_sum = co2_sum + excluded.co2_sum, "
           "co2_count = co2_count + excluded.co2_count, "
           "o2_on = o2_on + excluded.o2_on, co2_on = co2_on + excluded.co2_on";
}

// Builds the message a failed write reports, naming the file and SQLite's own message.
std::string ErrorText(const QString& path, const SqlFailure& failure) {
    return "Unable to write the history file " + Quoted(path) + " (" + failure.message + ")";
}

}  // namespace

// Turns the log's ">10" into the above-scale pH, with phCents set to that pH times 100, rounded.
monitor::Measurement MeasurementOfStored(const link::StatusFrame& frame) {
    monitor::Measurement m = monitor::MeasurementOf(frame);
    if (frame.PH == kLoggedAboveScale) {
        m.phAboveScale = true;
        m.ph = monitor::kPhAboveScale;
        m.phCents = std::lround(monitor::kPhAboveScale * 100.0);
    }
    return m;
}

// Each statement is prepared once for the connection and is reused by binding fresh values on
// every use.
HistoryStore::Statements::Statements(sqlite3* db)
    : insertReading(db,
                    "INSERT INTO readings(t, source, ph, range_low, range_high, alarm_margin, "
                    "co2_ppm, kh, o2_on, co2_on, brightness, contrast, f_ph, f_ph_min, "
                    "f_ph_max, f_ppm, f_kh, f_alarm, f_out_o2, f_out_co2, f_brightness, "
                    "f_contrast) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, "
                    "?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22)"),
      mergeMinute(db, MergeSummarySql("minutes").c_str()),
      mergeHour(db, MergeSummarySql("hours").c_str()),
      insertEvent(db,
                  "INSERT INTO alarm_events(t, program, kind, event, text) "
                  "VALUES(?1, ?2, ?3, ?4, ?5)"),
      insertCommand(db,
                    "INSERT INTO device_commands(t, program, kind, sent) "
                    "VALUES(?1, ?2, ?3, ?4)"),
      findSource(db, "SELECT id FROM sources WHERE program = ?1 AND port = ?2"),
      insertSource(db, "INSERT INTO sources(program, port) VALUES(?1, ?2)"),
      // Where retention took a minute's single readings, its summary still has the pH of its
      // first reading: the row stored before, by an import or live.
      sameFirstPh(db,
                  "SELECT 1 FROM minutes AS m WHERE start = ?1 AND first_ph IS ?2 AND NOT EXISTS "
                  "(SELECT 1 FROM readings WHERE t BETWEEN ?1 AND ?1 + 59 AND source = m.source) "
                  "LIMIT 1"),
      minuteHeld(db, "SELECT 1 FROM minutes WHERE start = ?1 LIMIT 1"),
      // The minute holds a kept reading of any controller with the log row's very fields: the
      // first frame of a minute is what the log wrote and what the live history stored too.
      sameReading(db,
                  "SELECT 1 FROM readings WHERE t BETWEEN ?1 AND ?1 + 59 AND f_ph IS ?2 "
                  "AND f_ph_min IS ?3 AND f_ph_max IS ?4 AND f_ppm IS ?5 AND f_kh IS ?6 "
                  "AND f_alarm IS ?7 AND f_out_o2 IS ?8 AND f_out_co2 IS ?9 LIMIT 1"),
      prune(db,
            "DELETE FROM readings WHERE id IN "
            "(SELECT id FROM readings WHERE t < ?1 ORDER BY t LIMIT ?2)"),
      begin(db, "BEGIN IMMEDIATE"),
      commit(db, "COMMIT") {}

// A negative count is clamped to 0, which turns retention off. Setting the backlog makes the next
// Flush prune at once instead of waiting out the interval.
void HistoryStore::SetKeepReadingsDays(int days) {
    m_keepReadingsDays = std::max(0, days);
    m_pruneBacklog = true;
}

void HistoryStore::AddReading(const link::StatusFrame& frame, const QDateTime& time,
                              const QString& port) {
    // The time is kept in whole seconds.
    PendingReading reading{time.toSecsSinceEpoch(), port, frame};
    // The readout may have given the pH a point; the history keeps the device's comma.
    if (reading.frame.PH.size() > 1 && reading.frame.PH[1] == '.') {
        reading.frame.PH[1] = ',';
    }
    m_readings.push_back(std::move(reading));
}

void HistoryStore::AddAlarmEvent(const QDateTime& time, const QString& kind, const QString& event,
                                 const QString& text) {
    m_events.push_back({false, time.toSecsSinceEpoch(), kind, event, text});
}

void HistoryStore::AddDeviceCommand(const QDateTime& time, const QString& kind,
                                    const std::string& sent) {
    // A command has no event, and its text is the string that was sent.
    m_events.push_back({true, time.toSecsSinceEpoch(), kind, {}, QString::fromStdString(sent)});
}

int HistoryStore::PendingCount() const {
    return static_cast<int>(m_readings.size() + m_events.size());
}

// Looks in the cache first, then in the sources table, and adds a row only when neither has the
// port. It runs inside Flush's transaction, which is why FailWrite empties the cache.
std::int64_t HistoryStore::SourceId(const QString& port) {
    if (const auto found = m_sourceIds.find(port); found != m_sourceIds.end()) {
        return found->second;
    }
    Statement& find = m_statements->findSource;
    find.BindText(1, m_program).BindText(2, port);
    std::int64_t id = 0;
    if (find.Step()) {
        id = find.Int(0);
        find.Reset();
    } else {
        m_statements->insertSource.BindText(1, m_program).BindText(2, port).Run();
        id = sqlite3_last_insert_rowid(m_db);
    }
    m_sourceIds.emplace(port, id);
    return id;
}

// Sums the batch in maps keyed by step start and source id. Each step and source then gets a
// single merge per Flush, however many of the batch's readings fall in it.
void HistoryStore::WriteReadings(const std::vector<PendingReading>& readings) {
    struct Summary {
        std::int64_t readings = 0;
        std::int64_t firstT = 0;
        long firstPh = monitor::Measurement::kUnknownCents;
        long lowPh = monitor::Measurement::kUnknownCents;
        long highPh = monitor::Measurement::kUnknownCents;
        std::int64_t lastT = 0;
        long lastPh = monitor::Measurement::kUnknownCents;
        double co2Sum = 0;
        std::int64_t co2Count = 0;
        std::int64_t o2On = 0;
        std::int64_t co2On = 0;
    };
    constexpr long kUnknown = monitor::Measurement::kUnknownCents;
    using Summaries = std::map<std::pair<std::int64_t, std::int64_t>, Summary>;
    Summaries minutes;
    Summaries hours;
    // With, for example, 30 days, the cutoff is now minus 2,592,000 seconds. With 0 days it is the
    // lowest int64, so every reading is inserted.
    const std::int64_t keepFromSecs =
        m_keepReadingsDays > 0
            ? QDateTime::currentSecsSinceEpoch() - m_keepReadingsDays * kSecondsPerDay
            : std::numeric_limits<std::int64_t>::min();

    for (const PendingReading& reading : readings) {
        const std::int64_t source = SourceId(reading.port);
        const monitor::Measurement m = MeasurementOfStored(reading.frame);
        const long marginCents = monitor::CentsOf(m.alarmMargin);
        // A reading retention would delete at once only feeds its minute.
        if (reading.timeSecs >= keepFromSecs) {
            Statement& insert = m_statements->insertReading;
            const link::StatusFrame& f = reading.frame;
            insert.Bind(1, reading.timeSecs)
                .Bind(2, source)
                .BindWhole(3, m.phCents, kUnknown)
                .BindWhole(4, m.rangeLowCents, kUnknown)
                .BindWhole(5, m.rangeHighCents, kUnknown)
                .BindWhole(6, marginCents, kUnknown)
                .BindNumber(7, m.co2Ppm)
                .BindWhole(8, m.kh, -1)
                .Bind(9, m.o2On ? 1 : 0)
                .Bind(10, m.co2On ? 1 : 0)
                .BindWhole(11, m.brightness, -1)
                .BindWhole(12, m.contrast, -1)
                .BindText(13, f.PH)
                .BindText(14, f.PHmin)
                .BindText(15, f.PHmax)
                .BindText(16, f.PPM)
                .BindText(17, f.KH)
                .BindText(18, f.Alarm)
                .BindText(19, f.OutO2)
                .BindText(20, f.OutCO2)
                .BindText(21, f.Brightness)
                .BindText(22, f.Contrast)
                .Run();
        }
        for (auto [summaries, stepSecs] :
             {std::pair{&minutes, kSecondsPerMinute}, std::pair{&hours, kSecondsPerHour}}) {
            // operator[] makes an entry with a count of 0, so the first reading of a step sets
            // both ends. The batch may be out of order: readings at 130 and then 125 in the minute
            // starting at 120 give first 125 and last 130.
            Summary& summary = (*summaries)[{StepStart(reading.timeSecs, stepSecs), source}];
            if (summary.readings == 0 || reading.timeSecs < summary.firstT) {
                summary.firstT = reading.timeSecs;
                summary.firstPh = m.phCents;
            }
            // With >=, a later-queued reading at the same second becomes the last.
            if (summary.readings == 0 || reading.timeSecs >= summary.lastT) {
                summary.lastT = reading.timeSecs;
                summary.lastPh = m.phCents;
            }
            // An unknown pH leaves low and high as they were. They stay kUnknown only if every
            // reading in the step had no pH.
            if (m.phCents != kUnknown) {
                summary.lowPh =
                    summary.lowPh == kUnknown ? m.phCents : std::min(summary.lowPh, m.phCents);
                summary.highPh =
                    summary.highPh == kUnknown ? m.phCents : std::max(summary.highPh, m.phCents);
            }
            if (std::isfinite(m.co2Ppm)) {
                summary.co2Sum += m.co2Ppm;
                ++summary.co2Count;
            }
            // These count the readings with each output on. Summaries later divides them by the
            // reading count to get a share.
            summary.o2On += m.o2On ? 1 : 0;
            summary.co2On += m.co2On ? 1 : 0;
            ++summary.readings;
        }
    }
    // The minutes are merged first, then the hours, each in key order.
    for (auto [summaries, merge] : {std::pair{&minutes, &m_statements->mergeMinute},
                                    std::pair{&hours, &m_statements->mergeHour}}) {
        for (const auto& [key, summary] : *summaries) {
            merge->Bind(1, key.first)
                .Bind(2, key.second)
                .Bind(3, summary.readings)
                .Bind(4, summary.firstT)
                .BindWhole(5, summary.firstPh, kUnknown)
                .BindWhole(6, summary.lowPh, kUnknown)
                .BindWhole(7, summary.highPh, kUnknown)
                .Bind(8, summary.lastT)
                .BindWhole(9, summary.lastPh, kUnknown)
                .BindNumber(10, summary.co2Sum)
                .Bind(11, summary.co2Count)
                .Bind(12, summary.o2On)
                .Bind(13, summary.co2On)
                .Run();
        }
    }
}

// Runs only while retention is on, and then either when a backlog is left over or once the
// interval since the last chunk has passed. Each run deletes the oldest readings first, at most
// one chunk of those older than the cutoff.
void HistoryStore::PruneSomeReadings() {
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    if (m_keepReadingsDays <= 0 ||
        (!m_pruneBacklog && now - m_lastPruneSecs < kPruneIntervalSecs)) {
        return;
    }
    m_statements->prune.Bind(1, now - m_keepReadingsDays * kSecondsPerDay)
        .Bind(2, kPruneChunkReadings)
        .Run();
    // A full chunk means more are waiting: the next Flush takes the next chunk.
    m_pruneBacklog = sqlite3_changes(m_db) >= kPruneChunkReadings;
    // The time is recorded after every chunk, so the interval counts from the last one taken.
    m_lastPruneSecs = now;
}

FlushResult HistoryStore::Flush() {
    FlushResult result;
    // For a store opened read-only, queued additions count as a failed write and are dropped. With
    // nothing queued, Flush returns an empty result.
    if (m_readOnly) {
        if (PendingCount() > 0) {
            FailWrite("The history file " + Quoted(m_path) + " was opened only to be read", result);
        }
        return result;
    }
    // A due prune alone is enough to open a transaction when nothing is queued.
    const bool pruneDue = m_keepReadingsDays > 0 &&
                          (m_pruneBacklog || QDateTime::currentSecsSinceEpoch() - m_lastPruneSecs >=
                                                 kPruneIntervalSecs);
    if (m_readings.empty() && m_events.empty() && !pruneDue) {
        return result;
    }
    // The short timeout applies only while Flush runs, and every exit below sets kBusyTimeoutMs
    // again.
    sqlite3_busy_timeout(m_db, kFlushBusyTimeoutMs);
    // The count is taken before the queue is cleared, so that it can be reported once the commit
    // succeeds.
    const int readingCount = static_cast<int>(m_readings.size());
    try {
        m_statements->begin.Run();
    } catch (const SqlFailure& failure) {
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        // Being busy here is not reported as an error. With, for example, 1300 readings queued,
        // the oldest 100 are erased and reported as dropped. Events are not trimmed.
        if (IsBusy(failure.code)) {
            // Another writer holds the file; the additions wait for the next Flush, up to a
            // limit beyond which the oldest go.
            if (m_readings.size() > kPendingLimitReadings) {
                const auto excess = m_readings.size() - kPendingLimitReadings;
                m_readings.erase(m_readings.begin(),
                                 m_readings.begin() + static_cast<std::ptrdiff_t>(excess));
                result.droppedReadings = static_cast<int>(excess);
            }
            return result;
        }
        FailWrite(ErrorText(m_path, failure), result);
        return result;
    }
    // From here on any failure, even a busy one at COMMIT, goes to FailWrite and drops the whole
    // queue.
    try {
        WriteReadings(m_readings);
        for (const PendingEvent& event : m_events) {
            if (event.isCommand) {
                m_statements->insertCommand.Bind(1, event.timeSecs)
                    .BindText(2, m_program)
                    .BindText(3, event.kind)
                    .BindText(4, event.text)
                    .Run();
            } else {
                m_statements->insertEvent.Bind(1, event.timeSecs)
                    .BindText(2, m_program)
                    .BindText(3, event.kind)
                    .BindText(4, event.event)
                    .BindText(5, event.text)
                    .Run();
            }
        }
        // Pruning runs in the same transaction, so a rollback undoes the deletions too.
        PruneSomeReadings();
        m_statements->commit.Run();
    } catch (const SqlFailure& failure) {
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        FailWrite(ErrorText(m_path, failure), result);
        return result;
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    m_readings.clear();
    m_events.clear();
    // After a success, the next failure is reported again.
    m_suspended = false;
    result.committedReadings = readingCount;
    return result;
}

// Rolls back only when a transaction is still open, since SQLite's autocommit flag is 0 inside
// one. The dropped count adds to any readings trimmed earlier in the same result. Only the first
// failure of a run of failures carries its reason to the caller.
void HistoryStore::FailWrite(const std::string& reason, FlushResult& result) {
    if (sqlite3_get_autocommit(m_db) == 0) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    // Source ids found or made in the rolled-back transaction may not exist.
    m_sourceIds.clear();
    result.droppedReadings += static_cast<int>(m_readings.size());
    m_readings.clear();
    m_events.clear();
    if (!m_suspended) {
        result.failureToReport = reason;
    }
    m_suspended = true;
}

}  // namespace qeb::history
