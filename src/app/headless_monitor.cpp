/*
 * Runs the controller monitor from the command line. ExportHistory and ImportLogs are one-shot
 * commands that read the folder's options and open the history file themselves. HeadlessMonitor
 * drives a MonitoringSession for a long run: its constructor sends the port's characters to the
 * session, logged rows to status lines on `out`, and failures and alarm events to `err`. Start
 * reads the options, opens the history and the optional MQTT publisher, sets the port, runs a
 * first tick and starts the link. A single-shot timer then rearms itself on every tick until Stop
 * finishes the log, closes the port and drops the publisher and the history.
 */
#include "app/headless_monitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "alerts/alarm_texts.h"
#include "alerts/desktop_notifier.h"
#include "alerts/session_alarms.h"
#include "core/errors.h"
#include "history/import_texts.h"
#include "history/time_range.h"
#include "link/port_list.h"
#include "monitor/measurement.h"
#include "monitor/measurement_log.h"
#include "options/options_file.h"
#include "preferences/preferences.h"

namespace qeb::app {
namespace {

// The port of the window's preferences in `folder`: line 1, as the window would restore it.
QString PreferredPort(const QString& folder) {
    using preferences::PreferencesReading;
    const PreferencesReading reading =
        preferences::ReadPreferences(preferences::PreferencesPath(folder));
    const bool hasPortLine =
        reading.outcome == PreferencesReading::Outcome::Loaded ||
        (reading.outcome == PreferencesReading::Outcome::BadNumber && reading.validLines >= 1);
    return hasPortLine ? reading.preferences.portText : QString();
}

void Say(std::FILE* to, const QString& message) {
    // Each message gets the program's prefix, is encoded in the local 8-bit encoding and is
    // flushed at once, so it is out even when the stream is a buffered pipe.
    std::fprintf(to, "qeb01-monitor: %s\n", message.toLocal8Bit().constData());
    std::fflush(to);
}

// Why an export of single readings left out part of its span, and what the user can have.
QString SummaryOnlyText(const history::SummaryOnlySpan& gone) {
    // Seconds since the epoch shown in local time to the minute, used for both ends of the dropped
    // span.
    const auto moment = [](std::int64_t secs) {
        return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    };
    return QStringLiteral(
               "no single readings are kept from %1 to %2 (%3 readings): single "
               "readings leave the history after keep_readings_days, their minute "
               "summaries stay; --summaries exports those")
        .arg(moment(gone.fromSecs), moment(gone.toSecs), QString::number(gone.readingCount));
}

}  // namespace

int ExportHistory(const MonitorArguments& arguments, std::FILE* out, std::FILE* err) {
    // An empty --folder means the current directory; unlike Start, the export never changes the
    // current directory.
    const QString folder = arguments.folder.isEmpty() ? QDir::currentPath() : arguments.folder;
    if (!QFileInfo(folder).isDir()) {
        Say(err, QStringLiteral("cannot use the folder \"%1\"").arg(folder));
        return kBadArgumentExitCode;
    }
    const std::optional<std::int64_t> from = history::ParseRangeStart(arguments.exportFrom);
    const std::optional<std::int64_t> to = history::ParseRangeEnd(arguments.exportTo);
    // Both ends must parse and the end may not come before the start; equal ends pass.
    if (!from || !to || *to < *from) {
        Say(err, QStringLiteral("FROM and TO must be yyyy-MM-dd or yyyy-MM-ddThh:mm[:ss], FROM "
                                "not after TO (got \"%1\" \"%2\")")
                     .arg(arguments.exportFrom, arguments.exportTo));
        return kBadArgumentExitCode;
    }
    const options::OptionsRead options = options::ReadOptionsFile(
        QDir(folder).filePath(QLatin1String(options::kOptionsFileName)), core::Language::English);
    // Warnings about the options file only go to `err`; the export goes on with what was read.
    for (const QString& warning : options.warnings) {
        Say(err, warning);
    }
    // The history's file name comes from the options and is taken relative to the folder.
    const QString path = QDir(folder).filePath(options.options.history.file);
    if (!QFileInfo::exists(path)) {
        Say(err, QStringLiteral("there is no history \"%1\"").arg(path));
        return 1;
    }
    try {
        // Read only: an export never changes the history, so it needs no keep period and
        // serves a file the user may only read.
        const std::unique_ptr<history::HistoryStore> store =
            history::HistoryStore::OpenForReading(path);
        QFile stdoutFile;
        // The given stream is wrapped in a QFile so that the store can write the CSV to it as a
        // device.
        if (!stdoutFile.open(out, QIODevice::WriteOnly)) {
            Say(err, QStringLiteral("cannot write to the standard output"));
            return 1;
        }
        const history::TimeRange range{*from, *to};
        if (arguments.exportSummaries) {
            // Each row names its controller's port, so every controller's minutes go out.
            store->ExportSummariesCsv(range, stdoutFile);
            return 0;
        }
        // The readings of one controller: the one on --port, or the only one there is.
        std::optional<QString> controller;
        // With --port that controller is chosen. With zero or one stored ports and no --port,
        // `controller` stays empty and ExportCsv gets no choice.
        if (!arguments.port.isEmpty()) {
            controller = link::PortNameForText(arguments.port);
        } else if (const QStringList ports = store->Ports(); ports.size() > 1) {
            Say(err, QStringLiteral("the history holds the readings of several controllers "
                                    "(%1): choose one with --port")
                         .arg(ports.join(QStringLiteral(", "))));
            return kBadArgumentExitCode;
        }
        store->ExportCsv(range, stdoutFile, controller);
        // After the CSV, a span whose single readings retention removed is named on `err`; the
        // exit code stays 0.
        if (const auto gone = store->SummaryOnlyPart(range)) {
            Say(err, SummaryOnlyText(*gone));
        }
    } catch (const core::FileError& error) {
        Say(err, QString::fromStdString(error.what()));
        return 1;
    }
    return 0;
}

int ImportLogs(const MonitorArguments& arguments, std::FILE* out, std::FILE* err) {
    // Unlike the export, this opens the history for writing and sets the keep period before
    // importing.
    const QString folder = arguments.folder.isEmpty() ? QDir::currentPath() : arguments.folder;
    if (!QFileInfo(folder).isDir()) {
        Say(err, QStringLiteral("cannot use the folder \"%1\"").arg(folder));
        return kBadArgumentExitCode;
    }
    const options::OptionsRead options = options::ReadOptionsFile(
        QDir(folder).filePath(QLatin1String(options::kOptionsFileName)), core::Language::English);
    for (const QString& warning : options.warnings) {
        Say(err, warning);
    }
    // The controller the logs were written by, as the window takes the port it is on.
    const QString portText = arguments.port.isEmpty() ? PreferredPort(folder) : arguments.port;
    // An empty port text stays empty rather than being mapped to a port name.
    const QString port = portText.isEmpty() ? QString() : link::PortNameForText(portText);
    // Logs given by a relative path are the caller's, not the folder's.
    QStringList paths;
    QStringList files;
    for (const QString& path : arguments.importLogs) {
        // `paths` keeps every argument, folders included, made absolute for the store. `files`
        // only lists the logs found, for the empty check and the count in the summary.
        paths << QFileInfo(path).absoluteFilePath();
        if (QFileInfo(path).isDir()) {
            const QDir logs(path);
            for (const QString& name :
                 logs.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name)) {
                files << logs.filePath(name);
            }
        } else {
            files << path;
        }
    }
    // Nothing to read, for example when only empty folders are given, ends with
    // kImportRefusedExitCode before the history is opened.
    if (files.isEmpty()) {
        Say(err, history::NoLogsText(arguments.importLogs, core::Language::English));
        return kImportRefusedExitCode;
    }
    try {
        const std::unique_ptr<history::HistoryStore> store = history::HistoryStore::Open(
            QDir(folder).filePath(options.options.history.file), QStringLiteral("qeb01-monitor"));
        store->SetKeepReadingsDays(options.options.history.keepReadingsDays);
        // The store gets the absolute paths, with folders as they were given, not the expanded
        // file list.
        const history::ImportReport report = store->ImportLogs(paths, port);
        std::fprintf(out, "%s\n",
                     history::ImportSummaryText(report, static_cast<int>(files.size()), port,
                                                QString(), core::Language::English)
                         .toLocal8Bit()
                         .constData());
        std::fflush(out);
        // 1 when any file was refused, 0 when every file went in.
        return report.refusals.empty() ? 0 : kImportRefusedExitCode;
    } catch (const core::FileError& error) {
        Say(err, QString::fromStdString(error.what()));
        return kImportRefusedExitCode;
    }
}

