/*
 * Tests MqttPublisher against a real mosquitto broker on loopback. The PublisherTest fixture
 * creates the publisher, records every connection-state change with its text, feeds it frames at
 * chosen wall and elapsed times, and waits through the event loop for a state or for messages to
 * reach a HaListener subscribed on the broker. Flush toggles the controller's availability twice
 * to learn that earlier messages have arrived. A stall meter started once the broker runs lets
 * TearDown fail any test during which the event loop stood still too long; parameterised suites
 * cover throttling, logins and TLS certificate checks.
 */
#include "publish/mqtt_publisher.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <memory>

#include "publish/ha_listener.h"
#include "publish/home_assistant.h"
#include "publish/mosquitto_broker.h"
#include "support/event_wait.h"
#include "support/frames.h"
#include "support/stall_meter.h"

namespace qeb::publish {
namespace {

using State = MqttPublisher::ConnectionState;

// Limit for a state change or a message to arrive when nothing goes wrong.
constexpr int kDeliveryMs = 3000;
// A first retry after 1 s and a second 2 s later, with room for a busy machine.
constexpr int kBackOffWindowMs = 6000;

// Positional: the order of these fields has to follow the order of StatusFrame's members.
link::StatusFrame FrameOf(const test::FrameText& t) {
    return {t.PH,    t.PHmin,  t.PHmax,      t.PPM,      t.KH,    t.Alarm,
            t.OutO2, t.OutCO2, t.Brightness, t.Contrast, t.Blank, t.Marker};
}

// A parse failure fails the test with the payload shown, but the test goes on with an empty
// object.
QJsonObject JsonOf(const QByteArray& payload) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << payload.constData();
    return document.object();
}

// Fixed at UTC+2, so times in the payloads carry +02:00 and compare as strings.
const QDateTime kStartTime(QDate(2024, 5, 1), QTime(12, 0), QTimeZone(2 * 3600));

class PublisherTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_folder.isValid()); }

    void TearDown() override {
        // Destroyed before the stall check, so anything the publisher does while shutting down is
        // measured too.
        m_publisher.reset();
        EXPECT_LT(m_stall.LongestGapMs(), test::kMaxStallMs)
            << "the event loop stood still: " << m_stall.Describe();
    }

    // Interval 0 sends every reading; the client id "Tank 1" is expected to appear as tank_1 in
    // discovery topics and ids.
    options::MqttOptions Options(int port) const {
        options::MqttOptions options;
        options.enabled = true;
        options.host = QStringLiteral("127.0.0.1");
        options.port = port;
        options.clientId = QStringLiteral("Tank 1");
        options.deviceName = QStringLiteral("Shrimp tank");
        options.publishIntervalSeconds = 0;
        return options;
    }

    MqttPublisher& StartPublisher(const options::MqttOptions& options) {
        m_publisher = std::make_unique<MqttPublisher>(options);
        // Connected before Start so the very first change, Connecting, is recorded as well.
        QObject::connect(m_publisher.get(), &MqttPublisher::ConnectionStateChanged,
                         [this](State state, const QString& text) {
                             m_states.push_back(state);
                             m_texts.push_back(text);
                         });
        m_publisher->Start();
        return *m_publisher;
    }

    bool WaitState(State state, int timeoutMs = kDeliveryMs) {
        // Polls while the event loop runs, so the publisher's connection work goes on during the
        // wait.
        return test::WaitUntil([&] { return m_publisher->State() == state; }, timeoutMs);
    }

    // Time that passed since kStartTime: both clocks moved alike.
    void Publish(const test::FrameText& text, const QDateTime& time) {
        // Elapsed ms are counted from kStartTime: kStartTime plus 2 s gives Instant{time, 2000}.
        Publish(text, core::Instant{time, kStartTime.msecsTo(time)});
    }
    void Publish(const test::FrameText& text, const core::Instant& time) {
        const link::StatusFrame frame = FrameOf(text);
        // The measurement is derived from the same frame that is published.
        m_publisher->PublishReading(frame, monitor::MeasurementOf(frame), time);
    }

    // Connected, and what goes out at connection (its last message is the log alarm) has
    // reached `listener`.
    bool WaitConnectedAndHeard(const test::HaListener& listener) {
        return WaitState(State::Connected) && test::WaitUntil([&] {
                   // The log alarm topic serves as the marker for the end of what goes out at
                   // connection.
                   return listener.Last(m_publisher->PublishedTopics().Alarm("log")).has_value();
               });
    }

    // Everything the publisher sent before this has reached `listener` once it returns true:
    // one client's messages arrive in order, and two availability messages sent after the
    // ones being waited for cannot both arrive before them. Holds while at most one earlier
    // availability message is still on its way.
    bool Flush(test::HaListener& listener) {
        const QString topic = m_publisher->PublishedTopics().availability;
        const std::size_t before = listener.PayloadsOn(topic).size();
        // Two toggles send two availability messages and leave the controller's state as it was.
        m_publisher->SetControllerOnline(!m_publisher->ControllerOnline());
        m_publisher->SetControllerOnline(!m_publisher->ControllerOnline());
        // True once at least two messages beyond the count taken before the toggles have arrived.
        return test::WaitUntil([&] { return listener.PayloadsOn(topic).size() >= before + 2; },
                               kDeliveryMs);
    }

    // A broker on its own port, the stall meter running from here on, and a listener that has
    // subscribed to everything on the broker.
    bool StartBrokerAndListener() {
        // Held in the fixture, so even when Start fails the broker is stopped by its destructor.
        m_broker = std::make_unique<test::MosquittoBroker>(m_folder.path());
        if (!m_broker->Start()) {
            return false;
        }
        // Started after the broker launch, so writing its config and starting its process are not
        // counted as stalls.
        m_stall.Start();
        m_listener = std::make_unique<test::HaListener>(m_broker->Port());
        // From a true return on, the listener sees everything published on the broker.
        return test::WaitUntil([&] { return m_listener->Subscribed(); });
    }

    int Count(State state) const {
        return static_cast<int>(std::count(m_states.begin(), m_states.end(), state));
    }

    QTemporaryDir m_folder;
    // Declared after m_folder, so the broker is stopped before the temporary folder with its
    // config is removed.
    std::unique_ptr<test::MosquittoBroker> m_broker;
    std::unique_ptr<test::HaListener> m_listener;
    // The caller's thread is the program's event loop; anything the publisher does on it
    // shows up as a late tick.
    test::StallMeter m_stall{false};
    std::unique_ptr<MqttPublisher> m_publisher;
    std::vector<State> m_states;
    QStringList m_texts;
};

