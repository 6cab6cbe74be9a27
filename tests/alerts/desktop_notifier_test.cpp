/*
 * Runs DesktopNotifier against a RecordingNotifications object that the fixture exports under the
 * notifier's own service name and path on a separate session-bus connection, so Notify calls
 * travel over D-Bus as they would to a desktop daemon. An AlarmEngine is wired to the notifier as
 * the program does it, and alarms are raised and cleared only through the engine's inputs. Each
 * test waits for the recorded calls and checks their fields, the acknowledge round trip back into
 * the engine, replacement ids, availability tracking, the Undelivered fallback when there is no
 * service or no bus, and time limits. The fixture removes the service after each test, and
 * StallMeter keeps time the machine spent elsewhere out of the caller's limits.
 */
#include "alerts/desktop_notifier.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDateTime>
#include <QElapsedTimer>
#include <QVariantMap>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include "alerts/alarm_engine.h"
#include "alerts/alarm_texts.h"
#include "support/event_wait.h"
#include "support/stall_meter.h"
#include "support/test_clock.h"

namespace qeb::alerts {

using Clock = std::chrono::steady_clock;

// A notification service as a desktop runs it, on its own connection, that keeps what it was
// asked. Its signals go out on the bus like a real daemon's.
class RecordingNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Call holds one Notify call as it was received, with the id that was returned and its
    // steady-clock arrival time, which the latency test uses.
    struct Call {
        QString app;
        uint replacesId = 0;
        QString icon;
        QString summary;
        QString body;
        QStringList actions;
        QVariantMap hints;
        int expireTimeoutMs = 0;
        uint id = 0;
        Clock::time_point arrived;
    };

    // Both vectors are appended by slots that run from the event loop, so tests read them only
    // after waiting; closed collects the ids passed to CloseNotification.
    std::vector<Call> calls;
    std::vector<uint> closed;

public slots:
    // A nonzero replacesId is returned as the id and counted as an update; otherwise ids count up
    // from 1, so a new notification never gets 0, the value that asks for no replacement.
    uint Notify(const QString& app, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int expireTimeoutMs) {
        const uint id = replacesId != 0 ? replacesId : ++m_lastId;
        calls.push_back({app, replacesId, icon, summary, body, actions, hints, expireTimeoutMs, id,
                         Clock::now()});
        return id;
    }
    // This only records the id; no NotificationClosed is emitted for it.
    void CloseNotification(uint id) { closed.push_back(id); }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    // QtDBus exports non-const reference parameters as extra output arguments, so the caller gets
    // four strings back.
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        vendor = QStringLiteral("qeb tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("recording");
    }

signals:
    // Tests emit these directly to act out a click or a dismissal, and ExportAllSignals carries
    // them over the bus to the notifier.
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    uint m_lastId = 0;
};

namespace {

using core::Language;

// Engine inputs are given as offsets from this fixed start.
const QDateTime kStart(QDate(2016, 10, 1), QTime(18, 0, 0));

// The connection and the exported object are kept together so one reset of the optional drops
// both; the object is unregistered before it is destroyed.
struct Registered {
    explicit Registered(const QDBusConnection& connection) : bus(connection) {}
    QDBusConnection bus;
    RecordingNotifications service;
};

class DesktopNotifierTest : public testing::Test {
protected:
    void TearDown() override { StopService(); }

