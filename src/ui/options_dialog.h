#pragma once

#include <QDialog>

#include "core/language.h"
#include "options/options.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTabWidget;

namespace qeb::ui {

// "Options…": what this program adds beyond the device's settings, one tab per group of
// qeb01-options.ini. OK checks every value and keeps the dialog open with the problems listed
// until they are mended; the caller writes the file.
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    OptionsDialog(const options::Options& current, core::Language language,
                  QWidget* parent = nullptr);

    options::Options Value() const;
    // The MQTT connection as the publisher last reported it, shown on its tab.
    void ShowMqttState(const QString& state);

    void accept() override;

private:
    void BuildAlarmsTab(const options::AlarmOptions& alarms);
    void BuildHistoryTab(const options::HistoryOptions& history);
    void BuildMqttTab(const options::MqttOptions& mqtt);

    core::Language m_language;
    options::Options m_initial;
    QTabWidget* m_tabs = nullptr;
    QLabel* m_problems = nullptr;

    QCheckBox* m_alarmsEnabled = nullptr;
    QSpinBox* m_phDelay = nullptr;
    QSpinBox* m_rangeDelay = nullptr;
    QSpinBox* m_silentAfter = nullptr;
    QCheckBox* m_sound = nullptr;
    QCheckBox* m_notifications = nullptr;

    QCheckBox* m_historyEnabled = nullptr;
    QLineEdit* m_historyFile = nullptr;
    QSpinBox* m_keepDays = nullptr;

    QCheckBox* m_mqttEnabled = nullptr;
    QLineEdit* m_host = nullptr;
    QSpinBox* m_port = nullptr;
    QCheckBox* m_tls = nullptr;
    QLineEdit* m_caFile = nullptr;
    QLineEdit* m_username = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_clientId = nullptr;
    QLineEdit* m_topicPrefix = nullptr;
    QLineEdit* m_deviceName = nullptr;
    QSpinBox* m_publishInterval = nullptr;
    QCheckBox* m_discovery = nullptr;
    QLineEdit* m_discoveryPrefix = nullptr;
    QLabel* m_mqttState = nullptr;
};

}  // namespace qeb::ui
