/*
 * Ties the history store to a monitoring session and, if asked, to an alarm engine. Accepted
 * frames, commands sent and alarm events are added to the store as their signals arrive. Each
 * Ticked signal then commits them through Flush, which turns a reported write failure into
 * WriteFailed. OpenFor builds the store from the history options, and every slot writes through
 * `m_store`.
 */
#include "history/session_history.h"

#include <QDir>

#include "alerts/alarm_texts.h"

namespace qeb::history {
namespace {

// Gives each command kind the key text stored with the command.
QString CommandKey(monitor::DeviceCommandKind kind) {
    switch (kind) {
        case monitor::DeviceCommandKind::Settings:
            return QStringLiteral("settings");
        case monitor::DeviceCommandKind::FactoryReset:
            return QStringLiteral("factory-reset");
        case monitor::DeviceCommandKind::Restart:
            return QStringLiteral("restart");
    }
    // Reached only by a value outside the three listed kinds.
    return QStringLiteral("settings");
}

}  // namespace

std::unique_ptr<HistoryStore> SessionHistory::OpenFor(const options::HistoryOptions& options,
                                                      const QString& folder,
                                                      const QString& program) {
    // With history switched off the caller gets no store at all.
    if (!options.enabled) {
        return nullptr;
    }
    // A relative name lies in the working folder, as the log and the preferences do.
    const QString path = QDir(folder).filePath(options.file);
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path, program);
    // The retention in days is applied once, right after opening.
    store->SetKeepReadingsDays(options.keepReadingsDays);
    return store;
}

SessionHistory::SessionHistory(monitor::MonitoringSession& session,
                               std::unique_ptr<HistoryStore> store, QObject* parent)
    : QObject(parent), m_session(session), m_store(std::move(store)) {
    using monitor::MonitoringSession;
    connect(&session, &MonitoringSession::FrameAccepted, this,
            [this](const link::StatusFrame& frame, const monitor::Readout&, const QDateTime& at) {
                // The port name is read when each frame arrives, so frames after a change of port
                // are stored under the new one.
                m_store->AddReading(frame, at, m_session.Port().PortName());
            });
    connect(&session, &MonitoringSession::CommandSent, this,
            [this](monitor::DeviceCommandKind kind, const QByteArray& text, const QDateTime& at) {
                m_store->AddDeviceCommand(at, CommandKey(kind), text.toStdString());
            });
    // Each tick commits what was added since the last one.
    connect(&session, &MonitoringSession::Ticked, this, &SessionHistory::Flush);
}

void SessionHistory::RecordAlarms(alerts::AlarmEngine& engine) {
    connect(&engine, &alerts::AlarmEngine::EventOccurred, this,
            [this](const alerts::AlarmEvent& event) {
                // Stored in English, as the monitor's lines are: the file is read by tools too.
                m_store->AddAlarmEvent(event.time, QLatin1String(alerts::KeyOf(event.Kind())),
                                       QLatin1String(alerts::AlarmEvent::KeyOf(event.type)),
                                       alerts::EventText(event, core::Language::English));
            });
}

// The message is emitted only when the store's flush result carries one.
void SessionHistory::Flush() {
    const FlushResult result = m_store->Flush();
    if (result.failureToReport) {
        emit WriteFailed(QString::fromStdString(*result.failureToReport));
    }
}

}  // namespace qeb::history
