// The simulated controller on a pseudo-terminal plays the device for the real window: frames reach
// the readout, the window's commands reach the device, and a cable pulled and put back at the
// same path is found again by the scheduled reconnect.

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QToolButton>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "qeb01-sim/sim_device.h"
#include "qeb01-sim/simulated_port.h"
#include "support/event_wait.h"
#include "support/recording_prompts.h"
#include "support/recording_sleeper.h"
#include "support/test_clock.h"
#include "support/window_test.h"
#include "ui/qeb_main_form.h"
#include "ui/rx_switch.h"

namespace qeb::ui {
namespace {

using Kind = sim::ReceivedCommand::Kind;

// Each test gets a fresh temporary folder, a simulated port at a path inside it, a device and the
// real window built on a test clock, sleeper and prompt recorder.
class SimulatedController : public testing::Test {
protected:
    // The port has already taken its path from the folder by now, since members are built before
    // SetUp runs.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    template <typename T = QWidget>
    T* Find(const char* name) {
        // A missing widget records a failure that names it and then returns null. ASSERT cannot be
        // used here because the function returns a value.
        auto* widget = window.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void TickAt(int minute, int second) {
        // Puts the test clock at 18:minute:second and then runs the window's one-second handler
        // once, so each tick lands on a second the test chooses.
        clock.SetTime(18, minute, second);
        window.Timer1Timer();
    }
    void PressSwitch() {
        auto* rxSwitch = Find<RxSwitch>("RxSwitch1");
        const QPointF at(5, 5);
        // The press is placed at (5, 5) inside the switch, with the matching global position.
        // sendEvent delivers it before returning.
        QMouseEvent press(QEvent::MouseButtonPress, at, rxSwitch->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rxSwitch, &press);
    }
    // The user types the simulator's path into the drop-down and turns the switch on.
    void Connect() {
        Find<QComboBox>("ComboBox1")->setEditText(QString::fromStdString(port.LinkPath()));
        // The change handler is called directly after the text is set, so the window takes the
        // typed path before the first tick and the switch press.
        window.ComboBox1Change();
        TickAt(0, 0);
        PressSwitch();
        // A fatal failure here ends only this helper. Callers that need the link should not go on
        // if it fails.
        ASSERT_TRUE(window.ComPort().IsOpen());
    }

    // The device's frames, one a second of its own time, until the window shows what `shown`
    // waits for. `beforeEachFrame` can hold the device where the test needs it.
    bool StreamUntil(const std::function<bool()>& shown,
                     const std::function<void()>& beforeEachFrame = {}) {
        // Twelve frames at 150 ms of waiting each bound a failing wait to about two seconds.
        constexpr int kMaxFrames = 12;
        for (int i = 0; i < kMaxFrames; ++i) {
            if (beforeEachFrame) {
                // This runs before NextFrame, so a pH held here is the one the frame carries.
                beforeEachFrame();
            }
            port.Write(device.NextFrame(deviceMs));
            // Device time moves one second per frame, whether or not the window has shown anything
            // yet.
            deviceMs += 1000;
            if (test::WaitUntil(shown, 150)) {
                return true;
            }
        }
        return false;
    }
    // The pointer to member picks which label of the current readout to read.
    std::string Label(const monitor::ReadoutLabel monitor::Readout::*label) {
        return (window.CurrentReadout().*label).text;
    }

    // What the device made of the bytes the window wrote.
    std::vector<sim::ReceivedCommand> DeviceReceives() {
        std::string bytes;
        test::WaitUntil(
            [&] {
                bytes += port.ReadAvailable();
                // Waits up to 2 s for at least one full command's worth of characters.
                return bytes.size() >= sim::SimDevice::kCommandLengthChars;
            },
            2000);
        // A further 50 ms gathers any bytes that follow, so a second command would show up as a
        // second entry instead of going unseen.
        test::RunEventLoopFor(50);
        bytes += port.ReadAvailable();
        std::cout << "[ device   ] received \"" << bytes << "\"\n";
        // The device parses what arrived at its current time, which updates its settings as a side
        // effect.
        return device.Receive(bytes, deviceMs);
    }

    void SetEditors(double phMin, double phMax, double alarm, int kh, int brightness,
                    int contrast) {
        test::SetSettingsEditors(window, phMin, phMax, alarm, kh, brightness, contrast);
    }
    QStringList EditorTexts() {
        QStringList texts;
        // The names are read in the order SetEditors takes its values (pH min, pH max, alarm, KH,
        // brightness, contrast), so the two lists line up.
        for (const char* name : {"RxSpinEdit7", "RxSpinEdit8", "RxSpinEdit11", "RxSpinEdit12",
                                 "RxSpinEdit9", "RxSpinEdit10"}) {
            texts << Find<QAbstractSpinBox>(name)->text();
        }
        return texts;
    }
    void Click(const char* name) {
        auto* button = Find<QToolButton>(name);
        // A disabled button ignores click(), so the test fails here with the button's name instead
        // of silently doing nothing.
        ASSERT_TRUE(button->isEnabled() && button->isVisibleTo(&window)) << name;
        button->click();
    }

    // Members are built in declaration order: the folder comes before the port whose path lies
    // inside it, and the window comes after the clock, sleeper and prompts it is built from.
    QTemporaryDir dir;
    sim::SimulatedPort port{dir.filePath(QStringLiteral("qeb01")).toStdString()};
    sim::SimDevice device{5};
    // The device's own time in milliseconds, passed to NextFrame and Receive.
    std::int64_t deviceMs = 0;
    test::TestClock clock;
    test::RecordingSleeper sleeper;
    test::RecordingPrompts prompts;
    QebMainForm window{{clock, sleeper, prompts}};
};

using monitor::Readout;

TEST_F(SimulatedController, FramesReachTheReadout) {
    Connect();
    ASSERT_TRUE(StreamUntil([&] { return window.CurrentReadout().ph.visible; }));
    const std::string ph = Label(&Readout::ph);
    // The pH wanders, so only the label's shape is checked: four characters with the dot second.
    ASSERT_EQ(ph.size(), 4u);
    EXPECT_EQ(ph[1], '.');
    EXPECT_EQ(Label(&Readout::rangeLow), "6,90");
    EXPECT_EQ(Label(&Readout::rangeHigh), "7,10");
    // The alarm limits are the range widened by the alarm margin of 0,20 on each side.
    EXPECT_EQ(Label(&Readout::alarmLow), "6,70");
    EXPECT_EQ(Label(&Readout::alarmHigh), "7,30");
    EXPECT_EQ(Label(&Readout::co2), "--.-") << "no KH, no CO2 figure";
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

TEST_F(SimulatedController, OutputsAndCo2ShowWhatTheDeviceSwitched) {
    Connect();
    device.SetSettings({100, 14, 710, 690, 20, 4});
    // Held below the range: O2 on, and 3 x 4 x 10^(7 - 6) ppm is past the device's limit.
    ASSERT_TRUE(
        StreamUntil([&] { return window.CurrentReadout().o2On; }, [&] { device.SetPhCents(600); }));
    EXPECT_FALSE(window.CurrentReadout().co2On);
    EXPECT_EQ(Label(&Readout::ph), "6.00");
    EXPECT_EQ(Label(&Readout::co2), ">100!");
    EXPECT_EQ(Label(&Readout::kh), "04");

    // Held above it: CO2 on, 0,4 ppm.
    ASSERT_TRUE(StreamUntil([&] { return window.CurrentReadout().co2On; },
                            [&] { device.SetPhCents(850); }));
    EXPECT_FALSE(window.CurrentReadout().o2On);
    EXPECT_EQ(Label(&Readout::ph), "8.50");
    EXPECT_EQ(Label(&Readout::co2), "00,4");
}

TEST_F(SimulatedController, SettingsSentFromTheWindowReachTheDeviceAndComeBack) {
    Connect();
    ASSERT_TRUE(StreamUntil([&] { return Label(&Readout::rangeLow) == "6,90"; }));

    SetEditors(6.5, 7.4, 0.3, 5, 80, 12);
    Click("SpeedButton3");
    const auto received = DeviceReceives();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].kind, Kind::Settings);
    // The device receives one 32-character command.
    EXPECT_EQ(received[0].bytes, "08001200704000605003000500000011");
    EXPECT_EQ(received[0].Describe(), "received settings 08001200704000605003000500000011");
    // The editor values 6.5, 7.4, 0.3, 5, 80 and 12 come back in the device's order: brightness
    // 80, contrast 12, high 740, low 650, alarm 30, KH 5.
    EXPECT_EQ(device.Settings(), (sim::DeviceSettings{80, 12, 740, 650, 30, 5}));

