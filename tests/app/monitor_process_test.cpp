// qeb01-monitor as a process: against a simulated controller on a pseudo-terminal, with its
// clock shifted to just before a minute boundary, ended by real signals.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTime>
#include <QTimer>
#include <cstdio>
#include <iostream>
#include <memory>
#include <set>
#include <vector>

#include "history/history_store.h"
#include "publish/ha_listener.h"
#include "publish/mosquitto_broker.h"
#include "qeb01-sim/sim_device.h"
#include "qeb01-sim/simulated_port.h"
#include "support/event_wait.h"
#include "support/frames.h"
#include "support/read_only_path.h"
#include "support/temp_folder.h"

namespace qeb::app {
namespace {

// Path of the monitor executable, fixed when the tests are built. Every test starts this one
// binary, whether or not it is given a serial port.
const QString kMonitor = QStringLiteral(QEB_MONITOR_PATH);
// Path of the helper that opens the port again and again. RunAttempts parses its stdout lines
// "opened N busy N other N", one line for each span of tries it is given.
const QString kPortAttempts = QStringLiteral(QEB_PORT_ATTEMPTS_PATH);

// The controller: a frame every 200 ms on its pseudo-terminal while the test's event loop runs.
class Controller {
public:
    // The monitor can only open the port at linkPath while a Controller exists. The device-waiting
    // test relies on this by creating its Controller only after the monitor has reported the port
    // missing.
    explicit Controller(const QString& linkPath) : m_port(linkPath.toStdString()) {
        // The lambda captures this. It stays valid because m_timer is declared after m_port and
        // m_device, so it is destroyed before them and no tick can reach a destroyed port.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Simulated time moves 200 ms per tick whatever the wall clock does, so NextFrame sees
            // evenly spaced frames even when the event loop runs late. After five ticks m_nowMs is
            // 1000.
            m_nowMs += kFrameIntervalMs;
            // An empty m_fixedPh means the simulated device's own frame. Once HoldPh has been
            // called, every later tick writes FixedFrame instead.
            m_port.Write(m_fixedPh.empty() ? m_device.NextFrame(m_nowMs) : FixedFrame());
        });
        // QTimer fires only while an event loop runs. Frames are therefore written only during
        // WaitUntil, RunEventLoopFor or a similar wait in the test body.
        m_timer.start(kFrameIntervalMs);
    }
    sim::SimulatedPort& Port() { return m_port; }
    // From now on every frame reports this pH, e.g. "8,50".
    void HoldPh(std::string ph) { m_fixedPh = std::move(ph); }

private:
    // Builds a frame from FrameText's defaults with only the pH replaced. The other values, such
    // as the 6,90-7,10 range the tests check, stay the same from frame to frame.
    std::string FixedFrame() const {
        test::FrameText frame;
        frame.PH = m_fixedPh;
        // The "-\r\n" line goes in front of FrameText's own lines.
        return "-\r\n" + frame.Lines();
    }

    // Serves as both the timer period and the step of m_nowMs, so real and simulated time advance
    // together while the loop keeps up.
    static constexpr int kFrameIntervalMs = 200;
    sim::SimulatedPort m_port;
    sim::SimDevice m_device;
    QTimer m_timer;
    // Milliseconds since the controller started, as handed to NextFrame. It starts at 0, so the
    // first frame carries 200.
    std::int64_t m_nowMs = 0;
    // Empty until HoldPh is called; the timer lambda tests it on every tick.
    std::string m_fixedPh;
};

