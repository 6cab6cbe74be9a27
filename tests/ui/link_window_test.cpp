/*
 * Tests the main form's port chooser, its RX switch and its once-a-second link supervision tick.
 * The window is driven through synthetic key and focus events and through direct calls to its
 * handlers ComboBox1Change and Timer1Timer. The fixture replaces the system port list with
 * systemPorts and counts each listing. A recording sleeper, a settable clock and
 * PromptsWithOpenBox let tests check waits, messages and errors without real dialogs or delays.
 * TickAt sets the clock and runs one tick, so most tests step time explicitly. Connections use
 * pseudo-terminal pairs, and missing paths or removed symlinks make opens fail.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "link/port_list.h"
#include "link/serial_link.h"
#include "monitor/readout.h"
#include "support/event_wait.h"
#include "support/frames.h"
#include "support/pty_pair.h"
#include "support/recording_prompts.h"
#include "support/window_test.h"
#include "ui/qeb_main_form.h"
#include "ui/rx_switch.h"

namespace qeb::ui {
namespace {

// Records like RecordingPrompts, and lets a test act while an error box would be open, as the
// event loop of a real modal box does.
class PromptsWithOpenBox final : public core::Prompts {
public:
    // Each prompt is forwarded to recorded, so the tests read what was shown from one place.
    void ShowMessage(const QString& text) override { recorded.ShowMessage(text); }
    // The error is recorded first, then the pending action runs once; std::exchange clears
    // whileErrorBoxOpen before the call, so an action that raises another error records it without
    // running itself again.
    void ShowError(const QString& text) override {
        recorded.ShowError(text);
        if (whileErrorBoxOpen) {
            auto action = std::exchange(whileErrorBoxOpen, nullptr);
            action();
        }
    }
    bool AskOkCancel(const QString& text) override { return recorded.AskOkCancel(text); }
    std::optional<QString> ChooseFileToOpen(const core::FileDialogRequest& request) override {
        return recorded.ChooseFileToOpen(request);
    }
    std::optional<QString> ChooseFileToSave(const core::FileDialogRequest& request) override {
        return recorded.ChooseFileToSave(request);
    }
    void OpenFolder(const QString& folder) override { recorded.OpenFolder(folder); }
    void OpenDateTimeSettings() override { recorded.OpenDateTimeSettings(); }

    test::RecordingPrompts recorded;
    // Left empty, ShowError only records.
    std::function<void()> whileErrorBoxOpen;
};

class LinkWindow : public test::WindowTest<test::RecordingSleeper, PromptsWithOpenBox> {
protected:
    // Every listing increments portListings and returns systemPorts as it is at that moment, so a
    // test can change systemPorts between two refreshes.
    LinkWindow() {
        window.SetPortSource([this] {
            ++portListings;
            return systemPorts;
        });
    }

    QComboBox* Combo() { return Find<QComboBox>("ComboBox1"); }
    RxSwitch* Switch() { return Find<RxSwitch>("RxSwitch1"); }
    // Label29 carries the name of the port the window has selected.
    QString SelectedPort() { return Find<QLabel>("Label29")->text(); }

    // Each character goes as its own KeyPress with key code 0 and the character as text, sent to
    // the combo's line edit, so it is handled as typed input, one keystroke at a time.
    void Type(const QString& keys) {
        for (const QChar key : keys) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(key));
            QApplication::sendEvent(Combo()->lineEdit(), &press);
        }
    }
    void Backspace() {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(Combo()->lineEdit(), &press);
    }
    // Sent straight to the combo; the reason decides whether the list is refilled: tab and mouse
    // focus refill it, while ActiveWindow and Popup focus do not.
    void Focus(Qt::FocusReason reason) {
        QFocusEvent in(QEvent::FocusIn, reason);
        QApplication::sendEvent(Combo(), &in);
    }
    // The user picks a port by its name, as typing it would.
    void ChoosePort(const QString& name) {
        // Setting the text from code runs no change handler (see
        // TextSetByTheProgramRunsNoChangeHandler), so the handler is called explicitly.
        Combo()->setEditText(name);
        window.ComboBox1Change();
    }
    // The hour is fixed at 18; only minute and second vary between ticks.
    void TickAt(int minute, int second) {
        clock.SetTime(18, minute, second);
        window.Timer1Timer();
    }

    // Two ports by default; some tests clear or replace them before a refresh.
    QStringList systemPorts{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")};
    int portListings = 0;
};

// Initially Label29 is hidden, the text is empty and Image7 occupies the switch's place while the
// switch is hidden and off.
TEST_F(LinkWindow, ControlsSitWhereTheLayoutPutsThem) {
    EXPECT_EQ(Combo()->geometry(), QRect(2, 51, 66, 21));
    EXPECT_TRUE(Combo()->isEditable());
    EXPECT_EQ(Find("SpeedButton5")->geometry(), QRect(70, 52, 21, 21));
    EXPECT_EQ(Find("SpeedButton5")->toolTip(), QStringLiteral("Odśwież COM"));
    EXPECT_EQ(Switch()->geometry(), QRect(24, 78, 47, 29));
    EXPECT_EQ(Switch()->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Find("Image7")->geometry(), QRect(20, 80, 57, 25));
    EXPECT_FALSE(Shown("Label29"));
    EXPECT_TRUE(Combo()->currentText().isEmpty());
    EXPECT_TRUE(Shown("Image7"));
    EXPECT_FALSE(Shown("RxSwitch1"));
    EXPECT_FALSE(Switch()->IsOn());
}

TEST_F(LinkWindow, TheOpenListShowsLongPortNamesWhole) {
    const QString stable =
        QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0");
    window.Image15Click();
    // The hint is read before any list work and must come back unchanged and non-empty at the end.
    const QString hint = Combo()->toolTip();
    window.show();
    // A list opened once while the ports were short is opened again with a long one.
    Find<QToolButton>("SpeedButton5")->click();
    // The first opening sizes the popup while only the short names are listed.
    Combo()->showPopup();
    Combo()->hidePopup();
    systemPorts = {QStringLiteral("ttyS0"), stable};
    Find<QToolButton>("SpeedButton5")->click();
    Combo()->showPopup();
    QWidget* popup = Combo()->view()->window();
    ASSERT_TRUE(popup->isVisible());
    // The pixel width of the full stable name in the view's font; the viewport must be at least
    // that wide, and the popup wider than the 66-pixel combo.
    const int wholeName = Combo()->view()->fontMetrics().horizontalAdvance(stable);
    EXPECT_GE(Combo()->view()->viewport()->width(), wholeName);
    EXPECT_GT(popup->width(), Combo()->width());
    Combo()->hidePopup();
    // The box itself keeps its place, size and hint.
    EXPECT_EQ(Combo()->geometry(), QRect(2, 51, 66, 21));
    EXPECT_EQ(Combo()->toolTip(), hint);
    EXPECT_FALSE(hint.isEmpty());
}

TEST_F(LinkWindow, TypedNameSetsThePortAtEveryKeystroke) {
    // With the list filled, a name that begins like a listed one must not be completed on
    // screen to a port other than the one the switch would open.
    for (const bool listFilled : {false, true}) {
        // Labels any failure with the pass it came from.
        SCOPED_TRACE(listFilled ? "list filled" : "list empty");
        if (listFilled) {
            window.show();  // only a line edit the user works in completes
            window.activateWindow();
            Combo()->setFocus();
            // Lets the show, activation and focus take effect before the refresh and the typing.
            QApplication::processEvents();
            Find<QToolButton>("SpeedButton5")->click();
            // Clears the text the refresh may have left, so typing starts from an empty box.
            Combo()->setEditText(QString());
        }
        QString typed;
        for (const QChar key : QStringLiteral("ttyUSB")) {
            Type(QString(key));
            typed += key;
            EXPECT_EQ(Combo()->currentText(), typed);
            // The port follows every keystroke; after "tty", for example, the box, the port and
            // Label29 all read "tty".
            EXPECT_EQ(window.ComPort().PortName(), typed);
            EXPECT_EQ(SelectedPort(), typed);
        }
        EXPECT_TRUE(Shown("RxSwitch1")) << "the switch appears as soon as there is a name";
        EXPECT_FALSE(Shown("Image7"));
    }
}

TEST_F(LinkWindow, TypedNameRule) {
    struct Case {
        const char* shows;
        QString typed;
        QString text;
        QString port;
    };
    // A name that begins with a digit, a dot or a non-ASCII letter is cleared from the box, but
    // the port still takes the typed text.
    const Case cases[] = {
        {"a device name stays", QStringLiteral("ttyACM0"), QStringLiteral("ttyACM0"),
         QStringLiteral("ttyACM0")},
        {"a full path stays", QStringLiteral("/tmp/qeb01-sim"), QStringLiteral("/tmp/qeb01-sim"),
         QStringLiteral("/tmp/qeb01-sim")},
        {"a digit first is cleared but names the port", QStringLiteral("5"), QString(),
         QStringLiteral("5")},
        {"a dot first is cleared", QStringLiteral("."), QString(), QStringLiteral(".")},
        {"a Polish letter is not a port name", QStringLiteral("ł"), QString(), QStringLiteral("ł")},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty box.
        Combo()->setEditText(QString());
        Type(c.typed);
        EXPECT_EQ(Combo()->currentText(), c.text) << c.shows;
        EXPECT_EQ(window.ComPort().PortName(), c.port) << c.shows;
        EXPECT_EQ(SelectedPort(), c.port) << c.shows;
    }
}

TEST_F(LinkWindow, DeletingTheWholeTextSelectsTheDefaultPortAndHidesTheSwitch) {
    Type(QStringLiteral("tty"));
    for (int i = 0; i < 3; ++i) {
        Backspace();
    }
    EXPECT_TRUE(Combo()->currentText().isEmpty());
    // Once the text is empty, the port falls back to kDefaultPortName, while Label29 reads
    // "ttyS0".
    EXPECT_EQ(window.ComPort().PortName(), QLatin1String(link::kDefaultPortName));
    EXPECT_EQ(SelectedPort(), QStringLiteral("ttyS0"));
    // The switch and Image7 are checked only after a tick, so the tick is what updates their
    // visibility.
    window.Timer1Timer();
    EXPECT_FALSE(Shown("RxSwitch1"));
    EXPECT_TRUE(Shown("Image7"));
}

TEST_F(LinkWindow, TextSetByTheProgramRunsNoChangeHandler) {
    Type(QStringLiteral("ttyUSB0"));
    // "5x" begins with a digit and would be cleared if typed; set from code, it stays and the port
    // remains ttyUSB0.
    Combo()->setEditText(QStringLiteral("5x"));
    EXPECT_EQ(Combo()->currentText(), QStringLiteral("5x"));
    EXPECT_EQ(SelectedPort(), QStringLiteral("ttyUSB0"));
    EXPECT_EQ(window.ComPort().PortName(), QStringLiteral("ttyUSB0"));
}

TEST_F(LinkWindow, RefillingTheListKeepsTheText) {
    Type(QStringLiteral("ttyACM3"));
    // Three ways the list is refilled: the refresh button, tab focus and mouse focus.
    const std::function<void()> refills[] = {
        [&] { Find<QToolButton>("SpeedButton5")->click(); },
        [&] { Focus(Qt::TabFocusReason); },
        [&] { Focus(Qt::MouseFocusReason); },
    };
    for (const auto& refill : refills) {
        // A stale item is added before each refill; afterwards the list must hold exactly the two
        // system ports in system order.
        Combo()->addItem(QStringLiteral("stale"));
        const int listingsBefore = portListings;
        refill();
        // Each refill lists the ports exactly once.
        EXPECT_EQ(portListings, listingsBefore + 1);
        ASSERT_EQ(Combo()->count(), 2);
        EXPECT_EQ(Combo()->itemText(0), QStringLiteral("ttyS0"));
        EXPECT_EQ(Combo()->itemText(1), QStringLiteral("ttyUSB0"));
        EXPECT_EQ(Combo()->currentText(), QStringLiteral("ttyACM3"));
        EXPECT_EQ(SelectedPort(), QStringLiteral("ttyACM3"));
    }
    // System ports exist, so no refill may show the no-port message.
    EXPECT_TRUE(prompts.recorded.messages.isEmpty());
}

TEST_F(LinkWindow, FocusBackFromABoxOrTheListIsNotEntering) {
    // Focus returning from a box or from the popup list must not list the ports.
    Focus(Qt::ActiveWindowFocusReason);
    Focus(Qt::PopupFocusReason);
    EXPECT_EQ(portListings, 0);
}

TEST_F(LinkWindow, NoPortOnTheSystemShowsTheMessageAndAnEmptyList) {
    systemPorts.clear();
    Type(QStringLiteral("ttyUSB0"));
    Find<QToolButton>("SpeedButton5")->click();
    ASSERT_EQ(prompts.recorded.messages.size(), 1);
    const QString message = prompts.recorded.messages.front();
    // The message is compared exactly, including its 34 leading spaces and CRLF line breaks.
    EXPECT_EQ(message, QString(34, QLatin1Char(' ')) +
                           QStringLiteral("Brak zainstalowanych portów COM!\r\n\r\n"
                                          "1. Podłącz bezprzewodowy nadajnik do dowolnego USB "
                                          "tego komputera\r\n"
                                          "2. Sprawdź w Menadżeże Urządzeń, czy się poprawnie "
                                          "zainstalował COM"));
    EXPECT_EQ(Combo()->count(), 0);
    // Even with an empty list, the typed name stays in the box.
    EXPECT_EQ(Combo()->currentText(), QStringLiteral("ttyUSB0"));
}

TEST_F(LinkWindow, SwitchOnConnectsAndFramesReachTheReadout) {
    test::PtyPair device;
    ChoosePort(device.TtyPath());
    // The switch appears only after a tick, so one is run before pressing it.
    window.Timer1Timer();
    ASSERT_TRUE(Shown("RxSwitch1"));
    PressSwitch();
    ASSERT_TRUE(Switch()->IsOn());
    EXPECT_TRUE(window.ComPort().IsOpen());
    // Switching on waits 300 ms in total through the recording sleeper, so the test does not
    // really wait.
    EXPECT_EQ(sleeper.TotalMs(), 300);

    test::FrameText frame;
    // The frame carries a decimal comma, and the readout must show "6.85" with a dot; WaitUntil
    // polls because the bytes arrive through the pseudo-terminal asynchronously.
    frame.PH = "6,85";
    device.Write(test::StreamFor(frame));
    EXPECT_TRUE(test::WaitUntil([&] { return window.CurrentReadout().ph.text == "6.85"; }));

    PressSwitch();
    EXPECT_FALSE(Switch()->IsOn());
    EXPECT_FALSE(window.ComPort().IsOpen());
    EXPECT_TRUE(prompts.recorded.errors.isEmpty());
}

TEST_F(LinkWindow, FailedConnectShowsTheErrorAndTurnsTheSwitchBackOff) {
    QTemporaryDir dir;
    // A path inside the empty temporary directory, so the open fails.
    ChoosePort(dir.filePath(QStringLiteral("absent")));
    window.Timer1Timer();
    PressSwitch();
    EXPECT_FALSE(Switch()->IsOn());
    EXPECT_FALSE(window.ComPort().IsOpen());
    EXPECT_EQ(prompts.recorded.errors,
              QStringList{QStringLiteral("Unable to open com port (Error: 2)")});
    // No waits were recorded, so the failure comes before any delay.
    EXPECT_TRUE(sleeper.waits.empty());

    // The tick does not try again behind the user's back.
    TickAt(0, 5);
    EXPECT_EQ(prompts.recorded.errors.size(), 1);
}

// The window opened while the monitor's service holds the port, even in the instant of the
// monitor's scheduled reopen: refused as any failed connect, and the port is the window's once the
// monitor has ended; switched off, the window gives it up again.
TEST_F(LinkWindow, APortClaimedByAnotherProgramRefusesTheSwitchEvenWhileItIsClosed) {
    test::PtyPair device;
    // The monitor link opens and then closes the port; the window's connect is still refused while
    // this object exists.
    auto monitor = std::make_unique<link::SerialLink>();
    monitor->SetPortName(device.TtyPath());
    monitor->Open();
    monitor->Close();
    ChoosePort(device.TtyPath());
    TickAt(0, 4);
    PressSwitch();
    EXPECT_FALSE(Switch()->IsOn());
    EXPECT_FALSE(window.ComPort().IsOpen());
    EXPECT_EQ(prompts.recorded.errors,
              QStringList{QStringLiteral("Unable to open com port (Error: 16)")});
    TickAt(0, 5);
    EXPECT_EQ(prompts.recorded.errors.size(), 1) << "no retry behind the user's back";
    // The monitor's reopen succeeds after the window's refused attempt.
    monitor->Open();
    EXPECT_TRUE(monitor->IsOpen()) << "the monitor's reopen found its port";

    // Destroying the monitor link frees the port for the window.
    monitor.reset();
    PressSwitch();
    ASSERT_TRUE(Switch()->IsOn());
    EXPECT_TRUE(window.ComPort().IsOpen());
    // Switching off must let another link open the same port.
    PressSwitch();
    link::SerialLink other;
    other.SetPortName(device.TtyPath());
    other.Open();
    EXPECT_TRUE(other.IsOpen());
}

TEST_F(LinkWindow, SilentDeviceShowsZerosNineSecondsAfterTheReconnect) {
    test::PtyPair device;
    ChoosePort(device.TtyPath());
    TickAt(0, 0);
    PressSwitch();
    // The expected all-zero readout is derived from the current readout by ShowZeros.
    monitor::Readout zeros = window.CurrentReadout();
    monitor::ShowZeros(zeros);
    for (int second = 1; second <= 13; ++second) {
        TickAt(0, second);
        EXPECT_NE(window.CurrentReadout(), zeros) << "second " << second;
    }
    // Going by the test's name and the reopen seen at second 5 in the tests below, 14 is the
    // reconnect at second 5 plus nine seconds.
    TickAt(0, 14);
    EXPECT_EQ(window.CurrentReadout(), zeros);
}

TEST_F(LinkWindow, OneSupervisionErrorBoxAtATime) {
    test::PtyPair device;
    QTemporaryDir dir;
    const QString stablePath = dir.filePath(QStringLiteral("qeb01"));
    // The port is opened through a symlink; removing the symlink makes the next reopen fail while
    // the test's pseudo-terminal stays alive.
    ASSERT_TRUE(QFile::link(device.TtyPath(), stablePath));
    ChoosePort(stablePath);
    TickAt(0, 0);
    PressSwitch();
    ASSERT_TRUE(window.ComPort().IsOpen());
    QFile::remove(stablePath);

    // While the first box is open the tick goes on and the next reopen fails too.
    prompts.whileErrorBoxOpen = [&] { TickAt(0, 20); };
    TickAt(0, 5);
    EXPECT_EQ(prompts.recorded.errors,
              QStringList{QStringLiteral("Unable to open com port (Error: 2)")});

    TickAt(0, 35);
    // After the box closes, the failure at 0:35 is shown, making two errors.
    EXPECT_EQ(prompts.recorded.errors.size(), 2)
        << "a later failure is shown once the box is closed";
}

TEST_F(LinkWindow, SendAndFetchAreGreyWhileTheReopenFailed) {
    test::PtyPair device;
    QTemporaryDir dir;
    const QString stablePath = dir.filePath(QStringLiteral("qeb01"));
    ASSERT_TRUE(QFile::link(device.TtyPath(), stablePath));
    ChoosePort(stablePath);
    TickAt(0, 0);
    PressSwitch();

    QFile::remove(stablePath);
    TickAt(0, 5);
    // While the reopen has failed, SpeedButton3 and SpeedButton4 are hidden, and SpeedButton13 and
    // SpeedButton14 are shown in their place.
    EXPECT_FALSE(Shown("SpeedButton3"));
    EXPECT_FALSE(Shown("SpeedButton4"));
    EXPECT_TRUE(Shown("SpeedButton13"));
    EXPECT_TRUE(Shown("SpeedButton14"));

    ASSERT_TRUE(QFile::link(device.TtyPath(), stablePath));
    // With the symlink restored, the reopen at 0:20 succeeds and the buttons swap back.
    TickAt(0, 20);
    EXPECT_TRUE(window.ComPort().IsOpen());
    EXPECT_TRUE(Shown("SpeedButton3"));
    EXPECT_TRUE(Shown("SpeedButton4"));
    EXPECT_FALSE(Shown("SpeedButton13"));
    EXPECT_FALSE(Shown("SpeedButton14"));
}

TEST_F(LinkWindow, TickIsReArmedForJustAfterTheNextSecond) {
    auto* timer = window.findChild<QTimer*>(QStringLiteral("Timer1"));
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isSingleShot());
    // At 18:00:00.250, 750 ms remain to the next full second, so the single-shot timer is re-armed
    // for 750 ms plus kTickLeadMs.
    clock.Set(QDateTime(QDate(2016, 10, 1), QTime(18, 0, 0, 250)));
    window.Timer1Timer();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 750 + link::kTickLeadMs);
}

TEST_F(LinkWindow, TheTickRunsOnItsOwn) {
    Type(QStringLiteral("ttyS0"));
    clock.SetTime(18, 7, 0);
    // No tick is run by hand; the window's own timer must bring the minute "07" within 2500 ms
    // after the clock is set to 18:07:00.
    EXPECT_TRUE(
        test::WaitUntil([&] { return window.LinkSupervision().CurrentMinute() == "07"; }, 2500));
}

}  // namespace
}  // namespace qeb::ui