// Every frame field passes through SpreadsheetSafeField. A KH of "0" prints the CO2 as "--"
// instead of a ppm value.
std::string StatusLine(const link::StatusFrame& frame, const QDateTime& at) {
    std::string line = core::ShortDateText(at) + " " + core::LongTimeText(at);
    line += " pH " + monitor::SpreadsheetSafeField(monitor::LoggedPh(frame));
    line += " range " + monitor::SpreadsheetSafeField(frame.PHmin) + "-" +
            monitor::SpreadsheetSafeField(frame.PHmax);
    line += " alarm " + monitor::SpreadsheetSafeField(frame.Alarm);
    line += frame.KH == "0" ? std::string(" CO2 --")
                            : " CO2 " + monitor::SpreadsheetSafeField(frame.PPM) + " ppm";
    line += " KH " + monitor::SpreadsheetSafeField(frame.KH);
    line += " O2 " + std::string(monitor::OutputStateText(frame.OutO2));
    line += " CO2-out " + std::string(monitor::OutputStateText(frame.OutCO2));
    return line;
}

// The session and the alarm engine are members, so both exist before the body connects them; the
// connections last as long as the monitor.
HeadlessMonitor::HeadlessMonitor(const core::Clock& clock, core::Sleeper& sleeper, std::FILE* out,
                                 std::FILE* err, QObject* parent)
    : QObject(parent), m_clock(clock), m_out(out), m_err(err), m_session(clock, sleeper) {
    // Without this connection the session never sees the characters the serial link receives.
    connect(&m_session.Port(), &link::SerialLink::RxChar, &m_session,
            &monitor::MonitoringSession::ReadPort);
    connect(&m_session, &monitor::MonitoringSession::RowLogged, this,
            [this](const link::StatusFrame& frame, const QDateTime& at) {
                std::fprintf(m_out, "%s\n", StatusLine(frame, at).c_str());
                std::fflush(m_out);
            });
    connect(&m_session, &monitor::MonitoringSession::LogFailed, this,
            [this](const QString& message, bool firstReport, const QDateTime&) {
                // Once per logging run, as the window's box: a full disk does not fill the
                // journal with a line a minute.
                if (firstReport) {
                    Error(message);
                }
            });
    // Every failed reconnect is reported, unlike log failures, which are reported only on a run's
    // first report.
    connect(&m_session, &monitor::MonitoringSession::ReconnectFailed, this,
            [this](const QString& message, const QDateTime&) { Error(message); });
    alerts::ListenToSession(m_session, m_alarms);
    connect(&m_alarms, &alerts::AlarmEngine::EventOccurred, this,
            [this](const alerts::AlarmEvent& event) {
                // Alarm lines go out as UTF-8, while Say uses the local 8-bit encoding.
                std::fprintf(m_err, "%s\n", alerts::FormatAlarmLine(event).toUtf8().constData());
                std::fflush(m_err);
            });
    // Single-shot, so every timeout rearms through ArmTick and the delay is recomputed from the
    // clock each time.
    m_tick.setSingleShot(true);
    m_tick.setTimerType(Qt::PreciseTimer);
    connect(&m_tick, &QTimer::timeout, this, &HeadlessMonitor::Tick);
}

