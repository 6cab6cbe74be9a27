/*
 * Presents the program's own options in a dialog with three tabs, alarms, history and MQTT, each
 * filled from one group of the options it is given. The build functions keep a pointer to every
 * field widget; Value reads them all back onto a copy of the initial options, so parts not shown
 * on a tab pass through unchanged. OK runs the shared validation; on problems they appear in a red
 * plain-text label and the dialog stays open, otherwise it closes and the caller reads Value.
 * Every visible text is chosen per string between Polish and English by Say.
 */
#include "ui/options_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <limits>

#include "options/options_file.h"

namespace qeb::ui {
namespace {

// A Polish and an English text for one phrase, both UTF-8 literals.
struct Words {
    const char* polish;
    const char* english;
};

// Any language other than Polish gets the English text.
QString Say(const Words& words, core::Language language) {
    return QString::fromUtf8(language == core::Language::Polish ? words.polish : words.english);
}

// The spin boxes take any whole number, so that a value out of its range reaches the checks
// and gets their message instead of being clamped silently.
QSpinBox* WholeNumber(const char* name, int value, const QString& suffix, QWidget* parent) {
    // For example a port of 70000 is kept as typed and reaches the checks unchanged.
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    box->setValue(value);
    // The suffix is display only; value() returns the bare number.
    box->setSuffix(suffix);
    return box;
}

QLineEdit* Text(const char* name, const QString& value, QWidget* parent) {
    auto* edit = new QLineEdit(value, parent);
    edit->setObjectName(QLatin1String(name));
    return edit;
}

QCheckBox* Tick(const char* name, const QString& caption, bool value, QWidget* parent) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(value);
    return box;
}

}  // namespace

OptionsDialog::OptionsDialog(const options::Options& current, core::Language language,
                             QWidget* parent)
    : QDialog(parent), m_language(language), m_initial(current) {
    setObjectName(QStringLiteral("OptionsDialog"));
    setWindowTitle(
        Say({"Opcje - PH Controller Qeb-01", "Options - PH Controller Qeb-01"}, language));
    auto* layout = new QVBoxLayout(this);
    m_tabs = new QTabWidget(this);
    layout->addWidget(m_tabs);
    // Each build function sets the member widgets that Value reads, so all three must run before
    // Value or accept.
    BuildAlarmsTab(current.alarms);
    BuildHistoryTab(current.history);
    BuildMqttTab(current.mqtt);

    // Plain text, so a message that quotes a file name or a host is not read as markup.
    m_problems = new QLabel(this);
    m_problems->setObjectName(QStringLiteral("OptionsProblems"));
    m_problems->setTextFormat(Qt::PlainText);
    m_problems->setWordWrap(true);
    m_problems->setStyleSheet(QStringLiteral("color: #b00000"));
    // Hidden until a failed OK puts problems into it.
    m_problems->hide();
    layout->addWidget(m_problems);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Only Cancel gets a translated caption; OK keeps the caption Qt gives it.
    buttons->button(QDialogButtonBox::Cancel)->setText(Say({"Anuluj", "Cancel"}, language));
    // accept is this class's override, so OK runs the checks before closing.
    connect(buttons, &QDialogButtonBox::accepted, this, &OptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &OptionsDialog::reject);
    layout->addWidget(buttons);
}

void OptionsDialog::BuildAlarmsTab(const options::AlarmOptions& alarms) {
    auto* page = new QWidget(m_tabs);
    auto* form = new QFormLayout(page);
    const QString seconds = QStringLiteral(" s");
    const QString minutes = QStringLiteral(" min");
    // A checkbox added with addRow alone spans the whole row, with no label column.
    m_alarmsEnabled = Tick("AlarmsEnabled", Say({"Alarmy włączone", "Alarms on"}, m_language),
                           alarms.enabled, page);
    form->addRow(m_alarmsEnabled);
    m_phDelay = WholeNumber("PhDelay", alarms.phDelaySeconds, seconds, page);
    form->addRow(Say({"Alarm pH po", "pH alarm after"}, m_language), m_phDelay);
    // Minutes here, against seconds for the two other delays, match the option field each value
    // goes into.
    m_rangeDelay = WholeNumber("RangeDelay", alarms.rangeDelayMinutes, minutes, page);
    form->addRow(
        Say({"pH poza zakresem - ostrzeżenie po", "pH out of range - warning after"}, m_language),
        m_rangeDelay);
    m_silentAfter = WholeNumber("SilentAfter", alarms.silentAfterSeconds, seconds, page);
    form->addRow(
        Say({"Brak danych z urządzenia - alarm po", "No data from the controller - alarm after"},
            m_language),
        m_silentAfter);
    m_sound = Tick("AlarmSound", Say({"Dźwięk co 30 s", "Sound every 30 s"}, m_language),
                   alarms.sound, page);
    form->addRow(m_sound);
    m_notifications = Tick("AlarmNotifications",
                           Say({"Powiadomienia na pulpicie", "Desktop notifications"}, m_language),
                           alarms.notifications, page);
    form->addRow(m_notifications);
    m_tabs->addTab(page, Say({"Alarmy", "Alarms"}, m_language));
}

