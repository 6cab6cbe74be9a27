#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <array>
#include <cstddef>
#include <deque>
#include <optional>
#include <vector>

#include "alerts/alarm.h"
#include "core/clock.h"
#include "monitor/measurement.h"
#include "options/options.h"

namespace qeb::alerts {

// Turns the session's frames, ticks, link switches and log results into alarms that are
// raised, acknowledged and cleared. Time comes in with every call, so a test plays a day in
// microseconds and the engine never asks a clock. Every delay is measured on the monotonic
// clock; the wall time only dates the events, so a step of the wall clock never raises, delays
// or hides an alarm.
//
// Once the readings stop, an alarm means: silence is not recovery (a pH or range alarm stays
// until frames show the pH back, and "controller silent" is raised beside it); the keeper
// switching the link off stops the readings on purpose, so it clears every alarm of the link
// and the log; switching logging off clears "log failing".
class AlarmEngine : public QObject {
    Q_OBJECT

public:
    // A run of months must not grow memory without end; older events are counted, not kept.
    static constexpr std::size_t kKeptEventCount = 5000;

    explicit AlarmEngine(QObject* parent = nullptr);

    // Switching alarms off clears the active ones at `now`.
    void SetOptions(const options::AlarmOptions& options, const core::Instant& now);
    const options::AlarmOptions& Options() const { return m_options; }

    void OnFrame(const monitor::Measurement& measurement, const core::Instant& time);
    void OnTick(const core::Instant& now);
    void OnLinkStarted(const core::Instant& now);
    void OnLinkStopped(const core::Instant& now);
    void OnLogResult(bool written, const QString& error, const core::Instant& now);
    // Logging was switched off (the log box cleared, the monitor stopping): no row is missed.
    void OnLoggingStopped(const core::Instant& now);

    // Returns false when the alarm is not active or was acknowledged before.
    bool Acknowledge(AlarmKind kind, const QDateTime& now);
    void AcknowledgeAll(const QDateTime& now);

    // In the order of kAllAlarmKinds.
    std::vector<ActiveAlarm> ActiveAlarms() const;
    bool IsActive(AlarmKind kind) const;
    Severity WorstSeverity() const;
    // What a sound is for: something critical nobody has seen yet.
    bool HasUnacknowledgedCritical() const;
    const std::deque<AlarmEvent>& Events() const { return m_events; }
    std::size_t DroppedEventCount() const { return m_droppedEvents; }

signals:
    void EventOccurred(const qeb::alerts::AlarmEvent& event);
    void ActiveChanged();

private:
    enum class Position { Unknown, Inside, Below, Above };

    // A condition that must hold on every frame for a while before it counts, and must be gone
    // for as long before it stops counting.
    struct Run {
        std::optional<qint64> sinceMs;  // monotonic
        Side side = Side::Below;
    };

    static Position PositionOf(const monitor::Measurement& m, long lowCents, long highCents);
    static void Track(Run& outside, Run& inside, Position position, qint64 timeMs);
    void Evaluate(const core::Instant& now);
    void EvaluateHeldCondition(AlarmKind kind, const Run& outside, const Run& inside,
                               qint64 delaySeconds, const core::Instant& now);
    void EvaluateSilence(const core::Instant& now);
    AlarmDetails HeldDetails(AlarmKind kind, const Run& outside) const;
    AlarmDetails MeasuredDetails(AlarmKind kind) const;
    void Raise(const AlarmDetails& details, const QDateTime& time);
    void Clear(AlarmKind kind, ClearCause cause, const QDateTime& time);
    void ClearAll(ClearCause cause, const QDateTime& time);
    void Record(const AlarmEvent& event);
    std::optional<ActiveAlarm>& Slot(AlarmKind kind);
    const std::optional<ActiveAlarm>& Slot(AlarmKind kind) const;
    void ResetRuns();

    options::AlarmOptions m_options;
    std::array<std::optional<ActiveAlarm>, std::size(kAllAlarmKinds)> m_active;
    std::deque<AlarmEvent> m_events;
    std::size_t m_droppedEvents = 0;

    Run m_phOutside;
    Run m_phInside;
    Run m_rangeOutside;
    Run m_rangeInside;
    std::optional<monitor::Measurement> m_lastMeasurement;
    qint64 m_lastFrameMs = 0;  // monotonic

    bool m_linkOn = false;
    // Monotonic: the link start or the last accepted frame, whichever is later.
    std::optional<qint64> m_heardSinceMs;

    bool m_logFailing = false;
    QString m_logError;
};

}  // namespace qeb::alerts
