/*
 * Tests that a SessionHistory attached to a live MonitoringSession writes frames, device commands
 * and alarm events to its SQLite file only when the session's supervision tick runs, and that a
 * switched-off history opens no store and leaves no file. The fixture routes the serial link's
 * received characters into the session, points the port at a pseudo-terminal and connects. Each
 * test then checks the file through its own separate SQLite connection.
 */
#include "history/session_history.h"

#include "alerts/session_alarms.h"

#include <gtest/gtest.h>

#include "sqlite_file.h"
#include "support/event_wait.h"
#include "support/frames.h"
#include "support/pty_pair.h"
#include "support/recording_sleeper.h"
#include "support/temp_folder.h"
#include "support/test_clock.h"

namespace qeb::history {
namespace {

// The session on a real pseudo-terminal with its history beside it, as both programs host it.
class SessionHistoryTest : public ::testing::Test {
protected:
    SessionHistoryTest() {
        QObject::connect(&session.Port(), &link::SerialLink::RxChar, &session,
                         &monitor::MonitoringSession::ReadPort);
        session.Port().SetPortName(device.TtyPath());
        session.Connect(false);
    }
    std::unique_ptr<SessionHistory> Open(const options::HistoryOptions& options) {
        std::unique_ptr<HistoryStore> store =
            SessionHistory::OpenFor(options, folder.Path(), QStringLiteral("qeb01"));
        // When OpenFor gives no store, as with history switched off, no history is built and the
        // caller gets null.
        return store ? std::make_unique<SessionHistory>(session, std::move(store)) : nullptr;
    }
    // Each frame carries a fresh Brightness count, so the wait can tell this frame apart from
    // earlier ones; the result is false if the status never shows it.
    bool SendFrame(const char* ph) {
        test::FrameText frame;
        frame.PH = ph;
        frame.Brightness = std::to_string(++m_sent);
        device.Write(test::StreamFor(frame));
        return test::WaitUntil([&] { return session.Status().Brightness == frame.Brightness; });
    }
    void Tick() { session.SupervisionTick(clock.Now(), false, true); }

    test::TempWorkingFolder folder;
    test::TestClock clock{QDateTime(QDate(2026, 12, 12), QTime(18, 30, 1))};
    test::RecordingSleeper sleeper;
    test::PtyPair device;
    monitor::MonitoringSession session{clock, sleeper};

private:
    int m_sent = 0;
};

TEST_F(SessionHistoryTest, FramesCommandsAndAlarmsAreCommittedByTheNextTick) {
    std::unique_ptr<SessionHistory> history = Open({});
    ASSERT_NE(history, nullptr);
    alerts::AlarmEngine alarms;
    options::AlarmOptions immediate;
    // A zero pH delay lets the 8,50 reading raise the pH alarm at once, so there is an alarm event
    // to commit at the tick.
    immediate.phDelaySeconds = 0;
    alarms.SetOptions(immediate, clock.Read());
    alerts::ListenToSession(session, alarms);
    history->RecordAlarms(alarms);

    ASSERT_TRUE(SendFrame("8,50"));
    session.WriteCommand(monitor::DeviceCommandKind::Restart, std::string(32, '3'));
    test::SqliteFile file(folder.FilePath(QStringLiteral("qeb01-history.sqlite")));
    EXPECT_EQ(file.Number("SELECT count(*) FROM readings"), 0) << "not before the tick";
    Tick();
    EXPECT_EQ(file.Number("SELECT count(*) FROM readings"), 1);
    EXPECT_EQ(file.Text("SELECT f_ph FROM readings"), "8,50");
    EXPECT_EQ(file.Text("SELECT kind FROM device_commands"), "restart");
    EXPECT_EQ(file.Text("SELECT sent FROM device_commands"), std::string(32, '3'));
    EXPECT_EQ(file.Text("SELECT kind || ' ' || event FROM alarm_events"), "ph raised");
}

TEST_F(SessionHistoryTest, SwitchedOffMeansNoFile) {
    options::HistoryOptions off;
    off.enabled = false;
    EXPECT_EQ(Open(off), nullptr);
    // This is the same file name the first test reads, so its absence shows that nothing was
    // created.
    EXPECT_FALSE(QFile::exists(folder.FilePath(QStringLiteral("qeb01-history.sqlite"))));
}

}  // namespace
}  // namespace qeb::history
