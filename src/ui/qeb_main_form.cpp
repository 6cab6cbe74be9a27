/*
 * Builds the controller window, wires each panel's signals to the handler slots, and ties the
 * monitoring session's port, readout, trend and log signals to the panels. A single-shot timer
 * started at zero delay re-arms itself on every run, updates the clock and runs the session's
 * supervision tick, which may reopen the port. Most settings and command handlers wrap their steps
 * in ReportingErrors, so a std::exception becomes an error box. The session, the interface
 * language and the settings record are shared by several handlers. FormCreate restores the
 * preferences, and FormClose, guarded by m_closed, releases the port, writes the preferences and
 * finishes the log.
 */
#include "ui/qeb_main_form.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QPalette>
#include <QToolButton>

#include "core/errors.h"
#include "link/device_commands.h"
#include "link/port_list.h"
#include "preferences/preferences.h"
#include "settings/settings_command.h"
#include "settings/settings_file.h"
#include "ui/clickable_label.h"
#include "ui/clock_labels.h"
#include "ui/fonts.h"
#include "ui/language_selector.h"
#include "ui/link_controls.h"
#include "ui/link_type_buttons.h"
#include "ui/log_controls.h"
#include "ui/readout_panel.h"
#include "ui/reporting_errors.h"
#include "ui/rx_switch.h"
#include "ui/settings_editors.h"
#include "ui/settings_group.h"
#include "ui/svg_picture.h"
#include "ui/trend_launcher.h"
#include "ui/window_alarms.h"

namespace qeb::ui {
namespace {

// The light grey of the system's active window border, which the window is painted in.
const QColor kActiveBorderGrey(0xB4, 0xB4, 0xB4);
const QColor kDefaultTextColor(Qt::white);
// The device needs a moment to take new settings; the busy look tells the user so.
constexpr int kSettleAfterSendMs = 800;

}  // namespace

// The panels are created before they are connected, because ConnectPanels and ConnectSession
// dereference the panel pointers that CreatePanels fills.
QebMainForm::QebMainForm(Services services, QWidget* parent)
    : QWidget(parent), m_services(services) {
    setObjectName(QStringLiteral("TForm1"));
    setWindowTitle(QStringLiteral("PH Controller Qeb-01 - ") + QLatin1String(kMakerAddress));
    setFont(PixelFont(11, true));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kActiveBorderGrey);
    // Window text is white in both the active and the inactive group, so labels keep their colour
    // when the window loses focus.
    palette.setColor(QPalette::Active, QPalette::WindowText, kDefaultTextColor);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, kDefaultTextColor);
    setPalette(palette);
    setAutoFillBackground(true);
    // The size matches the front-panel picture: it is 345 wide and placed at 118 with a height of
    // 505, and 118 + 505 = 623.
    setFixedSize(345, 623);
    // This is only the starting place; a position in the start-up plan moves the window again in
    // ApplyStartUpPlan.
    move(preferences::kDesignedPosition);

    CreatePanels();
    ConnectPanels();
    ConnectSession();

    m_timer1 = new QTimer(this);
    m_timer1->setObjectName(QStringLiteral("Timer1"));
    m_timer1->setSingleShot(true);
    m_timer1->setTimerType(Qt::PreciseTimer);
    connect(m_timer1, &QTimer::timeout, this, &QebMainForm::Timer1Timer);
    // With a delay of 0, the first tick runs from the event loop once it is running, not inside
    // the constructor. Timer1Timer then sets every later delay itself.
    m_timer1->start(0);
}

void QebMainForm::CreatePanels() {
    // Created in this order, which is their stacking order: the front panel lowest, since
    // everything else lies on its picture.
    (new SvgPicture(QStringLiteral("Image3"), QStringLiteral(":/front_panel.svg"), this))
        ->setGeometry(0, 118, 345, 505);
    m_languageSelector = new LanguageSelector(m_language, this);
    m_linkTypeButtons = new LinkTypeButtons(m_language, this);
    m_clockLabels = new ClockLabels(m_language, this);
    m_readoutPanel = new ReadoutPanel(this);
    m_logControls = new LogControls(m_language, this);
    m_trend = new TrendLauncher(*this, m_services.prompts);
    // The port is passed as a callable, so the trend reads the port name at the moment it asks,
    // not the name at creation.
    m_trend->SetCurrentPort([this] { return m_session.Port().PortName(); });
    m_settingsEditors = new SettingsEditors(m_language, this);
    m_settingsGroup = new SettingsGroup(m_language, this);
    m_linkControls = new LinkControls(m_language, this);
    // Created last because it keeps references to the readout panel and the session, which must
    // already exist.
    m_alarms = new WindowAlarms(*this, m_session, m_language, *m_readoutPanel, m_services.clock,
                                m_services.prompts);
}

