#pragma once

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "qeb01-sim/simulated_port.h"
#include "support/frames.h"

namespace qeb::faults {

// A FILE* the monitor writes its lines to and the test reads back, in memory.
class MemoryStream {
public:
    MemoryStream() : m_file(open_memstream(&m_buffer, &m_size)) {}
    ~MemoryStream() {
        std::fclose(m_file);
        std::free(m_buffer);
    }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    std::FILE* File() const { return m_file; }
    // Everything written and flushed so far.
    std::string Text() {
        std::fflush(m_file);
        return std::string(m_buffer, m_size);
    }
    int Count(const std::string& part) {
        const std::string text = Text();
        int count = 0;
        for (std::size_t at = text.find(part); at != std::string::npos;
             at = text.find(part, at + part.size())) {
            ++count;
        }
        return count;
    }

private:
    char* m_buffer = nullptr;
    std::size_t m_size = 0;
    std::FILE* m_file;
};

// The controller on its pseudo-terminal: a marker and a frame every `intervalMs` while the test's
// event loop runs, with the pH the test holds.
class FrameSource {
public:
    FrameSource(const std::string& linkPath, int intervalMs) : m_port(linkPath) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_port.Write("-\r\n" + m_frame.Lines());
            ++m_written;
        });
        m_timer.start(intervalMs);
    }
    sim::SimulatedPort& Port() { return m_port; }
    // "6,95": every frame from now on reports it.
    void HoldPh(const std::string& ph) { m_frame.PH = ph; }
    void Stop() { m_timer.stop(); }
    int Written() const { return m_written; }

private:
    sim::SimulatedPort m_port;
    test::FrameText m_frame;
    QTimer m_timer;
    int m_written = 0;
};

// How long the main thread may stand still. The plain build holds the program to 50 ms; under
// AddressSanitizer every step takes two to three times as long (two runs of five saw 40 and 80 ms
// of the thread's own CPU time in one step there), and that run is for memory errors.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kMaxStallMs = 150;
#else
inline constexpr int kMaxStallMs = 50;
#endif

// The longest time the event loop of this thread stood still, as a timer that should fire every
// few milliseconds sees it: the program's main thread is this thread. Time the thread spent
// ready to run while other processes had the cores (the machine runs other builds and tests) is
// not the program's doing and is left out; the raw longest gap is kept beside it.
class StallMeter {
public:
    StallMeter() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 gapMs = m_clock.restart();
            const qint64 waitingNs = RunQueueWaitNs();
            if (m_paused) {
                m_waitingNs = waitingNs;
                return;
            }
            const qint64 ownMs = gapMs - (waitingNs - m_waitingNs) / 1'000'000;
            m_waitingNs = waitingNs;
            m_longestGapMs = std::max(m_longestGapMs, ownMs);
            m_longestRawGapMs = std::max(m_longestRawGapMs, gapMs);
        });
        m_timer.setTimerType(Qt::PreciseTimer);
        m_waitingNs = RunQueueWaitNs();
        m_clock.start();
        m_timer.start(kTickMs);
    }
    qint64 LongestGapMs() const { return m_longestGapMs; }
    qint64 LongestRawGapMs() const { return m_longestRawGapMs; }

    // Runs `step` of the test itself (starting a broker process forks this one) without counting
    // it; the event loop runs inside as usual.
    template <typename Step>
    auto Excluding(Step step) {
        m_paused = true;
        const auto result = step();
        m_clock.restart();
        m_waitingNs = RunQueueWaitNs();
        m_paused = false;
        return result;
    }

    static constexpr int kTickMs = 5;

private:
    // The second field of the thread's schedstat: nanoseconds spent waiting on a run queue.
    static qint64 RunQueueWaitNs() {
        long long onCpu = 0;
        long long waiting = 0;
        if (std::FILE* stat = std::fopen("/proc/thread-self/schedstat", "r")) {
            if (std::fscanf(stat, "%lld %lld", &onCpu, &waiting) != 2) {
                waiting = 0;
            }
            std::fclose(stat);
        }
        return waiting;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_waitingNs = 0;
    qint64 m_longestGapMs = 0;
    qint64 m_longestRawGapMs = 0;
    bool m_paused = false;
};

// What a reader saw committed: the readings up to an id, their number and a sum over their
// times and pH, read in one transaction.
struct Seen {
    std::int64_t maxId = 0;
    std::int64_t count = 0;
    std::int64_t checksum = 0;
    bool operator==(const Seen&) const = default;
};

// Another program reading the history while the monitor writes it.
class HistoryReader {
public:
    explicit HistoryReader(QString path) : m_path(std::move(path)) {}
    ~HistoryReader() { sqlite3_close_v2(m_db); }
    HistoryReader(const HistoryReader&) = delete;
    HistoryReader& operator=(const HistoryReader&) = delete;

    // Nothing while the file is not there yet or is still being made.
    std::optional<Seen> Look(std::int64_t upToId = -1) {
        if (m_db == nullptr) {
            if (!QFile::exists(m_path) ||
                sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db, SQLITE_OPEN_READWRITE,
                                nullptr) != SQLITE_OK) {
                sqlite3_close_v2(m_db);
                m_db = nullptr;
                return std::nullopt;
            }
            sqlite3_busy_timeout(m_db, 2000);
        }
        const std::string sql =
            "SELECT coalesce(max(id), 0), count(*), coalesce(sum(t % 100000 + coalesce(ph, 0)), 0)"
            " FROM readings" +
            (upToId >= 0 ? " WHERE id <= " + std::to_string(upToId) : std::string());
        sqlite3_stmt* stmt = nullptr;
        std::optional<Seen> seen;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            seen = Seen{sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1),
                        sqlite3_column_int64(stmt, 2)};
        }
        sqlite3_finalize(stmt);
        return seen;
    }
    std::string Text(const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        std::string text = "<no answer>";
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0) != nullptr) {
            text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        sqlite3_finalize(stmt);
        return text;
    }

private:
    QString m_path;
    sqlite3* m_db = nullptr;
};

}  // namespace qeb::faults