// The two forms the configs use, rendered as Home Assistant's templates would.
QString Render(const QString& tmpl, const QJsonObject& value) {
    // QString::number gives the shortest form, so 4.0 renders as "4" and 7.05 as "7.05", matching
    // the values in kEntities.
    static const QRegularExpression plain(QStringLiteral("^\\{\\{ value_json\\.(\\w+) \\}\\}$"));
    static const QRegularExpression onOff(
        QStringLiteral("^\\{\\{ 'ON' if value_json\\.(\\w+) else 'OFF' \\}\\}$"));
    if (const auto match = plain.match(tmpl); match.hasMatch()) {
        const QJsonValue field = value.value(match.captured(1));
        return field.isDouble() ? QString::number(field.toDouble()) : QStringLiteral("<none>");
    }
    if (const auto match = onOff.match(tmpl); match.hasMatch()) {
        const QJsonValue field = value.value(match.captured(1));
        return field.isBool() ? (field.toBool() ? QStringLiteral("ON") : QStringLiteral("OFF"))
                              : QStringLiteral("<none>");
    }
    // Any other template can match no expected value.
    return QStringLiteral("<unknown template>");
}

struct Entity {
    const char* component;
    const char* objectId;
    const char* value;        // what the dashboard shows for test::FrameText{}
    const char* deviceClass;  // empty: none allowed
    const char* unit;         // empty: none allowed
};

// Fifteen entities, nine sensors and six binary sensors; the discovery tests expect exactly this
// many config topics, and ph_alarm reads ON because the discovery test raises that alarm.
const Entity kEntities[] = {
    {"sensor", "ph", "7.05", "ph", ""},
    {"sensor", "co2", "25.3", "", "ppm"},
    {"sensor", "kh", "4", "", "°dKH"},
    {"sensor", "range_low", "6.9", "ph", ""},
    {"sensor", "range_high", "7.1", "ph", ""},
    {"sensor", "alarm_low", "6.7", "ph", ""},
    {"sensor", "alarm_high", "7.3", "ph", ""},
    {"sensor", "brightness", "100", "", ""},
    {"sensor", "contrast", "14", "", ""},
    {"binary_sensor", "o2_output", "ON", "running", ""},
    {"binary_sensor", "co2_output", "OFF", "running", ""},
    {"binary_sensor", "ph_alarm", "ON", "problem", ""},
    {"binary_sensor", "range_alarm", "OFF", "problem", ""},
    {"binary_sensor", "silent_alarm", "OFF", "problem", ""},
    {"binary_sensor", "log_alarm", "OFF", "problem", ""},
};

