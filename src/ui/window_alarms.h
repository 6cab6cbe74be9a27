#pragma once

#include <QObject>
#include <QString>

#include "alerts/alarm_engine.h"
#include "core/clock.h"
#include "core/prompts.h"
#include "monitor/monitoring_session.h"
#include "options/options.h"

class QToolButton;
class QWidget;

namespace qeb::alerts {
class DesktopNotifier;
}

namespace qeb::ui {

class AlarmSound;
class AlarmTray;
class InterfaceLanguage;
class ReadoutPanel;

// The alarms as the window shows them: the engine listening to the session, the red caption and
// figure of the readout, "ALARM: " in the title, the list of the run's events and the Options
// dialog behind two buttons on the device body, and the tray. The notifier and the sound need
// the desktop's bus and sound device, so the program hands them in; tests leave them out.
class WindowAlarms : public QObject {
    Q_OBJECT
public:
    WindowAlarms(QWidget& window, monitor::MonitoringSession& session, InterfaceLanguage& language,
                 ReadoutPanel& readout, const core::Clock& clock, core::Prompts& prompts);

    alerts::AlarmEngine& Engine() { return m_engine; }
    const options::Options& CurrentOptions() const { return m_options; }
    AlarmTray& Tray() { return *m_tray; }

    void UseNotifier(alerts::DesktopNotifier& notifier);
    void UseSound(AlarmSound& sound);

    // Reads qeb01-options.ini of `folder`; what cannot be used is shown in one box.
    void LoadOptions(const QString& folder);

    // The buttons' handlers: the run's events, and the Options dialog (written on OK).
    void ShowEvents();
    void ShowOptions();

    // The MQTT connection as the publisher last reported it: in the tray's tooltip and on the
    // Options dialog's MQTT tab.
    void ShowMqttState(const QString& state);

    // The window's title for the active alarms: the base title, or "ALARM: " and the worst
    // alarm's short text in front of it.
    QString Title() const;

signals:
    // The options were saved from the dialog; the other listeners (history, MQTT) take theirs.
    void OptionsChanged(const options::Options& options);

private:
    void ApplyOptions();
    void ShowActive();
    void ApplyLanguage();
    void ShowTrayReading();

    QWidget& m_window;
    monitor::MonitoringSession& m_session;
    InterfaceLanguage& m_language;
    ReadoutPanel& m_readout;
    const core::Clock& m_clock;
    core::Prompts& m_prompts;
    alerts::AlarmEngine m_engine;
    options::Options m_options;
    QString m_optionsPath;
    AlarmTray* m_tray = nullptr;
    alerts::DesktopNotifier* m_notifier = nullptr;
    AlarmSound* m_sound = nullptr;
    QToolButton* m_eventsButton = nullptr;
    QToolButton* m_optionsButton = nullptr;
    QString m_baseTitle;
    QString m_lastReading;
    QString m_mqttState;
};

}  // namespace qeb::ui