// GoogleTest builds a new fixture for each test, so folder is a fresh temporary working folder
// every time and no monitor files pass from one test to the next.
class MonitorProcess : public ::testing::Test {
protected:
    // Starts the monitor asynchronously and returns at once. The caller must keep the event loop
    // running to receive output and must end the process, usually with EndWith.
    std::unique_ptr<QProcess> StartMonitor(const QStringList& arguments,
                                           const QString& clockStart = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // An empty clockStart adds nothing, so the monitor inherits the test's environment
        // unchanged. When given, it is a date and time such as "2026-12-12T18:29:58" from which
        // the monitor's clock starts.
        if (!clockStart.isEmpty()) {
            environment.insert(QStringLiteral("QEB_CLOCK_START"), clockStart);
        }
        process->setProcessEnvironment(environment);
        process->start(kMonitor, arguments);
        // A failed start is only recorded, not fatal. The caller still gets the process object,
        // and its later waits fail with the output printed.
        EXPECT_TRUE(process->waitForStarted(5000));
        return process;
    }
    // Output collected while the test's event loop runs (the controller needs it too).
    static bool WaitForOutput(QProcess& process, QByteArray& collected, const char* channel,
                              const QByteArray& expected, int timeoutMs) {
        return test::WaitUntil(
            [&] {
                // Each call appends only what has arrived since the last read, so collected keeps
                // all earlier output. Any channel name other than "stdout" reads stderr.
                collected += std::string_view(channel) == "stdout" ? process.readAllStandardOutput()
                                                                   : process.readAllStandardError();
                // Searches everything collected so far, so a message split across two reads is
                // still found. A buffer reused for a second wait still holds the old text, which
                // is why the alarm test counts matches.
                return collected.count(expected) > 0;
            },
            timeoutMs);
    }
    // Sends a real signal by pid rather than calling QProcess::terminate, so each test can choose
    // SIGTERM, SIGINT or SIGHUP.
    static int EndWith(QProcess& process, int signalNumber) {
        ::kill(static_cast<pid_t>(process.processId()), signalNumber);
        // Waits up to 5 s through the event loop, so the Controller keeps writing frames while the
        // monitor shuts down.
        test::WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 5000);
        // A process ended by the signal itself would be a crash exit. NormalExit shows the monitor
        // caught the signal and returned from main.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return process.exitCode();
    }

    // The monitor run to its end with `arguments`: its exit code, stdout and stderr.
    struct Run {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
    };
    // For runs that end on their own, such as exports. It blocks without running the event loop,
    // so it cannot be used while a Controller has to write frames.
    static Run RunMonitor(const QStringList& arguments) {
        QProcess process;
        process.start(kMonitor, arguments);
        Run run;
        // 30 s leaves room for exporting the 9600 readings of a 400-day history.
        EXPECT_TRUE(process.waitForFinished(30000));
        run.exitCode = process.exitCode();
        run.out = process.readAllStandardOutput();
        run.err = process.readAllStandardError();
        return run;
    }
    // A history in the working folder with one reading an hour for `days` days up to now.
    int MakeHourlyHistory(int days) {
        // Opens the history file directly, in the folder and under the file name the monitor
        // itself uses when given --folder.
        auto store = history::HistoryStore::Open(Path(QStringLiteral("qeb01-history.sqlite")),
                                                 QStringLiteral("qeb01-monitor"));
        store->SetKeepReadingsDays(0);
        const QDateTime now = QDateTime::currentDateTime();
        // For 400 days this is 9600 readings.
        const int readings = days * 24;
        // Counts down so readings go in oldest first. With days 1, the first is 24 hours before
        // now and the last one hour before now; none lies in the future.
        for (int hour = readings; hour > 0; --hour) {
            store->AddReading(
                {"7,05", "6,90", "7,10", "25,3", "4", "20", "1", "0", "100", "14", " ", "-"},
                now.addSecs(-3600LL * hour), QStringLiteral("/dev/ttyUSB0"));
        }
        // Flush must commit every reading added, so the exports can expect exactly readings + 1
        // lines.
        EXPECT_EQ(store->Flush().committedReadings, readings);
        return readings;
    }

    // An empty result stands for a file that cannot be opened. The byte comparison in the export
    // test then fails if the history has gone.
    static QByteArray FileBytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    test::TempWorkingFolder folder;
    QString Path(const QString& name) const { return folder.FilePath(name); }

    // The monitor on the controller at "tty", without a log, publishing every reading as device
    // "tank" to the broker on `brokerPort`; `moreOptions` go in front of the [Mqtt] group.
    std::unique_ptr<QProcess> StartPublishingMonitor(int brokerPort,
                                                     const QByteArray& moreOptions = {}) {
        // The options file sits in the working folder passed as --folder. It is written and closed
        // before the monitor starts.
        QFile options(Path(QStringLiteral("qeb01-options.ini")));
        EXPECT_TRUE(options.open(QIODevice::WriteOnly));
        // moreOptions comes first so its groups, such as [Alarms], end before [Mqtt] begins. The
        // broker is reached on the loopback host at brokerPort, and publish_interval_s is 0.
        options.write(moreOptions + QStringLiteral("[Mqtt]\nenabled=true\nhost=127.0.0.1\nport=%1\n"
                                                   "client_id=tank\npublish_interval_s=0\n")
                                        .arg(brokerPort)
                                        .toUtf8());
        options.close();
        // --no-log keeps CSV logs out of the folder; the broker tests look only at MQTT and
        // stderr.
        return StartMonitor({QStringLiteral("--port"), Path(QStringLiteral("tty")),
                             QStringLiteral("--folder"), folder.Path(),
                             QStringLiteral("--no-log")});
    }
};

// The clock starts at 18:29:58, two seconds before the minute. Within a few seconds the monitor
// prints a line in each of two minutes, and its log holds rows on both sides of 18:30.
TEST_F(MonitorProcess, LogsAcrossAMinuteAndRenamesTheLogOnSigterm) {
    // Created before the monitor, so the port is there at the monitor's first try.
    Controller controller(Path(QStringLiteral("tty")));
    const QString logFolder = Path(QStringLiteral("logs"));
    // The log folder must already exist; the monitor is given it as --folder.
    ASSERT_TRUE(QDir().mkdir(logFolder));
    auto monitor = StartMonitor({QStringLiteral("--port"), Path(QStringLiteral("tty")),
                                 QStringLiteral("--folder"), logFolder},
                                QStringLiteral("2026-12-12T18:29:58"));

    QByteArray out;
    // Once a line in 18:30 has appeared, the 18:29 line is already in out. The 8 s cover the 2 s
    // to the boundary plus start-up.
    ASSERT_TRUE(WaitForOutput(*monitor, out, "stdout", " 18:30:", 8000))
        << out.toStdString() << monitor->readAllStandardError().toStdString();
    const QList<QByteArray> lines = out.trimmed().split('\n');
    // Exactly one line per minute: a second line in 18:29, or an earlier one in 18:30, fails here.
    ASSERT_EQ(lines.size(), 2) << out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("2026-12-12 18:29:5")) << lines[0].toStdString();
    // The range comes from the controller's frames, whose PHmin and PHmax are 6,90 and 7,10.
    EXPECT_TRUE(lines[0].contains(" range 6,90-7,10 ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("2026-12-12 18:30:0")) << lines[1].toStdString();

    // A second monitor on the same port finds it in use and says so, and keeps trying.
    auto second = StartMonitor({QStringLiteral("--port"), Path(QStringLiteral("tty")),
                                QStringLiteral("--folder"), logFolder, QStringLiteral("--no-log")});
    // The second monitor shares the folder and the port but runs with --no-log; only its stderr is
    // read.
    QByteArray secondErr;
    EXPECT_TRUE(
        WaitForOutput(*second, secondErr, "stderr", "Unable to open com port (Error: 16)", 5000))
        << secondErr.toStdString();
    // SIGINT ends it in order while it is still retrying, with code 0.
    EXPECT_EQ(EndWith(*second, SIGINT), 0);

    // The rename happens at the stop, so the file name is checked only after the process has
    // ended.
    EXPECT_EQ(EndWith(*monitor, SIGTERM), 0) << monitor->readAllStandardError().toStdString();
    // Beside the history file, which is on by default.
    const QStringList logs = QDir(logFolder).entryList({QStringLiteral("*.csv")}, QDir::Files);
    // The filter takes only CSV files, so the history file beside the log does not count.
    ASSERT_EQ(logs.size(), 1) << logs.join(QLatin1Char('|')).toStdString();
    // The name opens with the start, 18:29:5x, and after SIGTERM also holds the end, 18:30:0x,
    // four spaces later.
    EXPECT_TRUE(logs[0].startsWith(QStringLiteral("2026-12-12 {18295")));
    EXPECT_TRUE(logs[0].contains(QStringLiteral("    2026-12-12 {1830"))) << logs[0].toStdString();
    QFile log(QDir(logFolder).filePath(logs[0]));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = log.readAll().split('\n');
    ASSERT_GE(rows.size(), 3);
    // Rows end in "\r\n"; splitting on '\n' leaves the '\r' on each row.
    EXPECT_EQ(rows[0], "Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r");
    // The first row keeps its seconds. rows[2] shows the 18:30 row written with hours and minutes
    // only.
    EXPECT_TRUE(rows[1].startsWith("18:29:5")) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].startsWith("18:30;")) << rows[2].toStdString();
}