std::map<QString, QByteArray> ConfigsSeen(const test::HaListener& listener) {
    // Keyed by topic holding the last payload, so a config sent twice counts once.
    std::map<QString, QByteArray> configs;
    for (const auto& message : listener.Messages()) {
        if (message.topic.startsWith(QStringLiteral("homeassistant/")) &&
            message.topic.endsWith(QStringLiteral("/config"))) {
            configs[message.topic] = message.payload;
        }
    }
    return configs;
}

TEST_F(PublisherTest, DiscoveryConfigsPointAtTopicsCarryingTheFramesValues) {
    test::MosquittoBroker broker(m_folder.path());
    ASSERT_TRUE(broker.Start());
    // The broker is local to this test; the stall meter starts after its launch.
    m_stall.Start();
    MqttPublisher& publisher = StartPublisher(Options(broker.Port()));
    ASSERT_TRUE(WaitState(State::Connected));
    Publish({}, kStartTime);
    ASSERT_TRUE(
        publisher.SetAlarm(QStringLiteral("ph"), true, QStringLiteral("pH too low"), kStartTime));

    // A listener that comes later gets all of it from the retained messages, as Home
    // Assistant does after a restart.
    test::HaListener listener(broker.Port());
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            // Waits for the state and at least all configs; the size check after it then fails on
            // any extra config.
            return listener.Last(publisher.PublishedTopics().state) &&
                   ConfigsSeen(listener).size() >= std::size(kEntities);
        },
        kDeliveryMs));
    const std::map<QString, QByteArray> configs = ConfigsSeen(listener);
    EXPECT_EQ(configs.size(), std::size(kEntities));
    QSet<QString> uniqueIds;
    for (const Entity& entity : kEntities) {
        SCOPED_TRACE(entity.objectId);
        // e.g. homeassistant/sensor/tank_1/ph/config for the first entity.
        const QString topic =
            QStringLiteral("homeassistant/%1/tank_1/%2/config")
                .arg(QLatin1String(entity.component), QLatin1String(entity.objectId));
        ASSERT_TRUE(configs.count(topic)) << topic.toStdString();
        const QJsonObject config = JsonOf(configs.at(topic));
        const QJsonObject device = config.value(QStringLiteral("device")).toObject();
        EXPECT_EQ(device.value(QStringLiteral("identifiers")).toArray(),
                  QJsonArray{QStringLiteral("tank_1")});
        EXPECT_EQ(device.value(QStringLiteral("name")).toString(), QStringLiteral("Shrimp tank"));
        EXPECT_FALSE(device.value(QStringLiteral("manufacturer")).toString().isEmpty());
        EXPECT_EQ(device.value(QStringLiteral("model")).toString(), QStringLiteral("Qeb-01"));
        const QString uniqueId = config.value(QStringLiteral("unique_id")).toString();
        EXPECT_TRUE(uniqueId.startsWith(QStringLiteral("tank_1"))) << uniqueId.toStdString();
        EXPECT_FALSE(uniqueIds.contains(uniqueId));
        uniqueIds.insert(uniqueId);
        // toString of a missing key is empty, so a config that carries a device class or unit
        // where kEntities has none fails here.
        EXPECT_EQ(config.value(QStringLiteral("device_class")).toString(),
                  QLatin1String(entity.deviceClass));
        EXPECT_EQ(config.value(QStringLiteral("unit_of_measurement")).toString(),
                  QString::fromUtf8(entity.unit));
        const bool sensor = QLatin1String(entity.component) == QLatin1String("sensor");
        // Only sensors carry state_class measurement; binary sensors must have none.
        EXPECT_EQ(config.value(QStringLiteral("state_class")).toString(),
                  sensor ? QStringLiteral("measurement") : QString());

        const QString stateTopic = config.value(QStringLiteral("state_topic")).toString();
        const std::optional<QByteArray> state = listener.Last(stateTopic);
        ASSERT_TRUE(state) << "nothing on " << stateTopic.toStdString();
        // Renders the config's template against the newest payload on its state topic and compares
        // the result with what the dashboard should show.
        EXPECT_EQ(Render(config.value(QStringLiteral("value_template")).toString(), JsonOf(*state)),
                  QString::fromUtf8(entity.value));

        const bool alarm = QLatin1String(entity.deviceClass) == QLatin1String("problem");
        if (alarm) {
            // Readable while the controller is silent, which is when the silent alarm is on.
            EXPECT_FALSE(config.contains(QStringLiteral("availability_topic")));
            const QString attributes =
                config.value(QStringLiteral("json_attributes_topic")).toString();
            ASSERT_TRUE(listener.Last(attributes));
            EXPECT_TRUE(JsonOf(*listener.Last(attributes)).contains(QStringLiteral("text")));
        } else {
            const QString availability =
                config.value(QStringLiteral("availability_topic")).toString();
            // Non-alarm entities follow the availability topic, which reads online once a reading
            // went out, and must expire after no less than 60 s without one.
            EXPECT_EQ(listener.Last(availability), QByteArray("online"));
            EXPECT_GE(config.value(QStringLiteral("expire_after")).toInt(), 60);
        }
    }
}

