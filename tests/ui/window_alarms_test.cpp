/*
 * Tests drive the main window's alarm handling end to end, with a pseudo-terminal pair standing in
 * for the device and a test clock measuring every delay. SetUp writes an options file with a 10-s
 * pH delay before FormCreate reads it, then opens the port on the pty. SendPh advances the clock,
 * writes one frame and waits until the receiver reports that frame's brightness, so each call
 * returns only after the window has processed it. The assertions read the window title, the label
 * colours, the tray icon, the engine's events and active alarms, and the alarm and options
 * dialogs.
 */
#include "ui/window_alarms.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "support/event_wait.h"
#include "support/frames.h"
#include "support/pty_pair.h"
#include "support/window_test.h"
#include "ui/alarm_sound.h"
#include "ui/alarm_tray.h"

namespace qeb::ui {
namespace {

// The exact colour both readout labels must take while the pH alarm is up; it is compared for
// equality, not closeness.
const QColor kAlarmRed(0xD0, 0x10, 0x10);

class WindowAlarmsTest : public test::WindowTest<> {
protected:
    void SetUp() override {
        // Written before FormCreate so the window reads it at creation; ph_delay_s=10 is the delay
        // every SendPh timing below counts against.
        QFile options(folder.FilePath(QStringLiteral("qeb01-options.ini")));
        ASSERT_TRUE(options.open(QIODevice::WriteOnly));
        options.write("[Alarms]\nph_delay_s=10\n");
        options.close();
        window.FormCreate();
        // The port is opened directly on the pty, without the switch, so the session does not
        // treat the link as switched on.
        window.ComPort().SetPortName(device.TtyPath());
        window.ComPort().Open();
    }
    // One frame from the device, `seconds` after the one before.
    bool SendPh(const char* ph, int seconds) {
        // The clock moves before the write, so the frame arrives `seconds` after the previous one.
        clock.AdvanceSeconds(seconds);
        test::FrameText frame;
        frame.PH = ph;
        // The pH may repeat from frame to frame, so a running count in the brightness field is
        // what tells this frame apart. Waiting on it proves this frame was parsed, not an earlier
        // one.
        frame.Brightness = std::to_string(++m_sent);
        device.Write(test::StreamFor(frame));
        return test::WaitUntil(
            [&] { return window.Receiver().CurrentStatus().Brightness == frame.Brightness; });
    }
    // As the keeper connects: the port typed, the switch pressed. The session then knows the
    // link is on, so silence counts and switching off is news.
    void ConnectWithTheSwitch() {
        // Closes the port SetUp opened, so the combo box and the switch open it again as a user
        // would.
        window.ComPort().Close();
        Find<QComboBox>("ComboBox1")->setEditText(device.TtyPath());
        window.ComboBox1Change();
        window.Timer1Timer();
        PressSwitch();
        ASSERT_TRUE(window.ComPort().IsOpen());
    }
    void TickLogBox(bool ticked) {
        auto* box = Find<QCheckBox>("CheckBox1");
        // Enabled first, because a click on a disabled Qt button does nothing.
        box->setEnabled(true);
        // Clicks only when the state differs, so asking for the current state leaves the box alone
        // instead of toggling it.
        if (box->isChecked() != ticked) {
            box->click();
        }
    }
    bool TrayIsCalm() {
        // QIcon has no equality operator, so the rendered 32x32 images are compared; calm means
        // the icon for Severity::None.
        return window.Alarms().Tray().Icon().pixmap(32, 32).toImage() ==
               AlarmTray::IconFor(alerts::Severity::None).pixmap(32, 32).toImage();
    }
    QColor ColorOf(const char* name) {
        return Find<QLabel>(name)->palette().color(QPalette::Active, QPalette::WindowText);
    }

    test::PtyPair device;

private:
    int m_sent = 0;
};

TEST_F(WindowAlarmsTest, APhPastItsLimitForTheDelayTurnsTheReadoutRedAndNamesItInTheTitle) {
    const QString calmTitle = window.windowTitle();
    const QColor figure = ColorOf("Label7");
    const QColor caption = ColorOf("Label10");
    // Trace with the 10-s delay: crossing at 0 s, still calm at 9 s, and the third frame at 10 s
    // raises the alarm.
    ASSERT_TRUE(SendPh("8,50", 0));
    ASSERT_TRUE(SendPh("8,50", 9));
    EXPECT_EQ(window.windowTitle(), calmTitle) << "one second short of the delay";
    ASSERT_TRUE(SendPh("8,50", 1));
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("ALARM: pH 8,50")))
        << window.windowTitle().toStdString();
    // The alarm text is put in front and the calm title is kept whole after it.
    EXPECT_TRUE(window.windowTitle().endsWith(calmTitle));
    EXPECT_EQ(ColorOf("Label10"), kAlarmRed);
    EXPECT_EQ(ColorOf("Label7"), kAlarmRed);

