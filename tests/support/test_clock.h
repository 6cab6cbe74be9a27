#pragma once

#include <QDateTime>

#include "core/clock.h"

namespace qeb::test {

// A clock that stands still until the test moves it. Time that passes moves both clocks; a step
// of the wall clock (NTP, a resumed laptop, the user setting the time) moves the wall clock only.
class TestClock final : public core::Clock {
public:
    // Far from zero, so that a duration measured from zero by mistake is not a small number.
    static constexpr qint64 kMonotonicStartMs = 987'654'321;

    explicit TestClock(QDateTime now = QDateTime(QDate(2016, 10, 1), QTime(18, 0, 0)))
        : m_now(std::move(now)) {}

    QDateTime Now() const override { return m_now; }
    qint64 MonotonicMs() const override { return m_monotonicMs; }

    // Time passes from the clock's reading to `now`; a `now` before the reading is a step back.
    void Set(const QDateTime& now) { Pass(m_now.msecsTo(now)); }
    void SetTime(int hour, int minute, int second) {
        QDateTime next = m_now;
        next.setTime(QTime(hour, minute, second));
        Set(next);
    }
    void AdvanceSeconds(qint64 seconds) { Pass(seconds * 1000); }
    void AdvanceMs(qint64 ms) { Pass(ms); }
    // The wall clock is set by `seconds` (back when negative) and no time passes.
    void StepWallSeconds(qint64 seconds) { m_now = m_now.addSecs(seconds); }

private:
    // Forward: time passed. Backward: the wall clock was set back, which takes no time.
    void Pass(qint64 ms) {
        m_now = m_now.addMSecs(ms);
        if (ms > 0) {
            m_monotonicMs += ms;
        }
    }

    QDateTime m_now;
    qint64 m_monotonicMs = kMonotonicStartMs;
};

// Both clocks `seconds` after `start`, for tests that hand their times to a listener themselves;
// `wallStepSeconds` is how far the wall clock has been set meanwhile.
inline core::Instant SecondsAfter(const QDateTime& start, qint64 seconds,
                                  qint64 wallStepSeconds = 0) {
    constexpr qint64 kMsPerSecond = 1000;
    return {start.addSecs(seconds + wallStepSeconds),
            TestClock::kMonotonicStartMs + seconds * kMsPerSecond};
}

}  // namespace qeb::test