TEST_F(PublisherTest, HomeAssistantComingOnlineGetsTheConfigsAgain) {
    ASSERT_TRUE(StartBrokerAndListener());
    test::MosquittoBroker& broker = *m_broker;
    test::HaListener& listener = *m_listener;
    StartPublisher(Options(broker.Port()));
    ASSERT_TRUE(WaitConnectedAndHeard(listener));
    // Flushed and cleared, so only configs sent in answer to the status message are counted below.
    ASSERT_TRUE(Flush(listener));
    listener.Clear();

    listener.Publish(QStringLiteral("homeassistant/status"), "online");
    EXPECT_TRUE(test::WaitUntil(
        [&] { return ConfigsSeen(listener).size() == std::size(kEntities); }, kDeliveryMs));
}

TEST_F(PublisherTest, WithoutDiscoveryNoConfigsEvenWhenHomeAssistantAsks) {
    ASSERT_TRUE(StartBrokerAndListener());
    test::MosquittoBroker& broker = *m_broker;
    test::HaListener& listener = *m_listener;
    options::MqttOptions options = Options(broker.Port());
    options.discovery = false;
    MqttPublisher& publisher = StartPublisher(options);
    ASSERT_TRUE(WaitConnectedAndHeard(listener));
    Publish({}, kStartTime);
    publisher.SetAlarm(QStringLiteral("log"), true, QStringLiteral("disk full"), kStartTime);
    listener.Publish(QStringLiteral("homeassistant/status"), "online");
    // Gives the publisher time to answer the status message before the flush ends the wait.
    test::RunEventLoopFor(200);
    ASSERT_TRUE(Flush(listener));

    // Readings and alarms still go out; only the discovery configs are withheld.
    EXPECT_TRUE(ConfigsSeen(listener).empty());
    EXPECT_TRUE(listener.Last(publisher.PublishedTopics().state));
    EXPECT_TRUE(listener.Last(publisher.PublishedTopics().Alarm("log")));
}

// Elapsed time drives the interval; a reading's wall time is kStartTime plus seconds plus
// wallStepSeconds.
struct ThrottledReading {
    int seconds;  // of time passed since the start
    bool co2On = false;
    int wallStepSeconds = 0;  // how far the wall clock has been set by then
};

struct ThrottleCase {
    const char* what;
    int intervalSeconds;
    std::vector<ThrottledReading> readings;
    std::vector<int> sent;  // the wall seconds after the start of the readings that go out
};

class PublisherThrottle : public PublisherTest, public testing::WithParamInterface<ThrottleCase> {};