// port_attempts' lines, one per span of tries: {opened, busy, other}.
struct Attempts {
    // The fields stay at -1 until sscanf fills them, and a span is kept only when all three were
    // read.
    int opened = -1;
    int busy = -1;
    int other = -1;
};
// Waits up to 60 s for the helper to end, through the event loop so the Controller keeps writing.
// Stdout is read only once the helper has ended.
std::vector<Attempts> RunAttempts(QProcess& attempts) {
    EXPECT_TRUE(test::WaitUntil([&] { return attempts.state() == QProcess::NotRunning; }, 60000));
    std::vector<Attempts> spans;
    for (const QByteArray& line : attempts.readAllStandardOutput().split('\n')) {
        Attempts span;
        // The empty piece after the last newline, and any other line that does not match, is
        // dropped. spans therefore holds only complete lines, in the order printed.
        if (std::sscanf(line.constData(), "opened %d busy %d other %d", &span.opened, &span.busy,
                        &span.other) == 3) {
            spans.push_back(span);
        }
    }
    return spans;
}

// The seconds of the clock that have a stored reading, from the monitor's own export.
std::set<QTime> SecondsWithReadings(const QString& folder) {
    // Exports all of 2026-12-12 from the given folder, for the tests whose clock starts on that
    // date.
    QProcess process;
    process.start(kMonitor, {QStringLiteral("--folder"), folder, QStringLiteral("--export-history"),
                             QStringLiteral("2026-12-12"), QStringLiteral("2026-12-12")});
    EXPECT_TRUE(process.waitForFinished(5000));
    std::set<QTime> seconds;
    for (const QByteArray& row : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> fields = row.split(';');
        // fields[1] is the Time column. The header's "Time" and the empty last piece give an
        // invalid QTime and are skipped.
        const QTime time = fields.size() > 1
                               ? QTime::fromString(QString::fromLatin1(fields[1]), Qt::ISODate)
                               : QTime();
        if (time.isValid()) {
            // A set, so several frames in one second count once, and iteration runs from the
            // earliest second to the latest.
            seconds.insert(time);
        }
    }
    return seconds;
}

// A second program that opens the port without pause around each of the monitor's scheduled
// reopens, as a second monitor or the window started in that instant: it is refused every time,
// and the monitor never notices. Killed, the monitor leaves the port to the next program at once.
TEST_F(MonitorProcess, KeepsThePortAcrossItsReopensWhileAnotherProgramTriesAgainAndAgain) {
    const QString tty = Path(QStringLiteral("tty"));
    // Created before the monitor. Its frames keep coming all through the test, so readings
    // continue across the reopens.
    Controller controller(tty);
    auto monitor = StartMonitor({QStringLiteral("--port"), tty, QStringLiteral("--folder"),
                                 folder.Path(), QStringLiteral("--no-log")},
                                QStringLiteral("2026-12-12T18:00:34"));
    // Its clock reaches 18:00:35, 18:00:50 and 18:01:05 one, sixteen and thirty-one seconds
    // after its start, which takes some tens of milliseconds: each span holds one reopen.
    QProcess attempts;
    // Pairs of milliseconds from the helper's start: 500-2500, 15500-17500 and 30500-32500. The
    // clock starting at 18:00:34 reaches :35, :50 and 18:01:05 about 1, 16 and 31 s in, so each
    // span surrounds one reopen.
    attempts.start(kPortAttempts,
                   {tty, QStringLiteral("500"), QStringLiteral("2500"), QStringLiteral("15500"),
                    QStringLiteral("17500"), QStringLiteral("30500"), QStringLiteral("32500")});
    const std::vector<Attempts> spans = RunAttempts(attempts);
    // Three spans means three lines. Fewer means the helper failed, which its stderr shows.
    ASSERT_EQ(spans.size(), 3u) << attempts.readAllStandardError().toStdString();
    for (std::size_t span = 0; span < spans.size(); ++span) {
        // No try may open the port while the monitor holds it. busy > 0 proves tries did fall in
        // the span, and other 0 means every refusal was the busy kind.
        EXPECT_EQ(spans[span].opened, 0) << "reopen " << span;
        EXPECT_GT(spans[span].busy, 0) << "reopen " << span;
        EXPECT_EQ(spans[span].other, 0) << "reopen " << span;
        // Printed for the record of the run only; the figure is not checked.
        std::cout << "[ figures  ] reopen " << span << ": " << spans[span].busy
                  << " tries refused\n";
    }
    const QByteArray err = monitor->readAllStandardError();
    // The monitor never lost its own port at a reopen.
    EXPECT_FALSE(err.contains("Unable to open com port")) << err.toStdString();
    EXPECT_FALSE(err.contains("alarm")) << err.toStdString();

    ::kill(static_cast<pid_t>(monitor->processId()), SIGKILL);
    ASSERT_TRUE(monitor->waitForFinished(5000));
    QProcess next;
    // One span, from 0 to 200 ms, right after the kill.
    next.start(kPortAttempts, {tty, QStringLiteral("0"), QStringLiteral("200")});
    const std::vector<Attempts> after = RunAttempts(next);
    ASSERT_EQ(after.size(), 1u);
    // The port must open at least once, and no try may be refused in any way.
    EXPECT_GT(after[0].opened, 0);
    EXPECT_EQ(after[0].busy + after[0].other, 0) << "the killed monitor's lock files refuse nobody";

    // Every second of the run has its readings, the reopens' seconds too.
    const std::set<QTime> seconds = SecondsWithReadings(folder.Path());
    ASSERT_FALSE(seconds.empty());
    // "HH:mm:ss" strings compare like the times they name. These bounds require the stored seconds
    // to start by the first reopen and last past the third.
    EXPECT_LE(seconds.begin()->toString().toStdString(), "18:00:35");
    EXPECT_GE(seconds.rbegin()->toString().toStdString(), "18:01:05");
    QStringList missing;
    // Steps one second at a time from the first stored second to the last. All lie within
    // 18:00-18:01, so addSecs never wraps past midnight.
    for (QTime second = *seconds.begin(); second < *seconds.rbegin(); second = second.addSecs(1)) {
        if (seconds.count(second) == 0) {
            missing << second.toString();
        }
    }
    EXPECT_TRUE(missing.isEmpty())
        << "no reading at " << missing.join(QLatin1Char(' ')).toStdString();
}

