#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qeb::monitor {

// Pushes the log's rows to the disk on a thread of its own. A sync waits for the disk itself
// (150 to 830 ms were seen on a busy one), while the row is already in the file for every
// reader and for a crash of the program; the main thread reads the next frames meanwhile.
// Syncs run in the order they were given.
class LogSyncer {
public:
    // 0, or the errno of a sync that failed.
    using SyncFunction = std::function<int(int fd)>;

    struct Failure {
        QString path;
        int error = 0;
    };

    LogSyncer();
    // Finishes the syncs given so far, then ends the thread.
    ~LogSyncer();
    LogSyncer(const LogSyncer&) = delete;
    LogSyncer& operator=(const LogSyncer&) = delete;

    // The system's fsync unless a test slows it down or makes it fail.
    void SetSync(SyncFunction sync);
    // Called on the syncer's thread when a failure has been kept: it may only pass the news on
    // to the owner's thread, which takes the failures.
    void SetFailureNotice(std::function<void()> notice);

    // Syncs the file `fd` refers to and closes it; `fd` is the syncer's from now on.
    void Sync(int fd, const QString& path);
    // Returns when every sync given so far has finished.
    void WaitUntilIdle();
    // The failures kept since the last call, oldest first.
    std::vector<Failure> TakeFailures();

private:
    struct Job {
        int fd = -1;
        QString path;
    };

    void Run();
    // Keeps a failure and tells of it; `lock` holds m_mutex and is let go for the notice.
    void Finished(const Job& job, int error, std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex;
    std::condition_variable m_work;  // a job or the end
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_syncing = false;
    bool m_ending = false;
    SyncFunction m_sync;
    std::function<void()> m_notice;
    std::vector<Failure> m_failures;
    // Started by the first sync: a program that never logs has no thread for it.
    std::thread m_thread;
};

}  // namespace qeb::monitor
