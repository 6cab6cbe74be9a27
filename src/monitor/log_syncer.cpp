#include "monitor/log_syncer.h"

#include <cerrno>
#include <system_error>
#include <utility>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace qeb::monitor {
namespace {

int SystemSync(int fd) {
#ifdef Q_OS_UNIX
    int result = 0;
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    // A file that cannot be synced (a pipe, some special files) holds nothing to push.
    return result == 0 || errno == EINVAL ? 0 : errno;
#else
    (void)fd;
    return 0;
#endif
}

void CloseFile(int fd) {
#ifdef Q_OS_UNIX
    ::close(fd);
#else
    (void)fd;
#endif
}

}  // namespace

LogSyncer::LogSyncer() : m_sync(SystemSync) {}

LogSyncer::~LogSyncer() {
    {
        std::lock_guard lock(m_mutex);
        m_ending = true;
    }
    m_work.notify_one();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void LogSyncer::SetSync(SyncFunction sync) {
    std::lock_guard lock(m_mutex);
    m_sync = sync ? std::move(sync) : SystemSync;
}

void LogSyncer::SetFailureNotice(std::function<void()> notice) {
    std::lock_guard lock(m_mutex);
    m_notice = std::move(notice);
}

void LogSyncer::Sync(int fd, const QString& path) {
    std::unique_lock lock(m_mutex);
    if (!m_thread.joinable()) {
        try {
            m_thread = std::thread([this] { Run(); });
        } catch (const std::system_error&) {
            // No thread to be had: this row is synced here and now, as it was before there was
            // a thread, and the next row tries again.
            const SyncFunction sync = m_sync;
            lock.unlock();
            const int error = sync(fd);
            CloseFile(fd);
            lock.lock();
            Finished({fd, path}, error, lock);
            return;
        }
    }
    if (!m_jobs.empty() && m_jobs.back().path == path) {
        // A sync of the file pushes every row written to it so far: rows that come faster than
        // the disk takes them wait in one sync, not in a descriptor each.
        CloseFile(m_jobs.back().fd);
        m_jobs.back().fd = fd;
        return;
    }
    m_jobs.push_back({fd, path});
    lock.unlock();
    m_work.notify_one();
}

void LogSyncer::WaitUntilIdle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_syncing; });
}

std::vector<LogSyncer::Failure> LogSyncer::TakeFailures() {
    std::lock_guard lock(m_mutex);
    return std::exchange(m_failures, {});
}

void LogSyncer::Run() {
    std::unique_lock lock(m_mutex);
    while (true) {
        // The end waits for the queue: a row given to the syncer is synced before it goes.
        m_work.wait(lock, [this] { return !m_jobs.empty() || m_ending; });
        if (m_jobs.empty()) {
            return;
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_syncing = true;
        const SyncFunction sync = m_sync;
        lock.unlock();
        const int error = sync(job.fd);
        CloseFile(job.fd);
        lock.lock();
        m_syncing = false;
        Finished(job, error, lock);
    }
}

void LogSyncer::Finished(const Job& job, int error, std::unique_lock<std::mutex>& lock) {
    std::function<void()> notice;
    if (error != 0) {
        // Kept before the syncer is idle: who waited for it finds the failure.
        m_failures.push_back({job.path, error});
        notice = m_notice;
    }
    if (m_jobs.empty() && !m_syncing) {
        m_idle.notify_all();
    }
    if (notice) {
        lock.unlock();
        notice();
        lock.lock();
    }
}

}  // namespace qeb::monitor
