#pragma once

#include <QByteArray>
#include <QString>
#include <mutex>
#include <optional>
#include <vector>

struct mosquitto;
struct mosquitto_message;

namespace qeb::test {

// Listens to everything on the broker as Home Assistant would, with libmosquitto, and keeps
// every message in the order it came; reconnects on its own when the broker comes back.
class HaListener {
public:
    struct Message {
        QString topic;
        QByteArray payload;
        bool retained = false;
    };

    explicit HaListener(int port, const QString& user = {}, const QString& password = {});
    ~HaListener();
    HaListener(const HaListener&) = delete;
    HaListener& operator=(const HaListener&) = delete;

    // Connected and subscribed to "#", so that every retained message is on its way.
    bool Subscribed() const;

    std::vector<Message> Messages() const;
    std::vector<QByteArray> PayloadsOn(const QString& topic) const;
    std::optional<QByteArray> Last(const QString& topic) const;
    void Clear();
    void Publish(const QString& topic, const QByteArray& payload);

private:
    static void OnConnect(mosquitto* mosq, void* self, int code);
    static void OnSubscribe(mosquitto*, void* self, int, int, const int*);
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);

    mosquitto* m_mosq = nullptr;
    mutable std::mutex m_mutex;
    bool m_subscribed = false;
    std::vector<Message> m_messages;
};

}  // namespace qeb::test
