/*
 * Tests the connected and disconnected faces of QebMainForm. A pseudo-terminal pair gives the port
 * a real device path. Switch drives RxSwitch1, and ExpectState compares each listed control's
 * visibility and enablement against a table for that face. Other tests cover the switch's tooltip
 * in both languages, the wireless link's icon and button, and a failed open that must leave the
 * disconnected face with one error prompt.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "support/pty_pair.h"
#include "support/window_test.h"
#include "ui/qeb_main_form.h"
#include "ui/rx_switch.h"

namespace qeb::ui {
namespace {

// window, prompts and Find come from test::WindowTest.
class ConnectionLayout : public test::WindowTest<> {
protected:
    // Sets the switch position and then calls the click handler directly, as a user click would.
    // The tests read ComPort().IsOpen() right after, so the handler is where the port opens or
    // closes.
    void Switch(bool on) {
        auto* rxSwitch = window.findChild<RxSwitch*>(QStringLiteral("RxSwitch1"));
        // An ASSERT in a void helper returns only from Switch; the calling test continues.
        ASSERT_NE(rxSwitch, nullptr);
        rxSwitch->SetOn(on);
        window.RxSwitch1Click();
    }
};

// A row may check visibility, enablement or both; each flag selects which expected value is
// compared.
struct StateRow {
    const char* control;
    bool visible;  // checked when `checkVisible`
    bool enabled;  // checked when `checkEnabled`
    bool checkVisible;
    bool checkEnabled;
};

// A missing control fails through ASSERT, which returns from ExpectState and skips the remaining
// rows.
void ExpectState(QebMainForm& window, const std::vector<StateRow>& rows, const char* state) {
    for (const StateRow& row : rows) {
        auto* control = window.findChild<QWidget*>(QString::fromLatin1(row.control));
        ASSERT_NE(control, nullptr) << row.control;
        if (row.checkVisible) {
            // isHidden reflects only the widget's own flag, so the check holds even when the
            // window itself is not on screen, which isVisible would need.
            EXPECT_EQ(!control->isHidden(), row.visible) << state << ": " << row.control;
        }
        if (row.checkEnabled) {
            EXPECT_EQ(control->isEnabled(), row.enabled) << state << ": " << row.control;
        }
    }
}

// Control -> shown / enabled, connected and disconnected (cable link).
const std::vector<StateRow> kConnected = {
    {"SpeedButton8", false, true, true, false},  {"SpeedButton9", false, true, true, false},
    {"ComboBox1", true, false, false, true},     {"SpeedButton5", false, true, true, false},
    {"SpeedButton7", true, true, true, false},   {"GroupBox14", true, true, false, true},
    {"SpeedButton10", false, true, true, false}, {"SpeedButton11", false, true, true, false},
    {"SpeedButton12", false, true, true, false}, {"SpeedButton13", false, true, true, false},
    {"SpeedButton14", false, true, true, false}, {"SpeedButton3", true, true, true, false},
    {"SpeedButton4", true, true, true, false},   {"Panel2", false, true, true, false},
    {"RxSpinEdit7", true, true, false, true},    {"RxSpinEdit8", true, true, false, true},
    {"RxSpinEdit9", true, true, false, true},    {"RxSpinEdit10", true, true, false, true},
    {"RxSpinEdit11", true, true, false, true},   {"RxSpinEdit12", true, true, false, true},
    {"Label3", true, true, false, true},         {"Label4", true, true, false, true},
    {"Label5", true, true, false, true},         {"Label8", true, true, false, true},
    {"Image5", false, true, true, false},        {"Image6", true, true, true, false},
    {"CheckBox1", true, true, false, true},      {"Label13", true, true, false, true},
    {"Label14", true, true, false, true},        {"Label19", true, true, false, true},
    {"Image8", true, true, true, false},
};

// The disconnected face lists Label7 and Image4, which the connected table does not, and Label8
// here is both hidden and disabled.
const std::vector<StateRow> kDisconnected = {
    {"SpeedButton8", true, true, true, false},  {"SpeedButton9", false, true, true, false},
    {"ComboBox1", true, true, false, true},     {"SpeedButton5", true, true, true, false},
    {"SpeedButton7", false, true, true, false}, {"GroupBox14", true, false, false, true},
    {"SpeedButton10", true, true, true, false}, {"SpeedButton11", true, true, true, false},
    {"SpeedButton12", true, true, true, false}, {"SpeedButton13", true, true, true, false},
    {"SpeedButton14", true, true, true, false}, {"Panel2", true, true, true, false},
    {"RxSpinEdit7", true, false, false, true},  {"RxSpinEdit8", true, false, false, true},
    {"RxSpinEdit10", true, false, false, true}, {"RxSpinEdit11", true, false, false, true},
    {"RxSpinEdit12", true, false, false, true}, {"Label14", true, false, false, true},
    {"SpeedButton3", true, true, true, false},  {"SpeedButton4", true, true, true, false},
    {"RxSpinEdit9", true, false, false, true},  {"Label3", true, false, false, true},
    {"Label4", true, false, false, true},       {"Label5", true, false, false, true},
    {"Label8", false, false, true, true},       {"Label7", false, true, true, false},
    {"Image4", false, true, true, false},       {"Image5", true, true, true, false},
    {"Image6", false, true, true, false},       {"CheckBox1", true, false, false, true},
    {"Label13", true, false, false, true},      {"Label19", true, false, false, true},
};

// SetWirelessLink(0) selects the cable link that both tables describe.
TEST_F(ConnectionLayout, SwitchingOnAndOffMovesBetweenTheTwoFaces) {
    test::PtyPair device;
    // The pty's tty path lets the port open for real without hardware.
    window.ComPort().SetPortName(device.TtyPath());
    window.SetWirelessLink(0);

    Switch(true);
    ASSERT_TRUE(window.ComPort().IsOpen());
    ExpectState(window, kConnected, "connected");
    // The hint is in Polish until another language is chosen.
    EXPECT_EQ(Find("RxSwitch1")->toolTip(), QStringLiteral("Rozłącz ..."));

    Switch(false);
    EXPECT_FALSE(window.ComPort().IsOpen());
    ExpectState(window, kDisconnected, "disconnected");
    EXPECT_EQ(Find("RxSwitch1")->toolTip(), QStringLiteral("Połącz ..."));

    // Connecting again gives the lower bound its normal look back.
    Switch(true);
    // Label8, disabled in the disconnected face, is enabled again, and no error prompt was raised
    // over the whole cycle.
    EXPECT_TRUE(Find("Label8")->isEnabled());
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(ConnectionLayout, TheSwitchHintFollowsTheLanguageAndWhetherThePortIsOpen) {
    test::PtyPair device;
    window.ComPort().SetPortName(device.TtyPath());
    // Clicking Image15 switches the hints to English and Image12 back to Polish, as the expected
    // tooltips show; the hint also changes when the port opens or closes.
    test::LeftClick(Find("Image15"));
    EXPECT_EQ(Find("RxSwitch1")->toolTip(), QStringLiteral("Connect ..."));
    Switch(true);
    EXPECT_EQ(Find("RxSwitch1")->toolTip(), QStringLiteral("Disconnect ..."));
    test::LeftClick(Find("Image12"));
    EXPECT_EQ(Find("RxSwitch1")->toolTip(), QStringLiteral("Rozłącz ..."));
    test::LeftClick(Find("Image15"));
    EXPECT_EQ(Find("RxSwitch1")->toolTip(), QStringLiteral("Disconnect ..."));
    Switch(false);
    EXPECT_EQ(Find("RxSwitch1")->toolTip(), QStringLiteral("Connect ..."));
}

TEST_F(ConnectionLayout, TheWirelessLinkShowsItsOwnIconAndButton) {
    test::PtyPair device;
    window.ComPort().SetPortName(device.TtyPath());
    // With link 1, the connected face hides Image8, and the disconnected face shows SpeedButton9
    // instead of SpeedButton8.
    window.SetWirelessLink(1);

    Switch(true);
    EXPECT_TRUE(Find("Image8")->isHidden());
    Switch(false);
    EXPECT_TRUE(Find("SpeedButton8")->isHidden());
    EXPECT_FALSE(Find("SpeedButton9")->isHidden());
}

TEST_F(ConnectionLayout, AFailedConnectKeepsTheDisconnectedFace) {
    // A path with no device behind it, so opening fails with error 2 as the message expects.
    window.ComPort().SetPortName(QStringLiteral("/dev/qeb01-no-such-device"));
    Switch(true);
    // Exactly one error prompt.
    ASSERT_EQ(prompts.errors.size(), 1);
    EXPECT_EQ(prompts.errors.constFirst(), QStringLiteral("Unable to open com port (Error: 2)"));
    // Panel2 shown and GroupBox14 disabled, as in kDisconnected.
    EXPECT_FALSE(Find("Panel2")->isHidden());
    EXPECT_FALSE(Find("GroupBox14")->isEnabled());
}

}  // namespace
}  // namespace qeb::ui