TEST_P(PublisherThrottle, StateGoesOutOncePerIntervalAndAtOnceOnAnOutputChange) {
    ASSERT_TRUE(StartBrokerAndListener());
    test::MosquittoBroker& broker = *m_broker;
    test::HaListener& listener = *m_listener;
    options::MqttOptions options = Options(broker.Port());
    options.publishIntervalSeconds = GetParam().intervalSeconds;
    MqttPublisher& publisher = StartPublisher(options);
    ASSERT_TRUE(WaitConnectedAndHeard(listener));

    constexpr qint64 kMsPerSecond = 1000;
    for (const ThrottledReading& reading : GetParam().readings) {
        test::FrameText frame;
        frame.OutCO2 = reading.co2On ? "1" : "0";
        // The wall time includes the step, the elapsed ms do not.
        Publish(frame, core::Instant{kStartTime.addSecs(reading.seconds + reading.wallStepSeconds),
                                     reading.seconds * kMsPerSecond});
    }
    ASSERT_TRUE(Flush(listener));
    std::vector<int> sent;
    // Each state sent carries its reading's wall time, turned back into seconds after kStartTime
    // for comparison.
    for (const QByteArray& state : listener.PayloadsOn(publisher.PublishedTopics().state)) {
        const QDateTime time = QDateTime::fromString(
            JsonOf(state).value(QStringLiteral("time")).toString(), Qt::ISODate);
        sent.push_back(static_cast<int>(kStartTime.secsTo(time)));
    }
    EXPECT_EQ(sent, GetParam().sent);
}

// With a 10 s interval in OncePerInterval the reading at 0 goes out, 2 and 9 are held as less than
// 10 s of elapsed time later, 10 goes out and 12 is only 2 s after it. In OutputChangeAtOnce the
// CO2 output switches on at 2 and off at 6, and both go out at once while 4 is held. In the
// wall-clock cases the reading at elapsed 10 goes out with its stepped wall time, e.g. 10 + 120 =
// 130.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublisherThrottle,
    testing::Values(
        ThrottleCase{"EveryReadingAtIntervalZero", 0, {{0}, {2}, {4}}, {0, 2, 4}},
        ThrottleCase{"OncePerInterval", 10, {{0}, {2}, {9}, {10}, {12}}, {0, 10}},
        ThrottleCase{
            "OutputChangeAtOnce", 10, {{0, false}, {2, true}, {4, true}, {6, false}}, {0, 2, 6}},
        // The interval is time passed: a step of the wall clock neither sends a reading early
        // nor holds the next one back.
        ThrottleCase{"WallClockSetBackAnHourHoldsNothingBack",
                     10,
                     {{0}, {2}, {4, false, -3600}, {9, false, -3600}, {10, false, -3600}},
                     {0, 10 - 3600}},
        ThrottleCase{"WallClockStepOf120SecondsSendsNothingEarly",
                     10,
                     {{0}, {2}, {3, false, 120}, {9, false, 120}, {10, false, 120}},
                     {0, 130}},
        ThrottleCase{"WallClockStepOfADaySendsNothingEarly",
                     10,
                     {{0}, {1, false, 86400}, {2, false, 86400}, {10, false, 86400}},
                     {0, 86410}}),
    [](const testing::TestParamInfo<ThrottleCase>& info) { return std::string(info.param.what); });

