#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <string>
#include <thread>

#include "history/wal_checkpointer.h"
#include "support/event_wait.h"
#include "support/temp_folder.h"

namespace qeb::history {
namespace {

void Execute(sqlite3* db, const char* sql) {
    char* message = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK)
        << sql << ": " << (message != nullptr ? message : "");
}

// Commits of one page each, as the history's flushes are a few pages each.
void CommitPages(sqlite3* db, int count) {
    for (int i = 0; i < count; ++i) {
        Execute(db, "INSERT INTO pages(body) VALUES(zeroblob(3500))");
    }
}

// SQLite no longer checkpoints inside the commits: the log must still be copied back and start
// over, or it grows by every flush for as long as the program runs.
TEST(WalCheckpoint, TheLogIsCopiedBackOnItsOwnThreadAndStartsOver) {
    test::TempWorkingFolder folder;
    const QString path = folder.FilePath(QStringLiteral("history.sqlite"));
    const QByteArray name = QFile::encodeName(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(name.constData(), &db), SQLITE_OK);
    Execute(db, "PRAGMA journal_mode = WAL");
    Execute(db, "PRAGMA synchronous = NORMAL");
    Execute(db, "CREATE TABLE pages(id INTEGER PRIMARY KEY, body BLOB)");
    {
        const auto checkpointer = WalCheckpointer::Start(db, name);
        ASSERT_NE(checkpointer, nullptr);

        CommitPages(db, WalCheckpointer::kCheckpointPages + 100);
        ASSERT_TRUE(test::WaitUntil([&] { return checkpointer->CompletedCount() > 0; }, 10000));
        // Commits a moment apart, as the flushes are a second apart: once a checkpoint has
        // caught up with the log's end, the next commit writes the log from its start.
        ASSERT_TRUE(test::WaitUntil(
            [&] {
                CommitPages(db, 1);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return checkpointer->LogPages() < WalCheckpointer::kCheckpointPages;
            },
            10000));
        const qint64 walBytes = QFileInfo(path + QStringLiteral("-wal")).size();
        CommitPages(db, WalCheckpointer::kCheckpointPages / 2);
        EXPECT_EQ(QFileInfo(path + QStringLiteral("-wal")).size(), walBytes)
            << "the log grew instead of being written over";

        sqlite3_stmt* count = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT count(*) FROM pages", -1, &count, nullptr),
                  SQLITE_OK);
        ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
        EXPECT_GE(sqlite3_column_int(count, 0), WalCheckpointer::kCheckpointPages * 3 / 2 + 101);
        sqlite3_finalize(count);
    }
    sqlite3_close_v2(db);
}

// A file that is not in WAL mode keeps SQLite's own way.
TEST(WalCheckpoint, NoThreadForAFileWithoutALog) {
    test::TempWorkingFolder folder;
    const QByteArray name = QFile::encodeName(folder.FilePath(QStringLiteral("plain.sqlite")));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(name.constData(), &db), SQLITE_OK);
    Execute(db, "CREATE TABLE t(x)");
    EXPECT_EQ(WalCheckpointer::Start(db, name), nullptr);
    sqlite3_close_v2(db);
}

}  // namespace
}  // namespace qeb::history
