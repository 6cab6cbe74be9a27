#pragma once

#include <QObject>
#include <memory>

#include "alerts/alarm_engine.h"
#include "monitor/monitoring_session.h"
#include "options/options.h"
#include "publish/mqtt_publisher.h"

namespace qeb::publish {

// The MQTT publisher as a listener of the session and the alarm engine: every accepted frame
// and every alarm goes to the broker, and the controller counts as offline while it is silent.
// The window and the headless monitor publish alike.
class SessionPublisher : public QObject {
    Q_OBJECT
public:
    SessionPublisher(monitor::MonitoringSession& session, alerts::AlarmEngine& alarms,
                     const options::MqttOptions& options, QObject* parent = nullptr);
    ~SessionPublisher() override;

    MqttPublisher& Publisher() { return *m_publisher; }
    const options::MqttOptions& Options() const { return m_options; }

private:
    options::MqttOptions m_options;
    std::unique_ptr<MqttPublisher> m_publisher;
};

}  // namespace qeb::publish
