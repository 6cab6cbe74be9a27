#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "core/clock.h"
#include "link/status_frame.h"
#include "monitor/measurement.h"
#include "options/options.h"
#include "publish/mqtt_connection.h"
#include "publish/state_payload.h"

namespace qeb::publish {

// Publishes the readings, the alarms and the controller's availability to an MQTT broker for
// Home Assistant, with its discovery configs. It only sends: nothing it receives changes anything
// but when the discovery configs go out. Every call returns at once; the network is the
// connection's thread's business.
class MqttPublisher : public QObject {
    Q_OBJECT

public:
    enum class ConnectionState { Disconnected, Connecting, Connected, Refused, TlsFailed };
    Q_ENUM(ConnectionState)

    explicit MqttPublisher(options::MqttOptions options, QObject* parent = nullptr);
    ~MqttPublisher() override;

    void Start();
    // Says "offline" and disconnects, so the broker keeps "offline" and drops the last will.
    void Stop();

    // Goes out when the publishing interval has passed since the last state sent (on the
    // monotonic clock: a step of the wall clock neither floods nor holds back the broker), or at
    // once when an output changed; in between only the newest is kept, for a reconnection. The
    // state carries the reading's wall time. A reading also says the controller is online.
    void PublishReading(const link::StatusFrame& frame, const monitor::Measurement& measurement,
                        const core::Instant& time);
    // `key` is one of kAlarmKeys; false for any other.
    bool SetAlarm(const QString& key, bool active, const QString& text, const QDateTime& raised);
    // False while the controller is silent: the availability says "offline" until it speaks.
    void SetControllerOnline(bool online);

    bool ControllerOnline() const { return m_controllerOnline; }
    ConnectionState State() const { return m_state; }
    const QString& StateText() const { return m_stateText; }
    const QString& DeviceId() const { return m_deviceId; }
    const Topics& PublishedTopics() const { return m_topics; }

signals:
    // Once per change of state, never once per retry. The text never holds the password.
    void ConnectionStateChanged(qeb::publish::MqttPublisher::ConnectionState state,
                                const QString& text);

private:
    void OnConnected();
    void OnDisconnected(ConnectionFault fault, const QString& reason);
    void OnMessage(const QString& topic, const QByteArray& payload);
    void SetState(ConnectionState state, const QString& text);
    void PublishEverything();
    void PublishDiscovery();
    void PublishAvailability();
    void PublishState();
    void PublishAlarm(std::size_t index);
    QString BrokerName() const;

    struct Reading {
        link::StatusFrame frame;
        monitor::Measurement measurement;
        core::Instant time;
    };

    const options::MqttOptions m_options;
    const QString m_clientId;
    const QString m_deviceId;
    const Topics m_topics;
    std::unique_ptr<MqttConnection> m_connection;
    ConnectionState m_state = ConnectionState::Disconnected;
    QString m_stateText;
    bool m_running = false;
    bool m_controllerOnline = false;
    std::optional<Reading> m_reading;
    // The monotonic reading time of the last state that reached the broker; unset: the next goes
    // at once.
    std::optional<qint64> m_lastSentMs;
    std::optional<std::pair<bool, bool>> m_lastSentOutputs;
    Alarms m_alarms;
};

}  // namespace qeb::publish
