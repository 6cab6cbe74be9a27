/*
 * Wraps a libmosquitto client that subscribes to every topic on a local broker and records what
 * arrives, for tests to inspect. The constructor starts the library's network thread. The static
 * callbacks run on that thread and reach the object through the userdata pointer, so the message
 * list and the subscribed flag are touched only under m_mutex. Readers get copies, which they can
 * keep after the lock is released.
 */
#include "publish/ha_listener.h"

#include <mosquitto.h>

namespace qeb::test {

HaListener::HaListener(int port, const QString& user, const QString& password) {
    mosquitto_lib_init();
    // Passing this as userdata lets the static callbacks find the object; true asks for a clean
    // session.
    m_mosq = mosquitto_new(nullptr, true, this);
    mosquitto_connect_callback_set(m_mosq, &HaListener::OnConnect);
    mosquitto_subscribe_callback_set(m_mosq, &HaListener::OnSubscribe);
    mosquitto_message_callback_set(m_mosq, &HaListener::OnMessage);
    if (!user.isEmpty()) {
        mosquitto_username_pw_set(m_mosq, user.toUtf8().constData(), password.toUtf8().constData());
    }
    // Retries every second with no backoff, so a restarted broker is picked up quickly.
    mosquitto_reconnect_delay_set(m_mosq, 1, 1, false);
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    // Loopback only, with a 30 second keepalive.
    mosquitto_connect(m_mosq, "127.0.0.1", port, 30);
    mosquitto_loop_start(m_mosq);
}

// Stops the network thread before destroying the client, so no callback runs against a freed
// object.
HaListener::~HaListener() {
    mosquitto_disconnect(m_mosq);
    mosquitto_loop_stop(m_mosq, true);
    mosquitto_destroy(m_mosq);
}

bool HaListener::Subscribed() const {
    std::lock_guard lock(m_mutex);
    return m_subscribed;
}

std::vector<HaListener::Message> HaListener::Messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<QByteArray> HaListener::PayloadsOn(const QString& topic) const {
    std::lock_guard lock(m_mutex);
    std::vector<QByteArray> payloads;
    for (const Message& message : m_messages) {
        if (message.topic == topic) {
            payloads.push_back(message.payload);
        }
    }
    return payloads;
}

std::optional<QByteArray> HaListener::Last(const QString& topic) const {
    // Takes no lock itself: PayloadsOn does, and one thread cannot lock a std::mutex twice.
    const std::vector<QByteArray> payloads = PayloadsOn(topic);
    return payloads.empty() ? std::nullopt : std::optional(payloads.back());
}

// m_subscribed stays set.
void HaListener::Clear() {
    std::lock_guard lock(m_mutex);
    m_messages.clear();
}

void HaListener::Publish(const QString& topic, const QByteArray& payload) {
    // Sent at QoS 1 and not retained.
    mosquitto_publish(m_mosq, nullptr, topic.toUtf8().constData(), static_cast<int>(payload.size()),
                      payload.constData(), 1, false);
}

void HaListener::OnConnect(mosquitto* mosq, void*, int code) {
    if (code == 0) {
        // Subscribing inside the connect callback repeats the subscription after every reconnect;
        // a refused connection subscribes to nothing.
        mosquitto_subscribe(mosq, nullptr, "#", 1);
    }
}

// Sets the flag on any subscription acknowledgement, without checking the granted QoS.
void HaListener::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
    auto* listener = static_cast<HaListener*>(self);
    std::lock_guard lock(listener->m_mutex);
    listener->m_subscribed = true;
}

void HaListener::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* listener = static_cast<HaListener*>(self);
    std::lock_guard lock(listener->m_mutex);
    // The payload is copied because libmosquitto frees the message once the callback returns.
    listener->m_messages.push_back(
        {QString::fromUtf8(message->topic),
         QByteArray(static_cast<const char*>(message->payload), message->payloadlen),
         message->retain});
}

}  // namespace qeb::test
