/*
 * Keeps the program's measurement history in one SQLite file in WAL mode: single readings, minute
 * and hour summaries, alarm events and device commands, each reading tied to a (program, port)
 * source row. Callers add to in-memory queues. Flush writes them in one immediate transaction with
 * a short busy timeout, merging per-step summaries by sums and counts and deleting expired
 * readings a chunk at a time. Open first checks an existing file's header and tables without
 * writing, and creates a new file when none exists. Queries, log import and CSV export run through
 * prepared statements that are reset after use, so no read transaction stays open.
 */
#include "history/history_store.h"

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "history/logged_readings.h"
#include "history/wal_checkpointer.h"
#include "monitor/measurement.h"
#include "monitor/measurement_log.h"
#include "trend/log_reader.h"

namespace qeb::history {
namespace {

// "QEB1" in the header's application_id: the file is a history of this program.
constexpr std::uint32_t kApplicationId = 0x51454231;
constexpr int kSchemaVersion = 1;

// Other connections (the window and the monitor) hold the write lock for one Flush, well under
// a millisecond; import holds it for one file. Opening, queries and import wait that long.
constexpr int kBusyTimeoutMs = 10000;
// A Flush must not hold up the caller's thread: a file busy longer than this keeps the
// additions for the next Flush instead.
constexpr int kFlushBusyTimeoutMs = 3;
// What a busy file may keep waiting in memory: ten minutes of frames at two a second.
constexpr std::size_t kPendingLimitReadings = 1200;
// Retention deletes at most this many readings per Flush, a few milliseconds' work, and looks
// again after the interval once nothing is left over.
constexpr int kPruneChunkReadings = 500;
constexpr std::int64_t kPruneIntervalSecs = 10 * 60;
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;
constexpr std::int64_t kSecondsPerMinute = 60;

constexpr std::size_t kSqliteHeaderBytes = 100;
// The first 16 bytes of every SQLite file, the terminating zero included.
constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// How a measurement log writes a pH above the scale; MeasurementOfStored maps it back.
constexpr std::string_view kLoggedAboveScale = ">10";

// The tables of schema version 1. Times are whole seconds since the epoch; pH values are
// hundredths, as the device counts them. The minute and hour summaries keep sums and counts so
// that a step written in two flushes (or by an import) merges exactly.
constexpr const char* kSchemaSql = R"sql(
CREATE TABLE IF NOT EXISTS sources(
    id INTEGER PRIMARY KEY, program TEXT NOT NULL, port TEXT NOT NULL, UNIQUE(program, port));
CREATE TABLE IF NOT EXISTS readings(
    id INTEGER PRIMARY KEY, t INTEGER NOT NULL, source INTEGER NOT NULL,
    ph INTEGER, range_low INTEGER, range_high INTEGER, alarm_margin INTEGER, co2_ppm REAL,
    kh INTEGER, o2_on INTEGER NOT NULL, co2_on INTEGER NOT NULL, brightness INTEGER,
    contrast INTEGER,
    f_ph TEXT NOT NULL, f_ph_min TEXT NOT NULL, f_ph_max TEXT NOT NULL, f_ppm TEXT NOT NULL,
    f_kh TEXT NOT NULL, f_alarm TEXT NOT NULL, f_out_o2 TEXT NOT NULL, f_out_co2 TEXT NOT NULL,
    f_brightness TEXT NOT NULL, f_contrast TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS readings_by_time ON readings(t);
CREATE TABLE IF NOT EXISTS minutes(
    start INTEGER NOT NULL, source INTEGER NOT NULL, readings INTEGER NOT NULL,
    first_t INTEGER NOT NULL, first_ph INTEGER, low_ph INTEGER, high_ph INTEGER,
    last_t INTEGER NOT NULL, last_ph INTEGER, co2_sum REAL NOT NULL, co2_count INTEGER NOT NULL,
    o2_on INTEGER NOT NULL, co2_on INTEGER NOT NULL,
    PRIMARY KEY(start, source)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS hours(
    start INTEGER NOT NULL, source INTEGER NOT NULL, readings INTEGER NOT NULL,
    first_t INTEGER NOT NULL, first_ph INTEGER, low_ph INTEGER, high_ph INTEGER,
    last_t INTEGER NOT NULL, last_ph INTEGER, co2_sum REAL NOT NULL, co2_count INTEGER NOT NULL,
    o2_on INTEGER NOT NULL, co2_on INTEGER NOT NULL,
    PRIMARY KEY(start, source)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS alarm_events(
    id INTEGER PRIMARY KEY, t INTEGER NOT NULL, program TEXT NOT NULL, kind TEXT NOT NULL,
    event TEXT NOT NULL, text TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS alarm_events_by_time ON alarm_events(t);
CREATE TABLE IF NOT EXISTS device_commands(
    id INTEGER PRIMARY KEY, t INTEGER NOT NULL, program TEXT NOT NULL, kind TEXT NOT NULL,
    sent TEXT NOT NULL);
CREATE INDEX IF NOT EXISTS device_commands_by_time ON device_commands(t);
)sql";

// The six tables of the schema; CheckExistingFile counts how many of them a file holds.
constexpr std::array kOurTables = {"sources", "readings",     "minutes",
                                   "hours",   "alarm_events", "device_commands"};

constexpr std::int64_t kSecondsPerHour = 60 * 60;

// Only two step sizes exist; anything but Hour maps to minutes.
const char* SummaryTable(SummaryStep step) {
    return step == SummaryStep::Hour ? "hours" : "minutes";
}

std::int64_t SummaryStepSecs(SummaryStep step) {
    return step == SummaryStep::Hour ? kSecondsPerHour : 60;
}

// The start of the step that holds `secs`, also before 1970.
std::int64_t StepStart(std::int64_t secs, std::int64_t stepSecs) {
    // The double modulo keeps the remainder non-negative for negative seconds: for secs = -30 and
    // a 60-second step, (-30 % 60 + 60) % 60 = 30, so the start is -60, not 0.
    return secs - ((secs % stepSecs) + stepSecs) % stepSecs;
}

// Adds a summary of some readings to the stored one of the same step and source. Old values on
// the right of SET: the row before this update.
std::string MergeSummarySql(const char* table) {
    // Each side's first and last pH follow the earlier first_t and the later last_t, and on a tie
    // of last_t the new row wins. Low and high take the min and max. Coalesce keeps whichever side
    // is not NULL, because SQLite's two-argument min and max return NULL when either side is.
    // Counts and sums simply add.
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

std::string Quoted(const QString& path) {
    return "\"" + QDir::toNativeSeparators(path).toStdString() + "\"";
}

// A failed SQLite call inside the store; caught where the caller's answer is made.
struct SqlFailure {
    int code = SQLITE_ERROR;
    std::string message;
};

// SQLITE_ROW and SQLITE_DONE are results of a step, not failures; any other code throws with the
// connection's current message.
void Check(sqlite3* db, int result) {
    if (result != SQLITE_OK && result != SQLITE_ROW && result != SQLITE_DONE) {
        throw SqlFailure{result, sqlite3_errmsg(db)};
    }
}

void Execute(sqlite3* db, const char* sql) {
    char* message = nullptr;
    const int result = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (result != SQLITE_OK) {
        // sqlite3_exec allocates the message, so it is copied into the failure before being freed;
        // without one, the code's generic text is used.
        SqlFailure failure{result, message != nullptr ? message : sqlite3_errstr(result)};
        sqlite3_free(message);
        throw failure;
    }
}

bool IsBusy(int code) {
    // The low byte is the primary result code, so extended codes such as SQLITE_BUSY_SNAPSHOT
    // count as busy too.
    return (code & 0xff) == SQLITE_BUSY || (code & 0xff) == SQLITE_LOCKED;
}

// A prepared statement, reset after every use so it never holds a read transaction open.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : m_db(db) {
        // PERSISTENT marks the statement for many uses; an SQL error throws here, at construction.
        Check(db, sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr));
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value) {
        Check(m_db, sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    // NaN and the unknown -1 of whole numbers are NULL.
    Statement& BindNumber(int index, double value) {
        // Infinities as well as NaN become NULL, since only finite values are bound as doubles.
        Check(m_db, std::isfinite(value) ? sqlite3_bind_double(m_stmt, index, value)
                                         : sqlite3_bind_null(m_stmt, index));
        return *this;
    }
    Statement& BindWhole(int index, long value, long unknown) {
        // The caller names its own unknown marker: kUnknownCents for pH values, -1 for the
        // whole-number settings.
        Check(m_db, value == unknown ? sqlite3_bind_null(m_stmt, index)
                                     : sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    Statement& BindText(int index, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the temporary QByteArray made from a
        // QString may go away right after binding.
        Check(m_db, sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                                      SQLITE_TRANSIENT));
        return *this;
    }
    Statement& BindText(int index, const QString& text) { return BindText(index, text.toUtf8()); }
    Statement& BindText(int index, const QByteArray& text) {
        return BindText(index, std::string_view(text.constData(), text.size()));
    }

    // True while there is a row.
    bool Step() {
        const int result = sqlite3_step(m_stmt);
        if (result == SQLITE_ROW) {
            return true;
        }
        // The reset on the last row or an error ends the read and clears the bindings at once, so
        // the same Statement can be bound again. A caller that leaves the loop early must Reset
        // itself or use ResetOnExit.
        Reset();
        Check(m_db, result);
        return false;
    }
    void Run() {
        while (Step()) {
        }
    }
    void Reset() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    std::int64_t Int(int column) const { return sqlite3_column_int64(m_stmt, column); }
    bool IsNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    double Real(int column) const { return sqlite3_column_double(m_stmt, column); }
    double Hundredths(int column) const {
        // Stored pH values are hundredths: 712 reads as 7.12, and NULL as NaN.
        return IsNull(column) ? kNaN : static_cast<double>(Int(column)) / 100.0;
    }
    int WholeOrUnknown(int column) const {
        return IsNull(column) ? -1 : static_cast<int>(Int(column));
    }
    std::string_view Text(int column) const {
        // The view points into SQLite's buffer and lasts only until the next step or reset of this
        // statement.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
        return text == nullptr
                   ? std::string_view()
                   : std::string_view(
                         text, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
    }
    QString QText(int column) const {
        const std::string_view text = Text(column);
        return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// Resets a statement that a loop left early (an exception, or enough rows).
class ResetOnExit {
public:
    explicit ResetOnExit(Statement& statement) : m_statement(statement) {}
    ~ResetOnExit() { m_statement.Reset(); }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    Statement& m_statement;
};

std::uint32_t BigEndian32(const QByteArray& bytes, int at) {
    // SQLite's header stores its fields big-endian; `at` must leave four bytes inside `bytes`.
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

// Every refusal message begins with the quoted path in the platform's separators, so the what()
// text stands alone for the user.
[[noreturn]] void Refuse(HistoryError::Reason reason, const QString& path, const std::string& why) {
    throw HistoryError(reason, "The history file " + Quoted(path) + " " + why);
}

// A query failed on a file that opened well (damaged since, an I/O error): the caller hears
// it as the file's error, never as the store's own failure type.
[[noreturn]] void ReadFailed(const QString& path, const SqlFailure& failure) {
    Refuse(HistoryError::Reason::Damaged, path, "cannot be read (" + failure.message + ")");
}

void CloseQuietly(sqlite3* db) {
    // Accepts a null handle, so it is used on paths where open failed before making one.
    sqlite3_close_v2(db);
}

// Reads the file's header and schema without writing anything: a file of another program, a
// damaged one or one of a newer version must stay exactly as it is, so nothing that could
// roll back a journal, convert the journal mode or add tables may touch it. Returns false for a
// file that does not exist yet or is empty (a new history).
bool CheckExistingFile(const QString& path) {
    QFile file(path);
    if (!file.exists()) {
        return false;
    }
    // An existing file that cannot be read is refused rather than treated as new, so it is never
    // overwritten.
    if (!file.open(QIODevice::ReadOnly)) {
        Refuse(HistoryError::Reason::CannotOpen, path,
               "cannot be read (" + file.errorString().toStdString() + ")");
    }
    const qint64 size = file.size();
    // A zero-length file counts as no history; CreateNewFile may then replace it.
    if (size == 0) {
        return false;
    }
    const QByteArray header = file.read(kSqliteHeaderBytes);
    file.close();
    if (header.size() < static_cast<qsizetype>(kSqliteHeaderBytes) ||
        std::string_view(header.constData(), kSqliteMagic.size()) != kSqliteMagic) {
        Refuse(HistoryError::Reason::NotHistory, path, "is not an SQLite database");
    }
    // Offset 68 is the header's application id, which CreateNewFile sets.
    if (BigEndian32(header, 68) != kApplicationId) {
        Refuse(HistoryError::Reason::NotHistory, path,
               "is an SQLite database of another program, not a history of this one");
    }
    // Offset 60 holds the user version, so a newer file is refused before SQLite opens it at all.
    if (BigEndian32(header, 60) > static_cast<std::uint32_t>(kSchemaVersion)) {
        Refuse(HistoryError::Reason::NewerSchema, path,
               "was written by a newer version of this program (schema " +
                   std::to_string(BigEndian32(header, 60)) + ", this version reads up to " +
                   std::to_string(kSchemaVersion) + ")");
    }
    const std::uint32_t pageSizeField =
        (static_cast<unsigned char>(header[16]) << 8) | static_cast<unsigned char>(header[17]);
    // A stored value of 1 means 65536, which does not fit the two-byte field; any other size must
    // be a power of two from 512 to 65536.
    const std::uint32_t pageSize = pageSizeField == 1 ? 65536 : pageSizeField;
    const bool pageSizeValid =
        pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
    // The page count in the header is valid while the change counter matches its copy. A
    // checkpoint writes the first page, with the new count, before the pages past the file's end;
    // stopped in between (kill -9, a power cut) it leaves the file shorter than its header, and
    // the write-ahead log still holds every one of those pages for SQLite to read.
    const QFileInfo log(path + QStringLiteral("-wal"));
    // Offset 24 is the change counter and 92 its copy. The page count at 28 is trusted only when
    // the two match and no non-empty -wal file lies beside the history. For example, 10 pages of
    // 4096 bytes need a file of at least 40960 bytes.
    const bool pageCountValid =
        BigEndian32(header, 24) == BigEndian32(header, 92) && !(log.exists() && log.size() > 0);
    if (!pageSizeValid ||
        (pageCountValid &&
         static_cast<qint64>(BigEndian32(header, 28)) * static_cast<qint64>(pageSize) > size)) {
        Refuse(HistoryError::Reason::Damaged, path,
               "is damaged (it is shorter than its header says)");
    }

    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const std::string reason = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        CloseQuietly(db);
        Refuse(HistoryError::Reason::CannotOpen, path, "cannot be opened (" + reason + ")");
    }
    // The busy timeout lets a writer finish its short transaction before the schema query gives
    // up.
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    int tablesFound = 0;
    int userVersion = 0;
    try {
        Statement tables(db, "SELECT name FROM sqlite_schema WHERE type = 'table'");
        while (tables.Step()) {
            const std::string_view table = tables.Text(0);
            // Each table name counts once per match in kOurTables, so tablesFound reaches six only
            // with every table present.
            tablesFound +=
                static_cast<int>(std::count(kOurTables.begin(), kOurTables.end(), table));
        }
        Statement version(db, "PRAGMA user_version");
        version.Step();
        userVersion = static_cast<int>(version.Int(0));
        version.Reset();
    } catch (const SqlFailure& failure) {
        CloseQuietly(db);
        // Busy or locked means another connection holds the file, not damage, so the file is
        // reported as locked.
        if (IsBusy(failure.code)) {
            Refuse(HistoryError::Reason::CannotOpen, path, "is locked by another program");
        }
        Refuse(HistoryError::Reason::Damaged, path, "is damaged (" + failure.message + ")");
    }
    CloseQuietly(db);
    if (userVersion > kSchemaVersion) {
        Refuse(HistoryError::Reason::NewerSchema, path,
               "was written by a newer version of this program");
    }
    // A file at an older user version may lack tables and passes; one at this version must hold
    // all six.
    if (userVersion == kSchemaVersion && tablesFound != static_cast<int>(kOurTables.size())) {
        Refuse(HistoryError::Reason::Damaged, path, "is damaged (tables are missing)");
    }
    return true;
}

// A measurement log holds a pH above the scale as the readout showed it, ">10".
monitor::Measurement MeasurementOfStored(const link::StatusFrame& frame) {
    monitor::Measurement m = monitor::MeasurementOf(frame);
    // The frame's own pH text stays as it is; only the parsed fields change, with phCents set to
    // kPhAboveScale rounded to hundredths.
    if (frame.PH == kLoggedAboveScale) {
        m.phAboveScale = true;
        m.ph = monitor::kPhAboveScale;
        m.phCents = std::lround(monitor::kPhAboveScale * 100.0);
    }
    return m;
}

// A new history is built beside its place and moved there whole, so that a process killed while
// creating it leaves no half-made file that would later be refused as another program's.
void CreateNewFile(const QString& path) {
    // The process id in the name keeps two processes that create at once from building in the same
    // file.
    const QString building =
        path + QStringLiteral(".new-") + QString::number(QCoreApplication::applicationPid());
    // A leftover from an earlier run with the same pid is removed first.
    QFile::remove(building);
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(building);
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    if (sqlite3_open_v2(name.constData(), &db, flags, nullptr) != SQLITE_OK) {
        const std::string reason = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        CloseQuietly(db);
        Refuse(HistoryError::Reason::CannotCreate, path, "cannot be created (" + reason + ")");
    }
    try {
        // Schema, application id and version commit together, so the file is either a full
        // version-1 history or is removed.
        Execute(db, "BEGIN");
        Execute(db, kSchemaSql);
        Execute(db, ("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
        Execute(db, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
        Execute(db, "COMMIT");
        // WAL lets the window, the monitor and the trend's queries read while another writes,
        // and a commit appends to the log instead of rewriting pages in place.
        Execute(db, "PRAGMA journal_mode = WAL");
    } catch (const SqlFailure& failure) {
        CloseQuietly(db);
        QFile::remove(building);
        Refuse(HistoryError::Reason::CannotCreate, path,
               "cannot be created (" + failure.message + ")");
    }
    CloseQuietly(db);
    // An empty file in its place is no history and may go; a history another process made
    // meanwhile stays, and ours is not needed.
    const QFileInfo target(path);
    const bool replaceEmpty = target.exists() && target.size() == 0;
    // std::rename replaces the empty file. QFile::rename never overwrites, so a history another
    // process moved in first stays, and ours is removed.
    const bool moved = replaceEmpty
                           ? std::rename(name.constData(), QFile::encodeName(path).constData()) == 0
                           : QFile::rename(building, path);
    // Open checks the file again afterwards, so losing the race is not a failure here.
    if (!moved) {
        QFile::remove(building);
    }
}

std::string ErrorText(const QString& path, const SqlFailure& failure) {
    return "Unable to write the history file " + Quoted(path) + " (" + failure.message + ")";
}

}  // namespace

// A reading queued by AddReading until Flush, with the frame's text as it will be stored.
struct HistoryStore::PendingReading {
    std::int64_t timeSecs = 0;
    QString port;
    link::StatusFrame frame;
};

// One queue for alarm events and device commands keeps their order; isCommand picks the table, and
// a command's sent text travels in text.
struct HistoryStore::PendingEvent {
    bool isCommand = false;
    std::int64_t timeSecs = 0;
    QString kind;
    QString event;
    QString text;
};

struct HistoryStore::Statements {
    // Every statement the store reuses, prepared once per connection; construction throws
    // SqlFailure if any fails to prepare, and Open reports that.
    explicit Statements(sqlite3* db)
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
          minuteHeld(db, "SELECT 1 FROM minutes WHERE start = ?1 LIMIT 1"),
          prune(db,
                "DELETE FROM readings WHERE id IN "
                "(SELECT id FROM readings WHERE t < ?1 ORDER BY t LIMIT ?2)"),
          begin(db, "BEGIN IMMEDIATE"),
          commit(db, "COMMIT") {}

    Statement insertReading;
    Statement mergeMinute;
    Statement mergeHour;
    Statement insertEvent;
    Statement insertCommand;
    Statement findSource;
    // Import's duplicate test: any stored minute row at that start, of any source.
    Statement insertSource;
    Statement minuteHeld;
    // Deletes at most ?2 of the oldest readings before ?1, through a subquery on ids, because
    // DELETE with LIMIT needs a specially built SQLite.
    Statement prune;
    // BEGIN IMMEDIATE takes the write lock at once, so a busy file fails at the start of a Flush,
    // before any work is done.
    Statement begin;
    Statement commit;
};

std::unique_ptr<HistoryStore> HistoryStore::Open(const QString& path, const QString& program) {
    // A missing or empty file is created and then checked again, as any existing file would be.
    if (!CheckExistingFile(path)) {
        CreateNewFile(path);
        if (!CheckExistingFile(path)) {
            Refuse(HistoryError::Reason::CannotCreate, path, "could not be created");
        }
    }
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    // Without SQLITE_OPEN_CREATE, a file that vanished after the check is an error, not a new
    // empty database.
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const std::string reason = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        CloseQuietly(db);
        Refuse(HistoryError::Reason::CannotOpen, path, "cannot be opened (" + reason + ")");
    }
    // The store owns db from here, so its destructor closes the connection on any later throw.
    std::unique_ptr<HistoryStore> store(new HistoryStore(db, path, program));
    try {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        // NORMAL in WAL mode syncs at checkpoints, not at every commit: a killed process loses
        // nothing it committed (the WAL is in the system's hands once written), and a power
        // loss can only take the last commits back, never leave the file damaged. A sync per
        // commit, once a second, would be the slowest part of a Flush.
        Execute(db, "PRAGMA synchronous = NORMAL");
        Execute(db, "PRAGMA journal_mode = WAL");
        store->Prepare();
        // Started last, once the connection is set up; the destructor resets it before the
        // connection closes.
        store->m_checkpointer = WalCheckpointer::Start(db, name);
    } catch (const SqlFailure& failure) {
        // Busy means another writer, not a damaged file.
        Refuse(
            IsBusy(failure.code) ? HistoryError::Reason::CannotOpen : HistoryError::Reason::Damaged,
            path, "cannot be used (" + failure.message + ")");
    }
    return store;
}

HistoryStore::HistoryStore(sqlite3* db, QString path, QString program)
    : m_db(db), m_path(std::move(path)), m_program(std::move(program)) {}

HistoryStore::~HistoryStore() {
    // What the caller added after its last Flush still belongs in the file.
    if (m_statements) {
        // A store whose preparation failed has no statements and writes nothing.
        Flush();
    }
    // The checkpointer and statements go before sqlite3_close_v2, which would otherwise keep the
    // connection open as a zombie until they were finalized.
    m_checkpointer.reset();
    m_statements.reset();
    sqlite3_close_v2(m_db);
}

void HistoryStore::Prepare() {
    m_statements = std::make_unique<Statements>(m_db);
}

void HistoryStore::SetKeepReadingsDays(int days) {
    // Negative days count as zero, which keeps every reading; any change makes the next Flush
    // prune.
    m_keepReadingsDays = std::max(0, days);
    m_pruneBacklog = true;
}

void HistoryStore::AddReading(const link::StatusFrame& frame, const QDateTime& time,
                              const QString& port) {
    // Times are kept as whole seconds; milliseconds are dropped here.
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
    m_events.push_back({true, time.toSecsSinceEpoch(), kind, {}, QString::fromStdString(sent)});
}

// Queued readings plus queued events and commands, none of them in the file yet.
int HistoryStore::PendingCount() const {
    return static_cast<int>(m_readings.size() + m_events.size());
}

std::int64_t HistoryStore::SourceId(const QString& port) {
    // Ids are cached per port for this store's program. The cache is cleared when a transaction
    // rolls back, since an id made inside it no longer exists.
    if (const auto found = m_sourceIds.find(port); found != m_sourceIds.end()) {
        return found->second;
    }
    Statement& find = m_statements->findSource;
    // Finds the (program, port) pair or inserts it; the UNIQUE constraint allows no second row for
    // the same pair.
    find.BindText(1, m_program).BindText(2, port);
    std::int64_t id = 0;
    if (find.Step()) {
        id = find.Int(0);
        // Reset here because the loop stops at the first row, which would otherwise keep the
        // statement active.
        find.Reset();
    } else {
        m_statements->insertSource.BindText(1, m_program).BindText(2, port).Run();
        id = sqlite3_last_insert_rowid(m_db);
    }
    m_sourceIds.emplace(port, id);
    return id;
}

// Inserts each reading and folds it into per-(step start, source) summaries in memory, then merges
// each summary once into its table; the caller holds the transaction.
void HistoryStore::WriteReadings(const std::vector<PendingReading>& readings) {
    // Mirrors a row of the minutes or hours table; pH fields start unknown so that the first known
    // pH sets low and high.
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
    // With no retention every time passes; with 30 days kept, a reading older than now minus
    // 2,592,000 seconds is not inserted.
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
        // The same reading feeds both its minute and its hour, keyed by step start and source: a
        // reading at 3725 s lands in minute 3720 and hour 3600.
        for (auto [summaries, stepSecs] :
             {std::pair{&minutes, kSecondsPerMinute}, std::pair{&hours, kSecondsPerHour}}) {
            Summary& summary = (*summaries)[{StepStart(reading.timeSecs, stepSecs), source}];
            // Readings may arrive out of time order, as in an import, so first and last follow the
            // time, not the arrival; of equal times, the later arrival is last.
            if (summary.readings == 0 || reading.timeSecs < summary.firstT) {
                summary.firstT = reading.timeSecs;
                summary.firstPh = m.phCents;
            }
            if (summary.readings == 0 || reading.timeSecs >= summary.lastT) {
                summary.lastT = reading.timeSecs;
                summary.lastPh = m.phCents;
            }
            // An unknown pH leaves low and high untouched but still counts as a reading, and it
            // may set the first or last pH to unknown.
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
            summary.o2On += m.o2On ? 1 : 0;
            summary.co2On += m.co2On ? 1 : 0;
            ++summary.readings;
        }
    }
    // Merging after the loop makes one upsert per step rather than one per reading.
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

void HistoryStore::PruneSomeReadings() {
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    // Runs only with retention on, and then either while a backlog remains or once ten minutes
    // have passed since the last pass.
    if (m_keepReadingsDays <= 0 ||
        (!m_pruneBacklog && now - m_lastPruneSecs < kPruneIntervalSecs)) {
        return;
    }
    // With 7 days kept, the cutoff is now minus 604,800 seconds.
    m_statements->prune.Bind(1, now - m_keepReadingsDays * kSecondsPerDay)
        .Bind(2, kPruneChunkReadings)
        .Run();
    // A full chunk means more are waiting: the next Flush takes the next chunk.
    m_pruneBacklog = sqlite3_changes(m_db) >= kPruneChunkReadings;
    m_lastPruneSecs = now;
}

// Returns what happened without throwing: an empty result when nothing is due, dropped readings
// when the file stays busy, or a failure text.
FlushResult HistoryStore::Flush() {
    FlushResult result;
    // Retention that is due counts as work, so a quiet store still prunes its backlog.
    const bool pruneDue = m_keepReadingsDays > 0 &&
                          (m_pruneBacklog || QDateTime::currentSecsSinceEpoch() - m_lastPruneSecs >=
                                                 kPruneIntervalSecs);
    if (m_readings.empty() && m_events.empty() && !pruneDue) {
        return result;
    }
    // BEGIN IMMEDIATE waits three milliseconds at most; every path out puts the long timeout back.
    sqlite3_busy_timeout(m_db, kFlushBusyTimeoutMs);
    // Counted before the write because the queue is cleared on success.
    const int readingCount = static_cast<int>(m_readings.size());
    try {
        m_statements->begin.Run();
    } catch (const SqlFailure& failure) {
        sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
        if (IsBusy(failure.code)) {
            // Another writer holds the file; the additions wait for the next Flush, up to a
            // limit beyond which the oldest go.
            if (m_readings.size() > kPendingLimitReadings) {
                // 1250 queued readings over the 1200 limit drop the 50 oldest; events are kept
                // whatever their number.
                const auto excess = m_readings.size() - kPendingLimitReadings;
                m_readings.erase(m_readings.begin(),
                                 m_readings.begin() + static_cast<std::ptrdiff_t>(excess));
                result.droppedReadings = static_cast<int>(excess);
            }
            return result;
        }
        // Any other failure to begin drops the queues, as a failed write does.
        FailWrite(ErrorText(m_path, failure), result);
        return result;
    }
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
        // Pruning inside the same transaction commits with the new readings or rolls back with
        // them.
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
    // A successful commit re-arms reporting, so the next failure is shown again.
    m_suspended = false;
    result.committedReadings = readingCount;
    return result;
}

// Rolls back if a transaction is still open, drops everything queued, and reports the reason only
// for the first failure in a row; until a Flush commits, m_suspended keeps repeats silent.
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

// Rows come in time order with id breaking ties. afterGap marks a reading more than gapSecs after
// the previous one: with gapSecs 10, readings at 100 and 115 set it on the second.
std::vector<StoredReading> HistoryStore::Readings(const TimeRange& range, std::int64_t gapSecs,
                                                  const std::optional<QString>& port) try {
    // Only the SQL differs by whether a port filters the rows; ?3 is bound only then.
    Statement query(m_db,
                    port ? "SELECT r.t, r.ph, r.range_low, r.range_high, r.alarm_margin, "
                           "r.co2_ppm, r.kh, r.o2_on, r.co2_on, r.brightness, r.contrast, "
                           "s.program, s.port FROM readings r JOIN sources s ON s.id = r.source "
                           "WHERE r.t BETWEEN ?1 AND ?2 AND s.port = ?3 ORDER BY r.t, r.id"
                         : "SELECT r.t, r.ph, r.range_low, r.range_high, r.alarm_margin, "
                           "r.co2_ppm, r.kh, r.o2_on, r.co2_on, r.brightness, r.contrast, "
                           "s.program, s.port FROM readings r JOIN sources s ON s.id = r.source "
                           "WHERE r.t BETWEEN ?1 AND ?2 ORDER BY r.t, r.id");
    query.Bind(1, range.fromSecs).Bind(2, range.toSecs);
    if (port) {
        query.BindText(3, *port);
    }
    std::vector<StoredReading> readings;
    while (query.Step()) {
        StoredReading r;
        r.timeSecs = query.Int(0);
        r.ph = query.Hundredths(1);
        r.rangeLow = query.Hundredths(2);
        r.rangeHigh = query.Hundredths(3);
        r.alarmMargin = query.Hundredths(4);
        // A NULL CO2 reads as NaN, as the pH columns do through Hundredths.
        r.co2Ppm = query.IsNull(5) ? kNaN : query.Real(5);
        r.kh = query.WholeOrUnknown(6);
        r.o2On = query.Int(7) != 0;
        r.co2On = query.Int(8) != 0;
        r.brightness = query.WholeOrUnknown(9);
        r.contrast = query.WholeOrUnknown(10);
        r.program = query.QText(11);
        r.port = query.QText(12);
        r.afterGap = !readings.empty() && r.timeSecs - readings.back().timeSecs > gapSecs;
        readings.push_back(std::move(r));
    }
    return readings;
} catch (const SqlFailure& failure) {
    // The function-try block turns any SQLite failure, one in preparing included, into the file's
    // Damaged error; ReadFailed never returns.
    ReadFailed(m_path, failure);
}

std::vector<Summary> HistoryStore::Summaries(const TimeRange& range, SummaryStep step,
                                             std::int64_t gapSecs,
                                             const std::optional<QString>& port) try {
    // The step that holds the range's start counts, though it starts before it.
    const std::int64_t firstStart = StepStart(range.fromSecs, SummaryStepSecs(step));
    // The table name comes from SummaryTable, one of two fixed names, so no caller text enters the
    // SQL.
    std::string sql = std::string(
                          "SELECT start, readings, first_ph, low_ph, high_ph, last_ph, "
                          "co2_sum, co2_count, o2_on, co2_on FROM ") +
                      SummaryTable(step) + " WHERE start BETWEEN ?1 AND ?2";
    if (port) {
        // With a port, every source of that port counts, whatever program wrote it; rows come
        // ordered by start and source, so one step may appear once per source.
        sql += " AND source IN (SELECT id FROM sources WHERE port = ?3)";
    }
    sql += " ORDER BY start, source";
    Statement query(m_db, sql.c_str());
    query.Bind(1, firstStart).Bind(2, range.toSecs);
    if (port) {
        query.BindText(3, *port);
    }
    std::vector<Summary> summaries;
    while (query.Step()) {
        Summary s;
        s.startSecs = query.Int(0);
        s.readingCount = static_cast<int>(query.Int(1));
        s.firstPh = query.Hundredths(2);
        s.lowestPh = query.Hundredths(3);
        s.highestPh = query.Hundredths(4);
        s.lastPh = query.Hundredths(5);
        const std::int64_t co2Count = query.Int(7);
        // The mean covers only readings with a CO2 value: a sum of 2400 over a count of 3 gives
        // 800 ppm; with none it is NaN.
        s.meanCo2Ppm = co2Count > 0 ? query.Real(6) / static_cast<double>(co2Count) : kNaN;
        // Shares of time on are over all readings in the step, with the count held at 1 or more;
        // 30 of 120 readings with O2 on gives 0.25.
        const double count = std::max(1, s.readingCount);
        s.o2OnShare = static_cast<double>(query.Int(8)) / count;
        s.co2OnShare = static_cast<double>(query.Int(9)) / count;
        // afterGap compares step starts: with minute steps and gapSecs 60, starts 600 and 720 mark
        // a gap, while two sources at one start do not.
        s.afterGap = !summaries.empty() && s.startSecs - summaries.back().startSecs > gapSecs;
        summaries.push_back(s);
    }
    return summaries;
} catch (const SqlFailure& failure) {
    ReadFailed(m_path, failure);
}

std::vector<StepSettings> HistoryStore::SettingsAlong(const TimeRange& range,
                                                      SummaryStep step) try {
    // Takes the alarm settings of the reading that opened each step, joined on first_t and source;
    // GROUP BY start keeps one row per step when several sources share it. Steps whose first
    // reading retention deleted find no match and are left out.
    const std::string sql =
        std::string("SELECT s.start, r.range_low, r.range_high, r.alarm_margin FROM ") +
        SummaryTable(step) +
        " s JOIN readings r ON r.t = s.first_t AND r.source = s.source "
        // Steps older than the oldest kept reading need no lookup.
        "WHERE s.start BETWEEN max(?1, (SELECT min(t) FROM readings) - ?3) AND ?2 "
        "GROUP BY s.start ORDER BY s.start";
    Statement query(m_db, sql.c_str());
    query.Bind(1, StepStart(range.fromSecs, SummaryStepSecs(step)))
        .Bind(2, range.toSecs)
        .Bind(3, SummaryStepSecs(step));
    std::vector<StepSettings> settings;
    while (query.Step()) {
        settings.push_back(
            {query.Int(0), query.Hundredths(1), query.Hundredths(2), query.Hundredths(3)});
    }
    return settings;
} catch (const SqlFailure& failure) {
    ReadFailed(m_path, failure);
}

// Events of every program in the range, in time order, with insertion order within the same
// second.
std::vector<AlarmEvent> HistoryStore::AlarmEvents(const TimeRange& range) try {
    Statement query(m_db,
                    "SELECT t, kind, event, text FROM alarm_events WHERE t BETWEEN ?1 AND ?2 "
                    "ORDER BY t, id");
    query.Bind(1, range.fromSecs).Bind(2, range.toSecs);
    std::vector<AlarmEvent> events;
    while (query.Step()) {
        events.push_back({query.Int(0), query.QText(1), query.QText(2), query.QText(3)});
    }
    return events;
} catch (const SqlFailure& failure) {
    ReadFailed(m_path, failure);
}

// Only ports with at least one minute summary are listed, each once however many programs used it,
// in the order the first source of each port was made.
QStringList HistoryStore::Ports() try {
    Statement query(m_db,
                    "SELECT port FROM sources WHERE id IN (SELECT DISTINCT source FROM minutes) "
                    "GROUP BY port ORDER BY min(id)");
    QStringList ports;
    while (query.Step()) {
        ports.push_back(query.QText(0));
    }
    return ports;
} catch (const SqlFailure& failure) {
    ReadFailed(m_path, failure);
}

std::optional<std::int64_t> HistoryStore::FirstHourSecs() try {
    Statement query(m_db, "SELECT min(start) FROM hours");
    // min over an empty table gives one NULL row, which reads as no hour.
    if (!query.Step() || query.IsNull(0)) {
        return std::nullopt;
    }
    return query.Int(0);
} catch (const SqlFailure& failure) {
    ReadFailed(m_path, failure);
}

// Reads each given file, or each .csv directly inside a given folder in name order, into the
// history with one transaction per file, so a failing file leaves the other files' rows in place.
ImportReport HistoryStore::ImportLogs(const QStringList& paths, const ImportProgress& progress) {
    // What this store was given before is written first, so the duplicate rule sees it.
    Flush();
    QStringList files;
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir()) {
            QStringList inFolder =
                QDir(path).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
            for (const QString& name : inFolder) {
                files.push_back(QDir(path).filePath(name));
            }
        } else {
            files.push_back(path);
        }
    }
    ImportReport report;
    const auto count = static_cast<int>(files.size());
    for (int i = 0; i < count; ++i) {
        if (progress) {
            // Progress is called before each file with the count of files done so far, and once at
            // the end with count of count and an empty name.
            progress(i, count, files[i]);
        }
        // A file counts as imported even when all its minutes were already stored and it added
        // nothing.
        if (ImportFile(files[i], report)) {
            ++report.filesImported;
        }
    }
    if (progress) {
        progress(count, count, {});
    }
    return report;
}

bool HistoryStore::ImportFile(const QString& file, ImportReport& report) {
    std::vector<LoggedReading> rows;
    try {
        // A file that is not a measurement log is refused before any transaction starts.
        rows = ReadLoggedReadings(file);
    } catch (const trend::LogReadError& error) {
        report.refusals.push_back(Quoted(file) +
                                  " is not a measurement log of this program: " + error.what());
        return false;
    }
    int added = 0;
    int held = 0;
    try {
        // The write lock is held for the whole file; a Flush on another connection meanwhile finds
        // the file busy and keeps its additions for later.
        m_statements->begin.Run();
        std::vector<PendingReading> one(1);
        for (LoggedReading& row : rows) {
            const std::int64_t minuteSecs = StepStart(row.timeSecs, kSecondsPerMinute);
            Statement& minuteHeld = m_statements->minuteHeld;
            minuteHeld.Bind(1, minuteSecs);
            // A row whose minute already holds a summary row of any source counts as already
            // stored and is skipped.
            if (minuteHeld.Step()) {
                // Reset after the found row so the next Bind starts clean.
                minuteHeld.Reset();
                ++held;
                continue;
            }
            one[0] = {row.timeSecs, QString(), std::move(row.frame)};
            WriteReadings(one);
            ++added;
        }
        m_statements->commit.Run();
    } catch (const SqlFailure& failure) {
        // A failed file is rolled back whole and its counts are not added; cached source ids are
        // dropped because they may belong to the rolled-back transaction.
        if (sqlite3_get_autocommit(m_db) == 0) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        m_sourceIds.clear();
        report.refusals.push_back("Unable to import " + Quoted(file) + " into the history file " +
                                  Quoted(m_path) + " (" + failure.message + ")");
        return false;
    }
    report.readingsAdded += added;
    report.readingsAlreadyStored += held;
    return true;
}

// Writes the range's readings as a log-format CSV with a Date column before the log's own header,
// built in a string and written in chunks of at least 64 KiB. Progress is reported after each
// chunk with the time of its last row.
std::int64_t HistoryStore::ExportCsv(const TimeRange& range, QIODevice& out,
                                     const ExportProgress& progress) try {
    Statement query(m_db,
                    "SELECT t, f_ph, f_ph_min, f_ph_max, f_ppm, f_kh, f_alarm, f_out_o2, "
                    "f_out_co2 FROM readings WHERE t BETWEEN ?1 AND ?2 ORDER BY t, id");
    query.Bind(1, range.fromSecs).Bind(2, range.toSecs);
    // ResetOnExit ends the read also when a write failure or a cancelling progress callback throws
    // out of the loop.
    ResetOnExit reset(query);
    const auto write = [&out](const std::string& text) {
        if (out.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size())) {
            // A short write throws FileError, which is not SqlFailure and so passes this
            // function's catch to the caller.
            throw core::FileError("Unable to write the export (" + out.errorString().toStdString() +
                                  ")");
        }
    };
    std::string text = "Date;";
    text += monitor::kLogHeader;
    text += monitor::kLogLineEnd;
    std::int64_t rows = 0;
    // One local-time conversion per day, not per row.
    std::int64_t dayStart = 1;
    std::int64_t dayEnd = 0;
    std::string dateText;
    constexpr std::size_t kChunkBytes = 64 * 1024;
    link::StatusFrame frame;
    while (query.Step()) {
        const std::int64_t t = query.Int(0);
        // Day bounds come from local midnight, so a 23- or 25-hour day around a clock change still
        // maps each row to its own date.
        if (t < dayStart || t >= dayEnd) {
            const QDate date = QDateTime::fromSecsSinceEpoch(t).date();
            dayStart = date.startOfDay().toSecsSinceEpoch();
            dayEnd = date.addDays(1).startOfDay().toSecsSinceEpoch();
            dateText = date.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
        }
        frame.PH = query.Text(1);
        frame.PHmin = query.Text(2);
        frame.PHmax = query.Text(3);
        frame.PPM = query.Text(4);
        frame.KH = query.Text(5);
        frame.Alarm = query.Text(6);
        frame.OutO2 = query.Text(7);
        frame.OutCO2 = query.Text(8);
        // The time of day is converted for each row in local time; only the date text is shared
        // across the day.
        const QTime time = QDateTime::fromSecsSinceEpoch(t).time();
        char timeText[16];
        std::snprintf(timeText, sizeof timeText, ";%02d:%02d:%02d", time.hour(), time.minute(),
                      time.second());
        text += monitor::LogRow(dateText + timeText, frame);
        text += monitor::kLogLineEnd;
        ++rows;
        if (text.size() >= kChunkBytes) {
            write(text);
            text.clear();
            if (progress) {
                progress(t);
            }
        }
    }
    // The last partial chunk, or only the header when no row matched, is written without a
    // progress call.
    write(text);
    return rows;
} catch (const SqlFailure& failure) {
    ReadFailed(m_path, failure);
}

}  // namespace qeb::history
