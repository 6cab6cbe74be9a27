/*
 * Drives the main window's CSV logging through a pseudo-terminal that stands in for the device. It
 * uses the fixture's fake clock, sleeper, prompts and temporary working folder. Each test ticks
 * the log box, sends frames from the device side, and then checks the files left in the working
 * folder, their rows and names, and the errors reported through the prompts. A log file is named
 * after the time of its first logged frame. When logging ends by unticking, closing the window or
 * a stop signal, it is renamed so the name also carries the end time.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <csignal>

#include "core/stop_signals.h"

#include "support/event_wait.h"
#include "support/frames.h"
#include "support/pty_pair.h"
#include "support/window_test.h"
#include "ui/qeb_main_form.h"

namespace qeb::ui {
namespace {

// Gives a marker text instead of an empty array when the file cannot be opened, so a failed
// comparison shows that the file was missing rather than empty.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class LogWindow : public test::WindowTest<> {
protected:
    // Fixes the clock so file names and row times are known in advance; the first frame of a test
    // lands at 18:30:05.
    LogWindow() { clock.Set(QDateTime(QDate(2016, 10, 1), QTime(18, 30, 5))); }

    test::PtyPair device;

    // The port is opened on the pseudo-terminal before each test, so frames written on the device
    // side reach the window's receiver.
    void SetUp() override {
        window.ComPort().SetPortName(device.TtyPath());
        window.ComPort().Open();
    }

    QCheckBox* Box() { return window.findChild<QCheckBox*>(QStringLiteral("CheckBox1")); }
    // The box starts disabled, so it is enabled first. It is clicked only when its state differs,
    // because the click is what starts or ends logging, and clicking a box already in the wanted
    // state would flip it the wrong way.
    void Tick(bool ticked) {
        Box()->setEnabled(true);
        if (Box()->isChecked() != ticked) {
            Box()->click();
        }
    }

    template <typename Done>
    bool WaitFor(Done done, int timeoutMs = 3000) {
        return test::WaitUntil(done, timeoutMs);
    }

    // Sends one frame from the device and waits until the window has taken it in; the
    // brightness field, which the log does not write, tells the frames apart.
    bool SendFrame(test::FrameText frame = {}) {
        // In the program the tick runs just after every change of second, before the frames of
        // that second; it is what records the current minute the log compares with.
        window.Timer1Timer();
        // Counts from 1, so the first frame carries "1" and the second "2", and the wait below
        // cannot be satisfied by an earlier frame still on display.
        frame.Brightness = std::to_string(++m_sent);
        device.Write(test::StreamFor(frame));
        return WaitFor(
            [&] { return window.Receiver().CurrentStatus().Brightness == frame.Brightness; });
    }
    // Sorted by name, so expected lists must be written in that order.
    QStringList Files() const { return QDir(folder.Path()).entryList(QDir::Files, QDir::Name); }

private:
    int m_sent = 0;
};

// The box starts disabled and unchecked, and of the two folder pictures at the same place only the
// inactive one is visible.
TEST_F(LogWindow, LogControlsAreWhereTheLayoutPutsThem) {
    ASSERT_NE(Box(), nullptr);
    EXPECT_EQ(Box()->pos(), QPoint(253, 183));
    EXPECT_FALSE(Box()->isEnabled());
    EXPECT_FALSE(Box()->isChecked());
    EXPECT_EQ(Box()->toolTip(), QStringLiteral("Zapisz do pliku Excela w formacie CSV"));
    auto* inactive = window.findChild<QWidget*>(QStringLiteral("Image5"));
    auto* active = window.findChild<QWidget*>(QStringLiteral("Image6"));
    ASSERT_NE(inactive, nullptr);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(inactive->geometry(), QRect(275, 173, 32, 32));
    EXPECT_EQ(active->geometry(), QRect(275, 173, 32, 32));
    EXPECT_FALSE(inactive->isHidden());
    EXPECT_TRUE(active->isHidden());
    EXPECT_EQ(active->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(active->toolTip(), QStringLiteral("Pokaż folder z plikiem Excela"));
}

// A sleeper that notes how the log box looks while the window waits.
class WatchingSleeper final : public core::Sleeper {
public:
    // Records each wait together with whether the box was enabled at that moment; until the test
    // sets the box, the flag is false.
    void SleepMs(int ms) override { waits.emplace_back(ms, box != nullptr && box->isEnabled()); }
    QWidget* box = nullptr;
    std::vector<std::pair<int, bool>> waits;
};

using LogBoxClick = test::WindowTest<WatchingSleeper>;

// One click leads to two 300 ms waits: the box is disabled during the first and enabled again
// during the second, and it ends checked and live.
TEST_F(LogBoxClick, TheBoxIsDeadDuringTheFirstWaitAndLiveAfter) {
    auto* box = window.findChild<QCheckBox*>(QStringLiteral("CheckBox1"));
    ASSERT_NE(box, nullptr);
    sleeper.box = box;
    box->setEnabled(true);

    box->click();
    EXPECT_TRUE(box->isChecked());
    EXPECT_TRUE(box->isEnabled());
    EXPECT_EQ(sleeper.waits, (std::vector<std::pair<int, bool>>{{300, false}, {300, true}}));
}

TEST_F(LogWindow, TheActiveFolderPictureOpensTheWorkingFolder) {
    auto* active = window.findChild<QWidget*>(QStringLiteral("Image6"));
    ASSERT_NE(active, nullptr);
    // The active picture starts hidden, so it is shown by hand. A release at the centre of the 32
    // by 32 picture is enough to open the current folder through the fake prompts.
    active->show();
    const QPointF centre(16, 16);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, active->mapToGlobal(centre),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(active, &release);
    EXPECT_EQ(prompts.openedFolders, QStringList{QDir::currentPath()});
}

TEST_F(LogWindow, FramesFromThePortWithTheBoxTickedAreLoggedAndRenamed) {
    Tick(true);
    test::FrameText first;
    first.OutO2 = "1";
    first.OutCO2 = "0";
    ASSERT_TRUE(SendFrame(first));
    // 18:30:06 falls in the same minute as the first row, so this frame adds nothing.
    clock.AdvanceSeconds(1);
    ASSERT_TRUE(SendFrame());  // same minute: no row
    // 18:31:00 starts a new minute; its row carries hours and minutes only, while the first row
    // kept its seconds.
    clock.SetTime(18, 31, 0);
    test::FrameText high;
    // PH 9,99 with CO2 off is written as ">10" in the row, as on the readout.
    high.PH = "9,99";  // the readout shows ">10" while CO2 is off
    high.OutCO2 = "0";
    ASSERT_TRUE(SendFrame(high));
    EXPECT_EQ(Files(), QStringList{QStringLiteral("2016-10-01 {183005}.csv")});
    EXPECT_EQ(ReadAll(folder.FilePath(QStringLiteral("2016-10-01 {183005}.csv"))),
              "Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r\n"
              "18:30:05;7,05;6,90;7,10;25,3;4;20;on;off\r\n"
              "18:31;>10;6,90;7,10;25,3;4;20;on;off\r\n");

    Tick(false);
    // The clock moves after the box is cleared, yet the end stamp reads 19:02:11, so the rename
    // takes its time from the tick and frame that follow the clearing, not from the click.
    clock.SetTime(19, 2, 11);
    ASSERT_TRUE(SendFrame());
    // The renamed file joins the start and end stamps with four spaces.
    EXPECT_EQ(Files(),
              QStringList{QStringLiteral("2016-10-01 {183005}    2016-10-01 {190211}.csv")});
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(LogWindow, TickedAndClearedBeforeAnyFrameCreatesNothing) {
    // With no frame in between, no file is ever opened, so nothing is renamed and the log is left
    // finalized with an empty path.
    Tick(true);
    Tick(false);
    ASSERT_TRUE(SendFrame());
    clock.SetTime(18, 31, 0);
    ASSERT_TRUE(SendFrame());
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_TRUE(window.Log().LogFinalized());
    EXPECT_TRUE(window.Log().LogPath().isEmpty());
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(LogWindow, AFrameTheReadoutCannotConvertIsNotLogged) {
    Tick(true);
    test::FrameText bad;
    bad.KH = "K";
    // The frame with the unconvertible KH is counted as seen, bringing the count to 1, but it
    // writes no file.
    ASSERT_TRUE(SendFrame(bad));
    EXPECT_TRUE(Files().isEmpty());
    EXPECT_EQ(window.Log().LogFrameCount(), 1);
    // The clock has not moved, so the first good frame still opens the file stamped 18:30:05.
    ASSERT_TRUE(SendFrame());
    EXPECT_EQ(Files(), QStringList{QStringLiteral("2016-10-01 {183005}.csv")});
}

TEST_F(LogWindow, ClosingTheWindowWhileLoggingRenamesTheFile) {
    Tick(true);
    ASSERT_TRUE(SendFrame());
    clock.SetTime(18, 40, 0);
    window.show();
    window.close();
    // Closing renames the log with the close time 18:40:00 and also writes qeb01.ini beside it.
    EXPECT_EQ(Files(),
              (QStringList{QStringLiteral("2016-10-01 {183005}    2016-10-01 {184000}.csv"),
                           QStringLiteral("qeb01.ini")}));
    EXPECT_TRUE(prompts.errors.isEmpty());
}

// A shutdown, a logout or Ctrl-C in the terminal: the process gets a real signal and the window
// closes as if the user had closed it.
TEST_F(LogWindow, AStopSignalWhileLoggingRenamesTheFileAndWritesThePreferences) {
    // Each signal gets its own folder, clock, window and device, so the files of one run cannot be
    // mistaken for the next run's.
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        test::TempWorkingFolder runFolder;
        test::TestClock runClock{QDateTime(QDate(2016, 10, 1), QTime(18, 30, 5))};
        QebMainForm run({runClock, sleeper, prompts});
        core::StopSignals stopSignals;
        // Connects the stop handlers to this window, so the raised signal ends in the window
        // closing as a user close would.
        run.CloseOnStopSignals(stopSignals);
        test::PtyPair runDevice;
        run.ComPort().SetPortName(runDevice.TtyPath());
        run.ComPort().Open();
        auto* box = run.findChild<QCheckBox*>(QStringLiteral("CheckBox1"));
        box->setEnabled(true);
        box->click();
        // Repeats by hand what SendFrame does: the tick first, then one frame.
        run.Timer1Timer();
        runDevice.Write(test::StreamFor(test::FrameText{}));
        ASSERT_TRUE(WaitFor([&] { return run.Log().LogFrameCount() > 1; })) << signalNumber;
        runClock.SetTime(18, 40, 0);
        run.show();

        // raise returns 0 on success. The test then processes events until the window is hidden
        // before it looks at the folder.
        ASSERT_EQ(::raise(signalNumber), 0);
        ASSERT_TRUE(WaitFor([&] { return !run.isVisible(); })) << signalNumber;
        EXPECT_EQ(QDir(runFolder.Path()).entryList(QDir::Files, QDir::Name),
                  (QStringList{QStringLiteral("2016-10-01 {183005}    2016-10-01 {184000}.csv"),
                               QStringLiteral("qeb01.ini")}))
            << signalNumber;
        // The stop also closes the port.
        EXPECT_FALSE(run.ComPort().IsOpen());
    }
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(LogWindow, ARenameThatFailsAtCloseIsShownAndKeepsBothFiles) {
    Tick(true);
    ASSERT_TRUE(SendFrame());
    const QString finalName = QStringLiteral("2016-10-01 {183005}    2016-10-01 {184000}.csv");
    // A file that already holds the name the rename would use makes the rename fail.
    QFile existing(folder.FilePath(finalName));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("kept\r\n");
    existing.close();
    clock.SetTime(18, 40, 0);
    window.show();
    window.close();
    // Exactly one error names the original file, which keeps its first name, while the existing
    // file keeps its own content.
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors.front().contains(QStringLiteral("{183005}.csv")))
        << prompts.errors.front().toStdString();
    EXPECT_EQ(Files(), (QStringList{finalName, QStringLiteral("2016-10-01 {183005}.csv"),
                                    QStringLiteral("qeb01.ini")}));
    EXPECT_EQ(ReadAll(folder.FilePath(finalName)), QByteArray("kept\r\n"));
}

TEST_F(LogWindow, AnUnwritableFolderIsReportedOnceWhileTheBoxStaysTicked) {
    // A folder is made current and then removed, so the working folder no longer exists when the
    // log tries to create its file.
    const QString gone = folder.FilePath(QStringLiteral("gone"));
    ASSERT_TRUE(QDir().mkdir(gone));
    ASSERT_TRUE(QDir::setCurrent(gone));
    ASSERT_TRUE(QDir().rmdir(gone));
    Tick(true);
    // Three frames a minute apart give three chances to fail, yet only one error is shown while
    // the box stays ticked.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(SendFrame());
        clock.AdvanceSeconds(60);
    }
    ASSERT_TRUE(WaitFor([&] { return !prompts.errors.isEmpty(); }));
    // Processes pending events once more, so that a late second report would still be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts.errors.size(), 1);

    // Cleared and ticked again: the next failure is news again.
    Tick(false);
    ASSERT_TRUE(SendFrame());
    Tick(true);
    ASSERT_TRUE(SendFrame());
    EXPECT_TRUE(WaitFor([&] { return prompts.errors.size() == 2; }));
    // Returns to the fixture's folder, which this test changed.
    ASSERT_TRUE(QDir::setCurrent(folder.Path()));
}

}  // namespace
}  // namespace qeb::ui
