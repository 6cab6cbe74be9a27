#include "publish/mqtt_connection.h"

#include <mosquitto.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <QFile>
#include <QMetaObject>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

namespace qeb::publish {
namespace {

constexpr int kKeepAliveSeconds = 30;
// How long one pass of libmosquitto's loop may sleep. A publish, the broker, or a close while
// connected (it publishes the will) wakes it sooner, so a shorter sleep would buy only idle
// wake-ups: one a second was a tenth of the headless monitor's CPU at one frame a second. The
// library cuts a pass short when the keep-alive ping falls due, so a quiet link still pings every
// 30 s, inside the broker's 45. A close before the broker has answered waits for the pass to
// end, which the owner's destructor does not wait for beyond kDestructionWait.
constexpr int kLoopTimeoutMs = 5000;
// A clean close needs the will's payload and DISCONNECT written; a dead link gets no longer.
constexpr auto kCloseFlushTime = std::chrono::milliseconds(1000);
constexpr auto kDestructionWait = std::chrono::milliseconds(1000);
constexpr int kQosAtMostOnce = 0;
constexpr int kQosAtLeastOnce = 1;
constexpr int kMaxInFlightMessages = 65535;  // the protocol's largest

void InitialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString Text(const char* text) {
    return QString::fromLocal8Bit(text);
}

}  // namespace

struct MqttConnection::Shared {
    explicit Shared(ConnectionSettings s) : settings(std::move(s)) {}

    const ConnectionSettings settings;

    // Guards the owner, the flags below and every use of `mosq` from the owner's thread, so that
    // a publish never slips in while the network thread reconnects.
    std::mutex mutex;
    std::condition_variable wake;
    MqttConnection* owner = nullptr;
    mosquitto* mosq = nullptr;
    bool stopping = false;
    // The goodbye on the will's topic, sent by Close; the network thread disconnects once the
    // broker has it, so that the goodbye and DISCONNECT cannot overtake each other.
    std::optional<int> goodbyeId;
    std::atomic<bool> goodbyeDelivered = false;
    bool disconnectSent = false;
    bool finished = false;
    // Set by the network thread when the broker accepted the login; cleared under `mutex`
    // before any reconnect.
    std::atomic<bool> connected = false;

    // The network thread's own, reset before each attempt.
    int refusedCode = 0;
    QString tlsReason;
    bool wasConnected = false;

    template <typename Call>
    void Post(Call call) {
        std::lock_guard lock(mutex);
        if (owner != nullptr) {
            QMetaObject::invokeMethod(
                owner, [owner = owner, call] { call(*owner); }, Qt::QueuedConnection);
        }
    }

