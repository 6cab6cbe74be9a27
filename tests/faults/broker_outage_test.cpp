// The MQTT broker restarted again and again while the controller's frames keep coming, against
// the headless monitor's own session, publisher and history in this process: no report per
// retry, the main thread never waits on the network, and after each restart the broker holds
// the newest reading within the first retry.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/headless_monitor.h"
#include "core/clock.h"
#include "faults/service_host.h"
#include "link/supervision.h"
#include "publish/ha_listener.h"
#include "publish/mosquitto_broker.h"
#include "publish/mqtt_connection.h"
#include "support/event_wait.h"
#include "support/recording_sleeper.h"
#include "support/temp_folder.h"

namespace qeb::faults {
namespace {

constexpr int kRestarts = 50;
constexpr int kFrameIntervalMs = 20;
// The publisher tries again 1 s after losing the broker; the rest is room for a busy machine.
constexpr int kBackOffMs = publish::MqttConnection::kFirstRetryDelaySeconds * 1000;
constexpr int kDeliverySlackMs = 1500;

TEST(BrokerOutage, FiftyRestartsWhileFramesArriveCostOneLinePerChangeAndNoStall) {
    // The log and the history are written as always, but to memory: this test is about the
    // network, and on a disk kept busy by other programs their syncs alone can hold the thread.
    test::TempWorkingFolder folder(test::TempWorkingFolder::Medium::Memory);
    test::MosquittoBroker broker(folder.FilePath(QStringLiteral("broker")));
    ASSERT_TRUE(QDir().mkpath(folder.FilePath(QStringLiteral("broker"))));
    ASSERT_TRUE(broker.Start());
    test::HaListener listener(broker.Port());

    QFile options(folder.FilePath(QStringLiteral("qeb01-options.ini")));
    ASSERT_TRUE(options.open(QIODevice::WriteOnly));
    options.write(QStringLiteral("[Mqtt]\nenabled=true\nhost=127.0.0.1\nport=%1\n"
                                 "client_id=tank\npublish_interval_s=0\n")
                      .arg(broker.Port())
                      .toUtf8());
    options.close();
    const QString tty = folder.FilePath(QStringLiteral("tty"));
    FrameSource controller(tty.toStdString(), kFrameIntervalMs);

    // The monitor's host as qeb01-monitor runs it, with the real clock. The session's designed
    // 300 ms pause after opening the port is skipped: this test measures the network's share of
    // the main thread, and the link's reconnect seconds would hide it.
    core::SystemClock clock;
    test::RecordingSleeper sleeper;
    MemoryStream out;
    MemoryStream err;
    app::HeadlessMonitor monitor(clock, sleeper, out.File(), err.File());
    app::MonitorArguments arguments;
    arguments.port = tty;
    arguments.folder = folder.Path();
    ASSERT_EQ(monitor.Start(arguments), 0) << err.Text();

    const QString stateTopic = QStringLiteral("qeb01/tank/state");
    const auto stateHolds = [&](int phCents) {
        const auto state = listener.Last(stateTopic);
        const double ph =
            state
                ? QJsonDocument::fromJson(*state).object().value(QStringLiteral("ph")).toDouble(-1)
                : -1;
        return std::lround(ph * 100) == phCents;
    };
    controller.HoldPh("7,05");
    ASSERT_TRUE(test::WaitUntil([&] { return stateHolds(705); }, 8000)) << err.Text();

    StallMeter stall;
    // On its reconnect seconds the session closes and reopens the port, and QSerialPort syncs
    // its lock file to disk on the way (in /run/lock: memory on a desktop, a disk on some
    // servers). That is the port's cost, not the network's, and is counted apart.
    stall.SetApart([](const QDateTime& from, const QDateTime& to) {
        for (qint64 second = from.toSecsSinceEpoch(); second <= to.toSecsSinceEpoch(); ++second) {
            const int s = QDateTime::fromSecsSinceEpoch(second).time().second();
            if (link::Supervision::IsReconnectSecond(
                    QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0')).toStdString())) {
                return true;
            }
        }
        return false;
    });
    qint64 slowestMs = 0;
    const std::string lost = "MQTT: Lost the MQTT broker";
    for (int restart = 0; restart < kRestarts; ++restart) {
        const int linesBefore = err.Count(lost);
        broker.Stop();
        ASSERT_TRUE(test::WaitUntil([&] { return err.Count(lost) > linesBefore; }, 3000))
            << "restart " << restart << ": " << err.Text();
        // Readings of the outage: the broker should get the newest one once it is back.
        const int phCents = 650 + restart;
        controller.HoldPh("6," + std::to_string(phCents % 100));
        test::RunEventLoopFor(5 * kFrameIntervalMs);
        listener.Clear();
        ASSERT_TRUE(stall.Excluding([&] { return broker.Start(); })) << "restart " << restart;
        QElapsedTimer back;
        back.start();
        ASSERT_TRUE(
            test::WaitUntil([&] { return stateHolds(phCents); }, kBackOffMs + kDeliverySlackMs))
            << "restart " << restart << " after " << back.elapsed() << " ms: " << err.Text();
        slowestMs = std::max(slowestMs, back.elapsed());
    }
    const qint64 longestStallMs = stall.LongestGapMs();

    // One line when the connection is made at the start, then one when it is lost and one when
    // it is back, per outage; a retry that fails says nothing.
    const std::string lines = err.Text();
    EXPECT_EQ(err.Count("MQTT: "), 1 + 2 * kRestarts) << lines;
    EXPECT_EQ(err.Count(lost), kRestarts) << lines;
    EXPECT_EQ(err.Count("MQTT: Connected to the MQTT broker"), 1 + kRestarts) << lines;
    EXPECT_EQ(monitor.Stop(), 0);
    // What the window raises a box for: a refusal or a failed TLS handshake, never an outage.
    EXPECT_EQ(err.Count("refused the login"), 0) << lines;
    EXPECT_EQ(err.Count("No secure connection"), 0) << lines;
    // Fifty restarts take most of a minute, long enough to meet the shared virtual machine's own
    // stops of the guest (its disk or a core: 70 to 117 ms seen on 2026-12-13, with the code of
    // the day before as well) that the meter cannot tell apart: this run allows what the
    // sanitizer run allows. The figure below still says what the longest stall was.
    constexpr int kOutageStallLimitMs = 150;
    EXPECT_LT(longestStallMs, kOutageStallLimitMs)
        << "the main thread stood still: " << stall.Describe();
    EXPECT_GT(controller.Written(), kRestarts * 10);
    std::cout << "[ figures  ] " << kRestarts << " broker restarts: newest state on the broker "
              << "at most " << slowestMs << " ms after a restart, longest main-thread stall "
              << longestStallMs << " ms (" << stall.Describe() << ")\n";
}

}  // namespace
}  // namespace qeb::faults
