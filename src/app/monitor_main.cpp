// qeb01-monitor: the monitoring session without a window, for an always-on machine beside the
// tank. QtCore and QtSerialPort only.

#include <QCoreApplication>
#include <cstdio>

#include "alerts/desktop_notifier.h"
#include "app/headless_monitor.h"
#include "app/monitor_arguments.h"
#include "core/clock.h"
#include "core/sleeper.h"
#include "core/stop_signals.h"

namespace {
constexpr const char* kClockStartVariable = "QEB_CLOCK_START";
}

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qeb01-monitor"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QEB_VERSION));

    const qeb::app::MonitorCommandLine commandLine = qeb::app::ParseMonitorCommandLine(
        QCoreApplication::arguments(), QCoreApplication::applicationVersion());
    if (!commandLine.arguments) {
        std::fputs(commandLine.text.toLocal8Bit().constData(),
                   commandLine.textIsError ? stderr : stdout);
        return commandLine.exitCode;
    }

    if (commandLine.arguments->importHistory) {
        return qeb::app::ImportLogs(*commandLine.arguments, stdout, stderr);
    }
    if (commandLine.arguments->exportHistory) {
        return qeb::app::ExportHistory(*commandLine.arguments, stdout, stderr);
    }

    qeb::core::StopSignals stopSignals;
    // A start time in the environment shifts the clock, so that a demo or a test shows a minute
    // boundary or a midnight without waiting for it.
    const QDateTime start =
        QDateTime::fromString(qEnvironmentVariable(kClockStartVariable), Qt::ISODate);
    qeb::core::SystemClock systemClock;
    qeb::core::ShiftedClock shiftedClock(start);
    const qeb::core::Clock& clock =
        start.isValid() ? static_cast<const qeb::core::Clock&>(shiftedClock) : systemClock;
    qeb::core::ThreadSleeper sleeper;
    qeb::app::HeadlessMonitor monitor(clock, sleeper, stdout, stderr);
    if (const int exitCode = monitor.Start(*commandLine.arguments); exitCode != 0) {
        return exitCode;
    }
    // Where a session bus runs (a desktop, or a user service with lingering), the alarms also
    // reach the desktop's notifications; without one this changes nothing.
    qeb::alerts::DesktopNotifier notifier;
    monitor.UseNotifier(notifier);
    QObject::connect(&stopSignals, &qeb::core::StopSignals::StopRequested, &application,
                     [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    return monitor.Stop();
}
