#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <array>
#include <optional>
#include <string_view>

#include "link/status_frame.h"
#include "monitor/measurement.h"

namespace qeb::publish {

// The alarms the alarm engine raises, by the keys it uses: the pH outside its alarm limits, the
// range not held, the controller silent, the log failing. Each is one binary sensor.
inline constexpr std::array<std::string_view, 4> kAlarmKeys = {"ph", "range", "silent", "log"};

std::optional<std::size_t> AlarmIndex(const QString& key);

struct AlarmState {
    bool active = false;
    QString text;
    QDateTime raised;

    bool operator==(const AlarmState&) const = default;
};

using Alarms = std::array<AlarmState, kAlarmKeys.size()>;

// The client id the broker sees: the configured one, or "qeb01-" and the host name.
QString ClientIdFor(const QString& configuredClientId, const QString& hostName);

// The id in topics and in Home Assistant's unique ids and node id: the client id with everything
// but letters, digits, "_" and "-" turned into "_", in lower case, so that it stays one topic
// level and never a wildcard, and is the same on every start.
QString DeviceIdFor(const QString& clientId);

struct Topics {
    QString state;
    QString availability;
    QString alarmsBase;  // one topic per alarm key below it

    QString Alarm(std::string_view key) const;
};

Topics TopicsFor(const QString& topicPrefix, const QString& deviceId);

// ISO 8601 with the offset from UTC spelled out, so that a reader elsewhere gets the instant.
QString IsoTimeWithOffset(const QDateTime& time);

// The retained state object: every measured value as a JSON number with its decimal point (or
// null when the device gave none), the outputs and alarms as booleans, and the reading's time.
QByteArray StatePayload(const link::StatusFrame& frame, const monitor::Measurement& measurement,
                        const QDateTime& time, const Alarms& alarms);

// One alarm's topic: whether it is active, its text and when it was raised (null when not).
QByteArray AlarmPayload(const AlarmState& alarm);

}  // namespace qeb::publish