void OptionsDialog::BuildHistoryTab(const options::HistoryOptions& history) {
    auto* page = new QWidget(m_tabs);
    auto* form = new QFormLayout(page);
    m_historyEnabled =
        Tick("HistoryEnabled",
             Say({"Historia pomiarów włączona", "Keep a history of readings"}, m_language),
             history.enabled, page);
    form->addRow(m_historyEnabled);
    m_historyFile = Text("HistoryFile", history.file, page);
    form->addRow(Say({"Plik", "File"}, m_language), m_historyFile);
    m_keepDays = WholeNumber("KeepReadingsDays", history.keepReadingsDays,
                             Say({" dni", " days"}, m_language), page);
    // In that case the spin box starts at the sentinel, because WholeNumber was given
    // history.keepReadingsDays.
    if (history.keepReadingsDays == options::kKeepEveryReading) {
        // The file gave no usable number of days. Shown as what it does, and kept so until the
        // user sets a number: a refused value never turns into one that deletes readings.
        m_keepDays->setRange(options::kKeepEveryReading, std::numeric_limits<int>::max());
        m_keepDays->setSpecialValueText(Say(
            {"zawsze (nie podano poprawnej liczby dni)", "ever (no valid number of days given)"},
            m_language));
        m_keepDays->setValue(options::kKeepEveryReading);
    }
    form->addRow(Say({"Pojedyncze odczyty przechowuj", "Keep single readings for"}, m_language),
                 m_keepDays);
    m_tabs->addTab(page, Say({"Historia", "History"}, m_language));
}

void OptionsDialog::BuildMqttTab(const options::MqttOptions& mqtt) {
    auto* page = new QWidget(m_tabs);
    auto* form = new QFormLayout(page);
    m_mqttEnabled = Tick("MqttEnabled",
                         Say({"Wysyłaj do brokera MQTT (Home Assistant)",
                              "Publish to an MQTT broker (Home Assistant)"},
                             m_language),
                         mqtt.enabled, page);
    form->addRow(m_mqttEnabled);
    m_host = Text("MqttHost", mqtt.host, page);
    form->addRow(Say({"Broker", "Broker"}, m_language), m_host);
    // No suffix: the port is a bare number.
    m_port = WholeNumber("MqttPort", mqtt.port, QString(), page);
    form->addRow(Say({"Port", "Port"}, m_language), m_port);
    m_tls = Tick("MqttTls", QStringLiteral("TLS"), mqtt.tls, page);
    form->addRow(m_tls);
    m_caFile = Text("MqttCaFile", mqtt.caFile, page);
    // The placeholder shows only while the field is empty; an empty field is saved as empty.
    m_caFile->setPlaceholderText(
        Say({"certyfikaty systemu", "the system's certificates"}, m_language));
    form->addRow(Say({"Certyfikat CA", "CA certificate"}, m_language), m_caFile);
    m_username = Text("MqttUsername", mqtt.username, page);
    form->addRow(Say({"Użytkownik", "User name"}, m_language), m_username);
    m_password = Text("MqttPassword", mqtt.password, page);
    // Password mode hides the characters on screen; text() still returns them in full for Value.
    m_password->setEchoMode(QLineEdit::Password);
    form->addRow(Say({"Hasło", "Password"}, m_language), m_password);
    m_clientId = Text("MqttClientId", mqtt.clientId, page);
    // This placeholder is shown as written; nothing here fills in a host name.
    m_clientId->setPlaceholderText(QStringLiteral("qeb01-<host>"));
    form->addRow(Say({"Identyfikator klienta", "Client id"}, m_language), m_clientId);
    m_topicPrefix = Text("MqttTopicPrefix", mqtt.topicPrefix, page);
    form->addRow(Say({"Przedrostek tematów", "Topic prefix"}, m_language), m_topicPrefix);
    m_deviceName = Text("MqttDeviceName", mqtt.deviceName, page);
    form->addRow(Say({"Nazwa urządzenia", "Device name"}, m_language), m_deviceName);
    m_publishInterval =
        WholeNumber("MqttPublishInterval", mqtt.publishIntervalSeconds, QStringLiteral(" s"), page);
    form->addRow(
        Say({"Wysyłaj co (0: każdy odczyt)", "Publish every (0: every reading)"}, m_language),
        m_publishInterval);
    m_discovery = Tick("MqttDiscovery",
                       Say({"Wykrywanie w Home Assistant", "Home Assistant discovery"}, m_language),
                       mqtt.discovery, page);
    form->addRow(m_discovery);
    m_discoveryPrefix = Text("MqttDiscoveryPrefix", mqtt.discoveryPrefix, page);
    form->addRow(Say({"Przedrostek wykrywania", "Discovery prefix"}, m_language),
                 m_discoveryPrefix);
    // Stays empty until ShowMqttState gives it text.
    m_mqttState = new QLabel(page);
    m_mqttState->setObjectName(QStringLiteral("MqttState"));
    m_mqttState->setTextFormat(Qt::PlainText);
    m_mqttState->setWordWrap(true);
    form->addRow(Say({"Połączenie", "Connection"}, m_language), m_mqttState);
    m_tabs->addTab(page, QStringLiteral("MQTT"));
}

