#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

namespace qeb::alerts {

enum class AlarmKind { Ph, RangeNotHeld, ControllerSilent, LogFailing };
inline constexpr AlarmKind kAllAlarmKinds[] = {AlarmKind::Ph, AlarmKind::RangeNotHeld,
                                               AlarmKind::ControllerSilent, AlarmKind::LogFailing};

// Ordered: a worse severity compares greater.
enum class Severity { None, Warning, Critical };

Severity SeverityOf(AlarmKind kind);

// The alarm's name where other programs read it (the history file, MQTT topics): "ph",
// "range", "silent", "log".
const char* KeyOf(AlarmKind kind);

enum class Side { Below, Above };

// Why an alarm went away; the wording differs, and only the first says the fault is gone: the
// others say the keeper stopped what the alarm watched.
enum class ClearCause { ConditionGone, LinkStopped, AlarmsDisabled, LoggingStopped };

// Everything an alarm's texts are made of, kept with each event so that a change of language
// words the whole list again.
struct AlarmDetails {
    AlarmKind kind = AlarmKind::Ph;
    long phCents = 0;
    bool phAboveScale = false;  // shown as ">10"
    Side side = Side::Below;
    long limitCents = 0;  // the crossed alarm limit, or the crossed bound of the range
    long rangeLowCents = 0;
    long rangeHighCents = 0;
    long alarmLowCents = 0;
    long alarmHighCents = 0;
    qint64 durationSeconds = 0;  // how long the condition held when it was raised
    bool outputOn = false;       // the output that should bring the pH back (CO2 above, O2 below)
    QString logError;
    ClearCause clearCause = ClearCause::ConditionGone;

    bool operator==(const AlarmDetails&) const = default;
};

struct AlarmEvent {
    enum class Type { Raised, Acknowledged, Cleared };
    // "raised", "acknowledged", "cleared".
    static const char* KeyOf(Type type);
    Type type = Type::Raised;
    QDateTime time;
    AlarmDetails details;

    AlarmKind Kind() const { return details.kind; }
    bool operator==(const AlarmEvent&) const = default;
};

struct ActiveAlarm {
    AlarmDetails details;  // as raised
    Severity severity = Severity::None;
    QDateTime raised;
    bool acknowledged = false;
    QDateTime acknowledgedAt;

    AlarmKind Kind() const { return details.kind; }
};

}  // namespace qeb::alerts

Q_DECLARE_METATYPE(qeb::alerts::AlarmEvent)
