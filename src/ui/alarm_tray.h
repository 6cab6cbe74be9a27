#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <memory>
#include <vector>

#include "alerts/alarm.h"
#include "core/language.h"

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace qeb::ui {

// The program in the panel's tray: a dot green, amber or red for the worst active alarm, the
// last reading and the alarms in its tooltip, and a menu to bring the window back, acknowledge
// or quit. Where the desktop has no tray, everything but the showing still works.
class AlarmTray : public QObject {
    Q_OBJECT

public:
    explicit AlarmTray(QObject* parent = nullptr);
    ~AlarmTray() override;

    void SetLanguage(core::Language language);
    void SetLastReading(const QString& text);
    void ShowAlarms(const std::vector<alerts::ActiveAlarm>& active);

    // For a desktop without a notification service. Returns false where there is no tray to
    // show it from.
    bool ShowMessage(const QString& title, const QString& text, bool critical);

    static QIcon IconFor(alerts::Severity worst);
    QIcon Icon() const;
    QString ToolTip() const;
    QMenu& Menu() { return *m_menu; }
    bool IsShown() const;

signals:
    void ShowWindowRequested();
    void AcknowledgeAllRequested();
    void QuitRequested();

private:
    void ShowMenuTexts();
    void ShowToolTip();
    void ShowWorst();

    std::unique_ptr<QMenu> m_menu;
    QAction* m_showWindow = nullptr;
    QAction* m_acknowledgeAll = nullptr;
    QAction* m_quit = nullptr;
    QSystemTrayIcon* m_icon = nullptr;
    core::Language m_language = core::Language::Polish;
    QString m_lastReading;
    std::vector<alerts::ActiveAlarm> m_active;
};

}  // namespace qeb::ui
