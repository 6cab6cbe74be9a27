/*
 * Tests MonitoringSession against a pseudo-terminal that plays the device, plus a table test of
 * MeasurementOf. The fixture connects to every session signal and tallies it in plain counters and
 * vectors, so each test drives the session and then asserts only on those tallies, the port and
 * the files in the temporary folder. Frames enter only through the port and SupervisionTick, and
 * TickAt moves the test clock first. Logging tests follow the order ArmLog, SetLogWanted, ticks
 * and frames, and a stopped run is renamed only once a later frame is handled.
 */
#include "monitor/monitoring_session.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "monitor/measurement.h"
#include "support/event_wait.h"
#include "support/frames.h"
#include "support/pty_pair.h"
#include "support/recording_sleeper.h"
#include "support/temp_folder.h"
#include "support/test_clock.h"

namespace qeb::monitor {
namespace {

// A session on a real pseudo-terminal, hosted as the headless monitor hosts it: the port's
// bytes go straight to the session, and every signal is written down.
class SessionTest : public ::testing::Test {
protected:
    // All connections are made before any test body runs, so the LinkStarted that the first
    // Connect emits is already counted.
    SessionTest() {
        QObject::connect(
            &session, &MonitoringSession::FrameAccepted,
            [this](const link::StatusFrame& frame, const Readout& readout, const QDateTime&) {
                accepted.push_back(frame);
                shownPh.push_back(readout.ph.text);
            });
        QObject::connect(&session, &MonitoringSession::ZerosShown,
                         [this](const QDateTime&) { ++zeros; });
        QObject::connect(&session, &MonitoringSession::RowLogged,
                         [this](const link::StatusFrame&, const QDateTime&) { ++rows; });
        QObject::connect(&session, &MonitoringSession::LogFailed,
                         [this](const QString& message, bool first, const QDateTime&) {
                             logFailures.push_back({message, first});
                         });
        QObject::connect(&session, &MonitoringSession::LinkStarted,
                         [this](const QDateTime&) { ++starts; });
        QObject::connect(&session, &MonitoringSession::LinkStopped,
                         [this](const QDateTime&) { ++stops; });
        QObject::connect(
            &session, &MonitoringSession::ReconnectFailed,
            [this](const QString& message, const QDateTime&) { reconnectErrors << message; });
        // Without this connection no byte written by the fake device would ever reach the session,
        // and every SendAndWait would time out.
        QObject::connect(&session.Port(), &link::SerialLink::RxChar, &session,
                         &MonitoringSession::ReadPort);
    }

    // The port is pointed at the pty's path before connecting; in these tests that one Connect
    // yields starts == 1.
    void ConnectToDevice() {
        session.Port().SetPortName(device.TtyPath());
        session.Connect(false);
    }
    // It counts accepted frames before writing and waits for the count to grow, so it returns
    // false on timeout. A frame that fails conversion never makes it true, which is why the
    // rejected-frame test waits on ReadoutChanged instead.
    bool SendAndWait(const test::FrameText& frame) {
        const std::size_t before = accepted.size();
        device.Write(test::StreamFor(frame));
        return test::WaitUntil([&] { return accepted.size() > before; });
    }
    // One tick at hh:mm:ss of the test day.
    link::TickResult TickAt(int hour, int minute, int second, bool switchOn = true) {
        // The clock is set before the tick, so the tick and any frame handled after it see the
        // same time.
        clock.SetTime(hour, minute, second);
        return session.SupervisionTick(clock.Now(), false, switchOn);
    }