    // The device reports the new range in its next frames.
    EXPECT_TRUE(StreamUntil([&] {
        return Label(&Readout::rangeLow) == "6,50" && Label(&Readout::rangeHigh) == "7,40" &&
               Label(&Readout::kh) == "05";
    }));
    // The new alarm margin of 0,30 moves the limits to 650 - 30 = 620 and 740 + 30 = 770.
    EXPECT_EQ(Label(&Readout::alarmLow), "6,20");
    EXPECT_EQ(Label(&Readout::alarmHigh), "7,70");

    // Changed on the device itself: the fetch brings what the device reports, not what was sent.
    device.SetSettings({60, 9, 720, 680, 15, 8});
    ASSERT_TRUE(StreamUntil([&] { return Label(&Readout::rangeLow) == "6,80"; }));
    // Values different from the device's are typed in first, so the expected texts can only come
    // from the fetch.
    SetEditors(6.9, 7.1, 0.2, 0, 100, 14);
    Click("SpeedButton4");
    EXPECT_EQ(EditorTexts(), (QStringList{"6,80", "7,20", "0,15", "8", "60", "9"}));
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

TEST_F(SimulatedController, FactoryResetAndRestartFromTheWindow) {
    Connect();
    device.SetSettings({60, 9, 820, 780, 15, 8});
    ASSERT_TRUE(StreamUntil([&] { return Label(&Readout::rangeLow) == "7,80"; }));

    Click("SpeedButton6");
    auto received = DeviceReceives();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].kind, Kind::FactoryReset);
    EXPECT_EQ(received[0].bytes, std::string(32, '2'));
    EXPECT_EQ(device.Settings(), sim::kFactorySettings);
    EXPECT_TRUE(StreamUntil([&] { return Label(&Readout::rangeLow) == "6,90"; }));