int HeadlessMonitor::Start(const MonitorArguments& arguments) {
    if (!arguments.folder.isEmpty()) {
        const QFileInfo folder(arguments.folder);
        // The process's current directory moves to the folder, so every later path, including the
        // log's, resolves there.
        if (!folder.isDir() || !QDir::setCurrent(arguments.folder)) {
            Error(QStringLiteral("cannot use the folder \"%1\"").arg(arguments.folder));
            return kBadArgumentExitCode;
        }
    }
    const QString folder = QDir::currentPath();
    // The folder only has to be writable when logging is on.
    if (arguments.log && !QFileInfo(folder).isWritable()) {
        Error(QStringLiteral("cannot write log files in the folder \"%1\"").arg(folder));
        return kBadArgumentExitCode;
    }
    const options::OptionsRead options = options::ReadOptionsFile(
        folder + QLatin1Char('/') + QLatin1String(options::kOptionsFileName),
        core::Language::English);
    for (const QString& warning : options.warnings) {
        Error(warning);
    }
    m_options = options.options;
    // The alarm options are set, with the clock's current reading, before the history and the
    // publisher are attached to the engine.
    m_alarms.SetOptions(m_options.alarms, m_clock.Read());
    // A history that fails to open only writes a message; the start goes on.
    OpenHistory(folder);
    if (m_options.mqtt.enabled) {
        m_publisher =
            std::make_unique<publish::SessionPublisher>(m_session, m_alarms, m_options.mqtt);
        // Once per change of the connection, never once per retry.
        connect(&m_publisher->Publisher(), &publish::MqttPublisher::ConnectionStateChanged, this,
                [this](publish::MqttPublisher::ConnectionState, const QString& text) {
                    Error(QStringLiteral("MQTT: ") + text);
                });
    }

    const QString portText = arguments.port.isEmpty() ? PreferredPort(folder) : arguments.port;
    // With no --port and no port line in the preferences, there is nothing to open, so the start
    // ends with kBadArgumentExitCode.
    if (portText.isEmpty()) {
        Error(QStringLiteral("no port given with --port, and no port in \"%1\"")
                  .arg(preferences::PreferencesPath(folder)));
        return kBadArgumentExitCode;
    }
    m_session.Port().SetPortName(link::PortNameForText(portText));

    // A first tick with the link still off, as the window's runs before its switch can be
    // pressed: the log needs the minute the clock is in before the first frame arrives.
    m_session.SupervisionTick(m_clock.Now(), false, false);
    // With --no-log neither call is made and the session runs without a log.
    if (arguments.log) {
        m_session.Log().ArmLog();
        m_session.SetLogWanted(true);
    }
    // An error from starting the link is only reported: Start still arms the tick and returns 0.
    if (const std::optional<QString> error = m_session.StartLinkKeepTrying(false)) {
        Error(*error);
    }
    ArmTick();
    return 0;
}

