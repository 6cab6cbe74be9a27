/*
 * Exercises Supervision, which on each one-second tick decides whether the port switch is shown,
 * whether the serial link is closed and reopened, and whether zeros are shown because nothing
 * arrived since the last reopen. The fixture wires a pty-backed SerialLink to a FrameReceiver as
 * the window does, and hands Supervision a recording sleeper so that its pauses can be inspected.
 * Each tick gets the wall-clock text and a monotonic time. Reconnect seconds follow the wall text,
 * while the nine seconds before zeros are counted on the monotonic value. The schedule cases cover
 * the delay to the next tick and the fixed period read from the environment.
 */
#include "link/supervision.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <set>
#include <string>

#include "core/clock.h"
#include "core/errors.h"
#include "support/event_wait.h"
#include "support/frames.h"
#include "support/pty_pair.h"
#include "support/recording_sleeper.h"

namespace qeb::link {
namespace {

using test::PtyPair;
using test::WaitUntil;

// Formats a time in hour 18 as HH:mm:ss, the wall-clock text a tick receives; for example (0, 5)
// gives "18:00:05".
std::string ClockText(int minute, int second) {
    return QTime(18, minute, second).toString(QStringLiteral("HH:mm:ss")).toStdString();
}

// The monotonic clock of the tick a little after `clock`, when the wall clock was never set.
qint64 MonotonicMsAt(const std::string& clock) {
    // Maps the clock text to milliseconds since midnight plus kTickLeadMs. For example "18:00:05"
    // gives 64805000 + kTickLeadMs, so two ticks with the same text also share one monotonic time.
    const QTime time = QTime::fromString(QString::fromStdString(clock), QStringLiteral("HH:mm:ss"));
    return QTime(0, 0).msecsTo(time) + kTickLeadMs;
}

// A port, the receiver it feeds, and the supervision over both, wired as the window wires them.
class SupervisionTest : public ::testing::Test {
protected:
    SupervisionTest() {
        // Every chunk the link announces is read and appended to the receiver. m_framesAccepted
        // counts the appends that return true.
        QObject::connect(&m_link, &SerialLink::RxChar, [this](qint64 count) {
            if (m_receiver.Append(m_link.ReadText(count))) {
                ++m_framesAccepted;
            }
        });
        // Members are built in declaration order, so m_device exists before this body reads its
        // path, and Supervision is built after the link, receiver and sleeper it is given.
        m_link.SetPortName(m_device->TtyPath());
    }

    // A tick at `clock` of a wall clock that was never set.
    TickResult Tick(const std::string& clock, bool portTextEmpty, bool switchOn) {
        return m_supervision.SupervisionTick(clock, portTextEmpty, switchOn, MonotonicMsAt(clock));
    }

    bool ReceivedText(const std::string& part) {
        // Spins the event loop until the receive buffer contains `part`, so that data written to
        // the pty has been handled before the next tick.
        return WaitUntil(
            [&] { return m_receiver.ReceiveBuffer().find(part) != std::string::npos; });
    }

