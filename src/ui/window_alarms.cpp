/*
 * Wires the alarm engine into the main window. The constructor makes the engine listen to the
 * session, places the events and options buttons and the tray, and connects the engine, session,
 * tray and language signals. UseNotifier and UseSound attach the optional outputs later, and each
 * applies the options again. LoadOptions and the Options dialog set m_options, and ApplyOptions
 * passes them on to the engine, the sound and the notifier. ShowActive repaints the readout, the
 * title and the tray whenever the active alarms or the language change.
 */
#include "ui/window_alarms.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include "alerts/alarm_texts.h"
#include "alerts/desktop_notifier.h"
#include "alerts/session_alarms.h"
#include "core/errors.h"
#include "options/options_file.h"
#include "ui/alarm_sound.h"
#include "ui/alarm_tray.h"
#include "ui/glyph_button.h"
#include "ui/language_texts.h"
#include "ui/options_dialog.h"
#include "ui/readout_panel.h"

namespace qeb::ui {
namespace {

constexpr Phrase kEventsHint{"Alarmy tej sesji", "Alarms of this session"};
constexpr Phrase kOptionsHint{"Opcje: alarmy, historia, MQTT", "Options: alarms, history, MQTT"};
constexpr Phrase kEventsTitle{"Alarmy - PH Controller Qeb-01", "Alarms - PH Controller Qeb-01"};
constexpr Phrase kNoEvents{"Brak alarmów w tej sesji.", "No alarms in this session."};
constexpr Phrase kAcknowledgeAll{"Potwierdź wszystkie", "Acknowledge all"};
constexpr Phrase kClose{"Zamknij", "Close"};
constexpr const char* kAlarmTitlePrefix = "ALARM: ";

// Beside the trend button, on the bare body between it and the log box.
const QRect kEventsButtonPlace(54, 175, 28, 28);
// Same row as the events button and 30 px further right, so the two 28 px buttons leave a 2 px
// gap.
const QRect kOptionsButtonPlace(84, 175, 28, 28);

}  // namespace

// The window title is read once here as the base for Title(). ShowActive later overwrites any
// title set on the window after this.
WindowAlarms::WindowAlarms(QWidget& window, monitor::MonitoringSession& session,
                           InterfaceLanguage& language, ReadoutPanel& readout,
                           const core::Clock& clock, core::Prompts& prompts)
    : QObject(&window),
      m_window(window),
      m_session(session),
      m_language(language),
      m_readout(readout),
      m_clock(clock),
      m_prompts(prompts),
      m_baseTitle(window.windowTitle()) {
    alerts::ListenToSession(session, m_engine);
    // The tray is parented to this object and is deleted with it.
    m_tray = new AlarmTray(this);
    m_eventsButton =
        MakeGlyphButton(QStringLiteral("AlarmsButton"), QStringLiteral(":/glyph_alarms.svg"),
                        QString(), kEventsButtonPlace, &window);
    m_optionsButton =
        MakeGlyphButton(QStringLiteral("OptionsButton"), QStringLiteral(":/glyph_options.svg"),
                        QString(), kOptionsButtonPlace, &window);
    connect(m_eventsButton, &QToolButton::clicked, this, &WindowAlarms::ShowEvents);
    connect(m_optionsButton, &QToolButton::clicked, this, &WindowAlarms::ShowOptions);

    connect(&m_engine, &alerts::AlarmEngine::ActiveChanged, this, &WindowAlarms::ShowActive);
    // The tray is the context object, so this connection ends when the tray goes. Each accepted
    // frame rewrites the reading shown in the tray.
    connect(&session, &monitor::MonitoringSession::FrameAccepted, m_tray,
            [this](const link::StatusFrame&, const monitor::Readout& r, const QDateTime&) {
                m_lastReading =
                    QStringLiteral("pH %1 (%2 - %3), CO2 %4, KH %5")
                        .arg(QString::fromStdString(r.ph.text),
                             QString::fromStdString(r.rangeLow.text),
                             QString::fromStdString(r.rangeHigh.text),
                             QString::fromStdString(r.co2.text), QString::fromStdString(r.kh.text));
                ShowTrayReading();
            });
    connect(m_tray, &AlarmTray::AcknowledgeAllRequested, this,
            [this] { m_engine.AcknowledgeAll(m_clock.Now()); });
    connect(m_tray, &AlarmTray::ShowWindowRequested, this, [this] {
        m_window.showNormal();
        m_window.raise();
        m_window.activateWindow();
    });
    // Quit in the tray closes the main window.
    connect(m_tray, &AlarmTray::QuitRequested, &m_window, &QWidget::close);
    connect(&m_language, &InterfaceLanguage::Changed, this, &WindowAlarms::ApplyLanguage);
    // Called once at start, so the tooltips and tray begin in the current language and any alarm
    // already active is shown.
    ApplyLanguage();
}

void WindowAlarms::UseNotifier(alerts::DesktopNotifier& notifier) {
    m_notifier = &notifier;
    connect(&m_engine, &alerts::AlarmEngine::EventOccurred, &notifier,
            &alerts::DesktopNotifier::OnEvent);
    connect(&notifier, &alerts::DesktopNotifier::AcknowledgeRequested, this,
            [this](alerts::AlarmKind kind) { m_engine.Acknowledge(kind, m_clock.Now()); });
    // Where no notification service runs, the tray says it instead.
    connect(&notifier, &alerts::DesktopNotifier::Undelivered, m_tray, &AlarmTray::ShowMessage);
    // The options are applied again now that the notifier is set, because ApplyOptions skips a
    // missing one.
    ApplyOptions();
    ApplyLanguage();
}

void WindowAlarms::UseSound(AlarmSound& sound) {
    m_sound = &sound;
    // The sound is driven by the session's ticks.
    connect(&m_session, &monitor::MonitoringSession::Ticked, &sound, &AlarmSound::OnTick);
    // The options are applied again, since until now ApplyOptions had no sound to switch.
    ApplyOptions();
}

void WindowAlarms::LoadOptions(const QString& folder) {
    // The path is kept, so the Options dialog later writes to the same file.
    m_optionsPath = folder + QLatin1Char('/') + QLatin1String(options::kOptionsFileName);
    const options::OptionsRead read = options::ReadOptionsFile(m_optionsPath, m_language.Current());
    m_options = read.options;
    ApplyOptions();
    if (!read.warnings.isEmpty()) {
        // All warnings appear in one error box, one per line, after whatever could be read has
        // already been applied.
        m_prompts.ShowError(read.warnings.join(QLatin1Char('\n')));
    }
}

void WindowAlarms::ApplyOptions() {
    // The engine takes the options together with the current reading of the clock.
    m_engine.SetOptions(m_options.alarms, m_clock.Read());
    if (m_sound != nullptr) {
        // Sound and notifications each need the master alarm switch as well as their own switch.
        m_sound->SetEnabled(m_options.alarms.enabled && m_options.alarms.sound);
    }
    if (m_notifier != nullptr) {
        m_notifier->SetEnabled(m_options.alarms.enabled && m_options.alarms.notifications);
    }
}

void WindowAlarms::ShowMqttState(const QString& state) {
    m_mqttState = state;
    ShowTrayReading();
}

void WindowAlarms::ShowTrayReading() {
    // The MQTT line is added only after a state has been reported.
    m_tray->SetLastReading(m_mqttState.isEmpty()
                               ? m_lastReading
                               : m_lastReading + QStringLiteral("\nMQTT: ") + m_mqttState);
}

void WindowAlarms::ShowOptions() {
    // The dialog deletes itself when closed; open() shows it window-modal and returns at once.
    auto* dialog = new OptionsDialog(m_options, m_language.Current(), &m_window);
    dialog->ShowMqttState(m_mqttState);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const options::Options chosen = dialog->Value();
        // Without an earlier LoadOptions, the file is written under its plain name, which is
        // relative to the working folder.
        if (m_optionsPath.isEmpty()) {
            m_optionsPath = QLatin1String(options::kOptionsFileName);
        }
        try {
            options::WriteOptionsFile(m_optionsPath, chosen);
        } catch (const core::FileError& error) {
            // The choice still holds for this run; the box says it was not kept.
            m_prompts.ShowError(QString::fromStdString(error.what()));
        }
        // The choice is applied and announced even if writing it failed.
        m_options = chosen;
        ApplyOptions();
        emit OptionsChanged(m_options);
    });
    dialog->open();
}