void QebMainForm::ConnectPanels() {
    connect(m_languageSelector, &LanguageSelector::PalePolishFlagClicked, this,
            &QebMainForm::Image12Click);
    connect(m_languageSelector, &LanguageSelector::PaleEnglishFlagClicked, this,
            &QebMainForm::Image15Click);
    // This runs once right away and again on every language change, so the trend tooltip and the
    // trend language start in the current language.
    const auto trendTexts = [this] {
        m_trend->Button()->setToolTip(m_language.Text(texts::kTrendHint));
        m_trend->SetLanguage(m_language.Current());
    };
    // The trend is the context object, so the connection ends if m_trend is destroyed.
    connect(&m_language, &InterfaceLanguage::Changed, m_trend, trendTexts);
    trendTexts();
    connect(m_clockLabels, &ClockLabels::Clicked, this,
            [this] { m_services.prompts.OpenDateTimeSettings(); });
    connect(m_logControls, &LogControls::LogBoxClicked, this, &QebMainForm::CheckBox1Click);
    connect(m_logControls, &LogControls::ShowFolderClicked, this, &QebMainForm::Image6Click);
    connect(m_settingsGroup->LoadButton(), &QToolButton::clicked, this,
            &QebMainForm::SpeedButton1Click);
    connect(m_settingsGroup->SaveButton(), &QToolButton::clicked, this,
            &QebMainForm::SpeedButton2Click);
    connect(m_settingsGroup->SendButton(), &QToolButton::clicked, this,
            &QebMainForm::SpeedButton3Click);
    connect(m_settingsGroup->FetchButton(), &QToolButton::clicked, this,
            &QebMainForm::SpeedButton4Click);
    connect(m_settingsGroup->FactoryButton(), &QToolButton::clicked, this,
            &QebMainForm::SpeedButton6Click);
    connect(m_settingsGroup->FileNameLabel(), &ClickableLabel::Clicked, this,
            &QebMainForm::RxLabel1Click);
    connect(m_linkControls, &LinkControls::PortTextChanged, this, &QebMainForm::ComboBox1Change);
    // Entering the port box and the refresh button both refill the port list through the same
    // handler.
    connect(m_linkControls, &LinkControls::Entered, this, &QebMainForm::EnumComPorts);
    connect(m_linkControls, &LinkControls::RefreshClicked, this, &QebMainForm::EnumComPorts);
    connect(m_linkControls, &LinkControls::SwitchClicked, this, &QebMainForm::RxSwitch1Click);
    connect(m_linkControls, &LinkControls::RestartClicked, this, &QebMainForm::SpeedButton7Click);
}

void QebMainForm::ConnectSession() {
    // The port reports how many bytes are waiting. ComPortRxChar hands that count to the session,
    // whose ReadoutChanged then redraws the readout panel.
    connect(&m_session.Port(), &link::SerialLink::RxChar, this, &QebMainForm::ComPortRxChar);
    connect(&m_session, &monitor::MonitoringSession::ReadoutChanged, m_readoutPanel,
            &ReadoutPanel::Render);
    connect(&m_session, &monitor::MonitoringSession::FrameAccepted, m_trend,
            [this](const link::StatusFrame& frame, const monitor::Readout&, const QDateTime& at) {
                m_trend->AddFrame(frame, at);
            });
    // A modal box inside the received-characters event would run further frames inside it, so
    // the failure is shown after the handler has returned.
    connect(&m_session, &monitor::MonitoringSession::LogFailed, this,
            [this](const QString& message, bool firstReport, const QDateTime&) {
                // A box is queued only when firstReport is true, so repeated log failures do not
                // each raise a box.
                if (firstReport) {
                    QMetaObject::invokeMethod(
                        this, [this, message] { m_services.prompts.ShowError(message); },
                        Qt::QueuedConnection);
                }
            });
    // Connected to toggled, so logging follows the box also when its checked state is set from
    // code.
    connect(m_logControls->LogBox(), &QCheckBox::toggled, &m_session,
            &monitor::MonitoringSession::SetLogWanted);
}

