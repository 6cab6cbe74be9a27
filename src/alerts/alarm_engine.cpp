/*
 * Turns readings, timer ticks and link and log events into at most one active alarm per kind, each
 * kept in a slot indexed by the kind. OnFrame stores the measurement and moves the runs that time
 * how long the pH has been outside or back inside its alarm limits and its range, then Evaluate
 * raises or clears by comparing those runs with the configured delays. Silence is timed from the
 * last frame or link start against the current tick, and a failed log write raises at once. Every
 * raise, acknowledgement and clear is recorded in a bounded event list and signalled. With alarms
 * disabled, Evaluate does nothing and SetOptions clears every slot.
 */
#include "alerts/alarm_engine.h"

#include <algorithm>

namespace qeb::alerts {
namespace {

using monitor::Measurement;

constexpr qint64 kMsPerSecond = 1000;
constexpr qint64 kSecondsPerMinute = 60;

// A value equal to kUnknownCents means the frame did not carry it.
bool Known(long cents) {
    return cents != Measurement::kUnknownCents;
}

// The enum's declared order gives slots 0 to 3, Ph to LogFailing.
std::size_t IndexOf(AlarmKind kind) {
    return static_cast<std::size_t>(kind);
}

// Both ends on the monotonic clock.
bool HeldFor(const std::optional<qint64>& sinceMs, qint64 untilMs, qint64 seconds) {
    // An empty start is never held. From 1000 to 31000 ms with 30 seconds: 30000 >= 30000, so it
    // holds.
    return sinceMs && untilMs - *sinceMs >= seconds * kMsPerSecond;
}

qint64 WholeSeconds(qint64 fromMs, qint64 toMs) {
    // Truncates: 1000 to 3999 ms gives 2 seconds.
    return (toMs - fromMs) / kMsPerSecond;
}

}  // namespace

// pH and silence are Critical; range and log are Warning. A value outside the enum falls through
// to Critical.
Severity SeverityOf(AlarmKind kind) {
    switch (kind) {
        case AlarmKind::Ph:
        case AlarmKind::ControllerSilent:
            return Severity::Critical;
        case AlarmKind::RangeNotHeld:
        case AlarmKind::LogFailing:
            return Severity::Warning;
    }
    return Severity::Critical;
}

const char* KeyOf(AlarmKind kind) {
    switch (kind) {
        case AlarmKind::Ph:
            return "ph";
        case AlarmKind::RangeNotHeld:
            return "range";
        case AlarmKind::ControllerSilent:
            return "silent";
        case AlarmKind::LogFailing:
            return "log";
    }
    return "ph";
}

const char* AlarmEvent::KeyOf(Type type) {
    switch (type) {
        case Type::Raised:
            return "raised";
        case Type::Acknowledged:
            return "acknowledged";
        case Type::Cleared:
            return "cleared";
    }
    return "raised";
}

AlarmEngine::AlarmEngine(QObject* parent) : QObject(parent) {}

// Stored before Evaluate, which reads m_options. Disabling leaves the runs as they are, so
// re-enabling counts from frames already seen.
void AlarmEngine::SetOptions(const options::AlarmOptions& options, const core::Instant& now) {
    m_options = options;
    if (!m_options.enabled) {
        ClearAll(ClearCause::AlarmsDisabled, now.wall);
        return;
    }
    // New delays count from the frames already seen: a condition that has held longer than a
    // shortened delay is raised now, not a delay later.
    Evaluate(now);
}

// The measurement and frame time are set first because Evaluate and HeldDetails read them. A frame
// ends any silence, and the silence timer restarts from it.
void AlarmEngine::OnFrame(const Measurement& measurement, const core::Instant& time) {
    m_lastMeasurement = measurement;
    m_lastFrameMs = time.monotonicMs;
    m_heardSinceMs = time.monotonicMs;
    Clear(AlarmKind::ControllerSilent, ClearCause::ConditionGone, time.wall);
    Track(m_phOutside, m_phInside,
          PositionOf(measurement, measurement.alarmLowCents, measurement.alarmHighCents),
          time.monotonicMs);
    Track(m_rangeOutside, m_rangeInside,
          PositionOf(measurement, measurement.rangeLowCents, measurement.rangeHighCents),
          time.monotonicMs);
    Evaluate(time);
}

void AlarmEngine::OnTick(const core::Instant& now) {
    Evaluate(now);
}

// Nothing is evaluated here. Silence is timed from the link's start until the first frame.
void AlarmEngine::OnLinkStarted(const core::Instant& now) {
    m_linkOn = true;
    m_heardSinceMs = now.monotonicMs;
    // What the water did while nobody listened is unknown: the runs start again.
    ResetRuns();
}

// The keeper stopped the readings: nothing measures the pH any more and nothing can be missing
// from the log, so no alarm of the link is left to stand for a fault. One left active would hold
// the title, the tray, the sound and Home Assistant's problem sensors until acknowledged.
void AlarmEngine::OnLinkStopped(const core::Instant& now) {
    m_linkOn = false;
    // Without this start, EvaluateSilence returns early, so no silence alarm is raised while
    // stopped.
    m_heardSinceMs.reset();
    m_logFailing = false;
    m_logError.clear();
    ResetRuns();
    ClearAll(ClearCause::LinkStopped, now.wall);
}

// A failure is raised through Evaluate, which does nothing while alarms are disabled. m_logFailing
// stays set, so enabling later raises it.
void AlarmEngine::OnLogResult(bool written, const QString& error, const core::Instant& now) {
    m_logFailing = !written;
    m_logError = written ? QString() : error;
    if (written) {
        Clear(AlarmKind::LogFailing, ClearCause::ConditionGone, now.wall);
    } else {
        Evaluate(now);
    }
}

void AlarmEngine::OnLoggingStopped(const core::Instant& now) {
    m_logFailing = false;
    m_logError.clear();
    Clear(AlarmKind::LogFailing, ClearCause::LoggingStopped, now.wall);
}

// Returns false for an empty slot or a repeat, so acknowledging twice records one event. The alarm
// stays active until cleared.
bool AlarmEngine::Acknowledge(AlarmKind kind, const QDateTime& now) {
    std::optional<ActiveAlarm>& alarm = Slot(kind);
    if (!alarm || alarm->acknowledged) {
        return false;
    }
    alarm->acknowledged = true;
    alarm->acknowledgedAt = now;
    Record({AlarmEvent::Type::Acknowledged, now, alarm->details});
    emit ActiveChanged();
    return true;
}

// Records one Acknowledged event per unacknowledged active alarm.
void AlarmEngine::AcknowledgeAll(const QDateTime& now) {
    for (const AlarmKind kind : kAllAlarmKinds) {
        Acknowledge(kind, now);
    }
}

std::vector<ActiveAlarm> AlarmEngine::ActiveAlarms() const {
    std::vector<ActiveAlarm> active;
    for (const auto& alarm : m_active) {
        if (alarm) {
            active.push_back(*alarm);
        }
    }
    return active;
}

bool AlarmEngine::IsActive(AlarmKind kind) const {
    return Slot(kind).has_value();
}

// Relies on Severity's declared order, None < Warning < Critical.
Severity AlarmEngine::WorstSeverity() const {
    Severity worst = Severity::None;
    for (const auto& alarm : m_active) {
        if (alarm) {
            worst = std::max(worst, alarm->severity);
        }
    }
    return worst;
}

bool AlarmEngine::HasUnacknowledgedCritical() const {
    return std::any_of(m_active.begin(), m_active.end(), [](const auto& alarm) {
        return alarm && alarm->severity == Severity::Critical && !alarm->acknowledged;
    });
}

// A pH shown as ">10" is above whatever the limit is; a frame without a pH or without limits
// says nothing either way.
AlarmEngine::Position AlarmEngine::PositionOf(const Measurement& m, long lowCents, long highCents) {
    // Limits are checked first, so a ">10" frame without limits is Unknown. With limits 670 to
    // 730, a pH of 730 is Inside and 731 is Above.
    if (!Known(lowCents) || !Known(highCents)) {
        return Position::Unknown;
    }
    if (m.phAboveScale) {
        return Position::Above;
    }
    if (!Known(m.phCents)) {
        return Position::Unknown;
    }
    if (m.phCents < lowCents) {
        return Position::Below;
    }
    if (m.phCents > highCents) {
        return Position::Above;
    }
    return Position::Inside;
}

// Every frame on the other side restarts the count, and so does a jump from one side to the
// other: the texts say which side, and it must have been that side for the whole delay.
void AlarmEngine::Track(Run& outside, Run& inside, Position position, qint64 timeMs) {
    // Keeps a running run on the same side; an empty run or a side change restarts it at this
    // frame.
    const auto start = [timeMs](Run& run, Side side) {
        if (!run.sinceMs || run.side != side) {
            run = {timeMs, side};
        }
    };
    switch (position) {
        case Position::Unknown:
            // A frame without data ends both runs, so neither raising nor clearing can be timed
            // across it.
            outside = {};
            inside = {};
            break;
        case Position::Inside:
            outside = {};
            // The inside run's side is fixed, so it restarts only after being emptied.
            start(inside, Side::Below);
            break;
        case Position::Below:
        case Position::Above:
            inside = {};
            start(outside, position == Position::Below ? Side::Below : Side::Above);
            break;
    }
}

void AlarmEngine::Evaluate(const core::Instant& now) {
    if (!m_options.enabled) {
        return;
    }
    EvaluateHeldCondition(AlarmKind::Ph, m_phOutside, m_phInside, m_options.phDelaySeconds, now);
    // Minutes become seconds in 64 bits.
    EvaluateHeldCondition(AlarmKind::RangeNotHeld, m_rangeOutside, m_rangeInside,
                          qint64{m_options.rangeDelayMinutes} * kSecondsPerMinute, now);
    EvaluateSilence(now);
    // No delay for the log, and the IsActive check raises once per failing stretch.
    if (m_logFailing && !IsActive(AlarmKind::LogFailing)) {
        AlarmDetails details;
        details.kind = AlarmKind::LogFailing;
        details.logError = m_logError;
        Raise(details, now.wall);
    }
}

// Measured up to the last frame, not up to now: between frames nothing is known about the pH,
// and silence has an alarm of its own.
void AlarmEngine::EvaluateHeldCondition(AlarmKind kind, const Run& outside, const Run& inside,
                                        qint64 delaySeconds, const core::Instant& now) {
    // After ResetRuns nothing is raised or cleared until a new frame arrives.
    if (!m_lastMeasurement) {
        return;
    }
    if (!IsActive(kind)) {
        // With a 60 s delay, a pH outside from frame time 0 raises at the first frame at 60 s or
        // later. Back inside at 100 s, it clears at a frame at 160 s or later.
        if (HeldFor(outside.sinceMs, m_lastFrameMs, delaySeconds)) {
            Raise(HeldDetails(kind, outside), now.wall);
        }
    } else if (HeldFor(inside.sinceMs, m_lastFrameMs, delaySeconds)) {
        Clear(kind, ClearCause::ConditionGone, now.wall);
    }
}

void AlarmEngine::EvaluateSilence(const core::Instant& now) {
    // Raised once per silence, and never while the link is off.
    if (!m_linkOn || IsActive(AlarmKind::ControllerSilent) || !m_heardSinceMs) {
        return;
    }
    // With silentAfterSeconds 120 and last heard at 0, a tick at 125 s raises with durationSeconds
    // 125.
    if (HeldFor(m_heardSinceMs, now.monotonicMs, m_options.silentAfterSeconds)) {
        AlarmDetails details;
        details.kind = AlarmKind::ControllerSilent;
        details.durationSeconds = WholeSeconds(*m_heardSinceMs, now.monotonicMs);
        Raise(details, now.wall);
    }
}

// Only called after EvaluateHeldCondition checked m_lastMeasurement. The limit and output follow
// the side: above uses the high bound and CO2, below the low bound and O2.
AlarmDetails AlarmEngine::HeldDetails(AlarmKind kind, const Run& outside) const {
    const Measurement& m = *m_lastMeasurement;
    AlarmDetails details = MeasuredDetails(kind);
    details.side = outside.side;
    const bool above = outside.side == Side::Above;
    if (kind == AlarmKind::Ph) {
        details.limitCents = above ? m.alarmHighCents : m.alarmLowCents;
    } else {
        details.limitCents = above ? m.rangeHighCents : m.rangeLowCents;
    }
    details.outputOn = above ? m.co2On : m.o2On;
    details.durationSeconds = outside.sinceMs ? WholeSeconds(*outside.sinceMs, m_lastFrameMs) : 0;
    return details;
}

AlarmDetails AlarmEngine::MeasuredDetails(AlarmKind kind) const {
    AlarmDetails details;
    details.kind = kind;
    if (m_lastMeasurement) {
        const Measurement& m = *m_lastMeasurement;
        details.phCents = m.phCents;
        details.phAboveScale = m.phAboveScale;
        details.rangeLowCents = m.rangeLowCents;
        details.rangeHighCents = m.rangeHighCents;
        details.alarmLowCents = m.alarmLowCents;
        details.alarmHighCents = m.alarmHighCents;
    }
    return details;
}

// Overwrites the slot with an unacknowledged alarm. Evaluate checks IsActive before each call.
void AlarmEngine::Raise(const AlarmDetails& details, const QDateTime& time) {
    std::optional<ActiveAlarm>& alarm = Slot(details.kind);
    alarm = ActiveAlarm{details, SeverityOf(details.kind), time, false, {}};
    Record({AlarmEvent::Type::Raised, time, details});
    emit ActiveChanged();
}

void AlarmEngine::Clear(AlarmKind kind, ClearCause cause, const QDateTime& time) {
    std::optional<ActiveAlarm>& alarm = Slot(kind);
    // An empty slot records nothing, so ClearAll signals only for kinds that were active.
    if (!alarm) {
        return;
    }
    AlarmDetails details = alarm->details;
    // Other causes keep the details as raised.
    if (cause == ClearCause::ConditionGone &&
        (kind == AlarmKind::Ph || kind == AlarmKind::RangeNotHeld)) {
        // The clear says where the pH is now.
        details = MeasuredDetails(kind);
    }
    details.clearCause = cause;
    // Emptied before Record, so EventOccurred listeners see the alarm gone.
    alarm.reset();
    Record({AlarmEvent::Type::Cleared, time, details});
    emit ActiveChanged();
}

void AlarmEngine::ClearAll(ClearCause cause, const QDateTime& time) {
    for (const AlarmKind kind : kAllAlarmKinds) {
        Clear(kind, cause, time);
    }
}

void AlarmEngine::Record(const AlarmEvent& event) {
    m_events.push_back(event);
    // Oldest events go first; m_droppedEvents counts how many were lost.
    while (m_events.size() > kKeptEventCount) {
        m_events.pop_front();
        ++m_droppedEvents;
    }
    emit EventOccurred(event);
}

std::optional<ActiveAlarm>& AlarmEngine::Slot(AlarmKind kind) {
    return m_active[IndexOf(kind)];
}

const std::optional<ActiveAlarm>& AlarmEngine::Slot(AlarmKind kind) const {
    return m_active[IndexOf(kind)];
}

void AlarmEngine::ResetRuns() {
    m_phOutside = {};
    m_phInside = {};
    m_rangeOutside = {};
    m_rangeInside = {};
    // Dropping the measurement stops held evaluation until the next frame.
    m_lastMeasurement.reset();
}

}  // namespace qeb::alerts
