#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "history/time_range.h"
#include "link/status_frame.h"
#include "trend/log_reader.h"

struct sqlite3;
struct sqlite3_stmt;

class QIODevice;

namespace qeb::history {

class WalCheckpointer;

// Why a file cannot serve as the history; what() names the file and says why, for the user.
class HistoryError : public core::FileError {
public:
    enum class Reason {
        CannotOpen,    // missing folder, no permission
        NotHistory,    // not an SQLite database, or one of another program
        Damaged,       // ours, but its structure does not read back
        NewerSchema,   // written by a newer version of this program
        CannotCreate,  // a new file could not be given its tables
    };
    HistoryError(Reason reason, const std::string& what)
        : core::FileError(what), m_reason(reason) {}
    Reason reason() const { return m_reason; }

private:
    Reason m_reason;
};

// One stored reading as the trend draws it. pH values are NaN where the device gave no number.
struct StoredReading {
    std::int64_t timeSecs = 0;
    double ph = 0;
    double rangeLow = 0;
    double rangeHigh = 0;
    double alarmMargin = 0;
    double co2Ppm = 0;  // NaN while the KH is not set
    int kh = -1;
    bool o2On = false;
    bool co2On = false;
    int brightness = -1;
    int contrast = -1;
    QString program;
    QString port;  // of the controller; empty for logs imported before controllers were told apart
    // The pause before this reading was longer than the query's gap: no line leads to it.
    bool afterGap = false;
};

// Summaries of one source per minute and per hour, kept forever, while single readings leave
// after keep_readings_days. A year is 525,600 minutes but only 8,760 hours: the trend takes
// hours for ranges wider than its pixels can show minutes.
enum class SummaryStep { Minute, Hour };

struct Summary {
    std::int64_t startSecs = 0;
    int readingCount = 0;
    double firstPh = 0;
    double lowestPh = 0;
    double highestPh = 0;
    double lastPh = 0;
    double meanCo2Ppm = 0;  // NaN when no reading of the step had a CO2 figure
    double o2OnShare = 0;   // 0..1, share of the step's readings with the output on
    double co2OnShare = 0;
    bool afterGap = false;
};

// The range and alarm margin of the first reading of a summary's step that is still kept.
struct StepSettings {
    std::int64_t startSecs = 0;
    double rangeLow = 0;
    double rangeHigh = 0;
    double alarmMargin = 0;
};

struct AlarmEvent {
    std::int64_t timeSecs = 0;
    QString kind;   // "ph", "range", "silent", "log", ...
    QString event;  // "raised", "acknowledged", "cleared"
    QString text;
};

// What the caller hears from a Flush.
struct FlushResult {
    int committedReadings = 0;
    int droppedReadings = 0;
    // Set only on the first failure after writing worked: the text to show once. The readings
    // of a failed write are dropped (the CSV log still has them) and the next Flush tries again.
    std::optional<std::string> failureToReport;
};

// A file the import refused, beside its message in ImportReport::refusals.
struct RefusedLog {
    QString file;
    // Set when the file is not a measurement log (the caller may word why in its own language);
    // empty when the history could not take it.
    std::optional<trend::LogReadError> notALog;
};

struct ImportReport {
    int filesImported = 0;
    int readingsAdded = 0;
    int readingsAlreadyStored = 0;  // minutes the history held before
    // One message per refused file, naming it and saying why; the other files still load.
    std::vector<std::string> refusals;
    std::vector<RefusedLog> refusedFiles;  // one per message above, in the same order
    // The caller stopped the import: the file it was in added nothing, the files after it were
    // not read.
    bool cancelled = false;
};

// files done so far (0..fileCount), fileCount, the file now being read (empty at the end), and
// the share of that file read (0..1). Heard every few hundred rows.
using ImportProgress =
    std::function<void(int filesDone, int fileCount, const QString& file, double fileShare)>;
// Asked every few hundred rows; true stops the import.
using ImportCancelled = std::function<bool()>;
// The time of the last row written so far; heard every few thousand rows.
using ExportProgress = std::function<void(std::int64_t writtenUpToSecs)>;

// The part of a range whose single readings are gone while their minute summaries stay:
// retention took them (single readings leave after keep_readings_days, summaries never do).
struct SummaryOnlySpan {
    std::int64_t fromSecs = 0;      // the first such reading that was
    std::int64_t toSecs = 0;        // the last
    std::int64_t readingCount = 0;  // how many the summaries stand for
};

// What an export writes: the single readings, or the minute summaries.
enum class ExportKind { Readings, MinuteSummaries };

// The columns of the minute summaries' export: per minute and source, the readings it had, its
// first, lowest, highest and last pH, the mean CO2 and the share of readings with each output
// on, in per cent.
inline constexpr std::string_view kSummaryExportHeader =
    "Date;Time;Readings;PH first;PH low;PH high;PH last;PPM mean;OUT O2 %;OUT CO2 %;Port";

// Seconds between two readings beyond which the trend leaves a gap; the caller may choose.
inline constexpr std::int64_t kReadingGapSecs = 30;
inline constexpr std::int64_t kSummaryGapSecs = 5 * 60;  // minutes
inline constexpr std::int64_t kHourSummaryGapSecs = 3 * 60 * 60;

// The SQLite history of readings, alarm events and device commands. Everything runs on the
// caller's thread: additions are buffered and committed together by Flush(), which the caller
// runs about once a second, so no single reading waits on the disk. Several processes (the
// window and the monitor on two ports) may write one file.
class HistoryStore {
public:
    // Opens or creates the history at `path` for `program` ("qeb01", "qeb01-monitor"). A file
    // that is not a history of this program, is damaged or comes from a newer version is left
    // exactly as it is. Throws HistoryError.
    static std::unique_ptr<HistoryStore> Open(const QString& path, const QString& program);
    // Opens an existing history only to read it (an export): nothing in the file or beside it
    // changes, no retention, no checkpoint, no table, so it also serves a file or a folder the
    // user may only read. Additions to such a store are refused, never written. Throws
    // HistoryError, CannotOpen for a file that does not exist.
    static std::unique_ptr<HistoryStore> OpenForReading(const QString& path);
    ~HistoryStore();
    HistoryStore(const HistoryStore&) = delete;
    HistoryStore& operator=(const HistoryStore&) = delete;

