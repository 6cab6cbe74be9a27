#pragma once

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

namespace qeb::history {

// Copies the write-ahead log back into the database on a thread of its own. Left to itself,
// SQLite does that inside the commit that fills the log past a thousand pages, with a sync of
// the file: tens of milliseconds on a slow or busy disk, on the thread that flushes, which is
// the window's. The checkpoint here is passive: it never waits for a reader or writer, and a
// commit never waits for it.
class WalCheckpointer {
public:
    // Takes over the checkpoints of `db`, whose file is `path`, with a connection of its own.
    // Nothing when that connection cannot be opened: SQLite then checkpoints as it would.
    static std::unique_ptr<WalCheckpointer> Start(sqlite3* db, const QByteArray& path);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Pages in the log after which a checkpoint is started: SQLite's own default.
    static constexpr int kCheckpointPages = 1000;

    // Checkpoints run so far, and the pages in the log after the last commit; for the tests.
    int CompletedCount() const;
    int LogPages() const { return m_logPages; }

private:
    WalCheckpointer(sqlite3* db, sqlite3* own);
    static int OnCommit(void* self, sqlite3* db, const char* schema, int pages);
    void Run();

    sqlite3* m_db;
    sqlite3* m_own;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_due = false;
    bool m_stopping = false;
    int m_completed = 0;
    std::atomic<int> m_logPages = 0;
    std::thread m_thread;
};

}  // namespace qeb::history
