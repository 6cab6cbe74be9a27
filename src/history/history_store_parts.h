#pragma once

#include <sqlite3.h>

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>

#include "history/history_store.h"
#include "history/sqlite_statement.h"
#include "monitor/measurement.h"

// What the history store's files share: the store's private parts and the rules that opening,
// writing, queries, import and export use alike. Not for use outside src/history.
namespace qeb::history {

// Other connections (the window and the monitor) hold the write lock for one Flush, well under
// a millisecond; import holds it for one file. Opening, queries and import wait that long.
inline constexpr int kBusyTimeoutMs = 10000;
// A Flush must not hold up the caller's thread: a file busy longer than this keeps the
// additions for the next Flush instead.
inline constexpr int kFlushBusyTimeoutMs = 3;
// What a busy file may keep waiting in memory: ten minutes of frames at two a second.
inline constexpr std::size_t kPendingLimitReadings = 1200;
// Retention deletes at most this many readings per Flush, a few milliseconds' work, and looks
// again after the interval once nothing is left over.
inline constexpr int kPruneChunkReadings = 500;
inline constexpr std::int64_t kPruneIntervalSecs = 10 * 60;
inline constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;
inline constexpr std::int64_t kSecondsPerMinute = 60;

inline constexpr std::int64_t kSecondsPerHour = 60 * 60;

inline const char* SummaryTable(SummaryStep step) {
    return step == SummaryStep::Hour ? "hours" : "minutes";
}

inline std::int64_t SummaryStepSecs(SummaryStep step) {
    return step == SummaryStep::Hour ? kSecondsPerHour : 60;
}

// The start of the step that holds `secs`, also before 1970.
inline std::int64_t StepStart(std::int64_t secs, std::int64_t stepSecs) {
    return secs - ((secs % stepSecs) + stepSecs) % stepSecs;
}

// The file's name as a message shows it.
std::string Quoted(const QString& path);

// Throws the HistoryError that names the file at `path` and says why it cannot serve.
[[noreturn]] void Refuse(HistoryError::Reason reason, const QString& path, const std::string& why);

// A query failed on a file that opened well (damaged since, an I/O error): the caller hears
// it as the file's error, never as the store's own failure type.
[[noreturn]] void ReadFailed(const QString& path, const SqlFailure& failure);

// The frame's measurement as stored: a measurement log holds a pH above the scale as the
// readout showed it, ">10".
monitor::Measurement MeasurementOfStored(const link::StatusFrame& frame);

struct HistoryStore::PendingReading {
    std::int64_t timeSecs = 0;
    QString port;
    link::StatusFrame frame;
};

struct HistoryStore::PendingEvent {
    bool isCommand = false;
    std::int64_t timeSecs = 0;
    QString kind;
    QString event;
    QString text;
};

struct HistoryStore::Statements {
    explicit Statements(sqlite3* db);

    Statement insertReading;
    Statement mergeMinute;
    Statement mergeHour;
    Statement insertEvent;
    Statement insertCommand;
    Statement findSource;
    Statement insertSource;
    Statement sameFirstPh;
    Statement minuteHeld;
    Statement sameReading;
    Statement prune;
    Statement begin;
    Statement commit;
};

}  // namespace qeb::history