// A service started before the USB adapter is plugged in: it says so at the start and at each
// reconnect second, never more often, and starts logging once the device is there.
TEST_F(MonitorProcess, WaitsForADeviceThatIsNotThereYet) {
    // No Controller exists yet, so the path names nothing when the monitor starts.
    const QString tty = Path(QStringLiteral("tty"));
    auto monitor =
        StartMonitor({QStringLiteral("--port"), tty, QStringLiteral("--folder"), folder.Path()},
                     QStringLiteral("2026-12-12T18:30:03"));
    QByteArray err;
    // The monitor's message for a port that is not there. The test counts it, not just finds it.
    const QByteArray missing = "Unable to open com port (Error: 2)";
    // The first report comes at the start, within 3 s.
    ASSERT_TRUE(WaitForOutput(*monitor, err, "stderr", missing, 3000)) << err.toStdString();
    // The reconnect second 18:30:05 tries again: one more report, and none in the seconds after.
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            err += monitor->readAllStandardError();
            // The second report comes at the reconnect second 18:30:05, two seconds after the
            // clock's start.
            return err.count(missing) >= 2;
        },
        4000))
        << err.toStdString();
    // Two more seconds pass without a reconnect second. The count must still be 2, so the monitor
    // does not report every second.
    test::RunEventLoopFor(2000);
    err += monitor->readAllStandardError();
    EXPECT_EQ(err.count(missing), 2) << err.toStdString();

    // The port appears only now. 18:30:20 is 15 s after 18:30:05, the same spacing as the port
    // test's :35, :50 and :05.
    Controller controller(tty);
    QByteArray out;
    // Opened at the next reconnect second, 18:30:20.
    EXPECT_TRUE(WaitForOutput(*monitor, out, "stdout", " pH ", 15000))
        << monitor->readAllStandardError().toStdString();
    EXPECT_EQ(EndWith(*monitor, SIGTERM), 0);
}

TEST_F(MonitorProcess, SighupEndsItInOrderToo) {
    // Without --no-log the monitor writes a CSV log into the folder.
    Controller controller(Path(QStringLiteral("tty")));
    auto monitor = StartMonitor({QStringLiteral("--port"), Path(QStringLiteral("tty")),
                                 QStringLiteral("--folder"), folder.Path()});
    QByteArray out;
    // The first reading line shows the log is open before the signal arrives.
    ASSERT_TRUE(WaitForOutput(*monitor, out, "stdout", " pH ", 5000));
    EXPECT_EQ(EndWith(*monitor, SIGHUP), 0);
    const QStringList logs = QDir(folder.Path()).entryList({QStringLiteral("*.csv")}, QDir::Files);
    ASSERT_EQ(logs.size(), 1);
    // "}    " appears only in a renamed log, where the end time follows the start's closing brace,
    // as in the SIGTERM test.
    EXPECT_TRUE(logs[0].contains(QStringLiteral("}    "))) << "renamed: " << logs[0].toStdString();
}

TEST_F(MonitorProcess, AlarmsAreToldOnStderrAndABadOptionIsWarnedOnce) {
    QFile options(Path(QStringLiteral("qeb01-options.ini")));
    ASSERT_TRUE(options.open(QIODevice::WriteOnly));
    // ph_delay_s is valid. range_delay_min=abc is not a number and must bring exactly one warning,
    // however many frames arrive.
    options.write("[Alarms]\nph_delay_s=0\nrange_delay_min=abc\n");
    options.close();
    Controller controller(Path(QStringLiteral("tty")));
    controller.HoldPh("8,50");  // above the upper alarm limit 7,30 of the frame's range
    auto monitor =
        StartMonitor({QStringLiteral("--port"), Path(QStringLiteral("tty")),
                      QStringLiteral("--folder"), folder.Path(), QStringLiteral("--no-log")});
    QByteArray err;
    // 5 s is ample with a frame every 200 ms.
    ASSERT_TRUE(WaitForOutput(*monitor, err, "stderr", "alarm raised (critical): pH 8,50", 5000))
        << err.toStdString();
    // A count, not a search: a warning per frame or per check would fail here.
    EXPECT_EQ(err.count("range_delay_min"), 1) << err.toStdString();
    // 7,05 is inside the range and must clear the alarm. err still holds the earlier text, and the
    // wait searches it together with the new output.
    controller.HoldPh("7,05");
    EXPECT_TRUE(WaitForOutput(*monitor, err, "stderr", "alarm cleared", 5000)) << err.toStdString();
    EXPECT_EQ(EndWith(*monitor, SIGTERM), 0);
}