TEST_F(PublisherTest, AlarmGoesOutAtOnceWithItsTextAndTime) {
    ASSERT_TRUE(StartBrokerAndListener());
    test::MosquittoBroker& broker = *m_broker;
    test::HaListener& listener = *m_listener;
    options::MqttOptions options = Options(broker.Port());
    // A 600 s interval holds every later reading back, so each further state that arrives comes
    // from an alarm change.
    options.publishIntervalSeconds = 600;
    MqttPublisher& publisher = StartPublisher(options);
    ASSERT_TRUE(WaitConnectedAndHeard(listener));
    Publish({}, kStartTime);
    const QDateTime raised = kStartTime.addSecs(5);

    EXPECT_TRUE(publisher.SetAlarm(QStringLiteral("range"), true,
                                   QStringLiteral("pH 7,25 out of 6,90–7,10 for 30 min"), raised));
    // Same alarm, text and time again: accepted, but it sends nothing new.
    EXPECT_TRUE(publisher.SetAlarm(QStringLiteral("range"), true,
                                   QStringLiteral("pH 7,25 out of 6,90–7,10 for 30 min"), raised));
    // Clearing needs no text or time.
    EXPECT_TRUE(publisher.SetAlarm(QStringLiteral("range"), false, {}, {}));
    // An alarm name the publisher does not know is refused.
    EXPECT_FALSE(
        publisher.SetAlarm(QStringLiteral("temperature"), true, QStringLiteral("x"), raised));
    ASSERT_TRUE(Flush(listener));

    const auto alarms = listener.PayloadsOn(publisher.PublishedTopics().Alarm("range"));
    ASSERT_EQ(alarms.size(), 3u) << "cleared at connect, raised, cleared; the repeat is no change";
    const QJsonObject active = JsonOf(alarms[1]);
    EXPECT_TRUE(active.value(QStringLiteral("active")).toBool());
    EXPECT_EQ(active.value(QStringLiteral("text")).toString(),
              QStringLiteral("pH 7,25 out of 6,90–7,10 for 30 min"));
    // The offset comes from kStartTime's zone.
    EXPECT_EQ(active.value(QStringLiteral("raised")).toString(),
              QStringLiteral("2024-05-01T12:00:05+02:00"));
    EXPECT_FALSE(JsonOf(alarms[2]).value(QStringLiteral("active")).toBool(true));

    // The interval holds readings back, never alarms.
    const auto states = listener.PayloadsOn(publisher.PublishedTopics().state);
    // The reading, then one state for the raise and one for the clear, despite the interval.
    ASSERT_EQ(states.size(), 3u);
    const auto rangeAlarm = [](const QByteArray& state) {
        return JsonOf(state)
            .value(QStringLiteral("alarms"))
            .toObject()
            .value(QStringLiteral("range"))
            .toBool();
    };
    EXPECT_FALSE(rangeAlarm(states[0]));
    EXPECT_TRUE(rangeAlarm(states[1]));
    EXPECT_FALSE(rangeAlarm(states[2]));
}

TEST_F(PublisherTest, AvailabilityFollowsTheControllerAndACleanStopSaysOffline) {
    ASSERT_TRUE(StartBrokerAndListener());
    test::MosquittoBroker& broker = *m_broker;
    test::HaListener& listener = *m_listener;
    MqttPublisher& publisher = StartPublisher(Options(broker.Port()));
    const QString topic = publisher.PublishedTopics().availability;
    ASSERT_TRUE(WaitState(State::Connected));
    ASSERT_TRUE(test::WaitUntil([&] { return listener.Last(topic).has_value(); }));
    Publish({}, kStartTime);
    // Marks the controller silent; the reading after it makes it online again.
    publisher.SetControllerOnline(false);
    Publish({}, kStartTime.addSecs(2));
    publisher.Stop();
    // Stop reports Disconnected at once, without waiting through the event loop.
    EXPECT_EQ(publisher.State(), State::Disconnected);
    ASSERT_TRUE(test::WaitUntil([&] { return listener.PayloadsOn(topic).size() >= 5; }));
    const std::vector<QByteArray> payloads = listener.PayloadsOn(topic);
    EXPECT_EQ(QByteArrayList(payloads.begin(), payloads.end()).join(" ").toStdString(),
              "offline online offline online offline")
        << "no frame yet, a frame, silent, a frame again, stopped";

    // A subscriber arriving after the stop still receives the offline message, kept retained by
    // the broker.
    test::HaListener later(broker.Port());
    ASSERT_TRUE(test::WaitUntil([&] { return later.Last(topic).has_value(); }));
    EXPECT_EQ(*later.Last(topic), "offline");
    EXPECT_TRUE(later.Messages().front().retained);
}

TEST_F(PublisherTest, LastWillSaysOfflineWhenThePublisherIsKilled) {
    ASSERT_TRUE(StartBrokerAndListener());
    test::MosquittoBroker& broker = *m_broker;
    test::HaListener& listener = *m_listener;
    QProcess child;
    // A separate publisher process given the broker port and client id; the availability topic
    // below is built from that id.
    child.start(QStringLiteral(QEB_PUBLISHER_CHILD),
                {QString::number(broker.Port()), QStringLiteral("kill-me")});
    const QString topic = QStringLiteral("qeb01/kill-me/availability");
    ASSERT_TRUE(
        test::WaitUntil([&] { return listener.Last(topic) == QByteArray("online"); }, kDeliveryMs));

    child.kill();  // SIGKILL: no chance to say goodbye
    ASSERT_TRUE(test::WaitUntil([&] { return child.state() == QProcess::NotRunning; }));
    // The broker publishes the will registered at connect once the killed client's connection is
    // gone.
    EXPECT_TRUE(test::WaitUntil([&] { return listener.Last(topic) == QByteArray("offline"); },
                                kDeliveryMs));
}

