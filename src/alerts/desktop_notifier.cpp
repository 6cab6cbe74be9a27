/*
 * Sends alarm events to the freedesktop notification service on D-Bus and turns an "Acknowledge"
 * action clicked in a notification back into AcknowledgeRequested. Each alarm kind has one Shown
 * slot holding the id of its notification on screen. A later request of the same kind passes that
 * id as the replaces_id of Notify, so a clear takes the place of the raise. While an id is still
 * on its way, the newest request and any close are held in the slot and replayed when the answer
 * arrives. Availability is combined from two bus-daemon queries, an owner watcher and the outcome
 * of each Notify, and the notification service's own signals are matched back to slots by id.
 */
#include "alerts/desktop_notifier.h"

#include <QDBusAbstractInterface>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QVariantMap>

#include "alerts/alarm_texts.h"

namespace qeb::alerts {

namespace {

// A notification service that hangs must not keep a call open for long; after this the call
// counts as undelivered.
constexpr int kCallTimeoutMs = 5000;

QString Pick(core::Language language, const QString& english, const QString& polish) {
    return language == core::Language::Polish ? polish : english;
}

std::size_t IndexOf(AlarmKind kind) {
    return static_cast<std::size_t>(kind);
}

}  // namespace

// The service's signals as Qt signals, so they connect like any other. No service name: a
// named one would make QtDBus ask the bus for its owner and wait, and the ids alone tell ours
// apart.
class NotificationsSignals : public QDBusAbstractInterface {
    Q_OBJECT

public:
    // The service name is empty and only the path and interface are given, so the signals of any
    // sender on that path and interface arrive here. Ids that belong to no slot are ignored
    // further on.
    NotificationsSignals(const QDBusConnection& bus, QObject* parent)
        : QDBusAbstractInterface(QString(), QString::fromLatin1(DesktopNotifier::kPath),
                                 DesktopNotifier::kInterface, bus, parent) {}

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);
};

DesktopNotifier::DesktopNotifier(QObject* parent)
    : DesktopNotifier(QDBusConnection::sessionBus(), parent) {}

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus) {
    // Without a connected bus there are no signal connections and no watcher. IsAvailable stays
    // false, each Send emits Undelivered, and Close does nothing.
    if (!m_bus.isConnected()) {
        return;
    }
    m_signals = new NotificationsSignals(m_bus, this);
    connect(m_signals, &NotificationsSignals::ActionInvoked, this,
            &DesktopNotifier::OnActionInvoked);
    connect(m_signals, &NotificationsSignals::NotificationClosed, this,
            &DesktopNotifier::OnNotificationClosed);

    m_watcher = new QDBusServiceWatcher(QString::fromLatin1(kService), m_bus,
                                        QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // Only the owner half is updated, and activatable is carried over unchanged. An
                // empty new owner means the name was released.
                SetAvailability(!newOwner.isEmpty(), m_activatable);
            });
    AskAvailability();
}

DesktopNotifier::~DesktopNotifier() = default;

// Two independent asynchronous queries go to the bus daemon. Each answer updates only its own half
// of the availability, so the answers can arrive in either order. A failed query leaves its half
// as it was.
void DesktopNotifier::AskAvailability() {
    const QString daemon = QStringLiteral("org.freedesktop.DBus");
    const QString daemonPath = QStringLiteral("/org/freedesktop/DBus");

    QDBusMessage hasOwner =
        QDBusMessage::createMethodCall(daemon, daemonPath, daemon, QStringLiteral("NameHasOwner"));
    hasOwner << QString::fromLatin1(kService);
    auto* ownerCall = new QDBusPendingCallWatcher(m_bus.asyncCall(hasOwner, kCallTimeoutMs), this);
    connect(ownerCall, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<bool> reply = *call;
                if (!reply.isError()) {
                    SetAvailability(reply.value(), m_activatable);
                }
                call->deleteLater();
            });

    const QDBusMessage activatable = QDBusMessage::createMethodCall(
        daemon, daemonPath, daemon, QStringLiteral("ListActivatableNames"));
    auto* activatableCall =
        new QDBusPendingCallWatcher(m_bus.asyncCall(activatable, kCallTimeoutMs), this);
    connect(activatableCall, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<QStringList> reply = *call;
                if (!reply.isError()) {
                    SetAvailability(m_ownerPresent,
                                    reply.value().contains(QString::fromLatin1(kService)));
                }
                call->deleteLater();
            });
}

// Emits only when the combined value changes. For example, if the owner leaves while the service
// is still activatable, IsAvailable stays true and no signal is sent.
void DesktopNotifier::SetAvailability(bool ownerPresent, bool activatable) {
    const bool before = IsAvailable();
    m_ownerPresent = ownerPresent;
    m_activatable = activatable;
    if (IsAvailable() != before) {
        emit AvailabilityChanged(IsAvailable());
    }
}

void DesktopNotifier::OnEvent(const AlarmEvent& event) {
    // When disabled, events are dropped entirely: nothing is sent or closed, and nothing is queued
    // for later.
    if (!m_enabled) {
        return;
    }
    switch (event.type) {
        case AlarmEvent::Type::Raised:
            Send(event.Kind(), RaisedRequest(event));
            break;
        case AlarmEvent::Type::Acknowledged:
            // Seen in the window or in the notification: a critical one would stay on screen.
            Close(event.Kind());
            break;
        case AlarmEvent::Type::Cleared:
            Send(event.Kind(), ClearedRequest(event));
            break;
    }
}

