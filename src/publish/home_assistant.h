#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "publish/state_payload.h"

namespace qeb::publish {

inline constexpr const char* kHomeAssistantOnline = "online";

// Home Assistant announces its own start here; the discovery configs then go out again.
QString HomeAssistantStatusTopic(const QString& discoveryPrefix);

struct RetainedMessage {
    QString topic;
    QByteArray payload;
};

struct DeviceDescription {
    QString id;  // DeviceIdFor
    QString name;
    QString discoveryPrefix;
    int expireAfterSeconds = 0;
};

// How long Home Assistant keeps a value that was not refreshed: three publishing intervals, and
// never less than a minute, so that one lost state message does not blank the dashboard.
int ExpireAfterSeconds(int publishIntervalSeconds);

// One retained config per sensor and binary sensor, following Home Assistant's MQTT discovery.
// The measured values and the outputs read the state object and share the availability topic;
// the alarms read their own topics and stay available while the controller is silent, since
// that is when the silent alarm matters.
std::vector<RetainedMessage> DiscoveryMessages(const DeviceDescription& device,
                                               const Topics& topics);

}  // namespace qeb::publish
