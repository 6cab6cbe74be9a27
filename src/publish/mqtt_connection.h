#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

namespace qeb::publish {

struct ConnectionSettings {
    QString host;
    int port = 1883;
    bool tls = false;
    QString caFile;  // empty: the system's certificates
    QString username;
    QString password;
    QString clientId;
    QString willTopic;  // the last will, also sent on a clean close
    QByteArray willPayload;
    QStringList subscriptions;
};

// At most once suits a message the next one replaces: after a broken connection libmosquitto
// would send an unacknowledged one again, after a newer one.
enum class Delivery { AtMostOnce, AtLeastOnce };

// Why the network thread is not connected.
enum class ConnectionFault {
    Unreachable,  // no broker answered, or the connection broke
    Refused,      // the broker answered the login with a refusal
    Tls,          // the TLS handshake failed, usually the broker's certificate
    Settings,     // nothing to retry: the host, the port or the CA file cannot be used
};

// One MQTT client on a network thread of its own. The thread connects (name lookup, TCP and
// TLS all happen there), runs libmosquitto's loop, and after a failure waits 1 s, 2 s, 4 s …
// up to 60 s before the next try. What it learns reaches this object's thread only as queued
// calls, so the signals arrive on the thread that owns the object; publishing from that thread
// only hands the message to libmosquitto and never waits on the socket.
//
// libmosquitto's own loop_start thread is not used: its back-off grows as the square of the
// attempts rather than doubling, it ends for good after a TLS failure, and its asynchronous
// connect looks the host name up on the caller's thread.
class MqttConnection : public QObject {
    Q_OBJECT

public:
    explicit MqttConnection(ConnectionSettings settings, QObject* parent = nullptr);
    // Closes, and waits a bounded time for the last will to go out cleanly.
    ~MqttConnection() override;
    MqttConnection(const MqttConnection&) = delete;
    MqttConnection& operator=(const MqttConnection&) = delete;

    void Open();
    // Sends the will's payload on the will's topic and disconnects, so the broker drops the
    // will; without a connection only ends the thread.
    void Close();

    // False while not connected: nothing is queued for later.
    bool Publish(const QString& topic, const QByteArray& payload, bool retain,
                 Delivery delivery = Delivery::AtLeastOnce);

    bool IsConnected() const;

    static constexpr int kFirstRetryDelaySeconds = 1;
    static constexpr int kLastRetryDelaySeconds = 60;

signals:
    void Connected();
    void Disconnected(qeb::publish::ConnectionFault fault, const QString& reason);
    void MessageReceived(const QString& topic, const QByteArray& payload);

public:
    struct Shared;  // what the network thread and this object both hold

private:
    ConnectionSettings m_settings;
    std::shared_ptr<Shared> m_shared;
};

}  // namespace qeb::publish
