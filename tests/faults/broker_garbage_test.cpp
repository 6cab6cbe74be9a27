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
#include <memory>
#include <ostream>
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
// The third try comes 2 s after the second.
constexpr int kThirdTryMs = 5000;

struct GarbageCase {
    const char* what;
    QByteArray answer;  // sent once the client's CONNECT has begun to arrive, then closed
};

void PrintTo(const GarbageCase& c, std::ostream* out) {
    *out << c.what;
}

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

class BrokerGarbage : public testing::TestWithParam<GarbageCase> {};

TEST_P(BrokerGarbage, PublisherRetriesReportsAStateAndThenWorksWithARealBroker) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The real broker first only to find a port it may use; it comes back there at the end.
    test::MosquittoBroker broker(folder.path());
    ASSERT_TRUE(broker.Start());
    const int port = broker.Port();
    broker.Stop();

    auto fake = std::make_unique<FakeBroker>(port, GetParam().answer);
    ASSERT_TRUE(fake->Listening());
    StallMeter stall;
    options::MqttOptions options;
    options.enabled = true;
    options.host = QStringLiteral("127.0.0.1");
    options.port = port;
    options.clientId = QStringLiteral("tank");
    options.publishIntervalSeconds = 0;
    // Before the publisher: its stop at the end reports a state too.
    std::vector<State> states;
    publish::MqttPublisher publisher(options);
    QObject::connect(&publisher, &publish::MqttPublisher::ConnectionStateChanged,
                     [&](State state, const QString&) { states.push_back(state); });
    publisher.Start();

    ASSERT_TRUE(test::WaitUntil([&] { return fake->Connections() >= 2; }, kTwoTriesMs))
        << "it tried " << fake->Connections() << " times";
    ASSERT_TRUE(test::WaitUntil([&] { return publisher.State() != State::Connecting; }));
    EXPECT_TRUE(publisher.State() == State::Disconnected || publisher.State() == State::Refused)
        << static_cast<int>(publisher.State());
    EXPECT_FALSE(publisher.StateText().isEmpty());
    // At most once per change: a garbage answer that libmosquitto takes for a CONNACK counts
    // as connected until the hang-up, so each try may say two things, never more.
    EXPECT_LE(states.size(), 1u + 2u * static_cast<std::size_t>(fake->Connections()))
        << states.size();

    fake.reset();
    ASSERT_TRUE(stall.Excluding([&] { return broker.Start(); }));
    test::HaListener listener(port);
    ASSERT_TRUE(
        test::WaitUntil([&] { return publisher.State() == State::Connected; }, kThirdTryMs));
    test::FrameText text;
    const link::StatusFrame frame{text.PH,         text.PHmin,    text.PHmax, text.PPM,
                                  text.KH,         text.Alarm,    text.OutO2, text.OutCO2,
                                  text.Brightness, text.Contrast, text.Blank, text.Marker};
    publisher.PublishReading(frame, monitor::MeasurementOf(frame), QDateTime::currentDateTime());
    EXPECT_TRUE(test::WaitUntil(
        [&] { return listener.Last(publisher.PublishedTopics().state).has_value(); }, 3000));
    EXPECT_LT(stall.LongestGapMs(), kMaxStallMs)
        << "the caller's thread stood still (" << stall.LongestRawGapMs() << " ms with others' "
        << "share of the cores)";
}

QByteArray Bytes(std::initializer_list<unsigned char> bytes) {
    QByteArray text;
    for (const unsigned char b : bytes) {
        text.append(static_cast<char>(b));
    }
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BrokerGarbage,
    testing::Values(
        GarbageCase{"ClosedBeforeAnswering", QByteArray()},
        GarbageCase{"ClosedMidConnack", Bytes({0x20, 0x02, 0x00})},
        GarbageCase{"ConnackTooLong", Bytes({0x20, 0x03, 0x00, 0x00, 0x00})},
        GarbageCase{"ConnackWithUnknownCode", Bytes({0x20, 0x02, 0x00, 0x2a})},
        GarbageCase{"HttpServer", QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n")},
        GarbageCase{"PublishBeforeConnack", Bytes({0x30, 0x0c, 0x00, 0x05, 'h', 'o', 'm', 'e', 'a',
                                                   'o', 'n', 'l', 'i', 'n'})},
        GarbageCase{"EndlessRemainingLength", Bytes({0x20, 0xff, 0xff, 0xff, 0xff, 0xff})},
        GarbageCase{"HugeRemainingLength", Bytes({0x30, 0xff, 0xff, 0xff, 0x7f, 0x00})}),
    [](const testing::TestParamInfo<GarbageCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace qeb::faults