// A controller unplugged overnight leaves the publisher nothing to send. The broker drops a
// client it has heard nothing from for one and a half keep-alive periods (45 s) and publishes
// its will, so a ping that came late would flap the dashboard to "offline" every minute.
TEST_F(PublisherTest, AQuietLinkOutlastsTheBrokersKeepAliveLimit) {
    ASSERT_TRUE(StartBrokerAndListener());
    test::MosquittoBroker& broker = *m_broker;
    test::HaListener& listener = *m_listener;
    MqttPublisher& publisher = StartPublisher(Options(broker.Port()));
    const QString topic = publisher.PublishedTopics().availability;
    ASSERT_TRUE(WaitConnectedAndHeard(listener));
    Publish({}, kStartTime);
    ASSERT_TRUE(test::WaitUntil([&] { return listener.Last(topic) == QByteArray("online"); }));
    const std::size_t heard = listener.PayloadsOn(topic).size();

    // The broker looks at its clients' silence every few seconds: it dropped a client that had
    // stopped pinging 48 s after its last packet.
    test::RunEventLoopFor(55'000);

    // Any new availability message here would be the will.
    EXPECT_EQ(listener.PayloadsOn(topic).size(), heard) << "the broker published the will";
    EXPECT_EQ(publisher.State(), State::Connected);
    EXPECT_EQ(Count(State::Disconnected), 0);
}

TEST_F(PublisherTest, BrokerBackAfterAnOutageGetsTheNewestStateAndTheConfigs) {
    // A broker local to this test, so it can be stopped and started again.
    test::MosquittoBroker broker(m_folder.path());
    ASSERT_TRUE(broker.Start());
    m_stall.Start();
    MqttPublisher& publisher = StartPublisher(Options(broker.Port()));
    ASSERT_TRUE(WaitState(State::Connected));
    Publish({}, kStartTime);

    broker.Stop();
    // The publisher has to notice the broker's stop before the readings below are given to it.
    ASSERT_TRUE(WaitState(State::Disconnected));
    test::FrameText during;
    during.PH = "6,95";
    // Two readings while disconnected; only the newest may be sent after reconnecting.
    Publish(during, kStartTime.addSecs(2));
    during.PH = "6,99";
    Publish(during, kStartTime.addSecs(4));
    test::RunEventLoopFor(1500);  // at least one retry fails
    // Starting the broker is the test's own work (a config file written, a process started).
    ASSERT_TRUE(m_stall.Excluding([&] { return broker.Start(); }));

    // No persistence: the broker lost every retained message with its restart.
    test::HaListener listener(broker.Port());
    const QString stateTopic = publisher.PublishedTopics().state;
    // Waits up to the back-off window, covering retries 1 s and then 2 s apart.
    ASSERT_TRUE(
        test::WaitUntil([&] { return listener.Last(stateTopic).has_value(); }, kBackOffWindowMs));
    EXPECT_EQ(publisher.State(), State::Connected);
    ASSERT_TRUE(Flush(listener));
    const auto states = listener.PayloadsOn(stateTopic);
    ASSERT_EQ(states.size(), 1u) << "readings of the outage are not queued";
    // 6.99 comes from the second outage reading, which replaced the one with 6,95.
    EXPECT_EQ(JsonOf(states.front()).value(QStringLiteral("ph")).toDouble(), 6.99);
    EXPECT_EQ(ConfigsSeen(listener).size(), std::size(kEntities));
    EXPECT_EQ(m_states, (std::vector<State>{State::Connecting, State::Connected,
                                            State::Disconnected, State::Connected}))
        << "one message for the outage, not one per retry";
}

struct LoginCase {
    const char* what;
    const char* password;
    State expected;
    const char* textPart;
};

class PublisherLogin : public PublisherTest, public testing::WithParamInterface<LoginCase> {};

TEST_P(PublisherLogin, BrokerAnswerIsReportedOnce) {
    test::MosquittoBroker broker(m_folder.path());
    // Creates the password file before Start, which then turns anonymous logins off.
    ASSERT_TRUE(broker.RequireLogin(QStringLiteral("qeb"), QStringLiteral("s3cret-Pw")));
    ASSERT_TRUE(broker.Start());
    m_stall.Start();
    options::MqttOptions options = Options(broker.Port());
    options.username = QStringLiteral("qeb");
    options.password = QString::fromUtf8(GetParam().password);
    MqttPublisher& publisher = StartPublisher(options);
    // Either Refused or Connected, depending on the password.
    ASSERT_TRUE(WaitState(GetParam().expected));
    if (GetParam().expected != State::Connected) {
        test::RunEventLoopFor(1500);  // the first retry is refused too
    }

    EXPECT_EQ(publisher.State(), GetParam().expected);
    // Exactly two recorded changes, so a refused retry is not reported again.
    EXPECT_EQ(m_states, (std::vector<State>{State::Connecting, GetParam().expected}));
    EXPECT_TRUE(
        publisher.StateText().contains(QLatin1String(GetParam().textPart), Qt::CaseInsensitive))
        << publisher.StateText().toStdString();
    // The password must appear in no state text the publisher emits.
    for (const QString& text : m_texts) {
        EXPECT_FALSE(text.contains(options.password)) << text.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PublisherLogin,
    testing::Values(LoginCase{"WrongPassword", "wrong-Pw", State::Refused, "not authori"},
                    LoginCase{"RightPassword", "s3cret-Pw", State::Connected, "connected"}),
    [](const testing::TestParamInfo<LoginCase>& info) { return std::string(info.param.what); });

struct TlsCase {
    const char* what;
    // Pointer to member choosing which of the made certificates the broker presents.
    QString test::TestCertificates::*serverCert;
    bool useCaFile;  // false: the system's certificates
    State expected;
    const char* textPart;
};

class PublisherTls : public PublisherTest, public testing::WithParamInterface<TlsCase> {};

TEST_P(PublisherTls, BrokerCertificateIsVerified) {
    test::TestCertificates certificates;
    ASSERT_TRUE(test::MakeCertificates(m_folder.path(), certificates));
    test::MosquittoBroker broker(m_folder.path());
    // Every server certificate goes with serverKey, since all were signed from one request.
    broker.UseTls(certificates.*GetParam().serverCert, certificates.serverKey);
    ASSERT_TRUE(broker.Start());
    m_stall.Start();
    test::HaListener listener(broker.Port());  // the plain listener, to see what arrives
    ASSERT_TRUE(test::WaitUntil([&] { return listener.Subscribed(); }));
    // The publisher connects to the TLS listener.
    options::MqttOptions options = Options(broker.TlsPort());
    options.tls = true;
    // An empty caFile leaves verification to the system's certificates.
    options.caFile = GetParam().useCaFile ? certificates.caFile : QString();
    MqttPublisher& publisher = StartPublisher(options);
    ASSERT_TRUE(WaitState(GetParam().expected));
    // Sent in every case; it must reach the plain listener only when the TLS connection stands.
    Publish({}, kStartTime);
    if (GetParam().expected != State::Connected) {
        test::RunEventLoopFor(1500);  // the first retry fails too
    } else {
        ASSERT_TRUE(test::WaitUntil(
            [&] { return listener.Last(publisher.PublishedTopics().state).has_value(); }));
    }

    // Exactly two changes: a failed retry is not reported again.
    EXPECT_EQ(m_states, (std::vector<State>{State::Connecting, GetParam().expected}));
    EXPECT_TRUE(
        publisher.StateText().contains(QLatin1String(GetParam().textPart), Qt::CaseInsensitive))
        << publisher.StateText().toStdString();
    EXPECT_EQ(listener.Last(publisher.PublishedTopics().state).has_value(),
              GetParam().expected == State::Connected);
}

// The foreign CA is missing from caFile, the expired certificate fails its date check, and without
// caFile the test CA is unknown to the system store, so only the word "certificate" is required in
// that last text.
INSTANTIATE_TEST_SUITE_P(
    Cases, PublisherTls,
    testing::Values(TlsCase{"TrustedCertificate", &test::TestCertificates::serverCert, true,
                            State::Connected, "connected"},
                    TlsCase{"ForeignCa", &test::TestCertificates::foreignCert, true,
                            State::TlsFailed, "unable to get local issuer certificate"},
                    TlsCase{"Expired", &test::TestCertificates::expiredCert, true, State::TlsFailed,
                            "certificate has expired"},
                    TlsCase{"TestCaIsNotInTheSystemStore", &test::TestCertificates::serverCert,
                            false, State::TlsFailed, "certificate"}),
    [](const testing::TestParamInfo<TlsCase>& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace qeb::publish
