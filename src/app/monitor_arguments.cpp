/*
 * Turns the headless monitor's command line into a MonitorCommandLine. Help and version end at
 * once with their text and exit code 0; a mistake ends with kBadArgumentExitCode and a message
 * pointing to --help; otherwise the chosen MonitorArguments are returned. The export's TO and the
 * import's files come from the positional arguments, and any positional argument left over is
 * refused.
 */
#include "app/monitor_arguments.h"

#include <QCommandLineParser>

namespace qeb::app {

MonitorCommandLine ParseMonitorCommandLine(const QStringList& arguments, const QString& version) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Watches a PH Controller Qeb-01 on a serial port without a window: logs a CSV row a "
        "minute in the working folder, as the window does with its log box ticked, and prints "
        "one status line per logged row. Ends in order on SIGTERM, SIGINT and SIGHUP."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption showVersion(QStringLiteral("version"),
                                         QStringLiteral("Print the version and exit."));
    const QCommandLineOption port(
        QStringLiteral("port"),
        QStringLiteral("The controller's serial port: a path, or a name under /dev (ttyUSB0). "
                       "Default: line 1 of qeb01.ini in the folder."),
        QStringLiteral("PATH"));
    const QCommandLineOption folder(
        QStringLiteral("folder"),
        QStringLiteral("The working folder: preferences, and the log files. Default: the "
                       "current directory."),
        QStringLiteral("DIR"));
    const QCommandLineOption noLog(QStringLiteral("no-log"),
                                   QStringLiteral("Watch without writing the CSV log."));
    const QCommandLineOption exportHistory(
        QStringLiteral("export-history"),
        QStringLiteral("Write the history's readings from FROM to TO as CSV on stdout and exit. "
                       "FROM and TO are yyyy-MM-dd or yyyy-MM-ddThh:mm[:ss]; a date alone as TO "
                       "takes in that whole day. Give FROM here and TO after it."),
        QStringLiteral("FROM"));
    const QCommandLineOption summaries(
        QStringLiteral("summaries"),
        QStringLiteral("With --export-history: write the minute summaries instead of the single "
                       "readings (per minute: readings, first, lowest, highest and last pH, mean "
                       "CO2, outputs on). Single readings leave the history after "
                       "keep_readings_days; their minute summaries stay."));

    const QCommandLineOption importLogs(
        QStringLiteral("import-logs"),
        QStringLiteral("Import the measurement logs given after the options (files, or folders "
                       "whose *.csv logs are all read) into the history as the readings of the "
                       "controller on --port (default: line 1 of qeb01.ini), print what was "
                       "added and exit: 0 when every file went in, 1 when a file was refused, "
                       "2 for bad arguments. A log imported twice adds nothing."));
    parser.addOptions(
        {help, showVersion, port, folder, noLog, exportHistory, summaries, importLogs});

    MonitorCommandLine result;
    // Fills the shared result with exit code 2 and the error text, and returns a copy of it, so
    // every check can end with return fail(...).
    const auto fail = [&result](const QString& message) {
        result.exitCode = kBadArgumentExitCode;
        result.text = QStringLiteral("qeb01-monitor: ") + message +
                      QStringLiteral("\nTry 'qeb01-monitor --help'.\n");
        result.textIsError = true;
        return result;
    };
    // An unknown option or a missing option value ends here with the parser's own message.
    if (!parser.parse(arguments)) {
        return fail(parser.errorText());
    }
    // Help is checked before version and before every other check; both leave `arguments` empty.
    if (parser.isSet(help)) {
        result.text = parser.helpText();
        return result;
    }
    if (parser.isSet(showVersion)) {
        result.text = QStringLiteral("qeb01-monitor ") + version + QLatin1Char('\n');
        return result;
    }
    MonitorArguments chosen;
    QStringList positional = parser.positionalArguments();
    // FROM is the option's value and TO is the first positional argument: "--export-history A B"
    // gives FROM A and TO B, and a further positional argument is refused below.
    if (parser.isSet(exportHistory)) {
        if (positional.isEmpty()) {
            return fail(QStringLiteral("--export-history needs FROM and TO"));
        }
        chosen.exportHistory = true;
        chosen.exportFrom = parser.value(exportHistory);
        chosen.exportTo = positional.takeFirst();
    }
    // --summaries on its own is an error, so exportSummaries can only be true together with an
    // export.
    if (parser.isSet(summaries) && !chosen.exportHistory) {
        return fail(QStringLiteral("--summaries goes with --export-history"));
    }
    chosen.exportSummaries = parser.isSet(summaries);
    // The import takes every remaining positional argument as a log, so none is left for the
    // unexpected-argument check.
    if (parser.isSet(importLogs)) {
        if (chosen.exportHistory) {
            return fail(QStringLiteral("--import-logs and --export-history go one at a time"));
        }
        if (positional.isEmpty()) {
            return fail(QStringLiteral("--import-logs needs the log files"));
        }
        chosen.importHistory = true;
        chosen.importLogs = positional;
        positional.clear();
    }
    // Only the first leftover positional argument is named in the message.
    if (!positional.isEmpty()) {
        return fail(QStringLiteral("unexpected argument '%1'").arg(positional.constFirst()));
    }
    chosen.port = parser.value(port);
    chosen.folder = parser.value(folder);
    // Logging is on unless --no-log is given, so export and import runs also carry log = true.
    chosen.log = !parser.isSet(noLog);
    // An option given with an empty value, such as --port=, is refused here; an option that is
    // left out stays empty and means its default.
    if (parser.isSet(port) && chosen.port.isEmpty()) {
        return fail(QStringLiteral("--port needs a port name"));
    }
    if (parser.isSet(folder) && chosen.folder.isEmpty()) {
        return fail(QStringLiteral("--folder needs a folder"));
    }
    result.arguments = chosen;
    return result;
}

}  // namespace qeb::app
