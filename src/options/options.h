#pragma once

#include <QString>

namespace qeb::options {

// What this program adds beyond the device's own settings, as qeb01-options.ini holds it. The
// keys and defaults are fixed: users and other tools write the file by hand.

struct AlarmOptions {
    bool enabled = true;
    int phDelaySeconds = 60;      // ph_delay_s
    int rangeDelayMinutes = 30;   // range_delay_min
    int silentAfterSeconds = 60;  // silent_after_s
    bool sound = true;
    bool notifications = true;

    bool operator==(const AlarmOptions&) const = default;
};

// Deleting readings is the one option that destroys anything, so a value the user did not really
// give (refused, or a file that could not be read) never falls back to a number of days.
inline constexpr int kKeepEveryReading = 0;

struct HistoryOptions {
    bool enabled = true;
    QString file = QStringLiteral("qeb01-history.sqlite");  // relative to the working folder
    int keepReadingsDays = 90;  // keep_readings_days; kKeepEveryReading when none was usable

    bool operator==(const HistoryOptions&) const = default;
};

struct MqttOptions {
    bool enabled = false;
    QString host = QStringLiteral("localhost");
    int port = 1883;
    bool tls = false;
    QString caFile;  // empty: the system's certificates
    QString username;
    QString password;
    QString clientId;  // empty: "qeb01-" and the host name
    QString topicPrefix = QStringLiteral("qeb01");
    QString deviceName = QStringLiteral("Qeb-01");
    int publishIntervalSeconds = 10;  // 0: every accepted frame
    bool discovery = true;
    QString discoveryPrefix = QStringLiteral("homeassistant");

    bool operator==(const MqttOptions&) const = default;
};

struct Options {
    AlarmOptions alarms;
    HistoryOptions history;
    MqttOptions mqtt;

    bool operator==(const Options&) const = default;
};

inline constexpr const char* kOptionsFileName = "qeb01-options.ini";

}  // namespace qeb::options