int QebMainForm::WirelessLink() const {
    return m_linkTypeButtons->WirelessLink();
}

void QebMainForm::SetWirelessLink(int wirelessLink) {
    m_linkTypeButtons->SetWirelessLink(wirelessLink);
}

void QebMainForm::Image12Click() {
    m_language.Choose(Language::Polish);
}

void QebMainForm::Image15Click() {
    m_language.Choose(Language::English);
}

void QebMainForm::ShowClock(const QDateTime& now) {
    m_clockLabels->ShowClock(now);
}

void QebMainForm::ShowConnectionLayout(bool connected) {
    m_linkTypeButtons->ShowConnected(connected);
    m_linkControls->ShowConnected(connected);
    m_settingsGroup->ShowConnected(connected);
    m_readoutPanel->ShowConnected(connected);
    m_settingsEditors->ShowConnected(connected);
    m_clockLabels->ShowConnected(connected);
    m_logControls->ShowConnected(connected);
}

void QebMainForm::ComPortRxChar(qint64 count) {
    m_session.ReadPort(count);
}

// The hold is timed through the services' sleeper.
void QebMainForm::CheckBox1Click() {
    m_logControls->HoldAfterClick(m_services.sleeper);
}

void QebMainForm::Image6Click() {
    m_services.prompts.OpenFolder(QDir::currentPath());
}

// The plan uses the window's frame size and the screen source, so a test must call SetScreenSource
// before this. The log is armed only after all start-up boxes have been shown.
void QebMainForm::FormCreate() {
    const QString path = preferences::PreferencesPath(QDir::currentPath());
    ApplyStartUpPlan(preferences::PlanStartUp(preferences::ReadPreferences(path),
                                              frameGeometry().size(), m_screenSource()),
                     path);
    m_session.Log().ArmLog();
    m_alarms->LoadOptions(QDir::currentPath());
}

// Each part of the plan is applied on its own, and the error, if any, comes last. For example, a
// plan with language AsDesigned and link Unchanged leaves the window's language and link type as
// they are.
void QebMainForm::ApplyStartUpPlan(const preferences::StartUpPlan& plan,
                                   const QString& preferencesPath) {
    if (plan.screenTooSmall) {
        m_services.prompts.ShowMessage(QString::fromLatin1(preferences::kScreenTooSmallMessage));
    }
    if (plan.portText) {
        m_linkControls->RestorePortText(*plan.portText);
        // The restored text is shown in the box and also sets the port's name, so a later connect
        // opens that port.
        m_session.Port().SetPortName(link::PortNameForText(*plan.portText));
    }
    if (plan.position) {
        move(*plan.position);
    }
    if (plan.language != preferences::LanguageChoice::AsDesigned) {
        m_language.Choose(plan.language == preferences::LanguageChoice::Polish ? Language::Polish
                                                                               : Language::English);
    }
    if (plan.link != preferences::LinkChoice::Unchanged) {
        SetWirelessLink(plan.link == preferences::LinkChoice::Wireless ? 1 : 0);
    }
    if (plan.firstRun) {
        // On a first run, the file is written with Polish and the cable link, whatever the plan
        // chose above.
        WritePreferences(preferencesPath, true, 0);
    }
    if (!plan.error.isEmpty()) {
        m_services.prompts.ShowError(plan.error);
    }
}

// Only core::FileError is caught. Its message is shown, and the caller goes on with its own next
// steps.
void QebMainForm::WritePreferences(const QString& path, bool polish, int wirelessLink) {
    try {
        preferences::WritePreferences(
            path, preferences::PreferencesOfWindow(m_linkControls->PortText(), frameGeometry(),
                                                   polish, wirelessLink));
    } catch (const core::FileError& error) {
        m_services.prompts.ShowError(QString::fromStdString(error.what()));
    }
}

void QebMainForm::CloseOnStopSignals(core::StopSignals& stopSignals) {
    // close() goes through closeEvent, so a signal runs the same FormClose path as a user's close.
    connect(&stopSignals, &core::StopSignals::StopRequested, this, &QWidget::close);
}