DesktopNotifier::Request DesktopNotifier::RaisedRequest(const AlarmEvent& event) const {
    Request request;
    request.critical = SeverityOf(event.Kind()) == Severity::Critical;
    request.summary = QStringLiteral("ALARM: %1").arg(ShortText(event.details, m_language));
    request.body = FullText(event.details, m_language);
    // The actions list holds pairs of an action key and its label. OnActionInvoked receives the
    // key.
    request.actions = {
        QString::fromLatin1(kAcknowledgeAction),
        Pick(m_language, QStringLiteral("Acknowledge"), QStringLiteral("Potwierdź"))};
    request.urgency = request.critical ? kUrgencyCritical : kUrgencyNormal;
    // Critical ones stay until the keeper dismisses them, whatever the service's default.
    request.expireTimeoutMs = request.critical ? 0 : -1;
    return request;
}

DesktopNotifier::Request DesktopNotifier::ClearedRequest(const AlarmEvent& event) const {
    // Has no actions, which later selects the "device" category and the information icon. It also
    // keeps critical false and the default expiry.
    Request request;
    request.summary =
        Pick(m_language, QStringLiteral("Alarm over: %1"), QStringLiteral("Koniec alarmu: %1"))
            .arg(ShortText(event.details, m_language));
    request.body = EventText(event, m_language);
    request.urgency = kUrgencyNormal;
    return request;
}

DesktopNotifier::Shown& DesktopNotifier::ShownOf(AlarmKind kind) {
    return m_shown[IndexOf(kind)];
}

void DesktopNotifier::Send(AlarmKind kind, const Request& request) {
    if (!m_bus.isConnected()) {
        emit Undelivered(request.summary, request.body, request.critical);
        return;
    }
    Shown& shown = ShownOf(kind);
    // Sending now would use an id that is still 0 and open a second notification. Only the latest
    // held request is kept; an earlier one held here is overwritten.
    if (shown.waiting) {
        // Only the newest matters; it replaces the one whose id is on its way.
        shown.next = request;
        return;
    }
    QVariantMap hints;
    // The urgency hint must be a D-Bus byte, which is why the value is wrapped as uchar.
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue<uchar>(request.urgency));
    hints.insert(QStringLiteral("category"), request.actions.isEmpty()
                                                 ? QStringLiteral("device")
                                                 : QStringLiteral("device.error"));

    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    const QString icon = request.critical            ? QStringLiteral("dialog-error")
                         : request.actions.isEmpty() ? QStringLiteral("dialog-information")
                                                     : QStringLiteral("dialog-warning");
    // The arguments follow the order that Notify expects. shown.id is the replaces_id, and 0 asks
    // the service for a new notification.
    call << QString::fromLatin1(kAppName) << shown.id << icon << request.summary << request.body
         << request.actions << hints << request.expireTimeoutMs;
    // Set before the call is issued, so any Send or Close of this kind made before the answer
    // arrives is held back.
    shown.waiting = true;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, kind, request](QDBusPendingCallWatcher* answered) {
                OnNotifyAnswered(kind, request, answered);
            });
}

void DesktopNotifier::OnNotifyAnswered(AlarmKind kind, const Request& request,
                                       QDBusPendingCallWatcher* call) {
    // The order matters. The id is recorded first, then a held close uses that id and resets it to
    // 0, then a held request is sent. For example: a raise is sent, then acknowledged and cleared
    // while waiting; the answer brings id 7, id 7 is closed, and the clear goes out with
    // replaces_id 0 as a new notification.
    call->deleteLater();
    Shown& shown = ShownOf(kind);
    shown.waiting = false;
    const QDBusPendingReply<quint32> reply = *call;
    if (reply.isError()) {
        shown.id = 0;
        // Only an unknown service marks the owner as gone. Other errors, such as a timeout, count
        // the call as undelivered but leave the availability unchanged.
        if (reply.error().type() == QDBusError::ServiceUnknown) {
            SetAvailability(false, m_activatable);
        }
        emit Undelivered(request.summary, request.body, request.critical);
    } else {
        shown.id = reply.value();
        // A successful answer proves an owner is present.
        SetAvailability(true, m_activatable);
    }
    if (shown.closeWhenAnswered) {
        shown.closeWhenAnswered = false;
        Close(kind);
    }
    if (shown.next) {
        const Request next = *shown.next;
        shown.next.reset();
        Send(kind, next);
    }
}

void DesktopNotifier::Close(AlarmKind kind) {
    Shown& shown = ShownOf(kind);
    if (shown.waiting) {
        shown.closeWhenAnswered = true;
        return;
    }
    // An id of 0 means nothing of this kind is on screen.
    if (shown.id == 0 || !m_bus.isConnected()) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QStringLiteral("CloseNotification"));
    call << shown.id;
    // The answer carries nothing we need; a notification gone already is no fault.
    m_bus.asyncCall(call, kCallTimeoutMs);
    // Reset without waiting for the answer, so the next Send of this kind opens a new
    // notification.
    shown.id = 0;
}

void DesktopNotifier::OnActionInvoked(quint32 id, const QString& actionKey) {
    // Empty slots hold id 0, so an id of 0 would match them. Only the acknowledge key leads to a
    // request.
    if (id == 0 || actionKey != QLatin1String(kAcknowledgeAction)) {
        return;
    }
    for (AlarmKind kind : kAllAlarmKinds) {
        if (ShownOf(kind).id == id) {
            emit AcknowledgeRequested(kind);
            return;
        }
    }
}

void DesktopNotifier::OnNotificationClosed(quint32 id, quint32 /*reason*/) {
    if (id == 0) {
        return;
    }
    // A later notification of the kind must not replace one the keeper already put away.
    for (Shown& shown : m_shown) {
        if (shown.id == id) {
            shown.id = 0;
        }
    }
}

}  // namespace qeb::alerts

#include "desktop_notifier.moc"
