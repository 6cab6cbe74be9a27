#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "alerts/alarm_engine.h"
#include "history/history_store.h"
#include "monitor/monitoring_session.h"
#include "options/options.h"

namespace qeb::history {

// The history store as a listener of the session: every accepted frame, every command sent to
// the device and every alarm event goes in, and the tick commits them, so a reading is in the
// file within a second of its frame. The window and the headless monitor keep history alike.
class SessionHistory : public QObject {
    Q_OBJECT
public:
    // The history the options ask for in `folder`, or nothing when it is switched off. Throws
    // HistoryError for a file that cannot serve; the program then runs on without history.
    static std::unique_ptr<HistoryStore> OpenFor(const options::HistoryOptions& options,
                                                 const QString& folder, const QString& program);

    SessionHistory(monitor::MonitoringSession& session, std::unique_ptr<HistoryStore> store,
                   QObject* parent = nullptr);

    void RecordAlarms(alerts::AlarmEngine& engine);
    HistoryStore& Store() { return *m_store; }

signals:
    // Writing failed (a full disk, an I/O error); said once until writing works again. The
    // readings go on into the CSV log meanwhile.
    void WriteFailed(const QString& message);

private:
    void Flush();

    monitor::MonitoringSession& m_session;
    std::unique_ptr<HistoryStore> m_store;
};

}  // namespace qeb::history