// Starting from m_initial keeps any field no tab edits; every shown field overwrites its copy.
options::Options OptionsDialog::Value() const {
    options::Options value = m_initial;
    value.alarms.enabled = m_alarmsEnabled->isChecked();
    value.alarms.phDelaySeconds = m_phDelay->value();
    value.alarms.rangeDelayMinutes = m_rangeDelay->value();
    value.alarms.silentAfterSeconds = m_silentAfter->value();
    value.alarms.sound = m_sound->isChecked();
    value.alarms.notifications = m_notifications->isChecked();
    value.history.enabled = m_historyEnabled->isChecked();
    value.history.file = m_historyFile->text();
    // When the history file gave no valid number and the user leaves the box alone, this is still
    // the sentinel; accept swaps it only in its own copy used for the checks.
    value.history.keepReadingsDays = m_keepDays->value();
    value.mqtt.enabled = m_mqttEnabled->isChecked();
    value.mqtt.host = m_host->text();
    value.mqtt.port = m_port->value();
    value.mqtt.tls = m_tls->isChecked();
    value.mqtt.caFile = m_caFile->text();
    value.mqtt.username = m_username->text();
    value.mqtt.password = m_password->text();
    value.mqtt.clientId = m_clientId->text();
    value.mqtt.topicPrefix = m_topicPrefix->text();
    value.mqtt.deviceName = m_deviceName->text();
    value.mqtt.publishIntervalSeconds = m_publishInterval->value();
    value.mqtt.discovery = m_discovery->isChecked();
    value.mqtt.discoveryPrefix = m_discoveryPrefix->text();
    return value;
}

// Can be called while the dialog is open; the label takes the text as plain text.
void OptionsDialog::ShowMqttState(const QString& state) {
    m_mqttState->setText(state);
}

void OptionsDialog::accept() {
    options::Options checked = Value();
    // Keeping every reading is not a number the user can set, but the one shown when the file
    // gave none; left as it was, it is saved as it was.
    if (checked.history.keepReadingsDays == options::kKeepEveryReading &&
        m_initial.history.keepReadingsDays == options::kKeepEveryReading) {
        // The swap changes only this checked copy; the widget still holds the sentinel, so Value
        // afterwards returns it and the options are saved as they were.
        checked.history.keepReadingsDays = options::kKeepReadingsMinDays;
    }
    // The messages come in the dialog's language and are shown one per line.
    const QStringList problems = options::ValidationErrors(checked, m_language);
    if (!problems.isEmpty()) {
        m_problems->setText(problems.join(QLatin1Char('\n')));
        m_problems->show();
        // Returning without QDialog::accept keeps the dialog open and exec waiting.
        return;
    }
    // Hidden so that no old problem list is still on show when the dialog closes.
    m_problems->hide();
    QDialog::accept();
}

}  // namespace qeb::ui
