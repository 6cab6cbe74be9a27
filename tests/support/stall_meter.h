#pragma once

#include <sys/resource.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace qeb::test {

// How long the main thread may stand still. The plain build holds the program to 50 ms; under
// AddressSanitizer every step takes two to three times as long (two runs of five saw 40 and 80 ms
// of the thread's own CPU time in one step there), and that run is for memory errors.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr int kMaxStallMs = 150;
#else
inline constexpr int kMaxStallMs = 50;
#endif

// A thread of this process that only sleeps 2 ms at a time and notes when it could not run
// although it was neither busy nor waiting for a core: then the whole virtual machine stood still
// (the host ran something else), and the kernel of this machine cannot see it. On the shared
// machines the tests run on, an idle thread was seen standing still for up to 166 ms this way,
// both cores at once. A gap of the thread under test that falls in such a pause is the host's.
class MachinePauses {
public:
    static MachinePauses& Instance() {
        static MachinePauses pauses;
        return pauses;
    }
    // How much of [fromNs, toNs] (steady clock) the machine stood still.
    qint64 OverlapNs(qint64 fromNs, qint64 toNs) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        qint64 total = 0;
        for (const auto& [start, end] : m_pauses) {
            total += std::max<qint64>(0, std::min(end, toNs) - std::max(start, fromNs));
        }
        return total;
    }
    static qint64 NowNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    ~MachinePauses() {
        m_stop = true;
        m_thread.join();
    }
    MachinePauses(const MachinePauses&) = delete;
    MachinePauses& operator=(const MachinePauses&) = delete;

private:
    static constexpr qint64 kSleepNs = 2'000'000;
    static constexpr qint64 kPauseNs = 10'000'000;
    static constexpr std::size_t kKept = 4096;

    MachinePauses() : m_thread([this] { Run(); }) {}

    static qint64 ThreadRunDelayNs(qint64* onCpuNs) {
        long long onCpu = 0;
        long long waiting = 0;
        if (std::FILE* stat = std::fopen("/proc/thread-self/schedstat", "r")) {
            if (std::fscanf(stat, "%lld %lld", &onCpu, &waiting) != 2) {
                onCpu = waiting = 0;
            }
            std::fclose(stat);
        }
        *onCpuNs = onCpu;
        return waiting;
    }

    void Run() {
        qint64 onCpu = 0;
        qint64 waiting = ThreadRunDelayNs(&onCpu);
        qint64 last = NowNs();
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(kSleepNs));
            const qint64 now = NowNs();
            qint64 nowOnCpu = 0;
            const qint64 nowWaiting = ThreadRunDelayNs(&nowOnCpu);
            // What the kernel accounts for (sleeping, running, waiting for a core) is no pause
            // of the machine: only the rest is.
            const qint64 unseen =
                (now - last) - kSleepNs - (nowOnCpu - onCpu) - (nowWaiting - waiting);
            if (unseen > kPauseNs) {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_pauses.emplace_back(now - unseen, now);
                if (m_pauses.size() > kKept) {
                    m_pauses.pop_front();
                }
            }
            last = now;
            onCpu = nowOnCpu;
            waiting = nowWaiting;
        }
    }

    std::mutex m_mutex;
    std::deque<std::pair<qint64, qint64>> m_pauses;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The longest time the event loop of this thread stood still, as a timer that should fire every
// few milliseconds sees it: the program's main thread is this thread.
//
// Part of a gap may not be the program's doing: the thread ready to run while other processes
// had the cores (the machine runs other builds and tests), and on a virtual machine the time the
// host ran something else on this machine's core. The kernel counts the thread's own work and
// its waits for a core apart from the host's share; what is left of a gap in which the thread
// never went to sleep is the host's. A gap with a sleep in it (a system call that blocked: a
// disk, a lock) counts whole. The raw longest gap is kept beside it, and the longest counted gap
// keeps its parts, so that a failure says where the time went.
class StallMeter {
public:
    struct Gap {
        qint64 wallMs = 0;
        qint64 onCpuMs = 0;    // the thread's own work
        qint64 waitingMs = 0;  // ready, but the cores were busy with others
        long sleeps = 0;       // voluntary switches: the thread blocked in a system call
        qint64 pausedMs = 0;   // the whole machine stood still (MachinePauses)
        qint64 HostMs() const {
            const qint64 unseen =
                sleeps > 0 ? 0 : std::max<qint64>(0, wallMs - onCpuMs - waitingMs);
            return std::min(wallMs - waitingMs, std::max(unseen, pausedMs));
        }
        qint64 CountedMs() const { return wallMs - waitingMs - HostMs(); }
        std::string Parts() const {
            std::ostringstream text;
            text << CountedMs() << " ms counted of " << wallMs << " ms: " << onCpuMs
                 << " ms on the core, " << waitingMs << " ms waiting for one, " << HostMs()
                 << " ms taken by the host (" << pausedMs << " ms of it the whole machine), "
                 << sleeps << " sleeps";
            return text.str();
        }
    };