    bool Stopping() {
        std::lock_guard lock(mutex);
        return stopping;
    }
};

namespace {

using Shared = MqttConnection::Shared;

void OnConnect(mosquitto* mosq, void* object, int code) {
    auto* shared = static_cast<Shared*>(object);
    if (code != 0) {
        shared->refusedCode = code;
        return;
    }
    for (const QString& topic : shared->settings.subscriptions) {
        mosquitto_subscribe(mosq, nullptr, topic.toUtf8().constData(), kQosAtLeastOnce);
    }
    shared->wasConnected = true;
    shared->connected = true;
    shared->Post([](MqttConnection& owner) { emit owner.Connected(); });
}

void OnPublish(mosquitto*, void* object, int messageId) {
    auto* shared = static_cast<Shared*>(object);
    std::lock_guard lock(shared->mutex);
    if (shared->goodbyeId == messageId) {
        shared->goodbyeDelivered = true;
    }
}

void OnMessage(mosquitto*, void* object, const mosquitto_message* message) {
    auto* shared = static_cast<Shared*>(object);
    const QString topic = QString::fromUtf8(message->topic);
    const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    shared->Post(
        [topic, payload](MqttConnection& owner) { emit owner.MessageReceived(topic, payload); });
}

// libmosquitto reports a failed handshake only as OpenSSL's last error ("certificate verify
// failed"); the verification result still on the connection says why ("certificate has
// expired").
void OnLog(mosquitto* mosq, void* object, int level, const char* text) {
    auto* shared = static_cast<Shared*>(object);
    if (level != MOSQ_LOG_ERR || std::strncmp(text, "OpenSSL Error", 13) != 0 ||
        !shared->tlsReason.isEmpty()) {
        return;
    }
    auto* ssl = static_cast<SSL*>(mosquitto_ssl_get(mosq));
    const long verification = ssl != nullptr ? SSL_get_verify_result(ssl) : X509_V_OK;
    if (verification != X509_V_OK) {
        shared->tlsReason = Text(X509_verify_cert_error_string(verification));
        return;
    }
    const char* last = std::strrchr(text, ':');
    shared->tlsReason = Text(last != nullptr ? last + 1 : text);
}

struct Attempt {
    ConnectionFault fault;
    QString reason;
};

// Everything that can be wrong before a byte goes out: a reason, or empty when usable.
QString Configure(Shared& shared) {
    const ConnectionSettings& s = shared.settings;
    mosquitto* mosq = shared.mosq;
    mosquitto_threaded_set(mosq, true);
    mosquitto_connect_callback_set(mosq, OnConnect);
    mosquitto_message_callback_set(mosq, OnMessage);
    mosquitto_publish_callback_set(mosq, OnPublish);
    mosquitto_log_callback_set(mosq, OnLog);
    // The state is small and goes out as it comes; Nagle would hold it back for the next one.
    mosquitto_int_option(mosq, MOSQ_OPT_TCP_NODELAY, 1);
    // A connection starts with more messages than the default 20 in flight; past that limit
    // libmosquitto holds messages back in a queue that another thread's publish can overtake,
    // and a config or a state stays there until the next acknowledgement.
    mosquitto_int_option(mosq, MOSQ_OPT_SEND_MAXIMUM, kMaxInFlightMessages);
    if (!s.username.isEmpty() &&
        mosquitto_username_pw_set(
            mosq, s.username.toUtf8().constData(),
            s.password.isEmpty() ? nullptr : s.password.toUtf8().constData()) != MOSQ_ERR_SUCCESS) {
        return QStringLiteral("the user name cannot be used");
    }
    const QByteArray willTopic = s.willTopic.toUtf8();
    if (!willTopic.isEmpty() &&
        mosquitto_will_set(mosq, willTopic.constData(), static_cast<int>(s.willPayload.size()),
                           s.willPayload.constData(), kQosAtLeastOnce, true) != MOSQ_ERR_SUCCESS) {
        return QStringLiteral("the topic prefix cannot be used in a topic");
    }
    if (s.tls) {
        // The system's certificates are OpenSSL's own default store; libmosquitto's option for
        // them fails every reconnect after the first handshake in this version.
        const QByteArray caFile = s.caFile.isEmpty() ? QByteArray(X509_get_default_cert_file())
                                                     : QFile::encodeName(s.caFile);
        const QByteArray caPath =
            s.caFile.isEmpty() ? QByteArray(X509_get_default_cert_dir()) : QByteArray();
        const bool haveFile = QFile::exists(QFile::decodeName(caFile));
        if ((!haveFile && caPath.isEmpty()) ||
            mosquitto_tls_set(mosq, haveFile ? caFile.constData() : nullptr,
                              caPath.isEmpty() ? nullptr : caPath.constData(), nullptr, nullptr,
                              nullptr) != MOSQ_ERR_SUCCESS) {
            return s.caFile.isEmpty()
                       ? QStringLiteral("the system's certificates cannot be read")
                       : QStringLiteral("the CA file %1 cannot be read").arg(s.caFile);
        }
    }
    if (s.host.trimmed().isEmpty() || s.port <= 0 || s.port > 65535) {
        return QStringLiteral("no usable broker host and port");
    }
    return {};
}

Attempt Classify(const Shared& shared, int code, int error) {
    if (shared.refusedCode != 0) {
        return {ConnectionFault::Refused, Text(mosquitto_connack_string(shared.refusedCode))};
    }
    if (!shared.tlsReason.isEmpty() || code == MOSQ_ERR_TLS) {
        return {ConnectionFault::Tls,
                shared.tlsReason.isEmpty() ? QStringLiteral("handshake failed") : shared.tlsReason};
    }
    if (code == MOSQ_ERR_ERRNO && error != 0) {
        return {ConnectionFault::Unreachable, Text(std::strerror(error))};
    }
    if (code == MOSQ_ERR_SUCCESS || code == MOSQ_ERR_NO_CONN || code == MOSQ_ERR_CONN_LOST) {
        return {ConnectionFault::Unreachable, QStringLiteral("connection lost")};
    }
    return {ConnectionFault::Unreachable, Text(mosquitto_strerror(code))};
}

// Runs the loop until the connection ends; on a close, sends the will's payload, disconnects
// and gives the bytes a moment to leave.
int RunConnected(Shared& shared) {
    std::chrono::steady_clock::time_point closeBy{};
    for (;;) {
        const int code = mosquitto_loop(shared.mosq, kLoopTimeoutMs, 1);
        if (code != MOSQ_ERR_SUCCESS) {
            return code;
        }
        std::unique_lock lock(shared.mutex);
        if (!shared.stopping) {
            continue;
        }
        if (!shared.disconnectSent) {
            const ConnectionSettings& s = shared.settings;
            if (!shared.goodbyeId && shared.connected && !s.willTopic.isEmpty()) {
                // Closed before the broker's answer had reached the owner.
                int id = 0;
                mosquitto_publish(shared.mosq, &id, s.willTopic.toUtf8().constData(),
                                  static_cast<int>(s.willPayload.size()), s.willPayload.constData(),
                                  kQosAtLeastOnce, true);
                shared.goodbyeId = id;
            }
            if (!shared.goodbyeId || shared.goodbyeDelivered) {
                mosquitto_disconnect(shared.mosq);
                shared.disconnectSent = true;
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (closeBy == std::chrono::steady_clock::time_point{}) {
            closeBy = now + kCloseFlushTime;
        } else if (now > closeBy) {
            return MOSQ_ERR_SUCCESS;
        }
    }
}

void RunNetworkThread(const std::shared_ptr<Shared>& shared) {
    const ConnectionSettings& s = shared->settings;
    const QByteArray host = s.host.trimmed().toUtf8();
    int delaySeconds = MqttConnection::kFirstRetryDelaySeconds;
    bool initialised = false;
    if (const QString problem = Configure(*shared); !problem.isEmpty()) {
        shared->Post([problem](MqttConnection& owner) {
            emit owner.Disconnected(ConnectionFault::Settings, problem);
        });
    } else {
        while (!shared->Stopping()) {
            shared->refusedCode = 0;
            shared->tlsReason.clear();
            shared->wasConnected = false;
            errno = 0;
            int code = initialised ? mosquitto_reconnect(shared->mosq)
                                   : mosquitto_connect(shared->mosq, host.constData(), s.port,
                                                       kKeepAliveSeconds);
            int error = errno;
            initialised = initialised || code != MOSQ_ERR_INVAL;
            if (code == MOSQ_ERR_SUCCESS) {
                code = RunConnected(*shared);
                error = errno;
            }
            {
                std::lock_guard lock(shared->mutex);
                shared->connected = false;
                if (shared->stopping) {
                    break;
                }
            }
            if (!initialised) {
                shared->Post([](MqttConnection& owner) {
                    emit owner.Disconnected(ConnectionFault::Settings,
                                            QStringLiteral("the broker's host cannot be used"));
                });
                break;
            }
            if (shared->wasConnected) {
                delaySeconds = MqttConnection::kFirstRetryDelaySeconds;
            }
            const Attempt attempt = Classify(*shared, code, error);
            shared->Post([attempt](MqttConnection& owner) {
                emit owner.Disconnected(attempt.fault, attempt.reason);
            });
            std::unique_lock lock(shared->mutex);
            shared->wake.wait_for(lock, std::chrono::seconds(delaySeconds),
                                  [&] { return shared->stopping; });
            delaySeconds = std::min(delaySeconds * 2, MqttConnection::kLastRetryDelaySeconds);
        }
    }
    std::lock_guard lock(shared->mutex);
    mosquitto_destroy(shared->mosq);
    shared->mosq = nullptr;
    shared->finished = true;
    shared->wake.notify_all();
}

}  // namespace

MqttConnection::MqttConnection(ConnectionSettings settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)) {
    qRegisterMetaType<ConnectionFault>();
}

MqttConnection::~MqttConnection() {
    Close();
    if (!m_shared) {
        return;
    }
    std::unique_lock lock(m_shared->mutex);
    m_shared->owner = nullptr;
    // The thread owns the client and ends on its own; waiting a little lets a clean close
    // reach the broker before the program exits.
    m_shared->wake.wait_for(lock, kDestructionWait, [this] { return m_shared->finished; });
}

void MqttConnection::Open() {
    if (m_shared) {
        std::lock_guard lock(m_shared->mutex);
        if (!m_shared->stopping) {
            return;
        }
        m_shared->owner = nullptr;
    }
    InitialiseLibrary();
    auto shared = std::make_shared<Shared>(m_settings);
    shared->owner = this;
    // Clean session: nothing of an earlier connection is wanted after a reconnect.
    shared->mosq = mosquitto_new(m_settings.clientId.toUtf8().constData(), true, shared.get());
    if (shared->mosq == nullptr) {
        emit Disconnected(ConnectionFault::Settings,
                          QStringLiteral("the client id cannot be used"));
        return;
    }
    m_shared = shared;
    std::thread([shared] { RunNetworkThread(shared); }).detach();
}

void MqttConnection::Close() {
    if (!m_shared) {
        return;
    }
    std::lock_guard lock(m_shared->mutex);
    if (m_shared->stopping) {
        return;
    }
    m_shared->stopping = true;
    if (m_shared->connected && m_shared->mosq != nullptr) {
        const QByteArray topic = m_settings.willTopic.toUtf8();
        int id = 0;
        if (!topic.isEmpty() && mosquitto_publish(m_shared->mosq, &id, topic.constData(),
                                                  static_cast<int>(m_settings.willPayload.size()),
                                                  m_settings.willPayload.constData(),
                                                  kQosAtLeastOnce, true) == MOSQ_ERR_SUCCESS) {
            m_shared->goodbyeId = id;
        }
    }
    m_shared->wake.notify_all();
}

bool MqttConnection::Publish(const QString& topic, const QByteArray& payload, bool retain,
                             Delivery delivery) {
    if (!m_shared) {
        return false;
    }
    std::lock_guard lock(m_shared->mutex);
    if (!m_shared->connected || m_shared->stopping || m_shared->mosq == nullptr) {
        return false;
    }
    return mosquitto_publish(m_shared->mosq, nullptr, topic.toUtf8().constData(),
                             static_cast<int>(payload.size()), payload.constData(),
                             delivery == Delivery::AtLeastOnce ? kQosAtLeastOnce : kQosAtMostOnce,
                             retain) == MOSQ_ERR_SUCCESS;
}

bool MqttConnection::IsConnected() const {
    return m_shared && m_shared->connected;
}

}  // namespace qeb::publish
