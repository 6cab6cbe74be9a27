/*
 * These tests check how the main window starts and closes around its preferences file in the
 * working folder. The StartUpWindow fixture fixes the clock, the port list and the screen layout,
 * and each test then calls Start, which runs FormCreate. Tests that need a particular folder or
 * their own preferences build a separate QebMainForm in a TempWorkingFolder, sharing the fixture's
 * clock, sleeper and prompts. The checks cover the window position, the drop-down and the
 * selected-port label, the language, which link-type buttons are shown, the errors and messages
 * recorded in prompts, and the bytes written back by FormClose.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QToolButton>

#include "support/event_wait.h"
#include "support/frames.h"
#include "support/pty_pair.h"
#include "support/temp_folder.h"
#include "support/window_test.h"
#include "ui/qeb_main_form.h"

namespace qeb::ui {
namespace {

// The preferences file name. The tests write it as seven CRLF-ended lines: port, two position
// numbers, two more numbers, a language and a link type. A file with six or eight lines is
// ignored.
const QByteArray kPreferences = "qeb01.ini";

// The window as the program starts it: preferences in a fresh working folder, then FormCreate.
class StartUpWindow : public test::WindowTest<> {
protected:
    StartUpWindow() {
        // This fixed start time reappears as {183005} in the names of log files.
        clock.Set(QDateTime(QDate(2016, 10, 1), QTime(18, 30, 5)));
        // The port list holds a single port, ttyS0, which a first run picks as its port.
        window.SetPortSource([] { return QStringList{QStringLiteral("ttyS0")}; });
        // The lambda reads screens at call time, so a test can replace screens before Start, as
        // the small-screen test does.
        window.SetScreenSource([this] { return screens; });
    }

    void WritePreferences(const QByteArray& content) {
        QFile file(folder.FilePath(QString::fromLatin1(kPreferences)));
        // A failed ASSERT inside a void helper ends only this helper, not the calling test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QByteArray SavedPreferences() {
        QFile file(folder.FilePath(QString::fromLatin1(kPreferences)));
        // Returning "<missing>" for an absent file makes a byte comparison fail with a readable
        // value.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    void Start() { window.FormCreate(); }

    QString PortText() { return Find<QComboBox>("ComboBox1")->currentText(); }
    QString SelectedPort() { return Find<QLabel>("Label29")->text(); }
    // A focus-in event with a mouse reason stands for the user clicking into the drop-down, which
    // refills its list.
    void EnterPortList() {
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(Find("ComboBox1"), &in);
    }
    // Connects to `device` through the drop-down's text, ticks the log box and sends one frame;
    // true once the log file holds it.
    bool ConnectAndLogAFrame(test::PtyPair& device) {
        // Timer1Timer runs before the switch is pressed because the switch is only shown for a
        // non-empty port text, as the restored-port test checks.
        window.Timer1Timer();
        PressSwitch();
        if (!window.ComPort().IsOpen()) {
            return false;
        }
        Find<QCheckBox>("CheckBox1")->click();
        device.Write(test::StreamFor(test::FrameText{}));
        return test::WaitUntil([&] { return QFile::exists(window.Log().LogPath()); });
    }
    // The entries are sorted by name, so a dated .csv name comes before the preferences file. Only
    // files are listed, so a folder never appears here.
    QStringList Files() const { return QDir(folder.Path()).entryList(QDir::Files, QDir::Name); }

    // The fixture uses one 1920x1080 screen. The centring arithmetic worked through in the tests
    // uses this size.
    preferences::Screens screens{QRect(0, 0, 1920, 1080), {QRect(0, 0, 1920, 1080)}};
};

TEST_F(StartUpWindow, FirstRunCentresWritesTheFileAndStartsInPolishOnTheCable) {
    Start();
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_TRUE(prompts.errors.isEmpty());
    // The window is centred: (1920-354)/2 = 783 and (1080-655)/2 = 425/2 = 212, using integer
    // division.
    EXPECT_EQ(window.pos(), QPoint((1920 - 354) / 2, (1080 - 655) / 2));
    // A first run writes the file straight away, with the default port, the centred position, PL
    // and USB.
    EXPECT_EQ(SavedPreferences(), QByteArray("ttyS0\r\n783\r\n212\r\n345\r\n623\r\nPL\r\nUSB\r\n"));
    EXPECT_EQ(PortText(), QStringLiteral("ttyS0"));
    EXPECT_EQ(window.ComPort().PortName(), QStringLiteral("ttyS0"));
    EXPECT_EQ(SelectedPort(), QStringLiteral("ttyS0"));
    EXPECT_TRUE(window.IsPolish());
    EXPECT_EQ(Find<QLabel>("Label2")->text(), QStringLiteral("JAS"));
    // With USB, SpeedButton8 is shown and SpeedButton9 is hidden, and WirelessLink is 0.
    EXPECT_TRUE(Shown("SpeedButton8"));
    EXPECT_FALSE(Shown("SpeedButton9"));
    EXPECT_EQ(window.WirelessLink(), 0);
}

TEST_F(StartUpWindow, FirstRunOnASmallScreenWarnsAndStillStarts) {
    screens = {QRect(0, 0, 640, 480), {QRect(0, 0, 640, 480)}};
    Start();
    EXPECT_EQ(
        prompts.messages,
        QStringList{QStringLiteral(
            "Do poprawnego dzialania program wymaga \r\nrozdzielczosci minimum SVGA 800x600")});
    // The same formula on 640x480 gives (640-354)/2 = 143 and (480-655)/2 = -175/2, which
    // truncates to -87. The window starts partly above the screen after the warning.
    EXPECT_EQ(window.pos(), QPoint(143, -87));
    EXPECT_TRUE(SavedPreferences().startsWith("ttyS0\r\n143\r\n-87\r\n"));
}

TEST_F(StartUpWindow, SixOrEightLinesAreIgnoredAndRewrittenAtClose) {
    const QByteArray files[] = {"ttyUSB1\r\n10\r\n20\r\n361\r\n661\r\nEN\r\n",
                                "ttyUSB1\r\n10\r\n20\r\n361\r\n661\r\nEN\r\nWIFI\r\nmore\r\n"};
    for (const QByteArray& content : files) {
        // Each case gets its own working folder and a fresh form, so it starts from exactly that
        // one file.
        test::TempWorkingFolder own;
        QebMainForm fresh{{clock, sleeper, prompts}};
        fresh.SetScreenSource([this] { return screens; });
        QFile file(own.FilePath(QString::fromLatin1(kPreferences)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        fresh.FormCreate();
        // An ignored file leaves the designed position in place, not the centred one, and leaves
        // an empty drop-down with both link buttons hidden.
        EXPECT_EQ(fresh.pos(), preferences::kDesignedPosition);
        EXPECT_TRUE(
            fresh.findChild<QComboBox*>(QStringLiteral("ComboBox1"))->currentText().isEmpty());
        EXPECT_TRUE(fresh.IsPolish());
        EXPECT_TRUE(fresh.findChild<QWidget*>(QStringLiteral("SpeedButton8"))->isHidden());
        EXPECT_TRUE(fresh.findChild<QWidget*>(QStringLiteral("SpeedButton9"))->isHidden());

        fresh.FormClose();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Closing rewrites a seven-line file with an empty port line and the defaults PL and USB.
        EXPECT_EQ(file.readAll(), QByteArray("\r\n582\r\n155\r\n345\r\n623\r\nPL\r\nUSB\r\n"));
    }
    EXPECT_TRUE(prompts.errors.isEmpty());
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(StartUpWindow, LanguageAndLinkTypeComeBack) {
    const struct {
        const char* language;
        const char* link;
        bool polish;
        const char* contrastCaption;  // the design's "CON" until a language is applied
        bool cableButton;
        bool wirelessButton;
    } cases[] = {
        {"EN", "WIFI", false, "CON", false, true},
        {"PL", "USB", true, "KON", true, false},
        {"EN", "USB", false, "CON", true, false},
        {"de", "LAN", true, "CON", false, false},
    };
    // The unknown "de" and "LAN" values still give a Polish window. The contrast caption stays as
    // designed and both link buttons stay hidden.
    for (const auto& c : cases) {
        test::TempWorkingFolder own;
        QebMainForm fresh{{clock, sleeper, prompts}};
        fresh.SetScreenSource([this] { return screens; });
        QFile file(own.FilePath(QString::fromLatin1(kPreferences)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("ttyACM0\r\n100\r\n120\r\n361\r\n661\r\n" + QByteArray(c.language) + "\r\n" +
                   QByteArray(c.link) + "\r\n");
        file.close();

        fresh.FormCreate();
        const QString what = QStringLiteral("%1/%2").arg(c.language, c.link);
        EXPECT_EQ(fresh.IsPolish(), c.polish) << what.toStdString();
        EXPECT_EQ(fresh.findChild<QLabel*>(QStringLiteral("Label28"))->text(),
                  QString::fromLatin1(c.contrastCaption))
            << what.toStdString();
        EXPECT_EQ(!fresh.findChild<QWidget*>(QStringLiteral("SpeedButton8"))->isHidden(),
                  c.cableButton)
            << what.toStdString();
        EXPECT_EQ(!fresh.findChild<QWidget*>(QStringLiteral("SpeedButton9"))->isHidden(),
                  c.wirelessButton)
            << what.toStdString();
        // WirelessLink is 1 only in the WIFI case, where the wireless button is shown.
        EXPECT_EQ(fresh.WirelessLink(), c.wirelessButton ? 1 : 0) << what.toStdString();
        // The saved position is restored as written because it lies on the screen.
        EXPECT_EQ(fresh.pos(), QPoint(100, 120)) << what.toStdString();
        EXPECT_EQ(fresh.ComPort().PortName(), QStringLiteral("ttyACM0")) << what.toStdString();
    }
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(StartUpWindow, WirelessRestoredShowsTheWirelessIconOnceConnected) {
    test::PtyPair device;
    WritePreferences(device.TtyPath().toLatin1() +
                     "\r\n100\r\n120\r\n361\r\n661\r\nPL\r\nWIFI\r\n");
    Start();
    // Timer1Timer shows the switch for the restored port, and pressing it opens the pty.
    window.Timer1Timer();
    PressSwitch();
    ASSERT_TRUE(window.ComPort().IsOpen());
    // With WIFI restored, the readout shows the wireless icon and not the cable icon.
    EXPECT_TRUE(window.CurrentReadout().wirelessIcon);
    EXPECT_FALSE(window.CurrentReadout().cableIcon);
}

TEST_F(StartUpWindow, AWordInANumberLineIsShownAndTheStartGoesOn) {
    test::PtyPair device;
    WritePreferences(device.TtyPath().toLatin1() +
                     "\r\n100\r\nabc\r\n361\r\n661\r\nEN\r\nWIFI\r\n");
    Start();
    // The error names the bad text. The x from the line before it is applied, while y keeps its
    // designed value.
    EXPECT_EQ(prompts.errors, QStringList{QStringLiteral("'abc' is not a valid integer value")});
    EXPECT_EQ(PortText(), device.TtyPath());
    EXPECT_EQ(window.pos(), QPoint(100, preferences::kDesignedPosition.y()));
    EXPECT_TRUE(window.IsPolish()) << "lines after the bad one are not applied";

    // The window is shown before connecting, as a started program would be.
    window.show();
    EXPECT_TRUE(window.isVisible());
    // The log is armed: a ticked box starts a file at the first frame.
    ASSERT_TRUE(ConnectAndLogAFrame(device));
    // The log file is named from the clock's start time.
    EXPECT_EQ(Files(), (QStringList{QStringLiteral("2016-10-01 {183005}.csv"),
                                    QString::fromLatin1(kPreferences)}));
}

TEST_F(StartUpWindow, UnwritablePreferencesAtCloseAreShownAndTheLogIsStillRenamed) {
    test::PtyPair device;
    WritePreferences(device.TtyPath().toLatin1() + "\r\n100\r\n120\r\n361\r\n661\r\nPL\r\nUSB\r\n");
    Start();
    window.show();
    ASSERT_TRUE(ConnectAndLogAFrame(device));

    // A folder where the file should be: nothing can be written there.
    ASSERT_TRUE(QFile::remove(folder.FilePath(QString::fromLatin1(kPreferences))));
    ASSERT_TRUE(QDir(folder.Path()).mkdir(QString::fromLatin1(kPreferences)));
    // The clock is moved so that the closing stamp differs from the opening one.
    clock.SetTime(18, 40, 0);
    window.close();

    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors.front().contains(QString::fromLatin1(kPreferences)))
        << prompts.errors.front().toStdString();
    // The log is renamed to its start stamp, four spaces and its close stamp, although writing the
    // preferences failed. The folder under the preferences name is not listed because Files()
    // lists only files.
    EXPECT_EQ(Files(),
              QStringList{QStringLiteral("2016-10-01 {183005}    2016-10-01 {184000}.csv")});
    EXPECT_FALSE(window.ComPort().IsOpen());
}

TEST_F(StartUpWindow, AFirstRunThatCannotWriteItsFileIsShownAndTheStartGoesOn) {
    // The program was started in a folder that has since been removed.
    const QString gone = folder.FilePath(QStringLiteral("gone"));
    // The working folder is made current and then deleted, so nothing can be created in it.
    ASSERT_TRUE(QDir().mkdir(gone));
    ASSERT_TRUE(QDir::setCurrent(gone));
    ASSERT_TRUE(QDir(gone).removeRecursively());
    Start();
    // The fixture's folder is made current again before the checks.
    ASSERT_TRUE(QDir::setCurrent(folder.Path()));

    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors.front().contains(QString::fromLatin1(kPreferences)))
        << prompts.errors.front().toStdString();
    // The first-run defaults still apply in full after the write error.
    EXPECT_EQ(window.pos(), QPoint((1920 - 354) / 2, (1080 - 655) / 2));
    EXPECT_EQ(PortText(), QStringLiteral("ttyS0"));
    EXPECT_TRUE(window.IsPolish());
    EXPECT_EQ(Find<QLabel>("Label2")->text(), QStringLiteral("JAS"));
    EXPECT_TRUE(Shown("SpeedButton8"));
    // Writing the preferences did not recreate the deleted folder.
    EXPECT_FALSE(QFileInfo::exists(gone));
}

TEST_F(StartUpWindow, AnUnreadableFileIsShownAndTheStartGoesOn) {
    // A folder in place of the file makes reading it fail.
    ASSERT_TRUE(QDir(folder.Path()).mkdir(QString::fromLatin1(kPreferences)));
    Start();
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors.front().startsWith(QStringLiteral("Cannot read ")))
        << prompts.errors.front().toStdString();
    // The designed position, not the centred one, is kept, so an entry that exists but cannot be
    // read is not treated like a first run.
    EXPECT_EQ(window.pos(), preferences::kDesignedPosition);
    EXPECT_TRUE(prompts.messages.isEmpty()) << "not a first run";
}

TEST_F(StartUpWindow, AWindowSavedOffEveryScreenComesBackCentred) {
    WritePreferences("ttyS0\r\n2500\r\n155\r\n361\r\n661\r\nPL\r\nUSB\r\n");
    Start();
    // An x of 2500 is off the 1920-wide screen, so the window is centred to 783,212 as on a first
    // run. No warning or error is recorded.
    EXPECT_EQ(window.pos(), QPoint(783, 212));
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(StartUpWindow, TheRestoredPortSurvivesTheDropDownTakingTheFocus) {
    // An empty line 1 (left by a file that was ignored) stays empty: no port the user never
    // chose appears, and the switch stays hidden.
    for (const QString& port : {QStringLiteral("ttyUSB3"), QString()}) {
        SCOPED_TRACE(port.toStdString());
        test::TempWorkingFolder own;
        QebMainForm fresh{{clock, sleeper, prompts}};
        // The list offers only ttyS0, so "ttyUSB3" is a port that is not in the refilled list.
        fresh.SetPortSource([] { return QStringList{QStringLiteral("ttyS0")}; });
        QFile file(own.FilePath(QString::fromLatin1(kPreferences)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(port.toLatin1() + "\r\n100\r\n120\r\n361\r\n661\r\nPL\r\nUSB\r\n");
        file.close();
        // The drop-down already exists before FormCreate, so it can be looked up first.
        const auto combo = fresh.findChild<QComboBox*>(QStringLiteral("ComboBox1"));

        fresh.FormCreate();
        EXPECT_EQ(fresh.findChild<QLabel*>(QStringLiteral("Label29"))->text(), port);
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QApplication::sendEvent(combo, &in);
        // The refill replaces the items with the single listed port but keeps the restored text as
        // the current text.
        EXPECT_EQ(combo->count(), 1) << "the list was refilled";
        EXPECT_EQ(combo->currentText(), port);
        fresh.Timer1Timer();
        // The switch is shown only when the restored port is non-empty.
        EXPECT_EQ(!fresh.findChild<QWidget*>(QStringLiteral("RxSwitch1"))->isHidden(),
                  !port.isEmpty());
        if (!port.isEmpty()) {
            EXPECT_EQ(fresh.ComPort().PortName(), port);
        }

        fresh.FormClose();
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // Closing writes back the same port line, an empty one included.
        EXPECT_TRUE(file.readAll().startsWith(port.toLatin1() + "\r\n100\r\n"));
    }
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(StartUpWindow, TheDefaultPortSurvivesTheFocusOnTheFirstRunToo) {
    Start();
    // On a first run the default port also survives the refill caused by focus.
    EnterPortList();
    EXPECT_EQ(PortText(), QStringLiteral("ttyS0"));
    EXPECT_EQ(SelectedPort(), QStringLiteral("ttyS0"));
}

TEST_F(StartUpWindow, LinkTypeAndLanguageChosenAreSavedAtClose) {
    const struct {
        const char* clicks;  // link-type buttons in order, then an optional flag
        const char* savedEnd;
    } cases[] = {
        {"", "PL\r\nUSB\r\n"},    {"8", "PL\r\nWIFI\r\n"}, {"89", "PL\r\nUSB\r\n"},
        {"8E", "EN\r\nWIFI\r\n"}, {"E", "EN\r\nUSB\r\n"},
    };
    for (const auto& c : cases) {
        test::TempWorkingFolder own;
        QebMainForm fresh{{clock, sleeper, prompts}};
        fresh.SetScreenSource([this] { return screens; });
        fresh.FormCreate();
        for (const char click : std::string(c.clicks)) {
            if (click == 'E') {
                fresh.Image15Click();
                continue;
            }
            auto* button =
                fresh.findChild<QToolButton*>(QStringLiteral("SpeedButton") + QLatin1Char(click));
            // Each clicked button must be visible first, which checks that a click swaps which
            // link button is shown.
            ASSERT_FALSE(button->isHidden()) << c.clicks;
            button->click();
        }
        fresh.FormClose();
        QFile file(own.FilePath(QString::fromLatin1(kPreferences)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().endsWith(c.savedEnd)) << c.clicks;
    }
}

TEST_F(StartUpWindow, CloseWritesInTheWorkingFolderOfThatMoment) {
    Start();
    // The later folder becomes the working folder only after Start, so closing writes where the
    // program is at close, not where it started.
    test::TempWorkingFolder later;
    window.FormClose();
    QFile file(later.FilePath(QString::fromLatin1(kPreferences)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("ttyS0\r\n783\r\n212\r\n345\r\n623\r\nPL\r\nUSB\r\n"));
}

}  // namespace
}  // namespace qeb::ui