void HeadlessMonitor::OpenHistory(const QString& folder) {
    try {
        std::unique_ptr<history::HistoryStore> store = history::SessionHistory::OpenFor(
            m_options.history, folder, QStringLiteral("qeb01-monitor"));
        // A null store means the options want no history; the monitor then runs with m_history
        // empty.
        if (!store) {
            return;
        }
        m_history = std::make_unique<history::SessionHistory>(m_session, std::move(store));
        // The history records the alarm events as well as the session's readings.
        m_history->RecordAlarms(m_alarms);
        connect(m_history.get(), &history::SessionHistory::WriteFailed, this,
                &HeadlessMonitor::Error);
    } catch (const history::HistoryError& error) {
        // The log and the alarms do not need the history.
        Error(QString::fromStdString(error.what()) +
              QStringLiteral("; running on without history"));
    }
}

void HeadlessMonitor::UseNotifier(alerts::DesktopNotifier& notifier) {
    notifier.SetLanguage(core::Language::English);
    // The flags are read from m_options as they stand at the call, so they hold the file's values
    // only once Start has read them.
    notifier.SetEnabled(m_options.alarms.enabled && m_options.alarms.notifications);
    connect(&m_alarms, &alerts::AlarmEngine::EventOccurred, &notifier,
            &alerts::DesktopNotifier::OnEvent);
    connect(&notifier, &alerts::DesktopNotifier::AcknowledgeRequested, this,
            [this](alerts::AlarmKind kind) { m_alarms.Acknowledge(kind, m_clock.Now()); });
}

int HeadlessMonitor::Stop() {
    // A second call returns 0 and does nothing again.
    if (m_stopped) {
        return 0;
    }
    m_stopped = true;
    m_tick.stop();
    m_session.SetLogWanted(false);
    // A failure to finish the log makes the exit code 1, but the port is still closed and the rest
    // of the teardown still runs.
    int exitCode = 0;
    if (!m_session.Log().LogFinalized()) {
        try {
            m_session.Log().FinishLog();
        } catch (const core::FileError& error) {
            Error(QString::fromStdString(error.what()));
            exitCode = 1;
        }
    }
    m_session.Disconnect();
    // "offline" for Home Assistant, and what the last tick did not commit yet.
    m_publisher.reset();
    // The publisher and the history are dropped only after the port is closed.
    m_history.reset();
    return exitCode;
}

void HeadlessMonitor::Tick() {
    // Armed first, as in the window: the tick goes on whatever this run does.
    ArmTick();
    m_session.SupervisionTick(m_clock.Now(), false, true);
}

void HeadlessMonitor::ArmTick() {
    // The delay is recomputed from the current time on every arming, with the period taken from
    // the environment.
    m_tick.start(link::NextTickDelayMs(m_clock.Now(), link::FixedTickPeriodFromEnvironment()));
}

void HeadlessMonitor::Error(const QString& message) {
    Say(m_err, message);
}

}  // namespace qeb::app