// Two runs of the monitor keep their readings in one history; --export-history writes them
// back as the log's CSV, oldest first, for the range asked.
TEST_F(MonitorProcess, TwoRunsKeepTheirReadingsAndExportThemByRange) {
    // One controller serves both runs, each a separate monitor process on the same port.
    Controller controller(Path(QStringLiteral("tty")));
    QByteArray out;
    // Two runs an hour apart by the monitor's clock, both on 2026-12-12, so one export of that day
    // finds both.
    for (const char* start : {"2026-12-12T18:00:00", "2026-12-12T19:00:00"}) {
        auto monitor =
            StartMonitor({QStringLiteral("--port"), Path(QStringLiteral("tty")),
                          QStringLiteral("--folder"), folder.Path(), QStringLiteral("--no-log")},
                         QString::fromLatin1(start));
        // Long enough for several frames and a tick that commits them.
        test::RunEventLoopFor(2500);
        // Each run is stopped before the next starts, so the second monitor reopens the history
        // the first one wrote.
        EXPECT_EQ(EndWith(*monitor, SIGTERM), 0) << monitor->readAllStandardError().toStdString();
    }
    ASSERT_TRUE(QFile::exists(Path(QStringLiteral("qeb01-history.sqlite"))));

    // Returns stdout split on '\n', so the last piece is the empty one after the final newline.
    const auto exportRange = [&](const QString& from, const QString& to) {
        QProcess process;
        process.start(kMonitor, {QStringLiteral("--folder"), folder.Path(),
                                 QStringLiteral("--export-history"), from, to});
        EXPECT_TRUE(process.waitForFinished(5000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput().split('\n');
    };
    QList<QByteArray> all = exportRange(QStringLiteral("2026-12-12"), QStringLiteral("2026-12-12"));
    ASSERT_GE(all.size(), 4);
    EXPECT_EQ(all[0], "Date;Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r");
    all.removeFirst();
    // Drops the empty piece after the last newline, so every remaining entry is a row.
    all.removeAll(QByteArray());
    int firstRun = 0;
    int secondRun = 0;
    QByteArray previous;
    for (const QByteArray& row : all) {
        EXPECT_TRUE(row.endsWith('\r')) << row.toStdString();
        // Several frames share a second; the date and time only may not go back.
        EXPECT_GE(row.left(19), previous) << "oldest first";
        previous = row.left(19);
        // Counts rows within the first ten seconds of each run's start; the 2.5 s runs fit within
        // that.
        firstRun += row.startsWith("2026-12-12;18:00:0") ? 1 : 0;
        secondRun += row.startsWith("2026-12-12;19:00:0") ? 1 : 0;
    }
    EXPECT_GE(firstRun, 5);
    EXPECT_GE(secondRun, 5);
    // Every row belongs to one of the two runs, so nothing from outside them was exported.
    EXPECT_EQ(firstRun + secondRun, all.size());

    QList<QByteArray> first =
        exportRange(QStringLiteral("2026-12-12T18:00"), QStringLiteral("2026-12-12T18:59"));
    first.removeAll(QByteArray());
    // The range ends at 18:59, so the second run's 19:00 rows stay out.
    EXPECT_EQ(first.size(), firstRun + 1) << "the header and the first run's rows";

    QProcess bad;
    bad.start(kMonitor,
              {QStringLiteral("--folder"), folder.Path(), QStringLiteral("--export-history"),
               QStringLiteral("yesterday"), QStringLiteral("2026-12-12")});
    ASSERT_TRUE(bad.waitForFinished(5000));
    // A date that cannot be read is a usage error with code 2, as in the bad-arguments test.
    EXPECT_EQ(bad.exitCode(), 2);
}

// Exports only read: three of them leave a 400-day history kept for ten years as it was, byte
// for byte, and one from a file and folder the user may only read works alike.
TEST_F(MonitorProcess, ExportsChangeNothingAndReadAFileThatMayOnlyBeRead) {
    QFile options(Path(QStringLiteral("qeb01-options.ini")));
    ASSERT_TRUE(options.open(QIODevice::WriteOnly));
    // Keeps readings for ten years, so the whole 400-day history lies within retention.
    options.write("[History]\nkeep_readings_days=3650\n");
    options.close();
    // 9600 readings.
    const int readings = MakeHourlyHistory(400);
    const QString history = Path(QStringLiteral("qeb01-history.sqlite"));
    // The history's bytes before any export runs.
    const QByteArray before = FileBytes(history);
    // From 401 days back to today covers every reading, the oldest being 400 days before now.
    const QStringList exportAll = {QStringLiteral("--folder"), folder.Path(),
                                   QStringLiteral("--export-history"),
                                   QDate::currentDate().addDays(-401).toString(Qt::ISODate),
                                   QDate::currentDate().toString(Qt::ISODate)};
    for (int i = 0; i < 3; ++i) {
        const Run run = RunMonitor(exportAll);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        // One line per reading plus the header: 9601 newline characters.
        EXPECT_EQ(run.out.count('\n'), readings + 1) << "export " << i;
    }
    EXPECT_TRUE(FileBytes(history) == before) << "an export changed the history";

    const test::ReadOnlyPath file(history);
    const test::ReadOnlyPath workingFolder(folder.Path());
    // If write access cannot be withheld here, the rest would prove nothing, so the test stops.
    ASSERT_TRUE(file.Held() && workingFolder.Held()) << "cannot make them read-only here";
    const Run run = RunMonitor(exportAll);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.count('\n'), readings + 1);
    // A database that may only be read must not be reported as damaged.
    EXPECT_FALSE(run.err.contains("damaged")) << run.err.toStdString();
}

// An export whose output cannot be written ends with the system's message and a code that is
// not 0, whether the first write fails, one half way through or only the last one.
TEST_F(MonitorProcess, ExportThatCannotBeWrittenFailsWithTheSystemsMessage) {
    // The same 9600-reading history; the size of its export sets the limits below.
    MakeHourlyHistory(400);
    const QString oneDay = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    const QString firstDay = QDate::currentDate().addDays(-401).toString(Qt::ISODate);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QStringList exportAll = {QStringLiteral("--folder"), folder.Path(),
                                   QStringLiteral("--export-history"), firstDay, today};
    // The full export to a pipe must succeed, or the limits derived from it mean nothing.
    const Run whole = RunMonitor(exportAll);
    ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
    // If the whole export were 500000 bytes, the second case would allow 100000 bytes and the
    // third 499900.
    const auto wholeBytes = static_cast<rlim_t>(whole.out.size());
    const QString limited = Path(QStringLiteral("limited.csv"));
    // Each case holds its label, the first day exported, where stdout goes, the file size limit
    // and the message stderr must contain.
    const struct {
        const char* shows;
        QString from;
        QString output;
        rlim_t fileSizeLimit;  // 0: none
        const char* message;
    } cases[] = {
        {"a full disk, one day: only the last buffer is written", oneDay,
         QStringLiteral("/dev/full"), 0, "No space left on device"},
        {"room for a fifth of it", firstDay, limited, wholeBytes / 5, "File too large"},
        {"room for all but its last rows", firstDay, limited, wholeBytes - 100, "File too large"},
    };
    for (const auto& c : cases) {
        // Each case starts with no limited.csv on disk.
        QFile::remove(limited);
        QProcess process;
        // Stdout goes straight to the file or device, so the monitor's own writes meet the error.
        process.setStandardOutputFile(c.output);
        if (c.fileSizeLimit > 0) {
            const rlim_t bytes = c.fileSizeLimit;
            // Runs in the child after fork and before exec, so the limit applies to the monitor
            // and not to the test process.
            process.setChildProcessModifier([bytes] {
                // Past the limit a write fails with EFBIG instead of the process being killed.
                ::signal(SIGXFSZ, SIG_IGN);
                // Soft and hard limits are both set to bytes.
                const rlimit limit{bytes, bytes};
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        }
        process.start(kMonitor, {QStringLiteral("--folder"), folder.Path(),
                                 QStringLiteral("--export-history"), c.from, today});
        ASSERT_TRUE(process.waitForFinished(30000)) << c.shows;
        // The process must not be killed by a signal; the monitor reports the failure and exits by
        // itself.
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.shows;
        EXPECT_NE(process.exitCode(), 0) << c.shows;
        const QByteArray err = process.readAllStandardError();
        // stderr must hold the system's own text for the error, for example "No space left on
        // device" for /dev/full.
        EXPECT_TRUE(err.contains(c.message)) << c.shows << ": " << err.toStdString();
    }
}

// A span past keep_readings_days: the export of its readings says which part had none and why,
// and --summaries exports its minutes.
TEST_F(MonitorProcess, ExportOfASpanPastRetentionSaysSoAndSummariesExportIt) {
    // 40 days back lies beyond the 30 days of retention set below.
    const QDate oldDay = QDate::currentDate().addDays(-40);
    {
        // Inside a block, so the store is destroyed before any monitor process runs.
        auto store = history::HistoryStore::Open(Path(QStringLiteral("qeb01-history.sqlite")),
                                                 QStringLiteral("qeb01-monitor"));
        // Ten readings, 18:00:30 through 18:09:30, one in each minute.
        for (int minute = 0; minute < 10; ++minute) {
            store->AddReading(
                {"7,05", "6,90", "7,10", "25,3", "4", "20", "1", "0", "100", "14", " ", "-"},
                QDateTime(oldDay, QTime(18, minute, 30)), QStringLiteral("/dev/ttyUSB0"));
        }
        // The readings are committed first; only then is retention set to 30 days and flushed
        // again, so they were stored before they fell outside retention.
        store->Flush();
        store->SetKeepReadingsDays(30);
        store->Flush();
    }
    const QString day = oldDay.toString(Qt::ISODate);
    const QStringList exportDay = {QStringLiteral("--folder"), folder.Path(),
                                   QStringLiteral("--export-history"), day, day};
    const Run readings = RunMonitor(exportDay);
    EXPECT_EQ(readings.exitCode, 0) << readings.err.toStdString();
    // Only the header reaches stdout; the explanation goes to stderr.
    EXPECT_EQ(readings.out, "Date;Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r\n");
    // The message gives the span by minute, 18:00 to 18:09, with the count of 10 readings.
    const QString said = QStringLiteral(
                             "no single readings are kept from %1 18:00 to %1 18:09 "
                             "(10 readings)")
                             .arg(day);
    EXPECT_TRUE(readings.err.contains(said.toUtf8())) << readings.err.toStdString();
    EXPECT_TRUE(readings.err.contains("keep_readings_days")) << readings.err.toStdString();
    EXPECT_TRUE(readings.err.contains("--summaries")) << readings.err.toStdString();

    const Run minutes = RunMonitor(exportDay + QStringList{QStringLiteral("--summaries")});
    EXPECT_EQ(minutes.exitCode, 0) << minutes.err.toStdString();
    EXPECT_TRUE(minutes.err.isEmpty()) << minutes.err.toStdString();
    const QList<QByteArray> rows = minutes.out.split('\n');
    // Splitting on '\n' gives the header, ten minute rows and the empty piece after the last
    // newline: 12 in all.
    ASSERT_EQ(rows.size(), 12) << minutes.out.toStdString() << "header, ten minutes, an end";
    EXPECT_EQ(rows[0],
              QByteArray::fromStdString(std::string(history::kSummaryExportHeader)) + '\r');
    // The first minute, 18:00, carries the 7,05 pH and the port the readings were stored under.
    EXPECT_EQ(rows[1], (day + QStringLiteral(";18:00;1;7,05;7,05;7,05;7,05;25,3;100;0;"
                                             "/dev/ttyUSB0\r"))
                           .toUtf8());
}

// A keeper moving from the desktop to a Pi brings the old logs: the same rules and words as the
// window's import, each controller's logs as its own, and an exit code that says whether every
// file went in; the export then takes one controller at a time.
TEST_F(MonitorProcess, ImportsLogsAsTheWindowDoesAndSaysWhetherEveryFileWentIn) {
    // The log header with CRLF, as the logs in the first test have it.
    const QByteArray header = "Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r\n";
    // Creates the parent folder, a or b, as needed and returns the file's full path.
    const auto write = [&](const QString& name, const QByteArray& text) {
        QDir().mkpath(QFileInfo(Path(name)).path());
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return Path(name);
    };
    // Three readings: the first row keeps its seconds, the others give minutes only, as in the
    // monitor's own logs.
    const QString tankA = write(QStringLiteral("a/2026-12-12 {180005}.csv"),
                                header +
                                    "18:00:05;7,05;6,90;7,10;25,3;4;20;on;off\r\n"
                                    "18:01;7,06;6,90;7,10;25,3;4;20;on;off\r\n"
                                    "18:02;7,07;6,90;7,10;25,3;4;20;on;off\r\n");
    const QString tankB = write(QStringLiteral("b/2026-12-12 {180009}.csv"),
                                header +
                                    "18:00:09;6,52;6,40;6,60;31,0;5;15;off;on\r\n"
                                    "18:01;6,53;6,40;6,60;31,0;5;15;off;on\r\n");
    // A CSV with another header, in tank B's folder, which the import must reject by name.
    write(QStringLiteral("b/prices.csv"), "Fish;Price\r\nNeon;2\r\n");
    // Every run gets --folder first; stderr is kept only when err is given.
    const auto run = [&](const QStringList& arguments, QByteArray* err = nullptr) {
        QProcess process;
        process.start(kMonitor, QStringList{QStringLiteral("--folder"), folder.Path()} + arguments);
        EXPECT_TRUE(process.waitForFinished(10000));
        if (err != nullptr) {
            *err = process.readAllStandardError();
        }
        return std::make_pair(process.exitCode(), process.readAllStandardOutput());
    };
    // Port names only; no device is opened by these runs.
    const QString portA = QStringLiteral("ttyA");
    const QString portB = QStringLiteral("ttyB");
    // The steps run in order, and each depends on the history the earlier ones left.
    const struct {
        const char* shows;
        QStringList arguments;
        int exitCode;
        const char* says;
    } steps[] = {
        {"tank A's log goes in",
         {QStringLiteral("--port"), portA, QStringLiteral("--import-logs"), tankA},
         0,
         "Files imported: 1 of 1.\nReadings added: 3; already in the history: 0.\nThey were "
         "stored as the readings of the controller on ttyA."},
        {"again: nothing added",
         {QStringLiteral("--port"), portA, QStringLiteral("--import-logs"), tankA},
         0,
         "Files imported: 1 of 1.\nReadings added: 0; already in the history: 3."},
        {"tank B's folder: its log goes in as B's, the file that is no log is named",
         {QStringLiteral("--port"), portB, QStringLiteral("--import-logs"), Path("b")},
         1,
         "Files imported: 1 of 2.\nReadings added: 2; already in the history: 0.\nThey were "
         "stored as the readings of the controller on ttyB.\n\nThis file is not a "
         "measurement log of Qeb-01:\nprices.csv"},
    };
    for (const auto& step : steps) {
        // SCOPED_TRACE labels every failure with the step's text.
        SCOPED_TRACE(step.shows);
        QByteArray err;
        const auto [code, out] = run(step.arguments, &err);
        EXPECT_EQ(code, step.exitCode) << err.toStdString();
        // says is several stdout lines, which must appear as one block.
        EXPECT_TRUE(out.contains(step.says)) << out.toStdString();
    }

    const QStringList range{QStringLiteral("--export-history"), QStringLiteral("2026-12-12"),
                            QStringLiteral("2026-12-12")};
    QByteArray err;
    // Both controllers have readings on the same day, so without --port the export cannot choose
    // and ends with code 2.
    const auto [bothCode, both] = run(range, &err);
    EXPECT_EQ(bothCode, 2);
    EXPECT_TRUE(err.contains("several controllers (ttyA, ttyB): choose one with --port"))
        << err.toStdString();
    const auto [bCode, b] = run(QStringList{QStringLiteral("--port"), portB} + range);
    EXPECT_EQ(bCode, 0);
    // The header plus tank B's two rows: 3 newlines.
    EXPECT_EQ(b.count('\n'), 3) << b.toStdString();
    // The minute-only 18:01 row comes back as 18:01:00.
    EXPECT_TRUE(b.contains("2026-12-12;18:01:00;6,53;6,40;6,60;31,0;5;15;off;on"));
}

// The monitor with MQTT on, against a real broker: the state and the discovery arrive as Home
// Assistant would read them, and a clean stop leaves "offline".
TEST_F(MonitorProcess, PublishesToHomeAssistantAndSaysOfflineAtTheEnd) {
    // The broker's files live under the working folder.
    test::MosquittoBroker broker(folder.FilePath(QStringLiteral("broker")));
    // The folder is made after the broker object but before Start.
    ASSERT_TRUE(QDir().mkpath(folder.FilePath(QStringLiteral("broker"))));
    ASSERT_TRUE(broker.Start());
    test::HaListener listener(broker.Port());
    // The listener subscribes before the monitor starts, so messages sent at the monitor's start
    // are not missed.
    ASSERT_TRUE(test::WaitUntil([&] { return listener.Subscribed(); }, 5000));

    Controller controller(Path(QStringLiteral("tty")));
    // A fixed pH gives a known value to look for in the state.
    controller.HoldPh("7,25");
    auto monitor = StartPublishingMonitor(broker.Port());
    ASSERT_TRUE(test::WaitUntil(
        [&] {
            const auto state = listener.Last(QStringLiteral("qeb01/tank/state"));
            // The frame's "7,25" arrives as 7.25 in the state payload.
            return state && state->contains("7.25");
        },
        8000))
        << monitor->readAllStandardError().toStdString();
    // value_or("") makes a topic that never arrived a failed comparison.
    EXPECT_EQ(listener.Last(QStringLiteral("qeb01/tank/availability")).value_or(""), "online");
    bool phConfig = false;
    // Any message on homeassistant/sensor/.../config with a ph device_class counts.
    for (const auto& message : listener.Messages()) {
        phConfig = phConfig || (message.topic.startsWith(QStringLiteral("homeassistant/sensor/")) &&
                                message.topic.endsWith(QStringLiteral("/config")) &&
                                message.payload.contains("\"device_class\":\"ph\""));
    }
    EXPECT_TRUE(phConfig) << "the pH sensor's discovery config";

    EXPECT_EQ(EndWith(*monitor, SIGTERM), 0);
    // "offline" must arrive within 3 s after the monitor has ended.
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            return listener.Last(QStringLiteral("qeb01/tank/availability")).value_or("") ==
                   "offline";
        },
        3000));
}