    explicit StallMeter(bool startNow = true) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.setTimerType(Qt::PreciseTimer);
        if (startNow) {
            Start();
        }
    }
    void Start() {
        MachinePauses::Instance();
        m_lastTickNs = MachinePauses::NowNs();
        m_last = Sample();
        m_lastTickAt = QDateTime::currentDateTime();
        m_clock.start();
        m_timer.start(kTickMs);
    }

    // Gaps for which `apart` holds (given the wall-clock times at which the gap began and ended)
    // are measured on their own instead: a step of the program that a test is not about.
    void SetApart(std::function<bool(const QDateTime&, const QDateTime&)> apart) {
        m_apart = std::move(apart);
    }

    qint64 LongestGapMs() const { return m_longest.CountedMs(); }

    // Where the time of the longest counted gap went, for a failure's message.
    std::string Describe() const {
        std::ostringstream text;
        text << "longest gap " << m_longest.Parts() << "; longest raw gap " << m_longestRawMs
             << " ms";
        if (m_apart) {
            text << "; longest gap set apart " << m_longestApart.CountedMs() << " ms ("
                 << m_longestApart.onCpuMs << " ms on the core, " << m_longestApart.sleeps
                 << " sleeps)";
        }
        return text.str();
    }

    // Runs `step` of the test itself (starting a broker process forks this one) without counting
    // it; the event loop runs inside as usual.
    template <typename Step>
    auto Excluding(Step step) {
        m_paused = true;
        const auto result = step();
        m_last = Sample();
        m_lastTickAt = QDateTime::currentDateTime();
        m_lastTickNs = MachinePauses::NowNs();
        m_clock.restart();
        m_paused = false;
        return result;
    }

    static constexpr int kTickMs = 5;

    // How long `step` held up this thread, counted as a gap is.
    template <typename Step>
    static Gap Measure(Step step) {
        QElapsedTimer clock;
        MachinePauses& pauses = MachinePauses::Instance();
        const Reading before = Sample();
        const qint64 fromNs = MachinePauses::NowNs();
        clock.start();
        step();
        const qint64 wallNs = clock.nsecsElapsed();
        Gap gap = GapBetween(before, Sample(), wallNs);
        gap.pausedMs = pauses.OverlapNs(fromNs, MachinePauses::NowNs()) / 1'000'000;
        return gap;
    }

private:
    struct Reading {
        qint64 onCpuNs = 0;
        qint64 waitingNs = 0;
        long voluntary = 0;
    };

    static Gap GapBetween(const Reading& before, const Reading& after, qint64 wallNs) {
        Gap gap;
        gap.wallMs = wallNs / 1'000'000;
        gap.onCpuMs = (after.onCpuNs - before.onCpuNs) / 1'000'000;
        gap.waitingMs = (after.waitingNs - before.waitingNs) / 1'000'000;
        gap.sleeps = after.voluntary - before.voluntary;
        return gap;
    }

    void Tick() {
        const qint64 wallMs = m_clock.restart();
        const QDateTime end = QDateTime::currentDateTime();
        const qint64 endNs = MachinePauses::NowNs();
        Reading now = Sample();
        if (!m_paused) {
            Gap gap = GapBetween(m_last, now, wallMs * 1'000'000);
            gap.pausedMs = MachinePauses::Instance().OverlapNs(m_lastTickNs, endNs) / 1'000'000;
            if (m_apart && m_apart(m_lastTickAt, end)) {
                if (gap.CountedMs() > m_longestApart.CountedMs()) {
                    m_longestApart = gap;
                }
            } else {
                if (gap.CountedMs() > m_longest.CountedMs()) {
                    m_longest = gap;
                }
                m_longestRawMs = std::max(m_longestRawMs, wallMs);
            }
        }
        m_last = now;
        m_lastTickAt = end;
        m_lastTickNs = endNs;
    }

    static Reading Sample() {
        Reading reading;
        long long onCpu = 0;
        long long waiting = 0;
        if (std::FILE* stat = std::fopen("/proc/thread-self/schedstat", "r")) {
            if (std::fscanf(stat, "%lld %lld", &onCpu, &waiting) == 2) {
                reading.onCpuNs = onCpu;
                reading.waitingNs = waiting;
            }
            std::fclose(stat);
        }
        rusage usage{};
        if (getrusage(RUSAGE_THREAD, &usage) == 0) {
            reading.voluntary = usage.ru_nvcsw;
        }
        return reading;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    Reading m_last;
    QDateTime m_lastTickAt;
    qint64 m_lastTickNs = 0;
    Gap m_longest;
    Gap m_longestApart;
    std::function<bool(const QDateTime&, const QDateTime&)> m_apart;
    qint64 m_longestRawMs = 0;
    bool m_paused = false;
};

}  // namespace qeb::test
