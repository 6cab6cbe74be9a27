#pragma once

#include <QDateTime>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <optional>

#include "core/clock.h"
#include "core/prompts.h"
#include "core/sleeper.h"
#include "core/stop_signals.h"
#include "link/frame_receiver.h"
#include "link/serial_link.h"
#include "link/supervision.h"
#include "monitor/monitoring_session.h"
#include "preferences/start_up.h"
#include "settings/settings_record.h"
#include "ui/language_texts.h"
#include "ui/system_screens.h"

class QCloseEvent;

namespace qeb::ui {

class ClockLabels;
class LanguageSelector;
class LinkControls;
class LinkTypeButtons;
class LogControls;
class ReadoutPanel;
class SettingsEditors;
class SettingsGroup;
class TrendLauncher;
class WindowAlarms;

// What the window needs from the world; tests hand in their own.
struct Services {
    core::Clock& clock;
    core::Sleeper& sleeper;
    core::Prompts& prompts;
};

// The program's one window, drawn as the controller. Its panels own their controls; its slots
// are the event handlers, each a few lines that call into the panels, the session and settings.
class QebMainForm : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kMakerAddress = "www.example.com";

    explicit QebMainForm(Services services, QWidget* parent = nullptr);
    ~QebMainForm() override = default;

    monitor::MonitoringSession& Session() { return m_session; }
    link::SerialLink& ComPort() { return m_session.Port(); }
    link::FrameReceiver& Receiver() { return m_session.Receiver(); }
    const monitor::Readout& CurrentReadout() const { return m_session.CurrentReadout(); }
    monitor::MeasurementLog& Log() { return m_session.Log(); }
    const link::Supervision& LinkSupervision() const { return m_session.LinkSupervision(); }

    // Where EnumComPorts gets the port names; the system's list unless a test sets another.
    void SetPortSource(std::function<QStringList()> source) { m_portSource = std::move(source); }
    // The monitors FormCreate places the window on; the system's unless a test sets others.
    void SetScreenSource(std::function<preferences::Screens()> source) {
        m_screenSource = std::move(source);
    }

    // The interface language; Polish as designed.
    bool IsPolish() const { return m_language.IsPolish(); }

    // 0 for the USB cable, 1 for the wireless transmitter.
    int WirelessLink() const;
    // Selects the link type and shows the one link-type button that stands for it.
    void SetWirelessLink(int wirelessLink);

    // The clock step of the tick: time, date and day name of one moment.
    void ShowClock(const QDateTime& now);
    // Every panel in its connected or its disconnected face.
    void ShowConnectionLayout(bool connected);

    // The creation handler's work, run once before the window is first shown: the preferences
    // of the working folder bring back port, place, language and link type, and the log is
    // armed. Every problem is shown and the start goes on.
    void FormCreate();
    // SIGTERM, SIGINT and SIGHUP close the window as the user would: the port is closed, the
    // preferences written and the log renamed.
    void CloseOnStopSignals(core::StopSignals& stopSignals);

    // The close handler's work; runs once when the window closes: the port is closed, the
    // preferences are written to the working folder of that moment and the log is finished.
    void FormClose();

    SettingsEditors& Editors() { return *m_settingsEditors; }
    WindowAlarms& Alarms() { return *m_alarms; }
    const settings::SettingsRecord& CurrentSettingsRecord() const { return m_settingsRecord; }

public slots:
    // The received-characters event: `count` bytes are waiting on the port.
    void ComPortRxChar(qint64 count);
    void CheckBox1Click();
    void Image6Click();
    void Timer1Timer();
    void RxSwitch1Click();
    void ComboBox1Change();
    void EnumComPorts();

    // The pale flags: switch to Polish or English.
    void Image12Click();
    void Image15Click();

    void SpeedButton1Click();  // load a settings file
    void SpeedButton2Click();  // save a settings file
    void SpeedButton3Click();  // send the settings
    void SpeedButton4Click();  // fetch the device's reported settings
    void SpeedButton6Click();  // factory defaults
    void SpeedButton7Click();  // restart the device
    void RxLabel1Click();      // show the settings file's folder

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CreatePanels();
    void ConnectPanels();
    void ConnectSession();
    void ApplyStartUpPlan(const preferences::StartUpPlan& plan, const QString& preferencesPath);
    void WritePreferences(const QString& path, bool polish, int wirelessLink);
    void ShowSupervisionError(const std::string& message);
    void ShowSettingsFile(const QString& path);

    Services m_services;
    monitor::MonitoringSession m_session{m_services.clock, m_services.sleeper};
    InterfaceLanguage m_language;
    LanguageSelector* m_languageSelector = nullptr;
    LinkTypeButtons* m_linkTypeButtons = nullptr;
    ClockLabels* m_clockLabels = nullptr;
    ReadoutPanel* m_readoutPanel = nullptr;
    LogControls* m_logControls = nullptr;
    TrendLauncher* m_trend = nullptr;
    SettingsEditors* m_settingsEditors = nullptr;
    SettingsGroup* m_settingsGroup = nullptr;
    LinkControls* m_linkControls = nullptr;
    WindowAlarms* m_alarms = nullptr;
    settings::SettingsRecord m_settingsRecord;
    std::function<QStringList()> m_portSource = link::AvailablePortNames;
    std::function<preferences::Screens()> m_screenSource = SystemScreens;
    QTimer* m_timer1 = nullptr;
    std::optional<int> m_fixedTickPeriodMs = link::FixedTickPeriodFromEnvironment();
    // A failed scheduled reopen is reported once while its box is still open.
    bool m_supervisionErrorShown = false;
    bool m_closed = false;
};

}  // namespace qeb::ui