// Stopping the monitor is the keeper stopping the readings: the pH alarm they raised is cleared,
// with that cause, on stderr and for Home Assistant alike, before the monitor says "offline".
TEST_F(MonitorProcess, AStopClearsThePhAlarmOnStderrAndInHomeAssistant) {
    test::MosquittoBroker broker(folder.FilePath(QStringLiteral("broker")));
    ASSERT_TRUE(QDir().mkpath(folder.FilePath(QStringLiteral("broker"))));
    ASSERT_TRUE(broker.Start());
    test::HaListener listener(broker.Port());
    ASSERT_TRUE(test::WaitUntil([&] { return listener.Subscribed(); }, 5000));
    Controller controller(Path(QStringLiteral("tty")));
    controller.HoldPh("8,50");
    // The [Alarms] group goes in front of [Mqtt] in the options file.
    auto monitor = StartPublishingMonitor(broker.Port(), "[Alarms]\nph_delay_s=0\n");
    QByteArray err;
    ASSERT_TRUE(WaitForOutput(*monitor, err, "stderr", "alarm raised (critical): pH 8,50", 8000))
        << err.toStdString();
    const QString phAlarm = QStringLiteral("qeb01/tank/alarm/ph");
    // The alarm must be seen as active on MQTT before the stop.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return listener.Last(phAlarm).value_or("").contains("\"active\":true"); }, 5000));

    EXPECT_EQ(EndWith(*monitor, SIGTERM), 0);
    // Appends what the monitor wrote to stderr up to its exit, including its shutdown output.
    err += monitor->readAllStandardError();
    // The cleared message names the link being switched off as its cause, and the pH that raised
    // the alarm.
    EXPECT_TRUE(err.contains("alarm cleared (critical): The link was switched off: pH 8,50"))
        << err.toStdString();
    EXPECT_TRUE(test::WaitUntil(
        [&] {
            return listener.Last(QStringLiteral("qeb01/tank/availability")).value_or("") ==
                   "offline";
        },
        3000));
    // The last message on the pH alarm topic must show the alarm no longer active.
    EXPECT_TRUE(listener.Last(phAlarm).value_or("").contains("\"active\":false"))
        << listener.Last(phAlarm).value_or("").toStdString();
}