void WindowAlarms::ShowEvents() {
    auto* dialog = new QDialog(&m_window);
    dialog->setObjectName(QStringLiteral("AlarmEventsDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(m_language.Text(kEventsTitle));
    dialog->resize(560, 320);
    auto* layout = new QVBoxLayout(dialog);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("AlarmEventsList"));
    // A raise says what to check; the whole sentence must be readable.
    list->setWordWrap(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const auto& events = m_engine.Events();
    // The engine's events are walked from the back, so the newest appears first.
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        list->addItem(
            QStringLiteral("%1  %2").arg(it->time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                                         alerts::EventText(*it, m_language.Current())));
    }
    if (events.empty()) {
        list->addItem(m_language.Text(kNoEvents));
    }
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* acknowledge =
        buttons->addButton(m_language.Text(kAcknowledgeAll), QDialogButtonBox::ActionRole);
    acknowledge->setObjectName(QStringLiteral("AcknowledgeAllButton"));
    // Disabled when nothing is active. Active alarms that are already acknowledged still count.
    acknowledge->setEnabled(!m_engine.ActiveAlarms().empty());
    buttons->addButton(m_language.Text(kClose), QDialogButtonBox::RejectRole);
    // The dialog is the context, so this handler goes away with it.
    connect(acknowledge, &QPushButton::clicked, dialog, [this, dialog] {
        m_engine.AcknowledgeAll(m_clock.Now());
        dialog->close();
    });
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::close);
    layout->addWidget(buttons);
    dialog->open();
}

