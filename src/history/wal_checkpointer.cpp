#include "history/wal_checkpointer.h"

#include <sqlite3.h>

#include <cstring>

namespace qeb::history {

std::unique_ptr<WalCheckpointer> WalCheckpointer::Start(sqlite3* db, const QByteArray& path) {
    sqlite3* own = nullptr;
    if (sqlite3_open_v2(path.constData(), &own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close_v2(own);
        return nullptr;
    }
    // A connection that has not read the file yet does not know it is in WAL mode, and its
    // checkpoints do nothing at all.
    sqlite3_stmt* mode = nullptr;
    const bool wal =
        sqlite3_prepare_v2(own, "PRAGMA journal_mode", -1, &mode, nullptr) == SQLITE_OK &&
        sqlite3_step(mode) == SQLITE_ROW &&
        std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0)), "wal") == 0;
    sqlite3_finalize(mode);
    if (!wal) {
        sqlite3_close_v2(own);
        return nullptr;
    }
    return std::unique_ptr<WalCheckpointer>(new WalCheckpointer(db, own));
}

WalCheckpointer::WalCheckpointer(sqlite3* db, sqlite3* own) : m_db(db), m_own(own) {
    // Replaces SQLite's automatic checkpoint, which is a hook of the same kind.
    sqlite3_wal_hook(m_db, &WalCheckpointer::OnCommit, this);
    m_thread = std::thread([this] { Run(); });
}

WalCheckpointer::~WalCheckpointer() {
    sqlite3_wal_hook(m_db, nullptr, nullptr);
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
    sqlite3_close_v2(m_own);
    // What is left in the log is copied back when the last connection to the file closes.
}

int WalCheckpointer::CompletedCount() const {
    std::lock_guard lock(m_mutex);
    return m_completed;
}

int WalCheckpointer::OnCommit(void* self, sqlite3*, const char*, int pages) {
    auto* checkpointer = static_cast<WalCheckpointer*>(self);
    checkpointer->m_logPages = pages;
    if (pages >= kCheckpointPages) {
        {
            std::lock_guard lock(checkpointer->m_mutex);
            checkpointer->m_due = true;
        }
        checkpointer->m_wake.notify_one();
    }
    return SQLITE_OK;
}

void WalCheckpointer::Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_due || m_stopping; });
        if (m_stopping) {
            return;
        }
        m_due = false;
        lock.unlock();
        // Busy (another process's checkpoint, a writer holding the log's end) only means the
        // next commit past the mark asks again.
        sqlite3_wal_checkpoint_v2(m_own, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
        ++m_completed;
    }
}

}  // namespace qeb::history