TEST_F(MonitorProcess, BadArgumentsAndUnusableFoldersEndWithCodeTwo) {
    // Each case holds a label, the arguments and a text that stderr must contain.
    const struct {
        const char* what;
        QStringList arguments;
        const char* message;
    } cases[] = {
        {"unknown option", {QStringLiteral("--bogus")}, "Unknown option"},
        {"stray argument", {QStringLiteral("ttyUSB0")}, "unexpected argument"},
        {"folder that does not exist",
         {QStringLiteral("--folder"), QStringLiteral("/nonexistent/qeb01"),
          QStringLiteral("--port"), QStringLiteral("ttyUSB0")},
         "cannot use the folder"},
        {"no port and no preferences", {QStringLiteral("--folder"), folder.Path()}, "no port"},
        {"summaries without an export",
         {QStringLiteral("--summaries"), QStringLiteral("--port"), QStringLiteral("ttyUSB0")},
         "--summaries goes with --export-history"},
    };
    for (const auto& c : cases) {
        QProcess process;
        process.start(kMonitor, c.arguments);
        ASSERT_TRUE(process.waitForFinished(5000)) << c.what;
        // Code 2 for every case, whether the arguments or the folder are at fault.
        EXPECT_EQ(process.exitCode(), 2) << c.what;
        const QByteArray err = process.readAllStandardError();
        EXPECT_TRUE(err.contains(c.message)) << c.what << ": " << err.toStdString();
        // Nothing at all may reach stdout.
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty()) << c.what;
    }
}

