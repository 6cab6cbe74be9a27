#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <array>
#include <cstddef>
#include <optional>

#include "alerts/alarm.h"
#include "core/language.h"

class QDBusPendingCallWatcher;
class QDBusServiceWatcher;

namespace qeb::alerts {

class NotificationsSignals;

// Tells alarm events to the desktop's notification service, and hands an "Acknowledge" clicked
// in a notification back as a signal. Every bus call is asynchronous: a desktop without a
// notification service, or a machine without a session bus, must never hold up a reading.
class DesktopNotifier : public QObject {
    Q_OBJECT

public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";
    static constexpr const char* kAppName = "PH Controller Qeb-01";
    static constexpr const char* kAcknowledgeAction = "acknowledge";
    // Values of the "urgency" hint.
    static constexpr unsigned char kUrgencyNormal = 1;
    static constexpr unsigned char kUrgencyCritical = 2;

    explicit DesktopNotifier(QObject* parent = nullptr);
    explicit DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);
    ~DesktopNotifier() override;

    void SetLanguage(core::Language language) { m_language = language; }
    // options.notifications; switching off leaves shown notifications to the service.
    void SetEnabled(bool enabled) { m_enabled = enabled; }
    bool IsEnabled() const { return m_enabled; }

    // Known without asking the bus: an owner of the service name, or a service the bus starts on
    // demand, as last heard. False until the first answer arrives.
    bool IsAvailable() const { return m_ownerPresent || m_activatable; }

    void OnEvent(const qeb::alerts::AlarmEvent& event);

signals:
    void AcknowledgeRequested(qeb::alerts::AlarmKind kind);
    void AvailabilityChanged(bool available);
    // A notification that did not reach a service, for a fallback such as the tray's balloon.
    void Undelivered(const QString& summary, const QString& body, bool critical);

private:
    struct Request {
        QString summary;
        QString body;
        QStringList actions;
        unsigned char urgency = kUrgencyNormal;
        int expireTimeoutMs = -1;
        bool critical = false;
    };
    // The notification of one alarm kind: its id once the service answered, and a request held
    // back while an earlier one of the same kind waits for its id, so a clear replaces the raise.
    struct Shown {
        quint32 id = 0;
        bool waiting = false;
        std::optional<Request> next;
        bool closeWhenAnswered = false;
    };

    void Send(AlarmKind kind, const Request& request);
    void Close(AlarmKind kind);
    void OnNotifyAnswered(AlarmKind kind, const Request& request, QDBusPendingCallWatcher* call);
    void OnActionInvoked(quint32 id, const QString& actionKey);
    void OnNotificationClosed(quint32 id, quint32 reason);
    void AskAvailability();
    void SetAvailability(bool ownerPresent, bool activatable);
    Request RaisedRequest(const AlarmEvent& event) const;
    Request ClearedRequest(const AlarmEvent& event) const;
    Shown& ShownOf(AlarmKind kind);

    QDBusConnection m_bus;
    core::Language m_language = core::Language::Polish;
    bool m_enabled = true;
    bool m_ownerPresent = false;
    bool m_activatable = false;
    std::array<Shown, std::size(kAllAlarmKinds)> m_shown{};
    QDBusServiceWatcher* m_watcher = nullptr;
    NotificationsSignals* m_signals = nullptr;
};

}  // namespace qeb::alerts
