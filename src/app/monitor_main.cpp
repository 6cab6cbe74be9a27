// qeb01-monitor: the monitoring session without a window, for an always-on machine beside the
// tank. QtCore and QtSerialPort only.

#include <QCoreApplication>
#include <cstdio>

#include "app/headless_monitor.h"
#include "app/monitor_arguments.h"
#include "core/clock.h"
#include "core/sleeper.h"
#include "core/stop_signals.h"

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

    qeb::core::StopSignals stopSignals;
    qeb::core::SystemClock clock;
    qeb::core::ThreadSleeper sleeper;
    qeb::app::HeadlessMonitor monitor(clock, sleeper, stdout, stderr);
    if (const int exitCode = monitor.Start(*commandLine.arguments); exitCode != 0) {
        return exitCode;
    }
    QObject::connect(&stopSignals, &qeb::core::StopSignals::StopRequested, &application,
                     [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    return monitor.Stop();
}
