// Something on the broker's port that is no MQTT broker, or one that breaks off: the publisher
// tries again at its pace, reports a state, never crashes and never holds up the caller's
// thread; and once a real broker listens on that port, it connects and publishes.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "faults/service_host.h"
#include "link/status_frame.h"
#include "monitor/measurement.h"
#include "publish/ha_listener.h"
#include "publish/mosquitto_broker.h"
#include "publish/mqtt_publisher.h"
#include "support/event_wait.h"

namespace qeb::faults {
namespace {

using State = publish::MqttPublisher::ConnectionState;

// The first try, and the second 1 s later, with room for a busy machine.
constexpr int kTwoTriesMs = 4000;
// The third try comes 2 s after the second, a fourth 4 s later where the broker was not up yet.
constexpr int kThirdTryMs = 8000;

struct GarbageCase {
    const char* what;
    QByteArray answer;  // sent once the client's CONNECT has begun to arrive, then closed
};

// Accepts every connection on the port, waits for the client's first bytes, answers with the
// case's bytes and hangs up.
class FakeBroker {
public:
    FakeBroker(int port, QByteArray answer) : m_answer(std::move(answer)) {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                ++m_connections;
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    socket->readAll();
                    if (!socket->property("answered").toBool()) {
                        socket->setProperty("answered", true);
                        socket->write(m_answer);
                        socket->flush();
                        socket->disconnectFromHost();
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_listening = m_server.listen(QHostAddress::LocalHost, static_cast<quint16>(port));
    }
    bool Listening() const { return m_listening; }
    int Connections() const { return m_connections; }
    void Close() { m_server.close(); }

private:
    QTcpServer m_server;
    QByteArray m_answer;
    int m_connections = 0;
    bool m_listening = false;
};

QByteArray Bytes(std::initializer_list<unsigned char> bytes) {
    QByteArray text;
    for (const unsigned char b : bytes) {
        text.append(static_cast<char>(b));
    }
    return text;
}

const GarbageCase kCases[] = {
    GarbageCase{"ClosedBeforeAnswering", QByteArray()},
    GarbageCase{"ClosedMidConnack", Bytes({0x20, 0x02, 0x00})},
    GarbageCase{"ConnackTooLong", Bytes({0x20, 0x03, 0x00, 0x00, 0x00})},
    GarbageCase{"ConnackWithUnknownCode", Bytes({0x20, 0x02, 0x00, 0x2a})},
    GarbageCase{"HttpServer", QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n")},
    GarbageCase{"PublishBeforeConnack",
                Bytes({0x30, 0x0c, 0x00, 0x05, 'h', 'o', 'm', 'e', 'a', 'o', 'n', 'l', 'i', 'n'})},
    GarbageCase{"EndlessRemainingLength", Bytes({0x20, 0xff, 0xff, 0xff, 0xff, 0xff})},
    GarbageCase{"HugeRemainingLength", Bytes({0x30, 0xff, 0xff, 0xff, 0x7f, 0x00})}};

// One case: its port, the fake and then the real broker there, and the publisher that meets both.
struct Probe {
    const GarbageCase* garbage = nullptr;
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<test::MosquittoBroker> broker;
    int port = 0;
    std::unique_ptr<FakeBroker> fake;
    // Before the publisher: its stop at the end reports a state too.
    std::vector<State> states;
    std::unique_ptr<publish::MqttPublisher> publisher;
    std::unique_ptr<test::HaListener> listener;
};

// All cases side by side, each against its own port: the publisher's back-off (1 s, then 2 s)
// sets the pace, and the cases wait it out together.
TEST(BrokerGarbage, PublisherRetriesReportsAStateAndThenWorksWithARealBroker) {
    std::vector<Probe> probes(std::size(kCases));
    for (std::size_t i = 0; i < probes.size(); ++i) {
        Probe& probe = probes[i];
        probe.garbage = &kCases[i];
        probe.folder = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(probe.folder->isValid());
        // The real broker first only to find a port it may use; it comes back there at the end.
        probe.broker = std::make_unique<test::MosquittoBroker>(probe.folder->path());
        ASSERT_TRUE(probe.broker->Start()) << probe.garbage->what;
        probe.port = probe.broker->Port();
        probe.broker->Stop();
        probe.fake = std::make_unique<FakeBroker>(probe.port, probe.garbage->answer);
        ASSERT_TRUE(probe.fake->Listening()) << probe.garbage->what;
    }
    StallMeter stall;
    for (Probe& probe : probes) {
        options::MqttOptions options;
        options.enabled = true;
        options.host = QStringLiteral("127.0.0.1");
        options.port = probe.port;
        options.clientId = QStringLiteral("tank-%1").arg(probe.port);
        options.publishIntervalSeconds = 0;
        probe.publisher = std::make_unique<publish::MqttPublisher>(options);
        QObject::connect(probe.publisher.get(), &publish::MqttPublisher::ConnectionStateChanged,
                         [&probe](State state, const QString&) { probe.states.push_back(state); });
        probe.publisher->Start();
    }

    const auto all = [&](const auto& holds) {
        return std::all_of(probes.begin(), probes.end(), holds);
    };
    ASSERT_TRUE(test::WaitUntil(
        [&] { return all([](const Probe& p) { return p.fake->Connections() >= 2; }); },
        kTwoTriesMs));
    ASSERT_TRUE(test::WaitUntil([&] {
        return all([](const Probe& p) { return p.publisher->State() != State::Connecting; });
    }));
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.garbage->what);
        const State state = probe.publisher->State();
        EXPECT_TRUE(state == State::Disconnected || state == State::Refused)
            << static_cast<int>(state);
        EXPECT_FALSE(probe.publisher->StateText().isEmpty());
        // At most once per change: a garbage answer that libmosquitto takes for a CONNACK
        // counts as connected until the hang-up, so each try may say two things, never more.
        EXPECT_LE(probe.states.size(),
                  1u + 2u * static_cast<std::size_t>(probe.fake->Connections()))
            << probe.states.size();
    }

    for (Probe& probe : probes) {
        probe.fake.reset();
        ASSERT_TRUE(stall.Excluding([&] { return probe.broker->Start(); })) << probe.garbage->what;
        probe.listener = std::make_unique<test::HaListener>(probe.port);
    }
    test::WaitUntil(
        [&] {
            return all([](const Probe& p) { return p.publisher->State() == State::Connected; });
        },
        kThirdTryMs);
    test::FrameText text;
    const link::StatusFrame frame{text.PH,         text.PHmin,    text.PHmax, text.PPM,
                                  text.KH,         text.Alarm,    text.OutO2, text.OutCO2,
                                  text.Brightness, text.Contrast, text.Blank, text.Marker};
    for (Probe& probe : probes) {
        probe.publisher->PublishReading(frame, monitor::MeasurementOf(frame),
                                        core::SystemClock().Read());
    }
    test::WaitUntil(
        [&] {
            return all([](const Probe& p) {
                return p.listener->Last(p.publisher->PublishedTopics().state).has_value();
            });
        },
        3000);
    for (const Probe& probe : probes) {
        SCOPED_TRACE(probe.garbage->what);
        EXPECT_EQ(probe.publisher->State(), State::Connected);
        EXPECT_TRUE(probe.listener->Last(probe.publisher->PublishedTopics().state).has_value())
            << "the real broker got no state";
    }
    EXPECT_LT(stall.LongestGapMs(), kMaxStallMs)
        << "the caller's thread stood still: " << stall.Describe();
}

}  // namespace
}  // namespace qeb::faults