    // Held through a pointer so that a test can replace the pty with a fresh one while the fixture
    // stays in place.
    std::unique_ptr<PtyPair> m_device = std::make_unique<PtyPair>();
    SerialLink m_link;
    FrameReceiver m_receiver;
    test::RecordingSleeper m_sleeper;
    Supervision m_supervision{m_link, m_receiver, m_sleeper};
    int m_framesAccepted = 0;
};

TEST_F(SupervisionTest, ConnectOpensAndWaitsThreeHundredMsInTenMsPauses) {
    m_supervision.Connect();
    EXPECT_TRUE(m_link.IsOpen());
    // Connect opens the link and then pauses 300 ms as thirty pauses of 10 ms, each one recorded
    // by the sleeper.
    EXPECT_EQ(m_sleeper.waits, std::vector<int>(30, 10));
    m_supervision.Disconnect();
    EXPECT_FALSE(m_link.IsOpen());
}

TEST_F(SupervisionTest, FailedConnectDoesNotWait) {
    QTemporaryDir dir;
    m_link.SetPortName(dir.filePath(QStringLiteral("gone")));
    // An open that fails throws before any pause.
    EXPECT_THROW(m_supervision.Connect(), core::SerialError);
    EXPECT_TRUE(m_sleeper.waits.empty());
}

TEST_F(SupervisionTest, EveryTickRecordsMinuteAndSwitchVisibility) {
    struct Case {
        const char* shows;
        std::string clock;
        bool portTextEmpty;
        std::string minute;
        bool switchVisible;
    };
    const Case cases[] = {
        {"a port name shows the switch", "18:07:33", false, "07", true},
        {"an empty drop-down hides it", "09:59:01", true, "59", false},
        {"midnight", "00:00:00", false, "00", true},
    };
    // The minute is the two digits after the first colon. The switch is visible exactly when the
    // port text is not empty. With the switch off, no tick reconnects.
    for (const Case& c : cases) {
        const TickResult tick = Tick(c.clock, c.portTextEmpty, false);
        EXPECT_EQ(m_supervision.CurrentMinute(), c.minute) << c.shows;
        EXPECT_EQ(tick.switchVisible, c.switchVisible) << c.shows;
        EXPECT_FALSE(tick.reconnected) << c.shows;
    }
}

TEST_F(SupervisionTest, SwitchedOffTheTickLeavesPortAndSecondsAlone) {
    // With the switch off, no second of a whole minute reconnects or shows zeros, the link stays
    // closed and no seconds are counted.
    for (int second = 0; second < 60; ++second) {
        const TickResult tick = Tick(ClockText(0, second), false, false);
        EXPECT_FALSE(tick.reconnected);
        EXPECT_FALSE(tick.showZeros);
    }
    EXPECT_FALSE(m_link.IsOpen());
    EXPECT_EQ(m_supervision.SecondsSeenCount(), 0);
}

TEST_F(SupervisionTest, ReconnectOncePerReconnectSecondDropsHalfReceivedText) {
    m_supervision.Connect();
    // The partial frame "6,9" stays in the receive buffer until the reconnect at second 05 clears
    // it.
    m_device->Write("-\r\n7,05\r\n6,9");
    ASSERT_TRUE(ReceivedText("6,9"));

    const TickResult first = Tick("18:00:05", false, true);
    EXPECT_TRUE(first.reconnected);
    EXPECT_FALSE(first.reconnectError);
    EXPECT_TRUE(m_link.IsOpen());
    EXPECT_TRUE(m_receiver.NothingReceived());

    // Later ticks within the same second leave the new session alone.
    m_device->Write("-\r\n7,10\r\n");
    ASSERT_TRUE(ReceivedText("7,10"));
    // A second tick within the same wall second does not reconnect again, so text received after
    // the first reconnect is kept.
    const TickResult again = Tick("18:00:05", false, true);
    EXPECT_FALSE(again.reconnected);
    EXPECT_NE(m_receiver.ReceiveBuffer().find("7,10"), std::string::npos);

    // The same second in the next minute counts as a new reconnect second.
    EXPECT_TRUE(Tick("18:01:05", false, true).reconnected);
}

TEST_F(SupervisionTest, ReconnectSecondsAreFiveTwentyThirtyFiveFifty) {
    m_supervision.Connect();
    std::set<int> reconnects;
    // One tick per second over a whole minute. Reconnects happen at 05, 20, 35 and 50, fifteen
    // seconds apart.
    for (int second = 0; second < 60; ++second) {
        if (Tick(ClockText(0, second), false, true).reconnected) {
            reconnects.insert(second);
        }
    }
    EXPECT_EQ(reconnects, (std::set<int>{5, 20, 35, 50}));
    EXPECT_TRUE(m_link.IsOpen());
}

TEST_F(SupervisionTest, SilentDeviceGivesZerosNineSecondsAfterEachReconnect) {
    m_supervision.Connect();
    std::set<int> zeros;
    // With nothing received, zeros follow each reconnect by nine seconds: 05+9=14, 20+9=29,
    // 35+9=44, 50+9=59. The seconds count is back at 0 after the zeros at 59.
    for (int second = 0; second < 60; ++second) {
        if (Tick(ClockText(0, second), false, true).showZeros) {
            zeros.insert(second);
        }
    }
    EXPECT_EQ(zeros, (std::set<int>{14, 29, 44, 59}));
    EXPECT_EQ(m_supervision.SecondsSeenCount(), 0);
}

TEST_F(SupervisionTest, AnythingReceivedSinceTheReconnectPreventsZeros) {
    m_supervision.Connect();
    // One byte arrives just after the reconnect tick at 05. The reconnect tick itself counts, so
    // ticks 05 to 09 bring the count to 5.
    for (int second = 0; second <= 9; ++second) {
        Tick(ClockText(0, second), false, true);
        if (second == 5) {
            m_device->Write("7");
            ASSERT_TRUE(ReceivedText("7"));
        }
    }
    EXPECT_EQ(m_supervision.SecondsSeenCount(), 5);
    // Because something arrived since the reconnect, the tick at 14 shows no zeros and still
    // resets the count.
    for (int second = 10; second <= 14; ++second) {
        EXPECT_FALSE(Tick(ClockText(0, second), false, true).showZeros);
    }
    EXPECT_EQ(m_supervision.SecondsSeenCount(), 0);
}

TEST_F(SupervisionTest, FailedReopenIsReportedOnceAndEndsTheTick) {
    m_supervision.Connect();
    Tick("18:00:04", false, true);
    QTemporaryDir dir;
    m_link.Close();
    m_link.SetPortName(dir.filePath(QStringLiteral("unplugged")));

    // The reopen at 05 fails on the missing path. The tick reports the error text and reconnected
    // true, leaves the link closed, and still counts its own second.
    const TickResult failed = Tick("18:00:05", false, true);
    ASSERT_TRUE(failed.reconnectError);
    EXPECT_EQ(*failed.reconnectError, "Unable to open com port (Error: 2)");
    EXPECT_TRUE(failed.reconnected);
    EXPECT_FALSE(m_link.IsOpen());
    EXPECT_EQ(m_supervision.SecondsSeenCount(), 1) << "the failed tick counted its second";

    // A repeated tick at 05 neither retries the open nor reports the error again.
    const TickResult sameSecond = Tick("18:00:05", false, true);
    EXPECT_FALSE(sameSecond.reconnectError);
    EXPECT_FALSE(sameSecond.reconnected);
}

TEST_F(SupervisionTest, ReadingsComeBackAfterTheDeviceReturns) {
    QTemporaryDir dir;
    const QString stablePath = dir.filePath(QStringLiteral("qeb01"));
    ASSERT_TRUE(QFile::link(m_device->TtyPath(), stablePath));
    m_link.SetPortName(stablePath);
    m_supervision.Connect();

    // Closing the pty's device end makes the link close itself, as on a lost device.
    m_device->CloseDevice();
    ASSERT_TRUE(WaitUntil([&] { return !m_link.IsOpen(); }));

    // The device is back under the same name, as the simulator or a replugged adapter would be.
    m_device = std::make_unique<PtyPair>();
    QFile::remove(stablePath);
    ASSERT_TRUE(QFile::link(m_device->TtyPath(), stablePath));
    m_device->Write(test::StreamFor(test::FrameText{}));
    test::RunEventLoopFor(100);
    // The link stays closed until a reconnect second, so the frame written now is never read.
    EXPECT_EQ(m_framesAccepted, 0) << "nothing is read before the reconnect second";

    // 20 is the next reconnect second, and the reopen through the stable path reaches the new pty.
    const TickResult tick = Tick("18:00:20", false, true);
    EXPECT_FALSE(tick.reconnectError);
    EXPECT_TRUE(m_link.IsOpen());
    m_device->Write(test::StreamFor(test::FrameText{}));
    EXPECT_TRUE(WaitUntil([&] { return m_framesAccepted >= 1; }));
}

// While the first link waits for its next reconnect second the port is closed; a second
// program that opens the device in that time, once it is back, would take the port from it.
TEST_F(SupervisionTest, ADeviceThatCameBackIsStillClaimedUntilSwitchOff) {
    QTemporaryDir dir;
    const QString byId = dir.filePath(QStringLiteral("usb-Qeb01-if00"));
    ASSERT_TRUE(QFile::link(m_device->TtyPath(), byId));
    m_link.SetPortName(byId);
    m_supervision.Connect();
    Tick("18:00:04", false, true);

    ASSERT_TRUE(QFile::remove(byId));
    const TickResult away = Tick("18:00:05", false, true);
    // value_or turns a missing error into "opened", so an unexpected successful reopen fails the
    // assertion with a readable value.
    ASSERT_EQ(away.reconnectError.value_or("opened"), "Unable to open com port (Error: 2)");
    ASSERT_TRUE(QFile::link(m_device->TtyPath(), byId));

    SerialLink second;
    const auto secondOpening = [&second](const QString& name) {
        second.SetPortName(name);
        try {
            second.Open();
        } catch (const core::SerialError& error) {
            return std::string(error.what());
        }
        return std::string("opened");
    };
    // After the failed reopen, the device is still claimed, so both the by-id link and the tty
    // path are refused with EBUSY.
    for (const QString& name : {byId, m_device->TtyPath()}) {
        EXPECT_EQ(secondOpening(name), "Unable to open com port (Error: 16)") << name.toStdString();
    }

    const TickResult back = Tick("18:00:20", false, true);
    EXPECT_FALSE(back.reconnectError);
    ASSERT_TRUE(m_link.IsOpen());
    m_device->Write(test::StreamFor(test::FrameText{}));
    EXPECT_TRUE(WaitUntil([&] { return m_framesAccepted >= 1; }));

    m_supervision.Disconnect();
    // Disconnect releases the claim, so the same name now opens for another link.
    EXPECT_EQ(secondOpening(byId), "opened") << "switched off, the port is another program's";
}

TEST(TickSchedule, FiresJustAfterTheNextChangeOfSecond) {
    const QDate day(2016, 10, 1);
    // Without a fixed period, the delay is the time to the next whole second plus kTickLeadMs: 0
    // ms past the second gives 1000, 999 gives 1, and 500 gives 500. When a fixed period is
    // passed, it is returned unchanged.
    EXPECT_EQ(NextTickDelayMs(QDateTime(day, QTime(18, 0, 0, 0))), 1000 + kTickLeadMs);
    EXPECT_EQ(NextTickDelayMs(QDateTime(day, QTime(18, 0, 0, 999))), 1 + kTickLeadMs);
    EXPECT_EQ(NextTickDelayMs(QDateTime(day, QTime(23, 59, 59, 500))), 500 + kTickLeadMs);
    EXPECT_EQ(NextTickDelayMs(QDateTime(day, QTime(18, 0, 0, 400)), kDeliveredTickPeriodMs),
              kDeliveredTickPeriodMs);
}

TEST(TickSchedule, FixedPeriodComesFromTheEnvironment) {
    struct Case {
        const char* value;
        std::optional<int> period;
    };
    const Case cases[] = {
        {"1", 1}, {"15", 15}, {"", std::nullopt}, {"15ms", std::nullopt}, {"-3", std::nullopt}};
    for (const Case& c : cases) {
        qputenv(kTickPeriodVariable, c.value);
        EXPECT_EQ(FixedTickPeriodFromEnvironment(), c.period) << '"' << c.value << '"';
    }
    qunsetenv(kTickPeriodVariable);
    EXPECT_EQ(FixedTickPeriodFromEnvironment(), std::nullopt);
}

// The zeros come nine seconds after the reconnect at 05, counted on the monotonic clock, whatever
// the wall clock does at 08 (a reconnect second it skips or repeats is its own business).
TEST_F(SupervisionTest, AStepOfTheWallClockNeitherHastensNorDelaysTheZeros) {
    const struct {
        const char* shows;
        int stepSeconds;
    } cases[] = {
        {"+3 s: the wall clock skips three seconds", 3},
        {"-4 s: it repeats four", -4},
        {"+120 s", 120},
        {"-3600 s", -3600},
        {"+1 day", 86400},
    };
    // From tick 08 on, the wall clock is shifted by stepSeconds, while the monotonic time still
    // advances exactly 1000 ms per tick. Zeros must come at tick 14 and nowhere else.
    constexpr int kStepAt = 8;
    constexpr qint64 kMsPerSecond = 1000;
    int minute = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shows);
        m_supervision.Connect();
        std::set<int> zeros;
        // A minute of its own, so that its 05 is a reconnect second not yet used.
        const QDateTime start(QDate(2016, 10, 1), QTime(18, minute++, 0));
        for (int second = 0; second <= 16; ++second) {
            // Wall time for tick `second` is unshifted before 08 and shifted afterwards; with +3
            // s, tick 08 reads as second 11.
            const QDateTime wall = start.addSecs(second + (second >= kStepAt ? c.stepSeconds : 0));
            const TickResult tick = m_supervision.SupervisionTick(
                core::LongTimeText(wall), false, true, second * kMsPerSecond + kTickLeadMs);
            if (tick.showZeros) {
                zeros.insert(second);
            }
        }
        EXPECT_EQ(zeros, std::set<int>{14});
        // Disconnecting between cases makes each case start from a fresh connection.
        m_supervision.Disconnect();
    }
}

// Seconds counted before the switch went off do not count for the next connection.
TEST_F(SupervisionTest, ACountFromAnEarlierConnectionGivesNoEarlyZeros) {
    m_supervision.Connect();
    // This tick is counted under the first connection, which Disconnect then ends.
    Tick("18:00:00", false, true);
    m_supervision.Disconnect();
    m_supervision.Connect();
    // After the new Connect, the nine seconds run from its first tick at 06, so ticks 06 to 14
    // show no zeros and tick 15 does.
    for (int second = 6; second < 15; ++second) {
        EXPECT_FALSE(Tick(ClockText(1, second), false, true).showZeros) << second;
    }
    EXPECT_TRUE(Tick(ClockText(1, 15), false, true).showZeros);
}

}  // namespace
}  // namespace qeb::link