    Click("SpeedButton7");
    received = DeviceReceives();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].kind, Kind::Restart);
    EXPECT_EQ(received[0].bytes, std::string(32, '3'));
    const std::int64_t restartedAt = deviceMs;
    // The device is stepped without writing anything, to prove that every frame is empty until the
    // restart silence has run out.
    for (; deviceMs < restartedAt + sim::SimDevice::kRestartSilenceMs; deviceMs += 1000) {
        EXPECT_TRUE(device.NextFrame(deviceMs).empty()) << "silent while restarting";
    }
    EXPECT_TRUE(
        StreamUntil([&] { return Label(&Readout::ph) == "8.12"; }, [&] { device.SetPhCents(812); }))
        << "frames again after the restart";
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

TEST_F(SimulatedController, UnpluggedAndPluggedBackAtTheSamePath) {
    Connect();
    ASSERT_TRUE(StreamUntil([&] { return Label(&Readout::ph).starts_with("7."); }));

    port.Unplug();
    EXPECT_TRUE(test::WaitUntil([&] { return !window.ComPort().IsOpen(); }, 2000))
        << "the hang-up closes the port";
    const double cpuBefore = test::ProcessCpuMs();
    test::RunEventLoopFor(1000);
    // Less than 200 ms of processor time over one second of event loop shows the window is not
    // spinning on the dead port.
    EXPECT_LT(test::ProcessCpuMs() - cpuBefore, 200.0) << "no busy loop while unplugged";
    // Ticks at seconds 1 to 3 must not reopen the port while the cable is out.
    for (int second = 1; second <= 3; ++second) {
        TickAt(0, second);
    }
    EXPECT_FALSE(window.ComPort().IsOpen());

    // The same path now leads to a new terminal, which the window has to open afresh.
    port.Replug();
    TickAt(0, 4);
    EXPECT_FALSE(window.ComPort().IsOpen()) << "only the reconnect second opens again";
    TickAt(0, 5);
    ASSERT_TRUE(window.ComPort().IsOpen());
    EXPECT_TRUE(
        StreamUntil([&] { return Label(&Readout::ph) == "8.20"; }, [&] { device.SetPhCents(820); }))
        << "readings again from the new tty at the same path";
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join('\n').toStdString();
}

}  // namespace
}  // namespace qeb::ui
