#include <sqlite3.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

#include "history/history_store.h"
#include "history/history_store_parts.h"
#include "history/wal_checkpointer.h"

// Opening a history: the checks that leave a file not ours untouched, creating a new one, and
// the store's life from open to close.
namespace qeb::history {
namespace {

// "QEB1" in the header's application_id: the file is a history of this program.
constexpr std::uint32_t kApplicationId = 0x51454231;
constexpr int kSchemaVersion = 1;

constexpr std::size_t kSqliteHeaderBytes = 100;
constexpr std::string_view kSqliteMagic{"SQLite format 3\0", 16};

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

constexpr std::array kOurTables = {"sources", "readings",     "minutes",
                                   "hours",   "alarm_events", "device_commands"};

std::uint32_t BigEndian32(const QByteArray& bytes, int at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

void CloseQuietly(sqlite3* db) {
    sqlite3_close_v2(db);
}

// Opens the history at `path` by `name` (its file name, or a URI when `flags` say so), or says
// why it cannot be opened.
sqlite3* OpenConnection(const QString& path, const QByteArray& name, int flags) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(name.constData(), &db, flags, nullptr) != SQLITE_OK) {
        const std::string reason = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
        CloseQuietly(db);
        Refuse(HistoryError::Reason::CannotOpen, path, "cannot be opened (" + reason + ")");
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    return db;
}

// A connection that only reads. SQLite reads a WAL history through the -wal and -shm files
// beside it and makes them when they are missing; in a folder the user may only read it cannot,
// and the file is then read as immutable, without those files and without locks. That is sound
// only while there is no log to read: nobody has the file open for writing, and a writer that
// starts meanwhile appends to a log of its own, which reaches the file only at a checkpoint.
sqlite3* OpenReadingConnection(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sqlite3* db = OpenConnection(path, name, SQLITE_OPEN_READONLY);
    // The first read is where SQLite looks for the log.
    const int probe =
        sqlite3_exec(db, "SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr);
    const QFileInfo log(path + QStringLiteral("-wal"));
    if ((probe & 0xff) != SQLITE_CANTOPEN || (log.exists() && log.size() > 0)) {
        return db;
    }
    CloseQuietly(db);
    const QByteArray uri = "file:" + name.toPercentEncoding("/") + "?immutable=1";
    return OpenConnection(path, uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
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
    if (!file.open(QIODevice::ReadOnly)) {
        Refuse(HistoryError::Reason::CannotOpen, path,
               "cannot be read (" + file.errorString().toStdString() + ")");
    }
    const qint64 size = file.size();
    if (size == 0) {
        return false;
    }
    const QByteArray header = file.read(kSqliteHeaderBytes);
    file.close();
    if (header.size() < static_cast<qsizetype>(kSqliteHeaderBytes) ||
        std::string_view(header.constData(), kSqliteMagic.size()) != kSqliteMagic) {
        Refuse(HistoryError::Reason::NotHistory, path, "is not an SQLite database");
    }
    if (BigEndian32(header, 68) != kApplicationId) {
        Refuse(HistoryError::Reason::NotHistory, path,
               "is an SQLite database of another program, not a history of this one");
    }
    if (BigEndian32(header, 60) > static_cast<std::uint32_t>(kSchemaVersion)) {
        Refuse(HistoryError::Reason::NewerSchema, path,
               "was written by a newer version of this program (schema " +
                   std::to_string(BigEndian32(header, 60)) + ", this version reads up to " +
                   std::to_string(kSchemaVersion) + ")");
    }
    const std::uint32_t pageSizeField =
        (static_cast<unsigned char>(header[16]) << 8) | static_cast<unsigned char>(header[17]);
    const std::uint32_t pageSize = pageSizeField == 1 ? 65536 : pageSizeField;
    const bool pageSizeValid =
        pageSize >= 512 && pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0;
    // The page count in the header is valid while the change counter matches its copy. A
    // checkpoint writes the first page, with the new count, before the pages past the file's end;
    // stopped in between (kill -9, a power cut) it leaves the file shorter than its header, and
    // the write-ahead log still holds every one of those pages for SQLite to read.
    const QFileInfo log(path + QStringLiteral("-wal"));
    const bool pageCountValid =
        BigEndian32(header, 24) == BigEndian32(header, 92) && !(log.exists() && log.size() > 0);
    if (!pageSizeValid ||
        (pageCountValid &&
         static_cast<qint64>(BigEndian32(header, 28)) * static_cast<qint64>(pageSize) > size)) {
        Refuse(HistoryError::Reason::Damaged, path,
               "is damaged (it is shorter than its header says)");
    }

    sqlite3* db = OpenReadingConnection(path);
    int tablesFound = 0;
    int userVersion = 0;
    try {
        Statement tables(db, "SELECT name FROM sqlite_schema WHERE type = 'table'");
        while (tables.Step()) {
            const std::string_view table = tables.Text(0);
            tablesFound +=
                static_cast<int>(std::count(kOurTables.begin(), kOurTables.end(), table));
        }
        Statement version(db, "PRAGMA user_version");
        version.Step();
        userVersion = static_cast<int>(version.Int(0));
        version.Reset();
    } catch (const SqlFailure& failure) {
        CloseQuietly(db);
        if (IsBusy(failure.code)) {
            Refuse(HistoryError::Reason::CannotOpen, path, "is locked by another program");
        }
        ReadFailed(path, failure);
    }
    CloseQuietly(db);
    if (userVersion > kSchemaVersion) {
        Refuse(HistoryError::Reason::NewerSchema, path,
               "was written by a newer version of this program");
    }
    if (userVersion == kSchemaVersion && tablesFound != static_cast<int>(kOurTables.size())) {
        Refuse(HistoryError::Reason::Damaged, path, "is damaged (tables are missing)");
    }
    return true;
}

// A new history is built beside its place and moved there whole, so that a process killed while
// creating it leaves no half-made file that would later be refused as another program's.
void CreateNewFile(const QString& path) {
    const QString building =
        path + QStringLiteral(".new-") + QString::number(QCoreApplication::applicationPid());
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
    const bool moved = replaceEmpty
                           ? std::rename(name.constData(), QFile::encodeName(path).constData()) == 0
                           : QFile::rename(building, path);
    if (!moved) {
        QFile::remove(building);
    }
}

}  // namespace

std::string Quoted(const QString& path) {
    return "\"" + QDir::toNativeSeparators(path).toStdString() + "\"";
}

[[noreturn]] void Refuse(HistoryError::Reason reason, const QString& path, const std::string& why) {
    throw HistoryError(reason, "The history file " + Quoted(path) + " " + why);
}

[[noreturn]] void ReadFailed(const QString& path, const SqlFailure& failure) {
    // Only SQLite's own verdict makes a file damaged; a missing permission, a lock or an I/O
    // error leaves a healthy file that cannot be read now.
    const int code = failure.code & 0xff;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) {
        Refuse(HistoryError::Reason::Damaged, path, "is damaged (" + failure.message + ")");
    }
    Refuse(HistoryError::Reason::CannotOpen, path, "cannot be read (" + failure.message + ")");
}

std::unique_ptr<HistoryStore> HistoryStore::Open(const QString& path, const QString& program) {
    if (!CheckExistingFile(path)) {
        CreateNewFile(path);
        if (!CheckExistingFile(path)) {
            Refuse(HistoryError::Reason::CannotCreate, path, "could not be created");
        }
    }
    const QByteArray name = QFile::encodeName(path);
    sqlite3* db = OpenConnection(path, name, SQLITE_OPEN_READWRITE);
    // SQLite opens a file it may not write for reading, silently; every Flush would then fail.
    if (sqlite3_db_readonly(db, "main") == 1) {
        CloseQuietly(db);
        Refuse(HistoryError::Reason::CannotOpen, path,
               "may only be read, not written (no permission to write it)");
    }
    std::unique_ptr<HistoryStore> store(new HistoryStore(db, path, program, false));
    try {
        // NORMAL in WAL mode syncs at checkpoints, not at every commit: a killed process loses
        // nothing it committed (the WAL is in the system's hands once written), and a power
        // loss can only take the last commits back, never leave the file damaged. A sync per
        // commit, once a second, would be the slowest part of a Flush.
        Execute(db, "PRAGMA synchronous = NORMAL");
        Execute(db, "PRAGMA journal_mode = WAL");
        store->Prepare();
        store->m_checkpointer = WalCheckpointer::Start(db, name);
    } catch (const SqlFailure& failure) {
        if (IsBusy(failure.code)) {
            Refuse(HistoryError::Reason::CannotOpen, path, "is locked by another program");
        }
        if ((failure.code & 0xff) == SQLITE_CANTOPEN) {
            Refuse(HistoryError::Reason::CannotOpen, path,
                   "cannot be written (" + failure.message +
                       "): the history needs a folder where it may make its -wal and -shm "
                       "files");
        }
        ReadFailed(path, failure);
    }
    return store;
}

std::unique_ptr<HistoryStore> HistoryStore::OpenForReading(const QString& path) {
    if (!QFileInfo::exists(path)) {
        Refuse(HistoryError::Reason::CannotOpen, path, "does not exist");
    }
    if (!CheckExistingFile(path)) {
        Refuse(HistoryError::Reason::NotHistory, path, "is empty");
    }
    return std::unique_ptr<HistoryStore>(
        new HistoryStore(OpenReadingConnection(path), path, QString(), true));
}

HistoryStore::HistoryStore(sqlite3* db, QString path, QString program, bool readOnly)
    : m_db(db), m_path(std::move(path)), m_program(std::move(program)), m_readOnly(readOnly) {}

HistoryStore::~HistoryStore() {
    // What the caller added after its last Flush still belongs in the file.
    if (m_statements) {
        Flush();
    }
    m_checkpointer.reset();
    m_statements.reset();
    sqlite3_close_v2(m_db);
}

void HistoryStore::Prepare() {
    m_statements = std::make_unique<Statements>(m_db);
}

}  // namespace qeb::history
