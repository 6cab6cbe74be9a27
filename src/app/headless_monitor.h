#pragma once

#include <QObject>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "alerts/alarm_engine.h"
#include "app/monitor_arguments.h"
#include "core/clock.h"
#include "core/sleeper.h"
#include "history/session_history.h"
#include "monitor/monitoring_session.h"
#include "options/options.h"
#include "publish/session_publisher.h"

namespace qeb::alerts {
class DesktopNotifier;
}

namespace qeb::app {

// --export-history: the stored readings of the range (or with --summaries its minute summaries)
// as CSV on `out`; a part of the range whose single readings retention took is named on `err`.
// 0 when written, 1 when the history cannot be read or the CSV not written out (the system's
// reason on `err`), kBadArgumentExitCode for a bad range or folder.
int ExportHistory(const MonitorArguments& arguments, std::FILE* out, std::FILE* err);
// --import-logs: the window's rules and report; the exit code says whether every file went in.
int ImportLogs(const MonitorArguments& arguments, std::FILE* out, std::FILE* err);

// One status line for a logged row: date and time, pH, range, CO2, KH and the outputs.
std::string StatusLine(const link::StatusFrame& frame, const QDateTime& at);

// The monitoring session without a window: the link always on, the log always ticked (unless
// asked not to), status lines on `out`; everything that went wrong, and every alarm raised,
// acknowledged or cleared, on `err`.
class HeadlessMonitor : public QObject {
    Q_OBJECT
public:
    HeadlessMonitor(const core::Clock& clock, core::Sleeper& sleeper, std::FILE* out,
                    std::FILE* err, QObject* parent = nullptr);

    // Enters the folder, finds the port and starts the link. A folder or port it cannot use is
    // told on `err` and gives kBadArgumentExitCode; 0 means it runs.
    int Start(const MonitorArguments& arguments);
    // Ends in order: the log gets its final name, the port is closed. The exit code.
    int Stop();

    monitor::MonitoringSession& Session() { return m_session; }
    alerts::AlarmEngine& Alarms() { return m_alarms; }
    // The desktop's notifications for the alarms, as the options allow.
    void UseNotifier(alerts::DesktopNotifier& notifier);

private:
    void Tick();
    void ArmTick();
    void Error(const QString& message);
    void OpenHistory(const QString& folder);

    const core::Clock& m_clock;
    std::FILE* m_out;
    std::FILE* m_err;
    monitor::MonitoringSession m_session;
    alerts::AlarmEngine m_alarms;
    std::unique_ptr<history::SessionHistory> m_history;
    std::unique_ptr<publish::SessionPublisher> m_publisher;
    options::Options m_options;
    QTimer m_tick;
    bool m_stopped = false;
};

}  // namespace qeb::app
