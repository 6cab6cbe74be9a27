/*
 * Turns readings, alarm changes and the controller's availability into retained MQTT messages, and
 * maps the connection's signals onto one connection state with a text. The constructor derives the
 * client id, device id and topics once, then builds the connection with the availability topic as
 * its last will. Start opens the connection and Stop closes it; the signal handlers ignore
 * anything that arrives while not running. Each connection, and each "online" from Home Assistant,
 * republishes discovery, availability, every alarm and the newest reading, because a publish made
 * while disconnected is refused, not queued.
 */
#include "publish/mqtt_publisher.h"

#include <QSysInfo>

#include "publish/home_assistant.h"

namespace qeb::publish {
namespace {

constexpr const char* kOnline = "online";
constexpr const char* kOffline = "offline";
constexpr int kMsPerSecond = 1000;

}  // namespace

MqttPublisher::MqttPublisher(options::MqttOptions options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_clientId(ClientIdFor(m_options.clientId, QSysInfo::machineHostName())),
      m_deviceId(DeviceIdFor(m_clientId)),
      m_topics(TopicsFor(m_options.topicPrefix, m_deviceId)) {
    // Registers the enum so that ConnectionStateChanged can carry it through queued signal
    // connections.
    qRegisterMetaType<ConnectionState>();
    ConnectionSettings settings;
    settings.host = m_options.host;
    settings.port = m_options.port;
    settings.tls = m_options.tls;
    settings.caFile = m_options.caFile;
    settings.username = m_options.username;
    settings.password = m_options.password;
    settings.clientId = m_clientId;
    settings.willTopic = m_topics.availability;
    // If the connection dies without a clean close, the broker itself puts "offline" on the same
    // topic that PublishAvailability writes.
    settings.willPayload = kOffline;
    // Home Assistant's status topic is subscribed only with discovery on, because OnMessage acts
    // on it only then.
    if (m_options.discovery) {
        settings.subscriptions.append(HomeAssistantStatusTopic(m_options.discoveryPrefix));
    }
    m_connection = std::make_unique<MqttConnection>(std::move(settings));
    connect(m_connection.get(), &MqttConnection::Connected, this, &MqttPublisher::OnConnected);
    connect(m_connection.get(), &MqttConnection::Disconnected, this,
            &MqttPublisher::OnDisconnected);
    connect(m_connection.get(), &MqttConnection::MessageReceived, this, &MqttPublisher::OnMessage);
    m_stateText = QStringLiteral("Not connected to the MQTT broker");
}

MqttPublisher::~MqttPublisher() {
    Stop();
}

void MqttPublisher::Start() {
    // A second Start does nothing, so the connection is never opened twice.
    if (m_running) {
        return;
    }
    m_running = true;
    m_connection->Open();
    SetState(ConnectionState::Connecting,
             QStringLiteral("Connecting to the MQTT broker at %1").arg(BrokerName()));
}

void MqttPublisher::Stop() {
    if (!m_running) {
        return;
    }
    // The flag is cleared before Close, so a Disconnected signal that arrives afterwards is
    // ignored and cannot overwrite the state set below.
    m_running = false;
    m_connection->Close();
    SetState(ConnectionState::Disconnected,
             QStringLiteral("Disconnected from the MQTT broker at %1").arg(BrokerName()));
}

void MqttPublisher::PublishReading(const link::StatusFrame& frame,
                                   const monitor::Measurement& measurement,
                                   const core::Instant& time) {
    // The newest reading is always kept, even when it is not sent, so that PublishEverything has
    // it after a reconnection.
    m_reading = Reading{frame, measurement, time};
    if (!m_controllerOnline) {
        m_controllerOnline = true;
        PublishAvailability();
    }
    const std::pair outputs{measurement.o2On, measurement.co2On};
    const qint64 intervalMs = static_cast<qint64>(m_options.publishIntervalSeconds) * kMsPerSecond;
    // With an interval of 30 s and the last state sent at 100000 ms, a reading at 125000 ms with
    // unchanged outputs is held back, and one at 130000 ms goes out. A change of either output
    // goes at once, as does any reading while nothing has reached the broker yet.
    const bool due = !m_lastSentMs || m_lastSentOutputs != outputs ||
                     time.monotonicMs - *m_lastSentMs >= intervalMs;
    if (due) {
        PublishState();
    }
}

bool MqttPublisher::SetAlarm(const QString& key, bool active, const QString& text,
                             const QDateTime& raised) {
    const std::optional<std::size_t> index = AlarmIndex(key);
    if (!index) {
        return false;
    }
    // An inactive alarm drops its raised time, so clearing an already cleared alarm compares equal
    // and publishes nothing.
    const AlarmState next{active, text, active ? raised : QDateTime()};
    if (m_alarms[*index] == next) {
        return true;
    }
    m_alarms[*index] = next;
    PublishAlarm(*index);
    // The state is republished as well, because its payload carries every alarm's active flag.
    PublishState();
    return true;
}

void MqttPublisher::SetControllerOnline(bool online) {
    if (online == m_controllerOnline) {
        return;
    }
    m_controllerOnline = online;
    PublishAvailability();
}

void MqttPublisher::OnConnected() {
    if (!m_running) {
        return;
    }
    SetState(ConnectionState::Connected,
             QStringLiteral("Connected to the MQTT broker at %1").arg(BrokerName()));
    // Everything goes out again, because what was refused while disconnected was never queued.
    PublishEverything();
}

void MqttPublisher::OnDisconnected(ConnectionFault fault, const QString& reason) {
    if (!m_running) {
        return;
    }
    const QString broker = BrokerName();
    switch (fault) {
        case ConnectionFault::Refused:
            SetState(
                ConnectionState::Refused,
                QStringLiteral("The MQTT broker at %1 refused the login: %2").arg(broker, reason));
            break;
        case ConnectionFault::Tls:
            SetState(ConnectionState::TlsFailed,
                     QStringLiteral("No secure connection to the MQTT broker at %1: %2")
                         .arg(broker, reason));
            break;
        case ConnectionFault::Settings:
            SetState(ConnectionState::Disconnected,
                     QStringLiteral("MQTT cannot start: %1").arg(reason));
            break;
        case ConnectionFault::Unreachable:
            // The wording depends on the previous state: "Lost" after Connected, "Cannot reach"
            // otherwise. Later retries stay in Disconnected, so SetState emits nothing for them.
            SetState(ConnectionState::Disconnected,
                     m_state == ConnectionState::Connected
                         ? QStringLiteral("Lost the MQTT broker at %1: %2; trying again")
                               .arg(broker, reason)
                         : QStringLiteral("Cannot reach the MQTT broker at %1: %2; trying again")
                               .arg(broker, reason));
            break;
    }
}

void MqttPublisher::OnMessage(const QString& topic, const QByteArray& payload) {
    // Home Assistant forgets configs that were not retained when it restarts; it says "online"
    // once it listens again.
    if (m_options.discovery && topic == HomeAssistantStatusTopic(m_options.discoveryPrefix) &&
        payload == kHomeAssistantOnline) {
        PublishEverything();
    }
}

void MqttPublisher::SetState(ConnectionState state, const QString& text) {
    // Only a change of state counts: a new text under the same state is dropped, which keeps each
    // retry from emitting.
    if (state == m_state) {
        return;
    }
    m_state = state;
    m_stateText = text;
    emit ConnectionStateChanged(state, text);
}

void MqttPublisher::PublishEverything() {
    if (m_options.discovery) {
        PublishDiscovery();
    }
    PublishAvailability();
    for (std::size_t i = 0; i < m_alarms.size(); ++i) {
        PublishAlarm(i);
    }
    PublishState();
}

void MqttPublisher::PublishDiscovery() {
    const DeviceDescription device{m_deviceId, m_options.deviceName, m_options.discoveryPrefix,
                                   ExpireAfterSeconds(m_options.publishIntervalSeconds)};
    for (const RetainedMessage& message : DiscoveryMessages(device, m_topics)) {
        m_connection->Publish(message.topic, message.payload, true);
    }
}

void MqttPublisher::PublishAvailability() {
    m_connection->Publish(m_topics.availability, m_controllerOnline ? kOnline : kOffline, true);
}

void MqttPublisher::PublishState() {
    // Before the first reading there is no state to send.
    if (!m_reading) {
        return;
    }
    const QByteArray payload =
        StatePayload(m_reading->frame, m_reading->measurement, m_reading->time.wall, m_alarms);
    // The timer and outputs are only updated when the connection took the message, so the interval
    // counts from the last state actually handed over.
    if (m_connection->Publish(m_topics.state, payload, true, Delivery::AtMostOnce)) {
        m_lastSentMs = m_reading->time.monotonicMs;
        m_lastSentOutputs = std::pair{m_reading->measurement.o2On, m_reading->measurement.co2On};
    }
}

void MqttPublisher::PublishAlarm(std::size_t index) {
    // The index comes from AlarmIndex or the loop over m_alarms, so it is always below
    // kAlarmKeys.size().
    m_connection->Publish(m_topics.Alarm(kAlarmKeys[index]), AlarmPayload(m_alarms[index]), true);
}

QString MqttPublisher::BrokerName() const {
    // Only the host and port, so state texts never carry the credentials.
    return QStringLiteral("%1:%2").arg(m_options.host).arg(m_options.port);
}

}  // namespace qeb::publish