TEST_F(MonitorProcess, HelpAndVersionNameEveryOption) {
    QProcess help;
    help.start(kMonitor, {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(5000));
    EXPECT_EQ(help.exitCode(), 0);
    const QByteArray text = help.readAllStandardOutput();
    // Every option the tests use must be named in --help.
    for (const char* option : {"--port", "--folder", "--no-log", "--export-history", "--summaries",
                               "--import-logs", "--version", "--help"}) {
        EXPECT_TRUE(text.contains(option)) << option;
    }
    QProcess version;
    version.start(kMonitor, {QStringLiteral("--version")});
    ASSERT_TRUE(version.waitForFinished(5000));
    EXPECT_EQ(version.exitCode(), 0);
    // The version output begins with the program name and a space.
    EXPECT_TRUE(version.readAllStandardOutput().startsWith("qeb01-monitor "));
}

TEST_F(MonitorProcess, LinksNoQtGuiLibrary) {
    QProcess ldd;
    // ldd prints the shared libraries the executable is linked against.
    ldd.start(QStringLiteral("ldd"), {kMonitor});
    ASSERT_TRUE(ldd.waitForFinished(5000));
    const QByteArray libraries = ldd.readAllStandardOutput();
    // Requiring Core first shows that ldd did list libraries, so the two checks after it cannot
    // pass on empty output.
    ASSERT_TRUE(libraries.contains("libQt6Core")) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains("libQt6Gui")) << libraries.toStdString();
    EXPECT_FALSE(libraries.contains("libQt6Widgets")) << libraries.toStdString();
}

}  // namespace
}  // namespace qeb::app