    // Readings older than this leave the file bit by bit (their summaries stay); 0
    // keeps them forever. Nothing leaves until the owner gives a period: deleting is the one
    // thing a store does that cannot be undone, so it waits for the user's own value.
    void SetKeepReadingsDays(int days);
    int KeepReadingsDays() const { return m_keepReadingsDays; }

    void AddReading(const link::StatusFrame& frame, const QDateTime& time, const QString& port);
    void AddAlarmEvent(const QDateTime& time, const QString& kind, const QString& event,
                       const QString& text);
    void AddDeviceCommand(const QDateTime& time, const QString& kind, const std::string& sent);

    // Commits what was added since the last call in one transaction. Never waits for another
    // writer longer than a few milliseconds: a busy file keeps the additions for the next call.
    FlushResult Flush();
    // Additions waiting for the next Flush.
    int PendingCount() const;
    // The last write failed and the history is dropping readings until one succeeds.
    bool WritingSuspended() const { return m_suspended; }

    // `port` empty: every source. Oldest first.
    std::vector<StoredReading> Readings(const TimeRange& range, std::int64_t gapSecs,
                                        const std::optional<QString>& port = std::nullopt);
    std::vector<Summary> Summaries(const TimeRange& range, SummaryStep step, std::int64_t gapSecs,
                                   const std::optional<QString>& port = std::nullopt);
    // One row per step of `range` whose first reading is still kept (retention takes single
    // readings, summaries stay); a lookup per step, not a scan of the readings.
    std::vector<StepSettings> SettingsAlong(const TimeRange& range, SummaryStep step);
    std::vector<AlarmEvent> AlarmEvents(const TimeRange& range);
    // Ports that have readings, in the order they first wrote ("" for imported logs).
    QStringList Ports();
    // The start of the first hour that holds a reading, or nothing for an empty history.
    std::optional<std::int64_t> FirstHourSecs();

    // Measurement logs of this program: files, or folders whose logs are all read, stored as
    // the readings of the controller on `port`. Each file is one transaction. A log row is the
    // first frame of its minute, which the live history stored too: it takes nothing when its
    // minute holds, of any controller, a kept reading with the row's very fields, or (where
    // retention took the single readings) a summary whose first pH is the row's. So a file
    // imported twice, under whichever port, or the log of a run the history recorded live adds
    // nothing, while the log of a second controller adds its rows.
    // Rows are read one at a time and written in batches: memory does not grow with the file.
    ImportReport ImportLogs(const QStringList& paths, const QString& port,
                            const ImportProgress& progress = {},
                            const ImportCancelled& cancelled = {});

    // The stored readings of `range` (of the controller on `port`; none: all) as CSV in the
    // measurement log's style, with the date in a column of its own. Returns the number of rows.
    // Throws core::FileError when a write to `out` fails, its last flush too.
    std::int64_t ExportCsv(const TimeRange& range, QIODevice& out,
                           const std::optional<QString>& port = std::nullopt,
                           const ExportProgress& progress = {});
    // The minute summaries of `range` as CSV (kSummaryExportHeader), oldest first: what is left
    // of a span whose single readings retention took. Returns the number of rows; throws as
    // ExportCsv does.
    std::int64_t ExportSummariesCsv(const TimeRange& range, QIODevice& out,
                                    const ExportProgress& progress = {});
    // The part of `range` that has minute summaries but no single readings any more; nothing
    // when the range has none such. Tells an export of single readings what it could not hold.
    std::optional<SummaryOnlySpan> SummaryOnlyPart(const TimeRange& range);

    const QString& Path() const { return m_path; }
    const QString& Program() const { return m_program; }

private:
    struct PendingReading;
    struct PendingEvent;
    struct Statements;

    HistoryStore(sqlite3* db, QString path, QString program, bool readOnly);
    void Prepare();
    std::int64_t SourceId(const QString& port);
    void FailWrite(const std::string& reason, FlushResult& result);
    void WriteReadings(const std::vector<PendingReading>& readings);
    void PruneSomeReadings();
    enum class ImportOutcome { Imported, Refused, Cancelled };
    bool Holds(std::int64_t minuteSecs, const link::StatusFrame& frame);
    ImportOutcome ImportFile(const QString& file, const QString& port, ImportReport& report,
                             const std::function<void(double)>& progress,
                             const ImportCancelled& cancelled);

    sqlite3* m_db = nullptr;
    QString m_path;
    QString m_program;
    bool m_readOnly = false;
    int m_keepReadingsDays = 0;
    std::vector<PendingReading> m_readings;
    std::vector<PendingEvent> m_events;
    std::map<QString, std::int64_t> m_sourceIds;
    bool m_suspended = false;
    bool m_pruneBacklog = true;
    std::int64_t m_lastPruneSecs = 0;
    std::unique_ptr<Statements> m_statements;
    std::unique_ptr<WalCheckpointer> m_checkpointer;
};

}  // namespace qeb::history
