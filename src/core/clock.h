#pragma once

#include <QDateTime>
#include <chrono>
#include <string>

namespace qeb::core {

// One reading of both clocks: the wall time is what a person reads (texts, file names, log rows,
// stored times); the monotonic milliseconds measure every duration, because NTP, a resumed laptop
// or the user may step the wall clock and a duration must not jump with it.
struct Instant {
    QDateTime wall;
    qint64 monotonicMs = 0;
};

// The wall clock and the monotonic clock; tests set the one and run the other.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime Now() const = 0;
    // Milliseconds from an arbitrary start; never steps back. Only differences mean anything.
    virtual qint64 MonotonicMs() const = 0;
    Instant Read() const { return {Now(), MonotonicMs()}; }
};

// CLOCK_MONOTONIC on Linux: it stands still while the machine sleeps, so a laptop that resumes
// after an hour does not find its frames an hour late.
inline qint64 SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

class SystemClock final : public Clock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
    qint64 MonotonicMs() const override { return SteadyMs(); }
};

// The wall clock as if it had read `start` when the object was made: a demo or a test can show
// a midnight or a minute boundary in seconds. Time still runs at its real pace.
class ShiftedClock final : public Clock {
public:
    explicit ShiftedClock(const QDateTime& start)
        : m_offsetMs(QDateTime::currentDateTime().msecsTo(start)) {}
    QDateTime Now() const override { return QDateTime::currentDateTime().addMSecs(m_offsetMs); }
    qint64 MonotonicMs() const override { return SteadyMs(); }

private:
    qint64 m_offsetMs;
};

// The home regional formats: long time "18:00:00", short date "2016-10-01".
std::string LongTimeText(const QDateTime& moment);
std::string ShortDateText(const QDateTime& moment);
// Six digits hhnnss, as log file names carry the time.
std::string CompactTimeText(const QDateTime& moment);

}  // namespace qeb::core
