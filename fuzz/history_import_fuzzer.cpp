// A measurement log's bytes through the history's importer, under a log's own file name. Whatever
// the file holds, it is refused with a message that names it, or imported; and one file is one
// transaction: the readings it adds are all its rows whose minutes the history did not hold, or
// none at all.

#include <sqlite3.h>

#include <QFile>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "history/history_store.h"
#include "history/logged_readings.h"
#include "trend/log_reader.h"

namespace {

// The log's running name: the rows' dates count from it.
const QString kLogName = QStringLiteral("2026-12-12 {235830}.csv");

// A second connection beside the store, as another program would read the file: it counts the
// readings and empties the tables between inputs, so the file stays small and every input
// meets an empty history.
class Tables {
public:
    explicit Tables(const QString& path) {
        QEB_FUZZ_CHECK(sqlite3_open(QFile::encodeName(path).constData(), &m_db) == SQLITE_OK);
        sqlite3_busy_timeout(m_db, 1000);
    }
    ~Tables() { sqlite3_close_v2(m_db); }
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;

    std::int64_t Count(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        QEB_FUZZ_CHECK(sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) == SQLITE_OK);
        QEB_FUZZ_CHECK(sqlite3_step(stmt) == SQLITE_ROW);
        const std::int64_t count = sqlite3_column_int64(stmt, 0);
        sqlite3_finalize(stmt);
        return count;
    }
    void Empty() {
        QEB_FUZZ_CHECK(sqlite3_exec(m_db,
                                    "DELETE FROM readings; DELETE FROM minutes; "
                                    "DELETE FROM hours;",
                                    nullptr, nullptr, nullptr) == SQLITE_OK);
    }

private:
    sqlite3* m_db = nullptr;
};

struct Fixture {
    Fixture()
        : path(files.Path(QStringLiteral("history.sqlite"))),
          store(qeb::history::HistoryStore::Open(path, QStringLiteral("qeb01"))),
          tables(path) {
        // Every row a reading, however old its date: retention would keep only the minutes.
        store->SetKeepReadingsDays(0);
    }
    qeb::fuzz::InputFile files;
    QString path;
    std::unique_ptr<qeb::history::HistoryStore> store;
    Tables tables;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture;

    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString log = fixture.files.Write(kLogName, bytes);
    fixture.tables.Empty();

    // The rows the file gives, read as the trend reads them. A row whose minute already holds
    // one with the same fields takes nothing, one with other fields is another controller's: so
    // at least one reading per minute and at most one per row.
    std::set<std::int64_t> minutes;
    std::int64_t rows = 0;
    bool readable = true;
    try {
        for (const qeb::history::LoggedReading& row : qeb::history::ReadLoggedReadings(log)) {
            minutes.insert(row.timeSecs - ((row.timeSecs % 60) + 60) % 60);
            ++rows;
        }
    } catch (const qeb::trend::LogReadError&) {
        readable = false;
    }

    const qeb::history::ImportReport report = fixture.store->ImportLogs({log}, QString());
    const std::int64_t readings = fixture.tables.Count("SELECT count(*) FROM readings");
    QEB_FUZZ_CHECK(report.filesImported + static_cast<int>(report.refusals.size()) == 1);
    if (report.filesImported == 1) {
        QEB_FUZZ_CHECK(readable);
        QEB_FUZZ_CHECK(readings >= static_cast<std::int64_t>(minutes.size()));
        QEB_FUZZ_CHECK(readings <= rows);
        QEB_FUZZ_CHECK(report.readingsAdded == readings);
        QEB_FUZZ_CHECK(fixture.tables.Count("SELECT coalesce(sum(readings), 0) FROM minutes") ==
                       readings);
        QEB_FUZZ_CHECK(fixture.tables.Count("SELECT coalesce(sum(readings), 0) FROM hours") ==
                       readings);
        // The same log again adds nothing: every row finds itself. Only for a log of one row a
        // minute, as the program writes them: two rows of one minute with other values are
        // still told apart by the order they are written in (an open fault).
        if (rows == static_cast<std::int64_t>(minutes.size())) {
            const qeb::history::ImportReport again = fixture.store->ImportLogs({log}, QString());
            QEB_FUZZ_CHECK(again.filesImported == 1);
            QEB_FUZZ_CHECK(again.readingsAdded == 0);
            QEB_FUZZ_CHECK(fixture.tables.Count("SELECT count(*) FROM readings") == readings);
        }
    } else {
        // An empty history has no reason to refuse a file the reader takes.
        QEB_FUZZ_CHECK(!readable);
        QEB_FUZZ_CHECK(readings == 0);
        QEB_FUZZ_CHECK(report.readingsAdded == 0);
        QEB_FUZZ_CHECK(report.refusals.front().find(log.toStdString()) != std::string::npos);
    }
    return 0;
}
