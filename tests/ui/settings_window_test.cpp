/*
 * Tests the settings part of the main window: six spin-box editors, the group of buttons that
 * send, fetch, reset, restart, save and load, and the file-name label. Values flow from the
 * editors into a settings record, which is either sent over a pseudo-terminal port or saved to a
 * file of lines. A fetch takes the values back from the receiver's last accepted status frame, and
 * a load empties the receive buffer and feeds each file line into it. The watching sleeper records
 * every pause the window makes, and the fake prompts queue file names, answer questions, and
 * collect errors and messages.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSpinBox>
#include <QToolButton>
#include <functional>

#include "link/device_commands.h"
#include "settings/settings_file.h"
#include "support/frames.h"
#include "support/pty_pair.h"
#include "support/window_test.h"
#include "ui/qeb_main_form.h"
#include "ui/settings_editors.h"
#include "ui/settings_group.h"

namespace qeb::ui {
namespace {

// Remembers the waits and lets the test look at the window while one lasts.
class WatchingSleeper final : public core::Sleeper {
public:
    // Records each pause and, when the test has set a callback, runs it while the window is in the
    // state it keeps during that pause.
    void SleepMs(int milliseconds) override {
        waits.push_back(milliseconds);
        if (duringWait) {
            duringWait();
        }
    }
    std::vector<int> waits;
    std::function<void()> duringWait;
};

// The order EditorTexts uses, by the editors' hints: pH minimum, pH maximum, alarm, KH,
// brightness, contrast.
const char* const kEditorNames[] = {"RxSpinEdit7",  "RxSpinEdit8", "RxSpinEdit11",
                                    "RxSpinEdit12", "RxSpinEdit9", "RxSpinEdit10"};

class SettingsWindow : public test::WindowTest<WatchingSleeper> {
protected:
    // Reads the shown text, which uses a decimal comma, so comparisons are with strings such as
    // "6,90".
    QString EditorText(const char* name) { return Find<QAbstractSpinBox>(name)->text(); }
    QStringList EditorTexts() {
        QStringList texts;
        for (const char* name : kEditorNames) {
            texts << EditorText(name);
        }
        return texts;
    }
    QString FileCaption() { return Find<QLabel>("RxLabel1")->text(); }

    // The connected face without a device behind the switch.
    void EnableSettings() { window.ShowConnectionLayout(true); }
    // Asserts first that the button can be used, since click() on a disabled button does nothing
    // and would let a test pass without the action.
    void Click(const char* name) {
        auto* button = Find<QToolButton>(name);
        ASSERT_TRUE(button->isEnabled() && button->isVisibleTo(&window)) << name;
        button->click();
    }
    void SetEditors(double phMin, double phMax, double alarm, int kh, int brightness,
                    int contrast) {
        test::SetSettingsEditors(window, phMin, phMax, alarm, kh, brightness, contrast);
    }
    // Feeds the frame straight into the receiver, bypassing the port.
    void Receive(const test::FrameText& frame) { window.Receiver().Append(test::StreamFor(frame)); }
};

TEST_F(SettingsWindow, EditorsAsDesigned) {
    const struct {
        const char* name;
        const char* parent;
        QPoint at;
        double step, minimum, maximum;
        int decimals;
        const char* text;
        const char* hint;
    } editors[] = {
        {"RxSpinEdit7", "Panel1", {100, 6}, 0.01, 4.0, 8.7, 2, "6,90", "PH minimalne zakresu"},
        {"RxSpinEdit8", "Panel1", {196, 6}, 0.01, 4.1, 8.8, 2, "7,10", "PH maksymalne zakresu"},
        {"RxSpinEdit11",
         "Panel1",
         {172, 39},
         0.01,
         0,
         2.5,
         2,
         "0,20",
         "Próg alarmu obliczany jako (PHmin-ALARM oraz PHmax+ALARM)"},
        {"RxSpinEdit12", "Panel1", {188, 72}, 1, 0, 20, 0, "0", "Twardość węglanowa wody TWW (KH)"},
        {"RxSpinEdit9", "TForm1", {33, 387}, 1, 0, 100, 0, "100", "Jasność podświetlenia LCD"},
        {"RxSpinEdit10", "TForm1", {255, 387}, 1, 0, 25, 0, "14", "Kontrast LCD"},
    };
    // The parent, place, height, font, text, hint, range and step of each editor are checked, and
    // all six start disabled.
    for (const auto& e : editors) {
        auto* editor = Find<QAbstractSpinBox>(e.name);
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->parentWidget()->objectName(), QString::fromLatin1(e.parent)) << e.name;
        EXPECT_EQ(editor->pos(), e.at) << e.name;
        EXPECT_GE(editor->height(), 28) << e.name;
        EXPECT_LE(editor->height(), 29) << e.name;
        EXPECT_EQ(editor->font().pixelSize(), 16) << e.name;
        EXPECT_TRUE(editor->font().bold()) << e.name;
        EXPECT_EQ(editor->text(), QString::fromLatin1(e.text)) << e.name;
        EXPECT_EQ(editor->toolTip(), QString::fromUtf8(e.hint)) << e.name;
        EXPECT_FALSE(editor->isEnabled()) << e.name;
        // Editors with decimals are QDoubleSpinBox. The rest must be QSpinBox with 0 decimals, and
        // their step and range are compared as whole numbers.
        if (auto* decimal = qobject_cast<QDoubleSpinBox*>(editor)) {
            EXPECT_EQ(decimal->decimals(), e.decimals) << e.name;
            EXPECT_DOUBLE_EQ(decimal->singleStep(), e.step) << e.name;
            EXPECT_DOUBLE_EQ(decimal->minimum(), e.minimum) << e.name;
            EXPECT_DOUBLE_EQ(decimal->maximum(), e.maximum) << e.name;
        } else {
            auto* whole = qobject_cast<QSpinBox*>(editor);
            ASSERT_NE(whole, nullptr) << e.name;
            EXPECT_EQ(e.decimals, 0) << e.name;
            EXPECT_EQ(whole->singleStep(), e.step) << e.name;
            EXPECT_EQ(whole->minimum(), e.minimum) << e.name;
            EXPECT_EQ(whole->maximum(), e.maximum) << e.name;
        }
    }
    auto* panel = Find("Panel1");
    EXPECT_EQ(panel->geometry(), QRect(34, 470, 281, 104));
    const struct {
        const char* name;
        const char* text;
    } captions[] = {{"Label13", "ZAKRES"},
                    {"Label6", "-"},
                    {"Label14", "PRÓG ALARMU"},
                    {"Label19", "TWW (KH) WODY"}};
    for (const auto& c : captions) {
        auto* label = Find<QLabel>(c.name);
        EXPECT_EQ(label->parentWidget(), panel) << c.name;
        EXPECT_EQ(label->text(), QString::fromUtf8(c.text)) << c.name;
    }
    EXPECT_EQ(Find<QLabel>("Label13")->font().pixelSize(), 19);
    EXPECT_EQ(Find<QLabel>("Label6")->font().pixelSize(), 23);
    // Label2 belongs to the window itself, not to Panel1.
    EXPECT_EQ(Find("Label2")->pos(), QPoint(46, 369));
    EXPECT_EQ(Find("Label28")->pos(), QPoint(264, 369));
    EXPECT_EQ(Find("Label2")->parentWidget(), &window);
}

TEST_F(SettingsWindow, SettingsGroupAsDesigned) {
    auto* group = Find<QGroupBox>("GroupBox14");
    EXPECT_EQ(group->geometry(), QRect(93, 0, 249, 108));
    EXPECT_FALSE(group->isEnabled());
    const struct {
        const char* live;
        const char* twin;
        QRect at;
    } buttons[] = {
        {"SpeedButton1", "SpeedButton10", {8, 12, 41, 41}},
        {"SpeedButton2", "SpeedButton11", {200, 12, 41, 41}},
        {"SpeedButton4", "SpeedButton13", {8, 60, 89, 41}},
        {"SpeedButton6", "SpeedButton12", {104, 60, 41, 41}},
        {"SpeedButton3", "SpeedButton14", {152, 60, 89, 41}},
    };
    // Direct children are listed in stacking order, so a widget later in the list is drawn above
    // earlier siblings; each disabled twin must come after its live button to cover it.
    const QList<QWidget*> order = group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const auto& b : buttons) {
        auto* live = Find<QToolButton>(b.live);
        auto* twin = Find<QToolButton>(b.twin);
        EXPECT_EQ(live->parentWidget(), group) << b.live;
        EXPECT_EQ(live->geometry(), b.at) << b.live;
        EXPECT_EQ(twin->geometry(), b.at) << b.twin;
        EXPECT_FALSE(twin->isHidden()) << b.twin;
        EXPECT_FALSE(twin->isEnabled()) << b.twin;
        EXPECT_GT(order.indexOf(twin), order.indexOf(live)) << b.twin << " lies on top";
        EXPECT_FALSE(live->toolTip().isEmpty()) << b.live;
    }
    EXPECT_EQ(Find("SpeedButton3")->toolTip(), QStringLiteral("Wyślij ustawienia do urządzenia"));
    EXPECT_EQ(Find<QLabel>("Label327")->text(), QStringLiteral(" Plik z konfiguracją "));
    EXPECT_EQ(Find("Bevel2")->parentWidget(), group);
    auto* fileName = Find<QLabel>("RxLabel1");
    // The caption starts as "*.*", and its tooltip holds the current folder.
    EXPECT_EQ(fileName->text(), QStringLiteral("*.*"));
    EXPECT_EQ(fileName->size(), QSize(121, 13));
    EXPECT_TRUE(fileName->wordWrap());
    EXPECT_EQ(fileName->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(fileName->toolTip(), QDir::currentPath());

    auto* restart = Find<QToolButton>("SpeedButton7");
    EXPECT_EQ(restart->geometry(), QRect(70, 52, 21, 21));
    // The restart button is hidden by default; tests show it by hand to reach it.
    EXPECT_TRUE(restart->isHidden());
    EXPECT_EQ(restart->toolTip(), QStringLiteral("Restart zdalny"));
}

TEST_F(SettingsWindow, ValuesOutOfRangeBecomeTheNearerBound) {
    // Each value is clamped to its editor's range: 9 to 8,70, 4 to 4,10, 3 to 2,50, -1 to 0, 250
    // to 100, and 1e30 to 25.
    window.Editors().SetValues({9, 4, 3, -1, 250, 1e30L});
    EXPECT_EQ(EditorTexts(), (QStringList{"8,70", "4,10", "2,50", "0", "100", "25"}));
    // The other bounds: 0 to 4,00, 99 to 8,80, -2 to 0,00, 21 to 20, -5 to 0, and -1e30 to 0.
    window.Editors().SetValues({0, 99, -2, 21, -5, -1e30L});
    EXPECT_EQ(EditorTexts(), (QStringList{"4,00", "8,80", "0,00", "20", "0", "0"}));
}

TEST_F(SettingsWindow, RecordComesFromTheEditorTexts) {
    window.Editors().SetValues({9, 7.1L, 0.53L, 4, 5, 25});
    // The record is built from the editors after clamping, so a pH minimum of 9 becomes whole "8"
    // with cents "70", and an alarm of 0.53 gives cents "53".
    const settings::SettingsRecord record =
        settings::BuildSettingsRecord(window.Editors().Values());
    EXPECT_EQ(record.PHminWhole, "8");
    EXPECT_EQ(record.PHminCents, "70");
    EXPECT_EQ(record.AlarmCents, "53");
    EXPECT_EQ(record.KH, "4");
    EXPECT_EQ(record.Brightness, "5");
    EXPECT_EQ(record.Contrast, "25");
}

TEST_F(SettingsWindow, TextBeingTypedIsSettledBeforeItIsRead) {
    auto* editor = Find<QDoubleSpinBox>("RxSpinEdit8");
    editor->setEnabled(true);
    // Typing into the line edit leaves "4", below the 4,10 minimum, as text not yet taken as a
    // value.
    editor->findChild<QLineEdit*>()->setText(QStringLiteral("4"));  // below 4,10: not a value yet
    // Values() settles the pending text first, and whatever it settles to lies within the editor's
    // range.
    const settings::SettingsValues values = window.Editors().Values();
    EXPECT_GE(values.PHmax, 4.1L - 1e-9L);
    EXPECT_LE(values.PHmax, 8.8L + 1e-9L);
}

class SettingsWindowOnPort : public SettingsWindow {
protected:
    test::PtyPair device;
    // Opens the port on the pseudo-terminal and turns on the connected layout, so the send, reset
    // and restart buttons can be clicked.
    void SetUp() override {
        window.ComPort().SetPortName(device.TtyPath());
        window.ComPort().Open();
        EnableSettings();
    }
    // By default reads one command's worth of characters from the device side, waiting up to the
    // timeout.
    std::string Sent(std::size_t bytes = link::kCommandLengthChars, int timeoutMs = 2000) {
        return device.Read(bytes, timeoutMs);
    }
};

TEST_F(SettingsWindowOnPort, SendWritesTheExampleCommandAndShowsTheBusyLook) {
    bool busyLookDuringWait = false;
    // Runs during the pause: the busy twin must be visible and the send button hidden while the
    // window waits.
    sleeper.duringWait = [this, &busyLookDuringWait] {
        busyLookDuringWait = !Find("SpeedButton14")->isHidden() && Find("SpeedButton3")->isHidden();
    };
    Click("SpeedButton3");
    // Asks for up to 64 bytes within 300 ms; getting exactly these 32 characters shows that only
    // one command was written.
    EXPECT_EQ(Sent(64, 300), "10001400701000609002000000000011");
    // A single 800 ms pause follows the send, and afterwards the normal look is back.
    EXPECT_EQ(sleeper.waits, std::vector<int>{800});
    EXPECT_TRUE(busyLookDuringWait);
    EXPECT_TRUE(Find("SpeedButton14")->isHidden());
    EXPECT_FALSE(Find("SpeedButton3")->isHidden());
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    // The record kept by the window holds three-digit fields, such as "090" for 90 hundredths.
    EXPECT_EQ(window.CurrentSettingsRecord().PHminCents, "090") << "the padded values stay";
}

TEST_F(SettingsWindowOnPort, SendCarriesTheEditedValuesAndAFetchGivesThemBack) {
    // 4.05 is sent as whole "004" and cents "005", the alarm 2.5 as "250", brightness 5 as "005"
    // and contrast 25 as "025", each three characters at a fixed offset.
    SetEditors(4.05, 7.1, 2.5, 0, 5, 25);
    Click("SpeedButton3");
    const std::string command = Sent();
    ASSERT_EQ(command.size(), 32u);
    EXPECT_EQ(command.substr(0, 3), "005");
    EXPECT_EQ(command.substr(3, 3), "025");
    EXPECT_EQ(command.substr(12, 6), "004005");
    EXPECT_EQ(command.substr(18, 3), "250");

    SetEditors(6.9, 7.1, 0.2, 0, 100, 14);
    // The fetch gives back the sent values, not the ones typed in between, because the send also
    // updated the receiver's status.
    Click("SpeedButton4");
    EXPECT_EQ(EditorTexts(), (QStringList{"4,05", "7,10", "2,50", "0", "5", "25"}));
}

TEST_F(SettingsWindowOnPort, SendAfterEditingLowerBound605FetchesBack605) {
    SetEditors(6.05, 7.1, 0.2, 0, 100, 14);
    Click("SpeedButton3");
    EXPECT_EQ(Sent().substr(12, 6), "006005");
    // Sending writes the sent values into the receiver's status, with a decimal comma.
    EXPECT_EQ(window.Receiver().CurrentStatus().PHmin, "6,05");
    SetEditors(7, 7.1, 0.2, 0, 100, 14);
    Click("SpeedButton4");
    EXPECT_EQ(EditorText("RxSpinEdit7"), QStringLiteral("6,05"));
}

TEST_F(SettingsWindowOnPort, FactoryResetSendsFirstThenSetsTheDefaults) {
    SetEditors(5, 8, 1, 7, 50, 3);
    Find<QLabel>("RxLabel1")->setText(QStringLiteral("moje.qeb"));
    // Reset sends 32 '2' characters and asks once. It then puts the defaults in the editors,
    // resets the caption and warns that calibration is needed.
    Click("SpeedButton6");
    EXPECT_EQ(Sent(64, 300), std::string(32, '2'));
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(prompts.questions[0],
              QStringLiteral("Czy jesteś pewnien, że chcesz przywrócić ustawienia domyślne "
                             "(fabryczne)?\r\n\r\nBieżące ustawienia będą wykasowane ..."));
    EXPECT_EQ(EditorTexts(), (QStringList{"6,90", "7,10", "0,20", "0", "100", "14"}));
    EXPECT_EQ(FileCaption(), QStringLiteral("*.*"));
    EXPECT_EQ(prompts.messages,
              QStringList{QStringLiteral("Po przywróceniu ustawień domyślnych, do poprawnej pracy "
                                         "urządzenia WYMAGANA jest kalibracja!")});
}

TEST_F(SettingsWindowOnPort, CancelledFactoryResetSendsAndChangesNothing) {
    SetEditors(5, 8, 1, 7, 50, 3);
    Find<QLabel>("RxLabel1")->setText(QStringLiteral("moje.qeb"));
    const QStringList before = EditorTexts();
    // The fake prompts answer the question with Cancel.
    prompts.answerOk = false;
    Click("SpeedButton6");
    EXPECT_EQ(prompts.questions.size(), 1);
    // Nothing reaches the device within 300 ms.
    EXPECT_EQ(Sent(1, 300), "");
    EXPECT_EQ(EditorTexts(), before);
    EXPECT_EQ(FileCaption(), QStringLiteral("moje.qeb"));
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(SettingsWindowOnPort, FactoryResetSpeaksEnglishWhenEnglishIsChosen) {
    // Clicking Image15 switches the window to English.
    test::LeftClick(Find("Image15"));
    ASSERT_FALSE(window.IsPolish());
    Click("SpeedButton6");
    EXPECT_EQ(Sent(), std::string(32, '2'));
    ASSERT_EQ(prompts.questions.size(), 1);
    EXPECT_EQ(prompts.questions[0],
              QStringLiteral("Are you sure, You want to restore the default values?\r\n\r\n"
                             "Current settings will be lost ..."));
    EXPECT_EQ(prompts.messages,
              QStringList{QStringLiteral("After restore the default settings, REQUIRE probe "
                                         "calibration process!")});
}

TEST_F(SettingsWindowOnPort, RestartSendsItsMessageAndChangesNothing) {
    SetEditors(5, 8, 1, 7, 50, 3);
    const QStringList before = EditorTexts();
    auto* restart = Find<QToolButton>("SpeedButton7");
    restart->show();
    restart->click();
    // Restart sends 32 '3' characters and leaves the editors as they were.
    EXPECT_EQ(Sent(64, 300), std::string(32, '3'));
    EXPECT_EQ(EditorTexts(), before);
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(SettingsWindowOnPort, WritesWhileThePortIsClosedReportPortNotOpen) {
    window.ComPort().Close();
    const link::StatusFrame statusBefore = window.Receiver().CurrentStatus();
    SetEditors(5, 8, 1, 7, 50, 3);
    // With the port closed, the send reports "Port Not Open" with no pause, no busy look and no
    // change to the status.
    Click("SpeedButton3");
    EXPECT_EQ(prompts.errors, QStringList{QStringLiteral("Port Not Open")});
    EXPECT_TRUE(sleeper.waits.empty()) << "no busy look after a failed send";
    EXPECT_EQ(window.Receiver().CurrentStatus(), statusBefore);
    EXPECT_FALSE(Find("SpeedButton3")->isHidden());

    Find<QLabel>("RxLabel1")->setText(QStringLiteral("moje.qeb"));
    Click("SpeedButton6");
    EXPECT_EQ(prompts.errors.size(), 2);
    // Brightness is still 50, because the defaults are set only after a send that worked, and no
    // calibration message appears.
    EXPECT_EQ(EditorText("RxSpinEdit9"), QStringLiteral("50")) << "defaults only after the send";
    EXPECT_TRUE(prompts.messages.isEmpty());

    auto* restart = Find<QToolButton>("SpeedButton7");
    restart->show();
    restart->click();
    EXPECT_EQ(prompts.errors.size(), 3);
    EXPECT_EQ(prompts.errors.last(), QStringLiteral("Port Not Open"));
}

TEST_F(SettingsWindow, FetchPutsTheLastAcceptedFrameIntoTheEditors) {
    EnableSettings();
    test::FrameText frame;
    frame.PHmin = "6,50";
    frame.PHmax = "7,40";
    // An alarm field of "35" comes back as 0,35 in the editor.
    frame.Alarm = "35";
    frame.KH = "4";
    frame.Brightness = "80";
    frame.Contrast = "12";
    Receive(frame);
    Find<QLabel>("RxLabel1")->setText(QStringLiteral("moje.qeb"));
    Click("SpeedButton4");
    EXPECT_EQ(EditorTexts(), (QStringList{"6,50", "7,40", "0,35", "4", "80", "12"}));
    // A successful fetch also resets the file caption to "*.*".
    EXPECT_EQ(FileCaption(), QStringLiteral("*.*"));

    test::FrameText halfReceived;
    halfReceived.Contrast = "1";
    // The empty field makes the receiver reject the frame, so the last accepted frame remains the
    // one the fetch uses.
    halfReceived.Blank = "";
    Receive(halfReceived);
    SetEditors(5, 8, 1, 7, 50, 3);
    Click("SpeedButton4");
    EXPECT_EQ(EditorTexts(), (QStringList{"6,50", "7,40", "0,35", "4", "80", "12"}))
        << "the rejected frame's settings never reach the editors";
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(SettingsWindow, FetchBeforeAnyFrameChangesNoEditorButForgetsTheFileName) {
    EnableSettings();
    SetEditors(5, 8, 1, 7, 50, 3);
    const QStringList before = EditorTexts();
    Find<QLabel>("RxLabel1")->setText(QStringLiteral("moje.qeb"));
    Click("SpeedButton4");
    // With no accepted frame, the fetch shows one error and changes no editor.
    EXPECT_EQ(prompts.errors.size(), 1);
    EXPECT_EQ(EditorTexts(), before);
    // The fetch leaves the file behind before it converts, so a failure does not bring it back.
    EXPECT_EQ(FileCaption(), QStringLiteral("*.*"));
}

TEST_F(SettingsWindow, AFetchThatFailsHalfWayChangesNoEditor) {
    EnableSettings();
    test::FrameText frame;
    frame.Contrast = "1x";
    Receive(frame);
    // The receiver stores the field upper-cased, and "1X" does not convert.
    ASSERT_EQ(window.Receiver().CurrentStatus().Contrast, "1X");
    SetEditors(5, 8, 1, 7, 50, 3);
    const QStringList before = EditorTexts();
    Find<QLabel>("RxLabel1")->setText(QStringLiteral("moje.qeb"));
    Click("SpeedButton4");
    EXPECT_EQ(prompts.errors.size(), 1);
    EXPECT_EQ(EditorTexts(), before) << "all or nothing: the five good values stay out too";
    EXPECT_EQ(FileCaption(), QStringLiteral("*.*"));
}

TEST_F(SettingsWindow, SaveAndLoadRoundTrip) {
    EnableSettings();
    // The saved file holds one line per value: 90, 20, 7, 35, 6, 5, 53 and 3 for brightness,
    // contrast, pH maximum whole and cents, pH minimum whole and cents, alarm cents and KH, then
    // two zeros.
    SetEditors(6.05, 7.35, 0.53, 3, 90, 20);
    const QString path = folder.FilePath(QStringLiteral("akwarium.qeb"));
    // The queued path is what the fake save dialog returns.
    prompts.filesToSave.push_back(path);
    Click("SpeedButton2");
    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    ASSERT_EQ(prompts.saveRequests.size(), 1u);
    const core::FileDialogRequest& request = prompts.saveRequests[0];
    // The save dialog starts in the current folder with the .qeb filter, the proposed name
    // "ustawienia" and the suffix "qeb".
    EXPECT_EQ(request.startFolder, QDir::currentPath());
    EXPECT_EQ(request.filter, QStringLiteral("Pliki ustawień Qeb-01 (*.qeb)"));
    EXPECT_EQ(request.proposedName, QStringLiteral("ustawienia"));
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("qeb"));
    EXPECT_EQ(FileCaption(), QStringLiteral("akwarium.qeb"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("90\r\n20\r\n7\r\n35\r\n6\r\n5\r\n53\r\n3\r\n0\r\n0\r\n"));
    // One 1 ms pause for each line of the ten-line file.
    EXPECT_EQ(sleeper.waits, std::vector<int>(10, 1));
    // After saving, the receiver's status holds the saved pH maximum.
    EXPECT_EQ(window.Receiver().CurrentStatus().PHmax, "7,35");

    SetEditors(5, 8, 1, 7, 50, 3);
    Find<QLabel>("RxLabel1")->setText(QStringLiteral("*.*"));
    prompts.filesToOpen.push_back(path);
    // Loading sets the editors and the caption from the file, and leaves the emptied receive
    // buffer holding "\r\n" followed by every line.
    Click("SpeedButton1");
    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    ASSERT_EQ(prompts.openRequests.size(), 1u);
    EXPECT_EQ(prompts.openRequests[0].filter, QStringLiteral("Pliki ustawień Qeb-01 (*.qeb)"));
    EXPECT_EQ(prompts.openRequests[0].defaultSuffix, QStringLiteral("qeb"));
    EXPECT_EQ(EditorTexts(), (QStringList{"6,05", "7,35", "0,53", "3", "90", "20"}));
    EXPECT_EQ(FileCaption(), QStringLiteral("akwarium.qeb"));
    EXPECT_EQ(window.Receiver().ReceiveBuffer(),
              "\r\n90\r\n20\r\n7\r\n35\r\n6\r\n5\r\n53\r\n3\r\n0\r\n0\r\n");
}

TEST_F(SettingsWindow, EveryLineOfALoadedFileReachesTheEmptiedReceiveBufferWithAPauseEach) {
    EnableSettings();
    // Something already in the buffer, which the load must clear.
    window.Receiver().AppendLine("7,05");
    const QString path = folder.FilePath(QStringLiteral("dlugi.qeb"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two lines beyond the ten the settings use; they too are fed in, each with its own pause,
    // making twelve in all.
    file.write("100\r\n14\r\n7\r\n10\r\n6\r\n90\r\n20\r\n0\r\n0\r\n0\r\nextra\r\n-\r\n");
    file.close();
    prompts.filesToOpen.push_back(path);
    Click("SpeedButton1");
    ASSERT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
    EXPECT_EQ(window.Receiver().ReceiveBuffer(),
              "\r\n100\r\n14\r\n7\r\n10\r\n6\r\n90\r\n20\r\n0\r\n0\r\n0\r\nextra\r\n-\r\n")
        << "the buffer was emptied first";
    EXPECT_EQ(sleeper.waits, std::vector<int>(12, settings::kSettingsLinePauseMs));
}

TEST_F(SettingsWindow, LoadedValuesOutOfRangeAreClamped) {
    EnableSettings();
    const QString path = folder.FilePath(QStringLiteral("za_duzo.qeb"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Values beyond the ranges are clamped: 150 to 100, 30 to 25, pH maximum 9,00 to 8,80, pH
    // minimum 9,00 to 8,70, alarm 300 hundredths to 2,50, and KH 25 to 20.
    file.write("150\r\n30\r\n9\r\n0\r\n9\r\n0\r\n300\r\n25\r\n0\r\n0\r\n");
    file.close();
    prompts.filesToOpen.push_back(path);
    Click("SpeedButton1");
    EXPECT_EQ(EditorTexts(), (QStringList{"8,70", "8,80", "2,50", "20", "100", "25"}));
}

TEST_F(SettingsWindow, RefusedFileLeavesEditorsAndNameAlone) {
    EnableSettings();
    SetEditors(5, 8, 1, 7, 50, 3);
    const QStringList before = EditorTexts();
    Find<QLabel>("RxLabel1")->setText(QStringLiteral("moje.qeb"));
    window.Receiver().AppendLine("kept");
    // A word in a number line, only five lines, an empty file and one mebibyte of digits. Each is
    // refused with its own error before any line is fed, so the editors, caption and buffer keep
    // their state and no pause occurs.
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"slowo.qeb", "100\r\n14\r\nsiedem\r\n10\r\n6\r\n90\r\n20\r\n0\r\n0\r\n0\r\n"},
        {"krotki.qeb", "100\r\n14\r\n7\r\n10\r\n6\r\n"},
        {"pusty.qeb", ""},
        {"wielki.qeb", QByteArray(1 << 20, '7')},
    };
    int errors = 0;
    for (const auto& f : files) {
        const QString path = folder.FilePath(QString::fromLatin1(f.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.bytes);
        file.close();
        prompts.filesToOpen.push_back(path);
        Click("SpeedButton1");
        // The error count grows by exactly one for each refused file.
        EXPECT_EQ(prompts.errors.size(), ++errors) << f.name;
        EXPECT_EQ(EditorTexts(), before) << f.name;
        EXPECT_EQ(FileCaption(), QStringLiteral("moje.qeb")) << f.name;
        EXPECT_EQ(window.Receiver().ReceiveBuffer(), "\r\nkept\r\n") << f.name;
    }
    EXPECT_TRUE(sleeper.waits.empty());
}

TEST_F(SettingsWindow, AFailedSaveIsShownAndNamesNoFileThatWasNotWritten) {
    EnableSettings();
    SetEditors(6.05, 7.35, 0.53, 3, 90, 20);
    Find<QLabel>("RxLabel1")->setText(QStringLiteral("moje.qeb"));
    const link::StatusFrame before = window.Receiver().CurrentStatus();
    // The folder does not exist, so writing fails. The error names the file, and neither the
    // caption nor the status changes.
    prompts.filesToSave.push_back(folder.FilePath(QStringLiteral("no such folder/akwarium.qeb")));
    Click("SpeedButton2");
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_TRUE(prompts.errors.front().contains(QStringLiteral("akwarium.qeb")))
        << prompts.errors.front().toStdString();
    EXPECT_EQ(FileCaption(), QStringLiteral("moje.qeb"));
    EXPECT_EQ(window.Receiver().CurrentStatus(), before);
}

TEST_F(SettingsWindow, CancelledDialogsChangeOnlyTheFolderHint) {
    EnableSettings();
    auto* fileName = Find<QLabel>("RxLabel1");
    fileName->setToolTip(QStringLiteral("/elsewhere"));
    fileName->setText(QStringLiteral("moje.qeb"));
    const QStringList before = EditorTexts();
    // No path is queued, so the fake dialogs act as cancelled; each still sets the tooltip to the
    // folder the dialog started in.
    Click("SpeedButton2");
    EXPECT_EQ(fileName->toolTip(), QDir::currentPath());
    fileName->setToolTip(QStringLiteral("/elsewhere"));
    Click("SpeedButton1");
    EXPECT_EQ(fileName->toolTip(), QDir::currentPath());
    EXPECT_EQ(fileName->text(), QStringLiteral("moje.qeb"));
    EXPECT_EQ(EditorTexts(), before);
    EXPECT_TRUE(QDir(folder.Path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(SettingsWindow, ClickOnTheFileNameOpensTheDialogsFolder) {
    EnableSettings();
    Find<QLabel>("RxLabel1")->setToolTip(QStringLiteral("/srv/akwarium"));
    // The folder opened is the one held in the label's tooltip.
    test::LeftClick(Find("RxLabel1"));
    EXPECT_EQ(prompts.openedFolders, QStringList{QStringLiteral("/srv/akwarium")});
}

}  // namespace
}  // namespace qeb::ui