    // The title follows the language switch (a first run starts in Polish).
    window.Image15Click();
    // Image15Click switches to English, and the title is rebuilt in the new language.
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("ALARM: pH 8,50 above")))
        << window.windowTitle().toStdString();

    // Back in range: after these two frames, 11 s apart, the title and both colours must match
    // what they were before the alarm.
    ASSERT_TRUE(SendPh("7,05", 1));
    ASSERT_TRUE(SendPh("7,05", 10));
    EXPECT_EQ(window.windowTitle(), calmTitle);
    EXPECT_EQ(ColorOf("Label10"), caption);
    EXPECT_EQ(ColorOf("Label7"), figure);
}

TEST_F(WindowAlarmsTest, TheEventsListShowsTheRunAndAcknowledgesAll) {
    ASSERT_TRUE(SendPh("6,10", 0));
    ASSERT_TRUE(SendPh("6,10", 10));
    // 6,10 held for the full 10 s must leave a critical alarm that is not yet acknowledged.
    ASSERT_TRUE(window.Alarms().Engine().HasUnacknowledgedCritical());
    Click("AlarmsButton");
    auto* dialog = window.findChild<QDialog*>(QStringLiteral("AlarmEventsDialog"));
    ASSERT_NE(dialog, nullptr);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("AlarmEventsList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->text().contains(QStringLiteral("6,10")))
        << list->item(0)->text().toStdString();
    dialog->findChild<QPushButton*>(QStringLiteral("AcknowledgeAllButton"))->click();
    EXPECT_FALSE(window.Alarms().Engine().HasUnacknowledgedCritical());
    // Acknowledging adds its own event, so the single raise becomes two entries.
    EXPECT_EQ(window.Alarms().Engine().Events().size(), 2u);
}

TEST_F(WindowAlarmsTest, OptionsSavedFromTheDialogAreWrittenAndTakeEffect) {
    Click("OptionsButton");
    auto* dialog = window.findChild<QDialog*>(QStringLiteral("OptionsDialog"));
    ASSERT_NE(dialog, nullptr);
    // A delay of 0 is saved to the file and applies at once: the next frame raises the alarm with
    // no wait.
    dialog->findChild<QSpinBox*>(QStringLiteral("PhDelay"))->setValue(0);
    dialog->accept();
    QFile file(folder.FilePath(QStringLiteral("qeb01-options.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("ph_delay_s=0"));
    ASSERT_TRUE(SendPh("8,50", 1));
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("ALARM: ")))
        << "no delay any more: " << window.windowTitle().toStdString();
}

// Frames every second and the tick between them, as the program runs them; the wall clock is set
// on by 120 s (NTP after a Raspberry Pi boots) halfway through the 10-s delay.
TEST_F(WindowAlarmsTest, AStepOfTheWallClockNeitherRaisesSilenceNorHastensThePhAlarm) {
    ConnectWithTheSwitch();
    const QString calmTitle = window.windowTitle();
    ASSERT_TRUE(SendPh("8,50", 0));
    // Each second brings a tick and a frame at the same moment. At second 5 only the wall clock
    // jumps 120 s; if the delay or the silence timeout went by the wall clock, one of them would
    // fire there.
    for (int second = 1; second < 10; ++second) {
        if (second == 5) {
            clock.StepWallSeconds(120);
        }
        clock.AdvanceSeconds(1);
        window.Timer1Timer();
        ASSERT_TRUE(SendPh("8,50", 0));
        EXPECT_EQ(window.windowTitle().toStdString(), calmTitle.toStdString())
            << second << " s after the crossing";
    }
    EXPECT_FALSE(window.Alarms().Engine().IsActive(alerts::AlarmKind::ControllerSilent));
    // One more second makes 10 s of clock time since the crossing, and only now does the alarm
    // appear.
    ASSERT_TRUE(SendPh("8,50", 1));
    EXPECT_TRUE(window.windowTitle().startsWith(QStringLiteral("ALARM: pH 8,50")))
        << window.windowTitle().toStdString();
}

// The keeper switching the link off stops the readings on purpose: the alarms they raised leave
// the title, the tray and the sound. Clearing the log box ends "log failing" the same way.
TEST_F(WindowAlarmsTest, SwitchingTheLinkOrTheLogOffEndsTheAlarmsItsReadingsRaised) {
    // The sound is tied to the engine and the test clock, and each Played signal is counted.
    AlarmSound sound(window.Alarms().Engine(), clock);
    window.Alarms().UseSound(sound);
    int plays = 0;
    QObject::connect(&sound, &AlarmSound::Played, [&] { ++plays; });
    const QString calmTitle = window.windowTitle();
    // No folder to write the log in.
    const QString gone = folder.FilePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkdir(gone));
    ASSERT_TRUE(QDir::setCurrent(gone));
    ASSERT_TRUE(QDir().rmdir(gone));

    ConnectWithTheSwitch();
    TickLogBox(true);
    window.Timer1Timer();
    ASSERT_TRUE(SendPh("8,50", 0));
    ASSERT_TRUE(SendPh("8,50", 10));
    const alerts::AlarmEngine& engine = window.Alarms().Engine();
    ASSERT_TRUE(engine.IsActive(alerts::AlarmKind::Ph));
    ASSERT_TRUE(engine.IsActive(alerts::AlarmKind::LogFailing));
    ASSERT_TRUE(window.windowTitle().startsWith(QStringLiteral("ALARM: ")));
    ASSERT_FALSE(TrayIsCalm());
    EXPECT_EQ(plays, 1);

    // A second press switches the link off.
    PressSwitch();
    EXPECT_EQ(window.windowTitle().toStdString(), calmTitle.toStdString());
    EXPECT_TRUE(TrayIsCalm());
    EXPECT_TRUE(engine.ActiveAlarms().empty());
    EXPECT_EQ(engine.Events().back().details.clearCause, alerts::ClearCause::LinkStopped);
    // 65 s of ticks would span two of the sound's 30-s repeats if the alarm were still up.
    for (int second = 0; second < 65; ++second) {
        clock.AdvanceSeconds(1);
        window.Timer1Timer();
    }
    EXPECT_EQ(plays, 1) << "the sound's 30-s repeat stopped with the alarm";
    EXPECT_TRUE(engine.ActiveAlarms().empty()) << "no silence is expected from a link off";

    // Logging on again, still failing; then the box is cleared.
    ConnectWithTheSwitch();
    window.Timer1Timer();
    ASSERT_TRUE(SendPh("7,05", 1));
    ASSERT_TRUE(engine.IsActive(alerts::AlarmKind::LogFailing));
    ASSERT_TRUE(window.windowTitle().startsWith(QStringLiteral("ALARM: ")));
    TickLogBox(false);
    EXPECT_EQ(window.windowTitle().toStdString(), calmTitle.toStdString());
    EXPECT_TRUE(TrayIsCalm());
    EXPECT_EQ(engine.Events().back().details.clearCause, alerts::ClearCause::LoggingStopped);
    // One more frame checks that stopping the log leaves no alarm behind.
    ASSERT_TRUE(SendPh("7,05", 1));
    EXPECT_TRUE(engine.ActiveAlarms().empty()) << "no row is wanted, none is missing";
    ASSERT_TRUE(QDir::setCurrent(folder.Path()));
}

// Values that cannot be used are the defaults, told in one box at the start however many there
// are; the good ones still count.
TEST(WindowAlarmsOptions, BadValuesAreOneBoxAndTheDefaults) {
    // The window is built here, outside the fixture, so that an options file with bad values is in
    // place before FormCreate, and its error prompts are recorded.
    test::TempWorkingFolder folder;
    QFile options(folder.FilePath(QStringLiteral("qeb01-options.ini")));
    ASSERT_TRUE(options.open(QIODevice::WriteOnly));
    // ph_delay_s is not a number and silent_after_s=2 is rejected; range_delay_min=45 is accepted
    // and must take effect.
    options.write("[Alarms]\nph_delay_s=soon\nsilent_after_s=2\nrange_delay_min=45\n");
    options.close();
    test::TestClock clock;
    test::RecordingSleeper sleeper;
    test::RecordingPrompts prompts;
    QebMainForm window({clock, sleeper, prompts});
    window.FormCreate();
    // Exactly one error box, and it names both rejected keys.
    ASSERT_EQ(prompts.errors.size(), 1) << prompts.errors.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompts.errors[0].contains(QStringLiteral("ph_delay_s")));
    EXPECT_TRUE(prompts.errors[0].contains(QStringLiteral("silent_after_s")));
    const options::AlarmOptions& used = window.Alarms().CurrentOptions().alarms;
    EXPECT_EQ(used.phDelaySeconds, options::AlarmOptions{}.phDelaySeconds);
    EXPECT_EQ(used.silentAfterSeconds, options::AlarmOptions{}.silentAfterSeconds);
    EXPECT_EQ(used.rangeDelayMinutes, 45);
}

TEST_F(WindowAlarmsTest, TheButtonsCoverNoControlOfTheWindow) {
    for (const char* name : {"AlarmsButton", "OptionsButton"}) {
        QWidget* button = Find(name);
        ASSERT_NE(button, nullptr);
        for (QWidget* other : window.findChildren<QWidget*>()) {
            // Only visible direct children of the window are checked. Image3 is skipped because it
            // is the front panel that spans the whole lower window behind every control.
            if (other == button || other->parentWidget() != &window || other->isHidden() ||
                other->objectName() == QStringLiteral("Image3")) {
                continue;
            }
            EXPECT_FALSE(button->geometry().intersects(other->geometry()))
                << name << " covers " << other->objectName().toStdString();
        }
    }
}

}  // namespace
}  // namespace qeb::ui