void QebMainForm::FormClose() {
    m_session.Port().Release();
    // The language and link type are read at the moment of closing.
    WritePreferences(preferences::PreferencesPath(QDir::currentPath()), IsPolish(), WirelessLink());
    // An error box runs the event loop, and the tick of a switch still on reopens the port.
    m_session.Port().Release();
    // Unsaved preferences do not keep the log from getting its final name.
    if (!m_session.Log().LogFinalized()) {
        ReportingErrors(m_services.prompts, [this] { m_session.Log().FinishLog(); });
    }
}

void QebMainForm::closeEvent(QCloseEvent* event) {
    // m_closed makes FormClose run only once, even when closeEvent arrives more than once.
    if (!m_closed) {
        m_closed = true;
        FormClose();
    }
    QWidget::closeEvent(event);
}

void QebMainForm::SpeedButton3Click() {
    // The editors' values go into m_settingsRecord, and the command is built from that record. If
    // either step throws, the busy look is never shown and the status is not refreshed.
    ReportingErrors(m_services.prompts, [this] {
        settings::BuildSettingsRecord(m_settingsEditors->Values(), m_settingsRecord);
        m_session.WriteCommand(monitor::DeviceCommandKind::Settings,
                               settings::SettingsCommand(m_settingsRecord));
        m_settingsGroup->ShowSendBusy(true);
        // The sleep blocks the event loop, so the busy look is painted right away instead of after
        // the wait.
        repaint();
        m_services.sleeper.SleepMs(kSettleAfterSendMs);
        m_settingsGroup->ShowSendBusy(false);
        // The receiver's current status is updated from the values just sent, not from a reply of
        // the device.
        settings::RefreshStatusFromSettings(m_settingsRecord, m_session.Receiver().CurrentStatus());
    });
}

void QebMainForm::SpeedButton6Click() {
    // Cancel returns before anything is sent or changed.
    if (!m_services.prompts.AskOkCancel(m_language.Text(texts::kFactoryResetQuestion))) {
        return;
    }
    // The steps run in order: the file caption is cleared, the reset is sent, the editors get the
    // factory values and a notice is shown. If the write throws, the caption stays cleared but the
    // editors keep their values.
    ReportingErrors(m_services.prompts, [this] {
        m_settingsGroup->SetFileName(QString::fromLatin1(SettingsGroup::kNoFileCaption));
        m_session.WriteCommand(monitor::DeviceCommandKind::FactoryReset,
                               link::kFactoryResetCommand);
        m_settingsEditors->SetValues(settings::kFactorySettings);
        m_services.prompts.ShowMessage(m_language.Text(texts::kFactoryResetNotice));
    });
}

void QebMainForm::SpeedButton7Click() {
    ReportingErrors(m_services.prompts, [this] {
        m_session.WriteCommand(monitor::DeviceCommandKind::Restart, link::kRestartCommand);
    });
}

void QebMainForm::SpeedButton4Click() {
    // The editors leave the file behind even when the device's values do not convert.
    m_settingsGroup->SetFileName(QString::fromLatin1(SettingsGroup::kNoFileCaption));
    ReportingErrors(m_services.prompts, [this] {
        m_settingsEditors->SetValues(settings::SettingsFromStatus(m_session.Status()));
    });
}

void QebMainForm::SpeedButton2Click() {
    const std::optional<QString> path =
        m_services.prompts.ChooseFileToSave(m_settingsGroup->PrepareFileDialog());
    if (!path) {
        return;
    }
    // The path is captured by reference, which works because ReportingErrors runs the lambda
    // before returning. The editors' current values are saved, not the device's.
    ReportingErrors(m_services.prompts, [this, &path] {
        settings::BuildSettingsRecord(m_settingsEditors->Values(), m_settingsRecord);
        settings::SaveSettingsFile(*path, m_settingsRecord, m_services.sleeper);
        ShowSettingsFile(*path);
    });
}