QString WindowAlarms::Title() const {
    const std::vector<alerts::ActiveAlarm> active = m_engine.ActiveAlarms();
    const alerts::ActiveAlarm* worst = nullptr;
    for (const alerts::ActiveAlarm& alarm : active) {
        // Strictly greater, so among equal severities the earliest in the engine's list wins.
        if (worst == nullptr || alarm.severity > worst->severity) {
            worst = &alarm;
        }
    }
    if (worst == nullptr) {
        return m_baseTitle;
    }
    // With an active pH alarm the title reads, for example, "ALARM: pH 6,60 below the alarm limit
    // 6,70 - " followed by the base title.
    return QLatin1String(kAlarmTitlePrefix) +
           alerts::ShortText(worst->details, m_language.Current()) + QStringLiteral(" - ") +
           m_baseTitle;
}

void WindowAlarms::ShowActive() {
    // The first flag marks any active alarm; the second says whether the pH alarm in particular is
    // active.
    m_readout.ShowAlarm(m_engine.WorstSeverity() != alerts::Severity::None,
                        m_engine.IsActive(alerts::AlarmKind::Ph));
    m_window.setWindowTitle(Title());
    m_tray->ShowAlarms(m_engine.ActiveAlarms());
}

void WindowAlarms::ApplyLanguage() {
    const core::Language language = m_language.Current();
    m_eventsButton->setToolTip(m_language.Text(kEventsHint));
    m_optionsButton->setToolTip(m_language.Text(kOptionsHint));
    m_tray->SetLanguage(language);
    if (m_notifier != nullptr) {
        m_notifier->SetLanguage(language);
    }
    // Ends with ShowActive, so the title's alarm text also changes to the new language.
    ShowActive();
}

}  // namespace qeb::ui