    // The named connection is separate from the notifier's default session connection, so calls
    // really cross the bus. These are EXPECTs because gtest ASSERTs need a void function and this
    // one returns a reference.
    RecordingNotifications& StartService() {
        m_service.emplace(
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("service")));
        QDBusConnection& bus = m_service->bus;
        EXPECT_TRUE(bus.isConnected())
            << "no session bus: " << qPrintable(bus.lastError().message());
        EXPECT_TRUE(bus.registerObject(
            QString::fromLatin1(DesktopNotifier::kPath), &m_service->service,
            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        EXPECT_TRUE(bus.registerService(QString::fromLatin1(DesktopNotifier::kService)));
        return m_service->service;
    }

    // The service name is dropped first so the notifier sees the owner leave. The named connection
    // is then disconnected so that the next StartService opens a fresh one instead of reusing this
    // one.
    void StopService() {
        if (!m_service) {
            return;
        }
        m_service->bus.unregisterService(QString::fromLatin1(DesktopNotifier::kService));
        m_service->bus.unregisterObject(QString::fromLatin1(DesktopNotifier::kPath));
        m_service.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
    }

    // This is valid only between StartService and StopService.
    RecordingNotifications& Service() { return m_service->service; }

    // calls keeps growing within a test, so this waits for a total and not for new calls; it
    // returns false if WaitUntil gives up.
    bool WaitForCalls(std::size_t count) {
        return test::WaitUntil([&] { return Service().calls.size() >= count; });
    }

    // The engine and the notifier wired as the program wires them.
    void Wire(AlarmEngine& engine, DesktopNotifier& notifier) {
        // Both connections are direct and run in order, so m_events is filled after OnEvent and
        // matches the events the notifier handled.
        QObject::connect(&engine, &AlarmEngine::EventOccurred, &notifier,
                         &DesktopNotifier::OnEvent);
        QObject::connect(&engine, &AlarmEngine::EventOccurred, &engine,
                         [this](const AlarmEvent& event) { m_events.push_back(event); });
    }

    std::vector<AlarmEvent> m_events;

private:
    std::optional<Registered> m_service;
};

// The two ways an alarm of each severity comes and goes in the engine.
struct AlarmCase {
    const char* name;
    AlarmKind kind;
    std::function<void(AlarmEngine&)> raise;
    std::function<void(AlarmEngine&)> clear;
};

// There is one critical case and one warning case. The link is started at 0 s and a tick at 61 s
// raises the silence alarm, which stopping the link at 90 s clears. A log failure raises the other
// alarm and a success at 30 s clears it. The static vector is built once and shared by all tests.
const std::vector<AlarmCase>& AlarmCases() {
    static const std::vector<AlarmCase> cases{
        {"silent controller, critical", AlarmKind::ControllerSilent,
         [](AlarmEngine& e) {
             e.OnLinkStarted(test::SecondsAfter(kStart, 0));
             e.OnTick(test::SecondsAfter(kStart, 61));
         },
         [](AlarmEngine& e) { e.OnLinkStopped(test::SecondsAfter(kStart, 90)); }},
        {"failing log, warning", AlarmKind::LogFailing,
         [](AlarmEngine& e) {
             e.OnLogResult(false, QStringLiteral("No space left"), test::SecondsAfter(kStart, 0));
         },
         [](AlarmEngine& e) { e.OnLogResult(true, {}, test::SecondsAfter(kStart, 30)); }},
    };
    return cases;
}

// A fresh engine and notifier are used for each language and case, and the recorded calls and
// events are cleared first. A critical raise carries urgency 2 with timeout 0, and a warning raise
// urgency 1 with -1.
TEST_F(DesktopNotifierTest, RaiseAndClearCarryUrgencyTextsAndTheAcknowledgeAction) {
    StartService();
    for (const Language language : {Language::English, Language::Polish}) {
        for (const AlarmCase& alarm : AlarmCases()) {
            SCOPED_TRACE(alarm.name);
            SCOPED_TRACE(language == Language::Polish ? "Polish" : "English");
            Service().calls.clear();
            m_events.clear();
            AlarmEngine engine;
            DesktopNotifier notifier;
            notifier.SetLanguage(language);
            Wire(engine, notifier);
            const bool critical = SeverityOf(alarm.kind) == Severity::Critical;

            alarm.raise(engine);
            ASSERT_TRUE(WaitForCalls(1));
            ASSERT_EQ(m_events.size(), 1u);
            // This is copied because the next Notify appends to calls and may move its elements.
            const RecordingNotifications::Call raised = Service().calls[0];
            EXPECT_EQ(raised.app, QStringLiteral("PH Controller Qeb-01"));
            EXPECT_EQ(raised.replacesId, 0u);
            EXPECT_EQ(raised.summary,
                      QStringLiteral("ALARM: ") + ShortText(m_events[0].details, language));
            EXPECT_EQ(raised.body, FullText(m_events[0].details, language));
            const QStringList action{QStringLiteral("acknowledge"),
                                     language == Language::Polish ? QStringLiteral("Potwierdź")
                                                                  : QStringLiteral("Acknowledge")};
            EXPECT_EQ(raised.actions, action);
            // A byte, as the notification services read it; an int is ignored by some.
            const QVariant urgency = raised.hints.value(QStringLiteral("urgency"));
            // Comparing the type names checks that the hint travelled as a byte and not as an int.
            EXPECT_STREQ(urgency.metaType().name(), QMetaType::fromType<uchar>().name());
            EXPECT_EQ(urgency.toInt(), critical ? 2 : 1);
            EXPECT_EQ(raised.expireTimeoutMs, critical ? 0 : -1);

            alarm.clear(engine);
            ASSERT_TRUE(WaitForCalls(2));
            ASSERT_EQ(m_events.size(), 2u);
            const RecordingNotifications::Call cleared = Service().calls[1];
            // The clear reuses the raise's id and carries urgency 1, no actions and a timeout that
            // is not zero.
            EXPECT_EQ(cleared.replacesId, raised.id) << "the clear takes the raise's place";
            EXPECT_TRUE(cleared.summary.contains(ShortText(m_events[1].details, language)));
            EXPECT_FALSE(cleared.summary.startsWith(QStringLiteral("ALARM")));
            EXPECT_EQ(cleared.body, EventText(m_events[1], language));
            EXPECT_TRUE(cleared.actions.isEmpty());
            EXPECT_EQ(cleared.hints.value(QStringLiteral("urgency")).toInt(), 1);
            EXPECT_NE(cleared.expireTimeoutMs, 0) << "an all-clear must not stay forever";
        }
    }
}

// Only the third emit, with the acknowledge key and an id the notifier was given, may lead to
// AcknowledgeRequested; the slot passes it on to the engine.
TEST_F(DesktopNotifierTest, AcknowledgeInTheNotificationAcknowledgesTheAlarm) {
    StartService();
    AlarmEngine engine;
    DesktopNotifier notifier;
    Wire(engine, notifier);
    std::vector<AlarmKind> requested;
    QObject::connect(&notifier, &DesktopNotifier::AcknowledgeRequested, &engine,
                     [&](AlarmKind kind) {
                         requested.push_back(kind);
                         engine.Acknowledge(kind, kStart.addSecs(100));
                     });
    AlarmCases()[0].raise(engine);
    AlarmCases()[1].raise(engine);
    ASSERT_TRUE(WaitForCalls(2));
    const uint silentId = Service().calls[0].id;
    const uint logId = Service().calls[1].id;
    ASSERT_NE(silentId, logId);

    // Neither another key nor an id that is not ours acknowledges anything.
    emit Service().ActionInvoked(silentId, QStringLiteral("default"));
    emit Service().ActionInvoked(logId + 100, QStringLiteral("acknowledge"));
    emit Service().ActionInvoked(silentId, QStringLiteral("acknowledge"));
    ASSERT_TRUE(test::WaitUntil([&] { return !requested.empty(); }));
    // After the first request arrives the loop runs 100 ms more, so any stray request from the
    // other two emits would still be caught.
    test::RunEventLoopFor(100);
    EXPECT_EQ(requested, std::vector<AlarmKind>{AlarmKind::ControllerSilent});
    EXPECT_FALSE(engine.HasUnacknowledgedCritical());
    // The acknowledgement takes the critical notification off the screen, and only that one.
    ASSERT_TRUE(test::WaitUntil([&] { return !Service().closed.empty(); }));
    EXPECT_EQ(Service().closed, std::vector<uint>{silentId});
}

// After the service reports the raise notification closed, the clear is sent as a new notification
// with replacesId 0 instead of replacing the one that was put away.
TEST_F(DesktopNotifierTest, NotificationPutAwayByTheKeeperIsNotReplaced) {
    StartService();
    AlarmEngine engine;
    DesktopNotifier notifier;
    Wire(engine, notifier);
    const AlarmCase& alarm = AlarmCases()[1];
    alarm.raise(engine);
    ASSERT_TRUE(WaitForCalls(1));
    emit Service().NotificationClosed(Service().calls[0].id, 2);
    test::RunEventLoopFor(100);
    alarm.clear(engine);
    ASSERT_TRUE(WaitForCalls(2));
    EXPECT_EQ(Service().calls[1].replacesId, 0u);
}

// With no service, 200 ms of event loop must leave the notifier unavailable. Starting and stopping
// the service must each give exactly one change, in the order true then false.
TEST_F(DesktopNotifierTest, AvailabilityFollowsTheServiceComingAndGoing) {
    DesktopNotifier notifier;
    std::vector<bool> changes;
    QObject::connect(&notifier, &DesktopNotifier::AvailabilityChanged, &notifier,
                     [&](bool available) { changes.push_back(available); });
    test::RunEventLoopFor(200);
    EXPECT_FALSE(notifier.IsAvailable());

    StartService();
    ASSERT_TRUE(test::WaitUntil([&] { return notifier.IsAvailable(); }));
    StopService();
    ASSERT_TRUE(test::WaitUntil([&] { return !notifier.IsAvailable(); }));
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

// With no service registered, the raise must return within 20 ms of counted time, and Undelivered
// must carry the "ALARM: " summary with the critical flag for the silence alarm.
TEST_F(DesktopNotifierTest, AlarmWithoutAServiceIsHandedToTheFallbackWithoutWaiting) {
    AlarmEngine engine;
    DesktopNotifier notifier;
    Wire(engine, notifier);
    std::vector<QString> undelivered;
    QObject::connect(&notifier, &DesktopNotifier::Undelivered, &notifier,
                     [&](const QString& summary, const QString&, bool critical) {
                         EXPECT_TRUE(critical);
                         undelivered.push_back(summary);
                     });
    QElapsedTimer timer;
    timer.start();
    // Measure times the raise, CountedMs leaves out time the machine gave to others, and Parts is
    // printed if the limit is missed.
    const auto raise = test::StallMeter::Measure([&] { AlarmCases()[0].raise(engine); });
    const qint64 raiseMs = raise.CountedMs();
    EXPECT_LT(raiseMs, 20) << raise.Parts();
    ASSERT_TRUE(test::WaitUntil([&] { return !undelivered.empty(); }));
    EXPECT_TRUE(undelivered[0].startsWith(QStringLiteral("ALARM: ")));
    EXPECT_FALSE(notifier.IsAvailable());
    std::printf("[ figures  ] no service: raise returned after %lld ms, fallback after %lld ms\n",
                static_cast<long long>(raiseMs), static_cast<long long>(timer.elapsed()));
}

// The address names a socket that does not exist, so the connection fails at once and the notifier
// is given a disconnected bus.
TEST_F(DesktopNotifierTest, NoSessionBusAtAllNeitherFailsNorWaits) {
    QElapsedTimer timer;
    timer.start();
    const QDBusConnection absent = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/qeb-test-bus"), QStringLiteral("absent"));
    ASSERT_FALSE(absent.isConnected());
    AlarmEngine engine;
    DesktopNotifier notifier(absent);
    Wire(engine, notifier);
    int undelivered = 0;
    QObject::connect(&notifier, &DesktopNotifier::Undelivered, &notifier,
                     [&](const QString&, const QString&, bool) { ++undelivered; });
    for (const AlarmCase& alarm : AlarmCases()) {
        alarm.raise(engine);
        engine.AcknowledgeAll(kStart.addSecs(70));
        alarm.clear(engine);
    }
    test::RunEventLoopFor(50);
    // Each of the two cases yields one Undelivered for its raise and one for its clear.
    EXPECT_EQ(undelivered, 4) << "two raises and two clears";
    EXPECT_FALSE(notifier.IsAvailable());
    // The 500 ms limit for the whole test would fail if any step waited out a D-Bus call timeout.
    EXPECT_LT(timer.elapsed(), 500);
    QDBusConnection::disconnectFromBus(QStringLiteral("absent"));
}

// The notifier is switched off before the raise, and 200 ms of event loop give any call time to
// arrive.
TEST_F(DesktopNotifierTest, SwitchedOffSendsNothing) {
    StartService();
    AlarmEngine engine;
    DesktopNotifier notifier;
    Wire(engine, notifier);
    notifier.SetEnabled(false);
    AlarmCases()[1].raise(engine);
    test::RunEventLoopFor(200);
    EXPECT_TRUE(Service().calls.empty());
}

TEST_F(DesktopNotifierTest, NotifyArrivesWithin200MsOfTheEvent) {
    StartService();
    AlarmEngine engine;
    DesktopNotifier notifier;
    // Connected first, so the clock starts before the notifier hears of the event.
    std::vector<Clock::time_point> occurred;
    // Direct connections run in the order they were made, so this timestamp is taken before the
    // notifier handles the event.
    QObject::connect(&engine, &AlarmEngine::EventOccurred, &engine,
                     [&](const AlarmEvent&) { occurred.push_back(Clock::now()); });
    Wire(engine, notifier);
    const AlarmCase& alarm = AlarmCases()[1];
    constexpr int kRounds = 25;
    std::vector<double> latenciesMs;
    double callerMaxMs = 0;
    // Time the machine gave to others is left out of what the caller is held to.
    test::StallMeter::Gap callerLongest;
    for (int round = 0; round < kRounds; ++round) {
        const std::size_t before = Service().calls.size();
        const Clock::time_point start = Clock::now();
        const auto call = test::StallMeter::Measure(
            [&] { (round % 2 == 0 ? alarm.raise : alarm.clear)(engine); });
        callerMaxMs = std::max(
            callerMaxMs, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // The slowest call by counted time is kept whole, so its Parts can be printed if the limit
        // is missed.
        if (call.CountedMs() > callerLongest.CountedMs()) {
            callerLongest = call;
        }
        ASSERT_TRUE(WaitForCalls(before + 1));
        // Both times come from the same steady clock in one process, so the difference is the
        // delay from the event to its arrival at the service.
        latenciesMs.push_back(std::chrono::duration<double, std::milli>(
                                  Service().calls.back().arrived - occurred.back())
                                  .count());
    }
    std::sort(latenciesMs.begin(), latenciesMs.end());
    // With 25 sorted values, index 12 is the middle one.
    const double medianMs = latenciesMs[latenciesMs.size() / 2];
    const double maxMs = latenciesMs.back();
    std::printf(
        "[ figures  ] EventOccurred to Notify at the service over %d events: median "
        "%.2f ms, max %.2f ms; the caller's longest OnEvent %.2f ms\n",
        kRounds, medianMs, maxMs, callerMaxMs);
    EXPECT_LE(maxMs, 200.0);
    EXPECT_LT(callerLongest.CountedMs(), 20) << callerLongest.Parts();
}

}  // namespace
}  // namespace qeb::alerts

#include "desktop_notifier_test.moc"