    // Members are built in declaration order, so the clock and sleeper exist before the session
    // that holds them. They are destroyed in reverse, so the session goes first.
    test::TempWorkingFolder folder;
    // This starting time is where the {183001} stamp in the log file names comes from.
    test::TestClock clock{QDateTime(QDate(2026, 12, 12), QTime(18, 30, 1))};
    test::RecordingSleeper sleeper;
    test::PtyPair device;
    MonitoringSession session{clock, sleeper};
    std::vector<link::StatusFrame> accepted;
    std::vector<std::string> shownPh;
    std::vector<std::pair<QString, bool>> logFailures;
    QStringList reconnectErrors;
    int zeros = 0;
    int rows = 0;
    int starts = 0;
    int stops = 0;
};

TEST_F(SessionTest, FramesFromThePortReachTheListenersWithTheirReadout) {
    ConnectToDevice();
    EXPECT_EQ(starts, 1);
    test::FrameText frame;
    frame.PH = "9,40";  // over the scale while CO2 dosing is off
    ASSERT_TRUE(SendAndWait(frame));
    // Listeners get the device's own texts; the readout gives the shown form.
    EXPECT_EQ(accepted.back().PH, "9,40");
    EXPECT_EQ(shownPh.back(), ">10");
    EXPECT_TRUE(MeasurementOf(accepted.back()).phAboveScale);
    EXPECT_TRUE(session.CurrentReadout().cableIcon);
    EXPECT_FALSE(session.CurrentReadout().co2On);
}

TEST_F(SessionTest, AFrameThatDoesNotConvertReachesNoListener) {
    ConnectToDevice();
    // A local counter is needed because the fixture does not record ReadoutChanged.
    int readoutChanges = 0;
    QObject::connect(&session, &MonitoringSession::ReadoutChanged,
                     [&](const Readout&) { ++readoutChanges; });
    test::FrameText bad;
    bad.KH = "X";
    device.Write(test::StreamFor(bad));
    // The frame updates Status and the readout even though FrameAccepted stays silent, so only
    // ReadoutChanged can show that it was handled.
    ASSERT_TRUE(test::WaitUntil([&] { return readoutChanges > 0; }));
    EXPECT_TRUE(accepted.empty());
    EXPECT_EQ(session.Status().KH, "X") << "the receiver accepted its shape";
    // A default frame right after is accepted, so one bad frame does not stall the receiver.
    ASSERT_TRUE(SendAndWait(test::FrameText{}));
    EXPECT_EQ(accepted.size(), 1u);
}

TEST_F(SessionTest, LogsOneRowAMinuteWithThePhCommaAndRenamesAtStop) {
    ConnectToDevice();
    session.Log().ArmLog();
    session.SetLogWanted(true);
    TickAt(18, 30, 1);
    test::FrameText frame;
    frame.PH = "7,15";
    ASSERT_TRUE(SendAndWait(frame));
    // This second frame falls in the same minute as the first and adds no row, so rows stays 2
    // after three frames.
    clock.SetTime(18, 30, 30);
    ASSERT_TRUE(SendAndWait(frame));
    TickAt(18, 31, 2);
    frame.PH = "9,20";
    ASSERT_TRUE(SendAndWait(frame));
    EXPECT_EQ(rows, 2);

    const QString running = folder.FilePath(QStringLiteral("2026-12-12 {183001}.csv"));
    QFile file(running);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The first row carries seconds and the next only hh:mm. The pH of 9,20 with CO2 off is logged
    // in its shown form >10, while 7,15 keeps the device's comma.
    EXPECT_EQ(file.readAll().toStdString(),
              "Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r\n"
              "18:30:01;7,15;6,90;7,10;25,3;4;20;on;off\r\n"
              "18:31;>10;6,90;7,10;25,3;4;20;on;off\r\n");
    file.close();

    session.SetLogWanted(false);
    // The file is renamed only when this frame is handled, so its new name carries the stop stamp
    // 183200.
    clock.SetTime(18, 32, 0);
    ASSERT_TRUE(SendAndWait(frame));
    EXPECT_FALSE(QFile::exists(running));
    EXPECT_TRUE(QFile::exists(
        folder.FilePath(QStringLiteral("2026-12-12 {183001}    2026-12-12 {183200}.csv"))));
}

TEST_F(SessionTest, ALogThatCannotBeWrittenIsReportedOncePerRun) {
    ConnectToDevice();
    session.Log().ArmLog();
    session.SetLogWanted(true);
    // A folder in place of the file the log would create.
    ASSERT_TRUE(QDir(folder.Path()).mkdir(QStringLiteral("2026-12-12 {183001}.csv")));
    ASSERT_TRUE(SendAndWait(test::FrameText{}));
    ASSERT_TRUE(SendAndWait(test::FrameText{}));
    ASSERT_EQ(logFailures.size(), 2u);
    EXPECT_TRUE(logFailures[0].second);
    EXPECT_FALSE(logFailures[1].second);
    EXPECT_TRUE(logFailures[0].first.contains(QStringLiteral("Unable to create the log file")));
    EXPECT_EQ(accepted.size(), 2u) << "a failing log does not keep the frame from the listeners";
}

TEST_F(SessionTest, ASyncThatFailsIsReportedOncePerRunAndKeepsTheRows) {
    // The disk cannot confirm a row (an I/O error on the sync, which runs on the log's own
    // thread): it comes back to the session as a failed write does.
    session.Log().SetSync([](int) { return EIO; });
    ConnectToDevice();
    session.Log().ArmLog();
    session.SetLogWanted(true);
    TickAt(18, 30, 1);
    ASSERT_TRUE(SendAndWait(test::FrameText{}));
    // Sync failures come back from the log's thread, so the count is polled rather than read right
    // after the frame.
    ASSERT_TRUE(test::WaitUntil([&] { return logFailures.size() == 1; }));
    TickAt(18, 31, 2);
    ASSERT_TRUE(SendAndWait(test::FrameText{}));
    ASSERT_TRUE(test::WaitUntil([&] { return logFailures.size() == 2; }));
    EXPECT_TRUE(logFailures[0].second);
    EXPECT_FALSE(logFailures[1].second);
    EXPECT_TRUE(logFailures[0].first.contains(QStringLiteral("Unable to write the log file")))
        << logFailures[0].first.toStdString();
    EXPECT_TRUE(logFailures[0].first.contains(QString::fromLocal8Bit(std::strerror(EIO))))
        << logFailures[0].first.toStdString();
    // The rows are in the file, whole, and each was logged once.
    EXPECT_EQ(rows, 2);
    QFile file(folder.FilePath(QStringLiteral("2026-12-12 {183001}.csv")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Three line ends: the header and the two rows, with neither dropped nor written twice by the
    // failing sync.
    EXPECT_EQ(file.readAll().count("\r\n"), 3);

    // A new logging run reports its first failure again.
    session.SetLogWanted(false);
    // This tick and frame let the stopped run end before logging is wanted again at 18:33.
    TickAt(18, 32, 0);
    ASSERT_TRUE(SendAndWait(test::FrameText{}));
    session.SetLogWanted(true);
    TickAt(18, 33, 0);
    ASSERT_TRUE(SendAndWait(test::FrameText{}));
    ASSERT_TRUE(test::WaitUntil([&] { return logFailures.size() == 3; }));
    EXPECT_TRUE(logFailures[2].second);
}

TEST_F(SessionTest, SilenceShowsZerosAndTheReconnectSecondsReopenThePort) {
    ConnectToDevice();
    // Each loop tick is a new second with no byte from the device. After ten of them the zero
    // readout is shown, and zeros stays 1 rather than counting every tick.
    TickAt(18, 30, 3);
    // Ten different seconds without a byte: the zero readout.
    for (int second = 6; second <= 15; ++second) {
        TickAt(18, 30, second);
    }
    EXPECT_EQ(zeros, 1);
    // The zero readout uses a dot, unlike the comma in the device's texts.
    EXPECT_EQ(session.CurrentReadout().ph.text, "0.00");

    // A reconnect second closes and reopens; the device is heard again after it.
    const link::TickResult tick = TickAt(18, 30, 20);
    EXPECT_TRUE(tick.reconnected);
    EXPECT_TRUE(session.Port().IsOpen());
    ASSERT_TRUE(SendAndWait(test::FrameText{}));
    EXPECT_EQ(starts, 1) << "a scheduled reconnect is no new start of the link";
    EXPECT_EQ(stops, 0);
}

TEST_F(SessionTest, AFailedReopenIsReportedAndTriedAgainAtTheNextReconnectSecond) {
    ConnectToDevice();
    // Closing the device side makes the session close its port without any signal that these tests
    // count.
    device.CloseDevice();
    // The session closes a port whose device went away, quietly.
    ASSERT_TRUE(test::WaitUntil([&] { return !session.Port().IsOpen(); }));
    // A path that does not exist makes every reopen fail, so each reconnect attempt emits
    // ReconnectFailed.
    session.Port().SetPortName(QStringLiteral("/nonexistent/qeb01-tty"));
    TickAt(18, 30, 5);
    // A repeat tick in the same reconnect second is ignored, so seconds 5 and 20 give exactly two
    // errors.
    TickAt(18, 30, 5);  // the same second again: one attempt per reconnect second
    ASSERT_EQ(reconnectErrors.size(), 1);
    EXPECT_TRUE(reconnectErrors[0].startsWith(QStringLiteral("Unable to open com port")));
    TickAt(18, 30, 20);
    EXPECT_EQ(reconnectErrors.size(), 2);
}

TEST_F(SessionTest, CommandsGoToTheDeviceAndAreAnnounced) {
    ConnectToDevice();
    std::vector<std::pair<DeviceCommandKind, QByteArray>> sent;
    QObject::connect(&session, &MonitoringSession::CommandSent,
                     [&](DeviceCommandKind kind, const QByteArray& text, const QDateTime&) {
                         sent.push_back({kind, text});
                     });
    // The device reads back exactly the 32 bytes that were passed, and CommandSent carries the
    // same text.
    const std::string restart(32, '3');
    session.WriteCommand(DeviceCommandKind::Restart, restart);
    EXPECT_EQ(device.Read(32, 2000), restart);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, DeviceCommandKind::Restart);
    EXPECT_EQ(sent[0].second.toStdString(), restart);

    session.Disconnect();
    EXPECT_EQ(stops, 1);
    // Once disconnected, writing throws core::SerialError before CommandSent is emitted, and the
    // readout hides the pH.
    EXPECT_THROW(session.WriteCommand(DeviceCommandKind::Restart, restart), core::SerialError);
    EXPECT_EQ(sent.size(), 1u) << "a command that was not written is not announced";
    EXPECT_FALSE(session.CurrentReadout().ph.visible);
}

TEST(Measurement, FramesAsNumbers) {
    // Each row gives the expected hundredths for pH and both alarm limits. Every other field keeps
    // the FrameText default, whose limits are 6,90 and 7,10 with margin 20.
    const struct {
        const char* what;
        test::FrameText frame;
        long phCents, alarmLowCents, alarmHighCents;
        bool co2Known;
    } cases[] = {
        {"ordinary", {}, 705, 670, 730, true},
        {"over the scale with CO2 off", {.PH = "9,12"}, 1000, 670, 730, true},
        {"a 9 with CO2 on is a reading", {.PH = "9,12", .OutCO2 = "1"}, 912, 670, 730, true},
        {"limits in hundredths without binary rounding",
         {.PHmin = "6,90", .Alarm = "20"},
         705,
         670,
         730,
         true},
        {"no KH: no CO2 figure", {.KH = "0"}, 705, 670, 730, false},
        {"alarm margin not a number",
         {.Alarm = "ab"},
         705,
         Measurement::kUnknownCents,
         Measurement::kUnknownCents,
         true},
        // Its hundredths would not fit in a long: the limits stay unknown instead of the sum
        // overflowing.
        {"a garbled margin of sixty digits",
         {.Alarm = "2033333333333333333333333333333333333333333333333333333333333"},
         705,
         Measurement::kUnknownCents,
         Measurement::kUnknownCents,
         true},
        {"a garbled pH of sixty digits",
         {.PH = "7033333333333333333333333333333333333333333333333333333333333"},
         Measurement::kUnknownCents,
         670,
         730,
         true},
    };
    for (const auto& c : cases) {
        // The braces fill StatusFrame in its field order, so this list must follow any reordering
        // of those fields.
        const link::StatusFrame frame{c.frame.PH,       c.frame.PHmin,  c.frame.PHmax,
                                      c.frame.PPM,      c.frame.KH,     c.frame.Alarm,
                                      c.frame.OutO2,    c.frame.OutCO2, c.frame.Brightness,
                                      c.frame.Contrast, c.frame.Blank,  c.frame.Marker};
        const Measurement m = MeasurementOf(frame);
        EXPECT_EQ(m.phCents, c.phCents) << c.what;
        EXPECT_EQ(m.alarmLowCents, c.alarmLowCents) << c.what;
        EXPECT_EQ(m.alarmHighCents, c.alarmHighCents) << c.what;
        EXPECT_EQ(!std::isnan(m.co2Ppm), c.co2Known) << c.what;
        // Brightness 100 and contrast 14 come from the FrameText defaults and must hold in every
        // row.
        EXPECT_EQ(m.brightness, 100) << c.what;
        EXPECT_EQ(m.contrast, 14) << c.what;
    }
}

}  // namespace
}  // namespace qeb::monitor