void QebMainForm::SpeedButton1Click() {
    const std::optional<QString> path =
        m_services.prompts.ChooseFileToOpen(m_settingsGroup->PrepareFileDialog());
    if (!path) {
        return;
    }
    ReportingErrors(m_services.prompts, [this, &path] {
        // If loading throws, the receive buffer, the editors and the caption are left untouched.
        const settings::LoadedSettings loaded = settings::LoadSettingsFile(*path, m_settingsRecord);
        // The device's own tools fed every line of the file to the receive buffer, one by one.
        m_session.Receiver().ResetReceiveBuffer();
        for (const std::string& line : loaded.lines) {
            // A pause comes before each line, so a file of n lines blocks the window for about n
            // times kSettingsLinePauseMs.
            m_services.sleeper.SleepMs(settings::kSettingsLinePauseMs);
            m_session.Receiver().AppendLine(line);
        }
        m_settingsEditors->SetValues(loaded.values);
        ShowSettingsFile(*path);
    });
}

void QebMainForm::ShowSettingsFile(const QString& path) {
    // Only the file name is shown; the folder is reached through RxLabel1Click.
    m_settingsGroup->SetFileName(QFileInfo(path).fileName());
    settings::RefreshStatusFromSettings(m_settingsRecord, m_session.Receiver().CurrentStatus());
}

void QebMainForm::RxLabel1Click() {
    m_services.prompts.OpenFolder(m_settingsGroup->FolderHint());
}

void QebMainForm::Timer1Timer() {
    // Armed first, so that the tick goes on while an error box of this run is open.
    const QDateTime now = m_services.clock.Now();
    // m_fixedTickPeriodMs is empty unless the environment sets a period; NextTickDelayMs computes
    // the delay from it and the current time.
    m_timer1->start(link::NextTickDelayMs(now, m_fixedTickPeriodMs));
    ShowClock(now);
    // The tick is given whether the port text is empty and whether the switch is on. It returns
    // whether the switch is shown, whether the port was reopened, and any reopen error.
    const link::TickResult tick = m_session.SupervisionTick(
        now, m_linkControls->PortText().isEmpty(), m_linkControls->Switch()->IsOn());
    m_linkControls->ShowSwitch(tick.switchVisible);
    if (tick.reconnected) {
        // After a reopen, send and fetch are offered only when the reopen had no error.
        m_settingsGroup->ShowSendAndFetch(!tick.reconnectError);
    }
    if (tick.reconnectError) {
        ShowSupervisionError(*tick.reconnectError);
    }
}

void QebMainForm::RxSwitch1Click() {
    const bool on = m_linkControls->Switch()->IsOn();
    // The switch has already changed when this runs, so `on` is the state the user asked for.
    if (on) {
        try {
            // A link value of 1 selects the wireless transmitter.
            m_session.Connect(WirelessLink() == 1);
        } catch (const core::SerialError& error) {
            // Back to off, so that the switch agrees with the disconnected window and the tick
            // does not reopen the port behind the user's back.
            m_linkControls->Switch()->SetOn(false);
            m_services.prompts.ShowError(QString::fromStdString(error.Shown()));
            return;
        }
        m_settingsGroup->ShowSendAndFetch(true);
    } else {
        m_session.Disconnect();
    }
    // Not reached when the connect fails, so the window keeps its disconnected face.
    ShowConnectionLayout(on);
}

void QebMainForm::ComboBox1Change() {
    const QString text = m_linkControls->PortText();
    try {
        // On a SerialError the box keeps the typed text and the port keeps its previous name.
        m_session.Port().SetPortName(link::PortNameForText(text));
    } catch (const core::SerialError& error) {
        m_services.prompts.ShowError(QString::fromStdString(error.Shown()));
        return;
    }
    // The selection follows the name the port actually took, which can differ from the typed text.
    m_linkControls->SetSelectedPort(m_session.Port().PortName());
    if (!link::KeepsTypedText(text)) {
        m_linkControls->SetPortText(QString());
    }
}

void QebMainForm::EnumComPorts() {
    // The names come from m_portSource, which a test can replace. A false result from RefillList
    // brings up the no-port message.
    if (!m_linkControls->RefillList(m_portSource())) {
        m_services.prompts.ShowMessage(NoPortMessage());
    }
}

void QebMainForm::ShowSupervisionError(const std::string& message) {
    // The timer keeps ticking while the box is open, so a second failed reopen during that time
    // returns here without a second box. The flag is cleared after the box closes, so later
    // failures are reported again.
    if (m_supervisionErrorShown) {
        return;
    }
    m_supervisionErrorShown = true;
    m_services.prompts.ShowError(QString::fromStdString(message));
    m_supervisionErrorShown = false;
}

}  // namespace qeb::ui
