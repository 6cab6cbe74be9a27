#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace qeb::app {

// What the headless monitor was asked to do on its command line.
struct MonitorArguments {
    QString port;    // empty: line 1 of the preferences in the folder
    QString folder;  // empty: the current directory
    bool log = true;
    // --export-history FROM TO: write the stored readings as CSV and end.
    QString exportFrom;
    QString exportTo;
    bool exportHistory = false;
    // --summaries: the minute summaries of the span instead of its single readings.
    bool exportSummaries = false;
    // --import-logs FILE...: the logs (files or folders) into the history, and end.
    QStringList importLogs;
    bool importHistory = false;
};

// The outcome of reading the command line: run with the arguments, or end at once with
// `exitCode` after printing `text` (help and version on stdout, errors on stderr).
struct MonitorCommandLine {
    std::optional<MonitorArguments> arguments;
    int exitCode = 0;
    QString text;
    bool textIsError = false;
};

inline constexpr int kBadArgumentExitCode = 2;
// --import-logs: a file was refused (not a log, or the history could not take it).
inline constexpr int kImportRefusedExitCode = 1;

// `arguments` as QCoreApplication::arguments() gives them, the program's name first.
MonitorCommandLine ParseMonitorCommandLine(const QStringList& arguments, const QString& version);

}  // namespace qeb::app
