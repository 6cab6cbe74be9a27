// qeb01-monitor killed with SIGKILL at random moments while a fast controller fills its history:
// after every kill the file is whole, and every reading another program saw committed is still
// there as it was seen. One history file through all the kills, as a service restarted after each
// crash would keep it.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>

#include "faults/service_host.h"
#include "support/event_wait.h"
#include "support/temp_folder.h"

namespace qeb::faults {
namespace {

constexpr int kKills = 100;
constexpr int kFrameIntervalMs = 10;
// The monitor commits at every tick; a short tick puts many commits into each run.
constexpr const char* kTickPeriodMs = "20";
// A run killed in the instant QSerialPort has created its lock file and not yet written its pid
// into it leaves an empty lock, which Qt takes for a live one until it is 30 s old: the next
// monitor says "Unable to open com port (Error: 16)" and opens the port at the first reconnect
// second after that (every 15 s). Seen once in some hundred runs; the history is not touched.
constexpr int kFirstCommitTimeoutMs = 50000;

TEST(MonitorKill, HistorySurvivesAHundredKillsWithEverythingSeenCommitted) {
    test::TempWorkingFolder folder;
    const QString tty = folder.FilePath(QStringLiteral("tty"));
    FrameSource controller(tty.toStdString(), kFrameIntervalMs);
    HistoryReader reader(folder.FilePath(QStringLiteral("qeb01-history.sqlite")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QEB_TICK_PERIOD_MS"), QLatin1String(kTickPeriodMs));

    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> afterCommitMs(0, 150);
    std::uniform_int_distribution<int> duringStartMs(0, 400);
    QElapsedTimer total;
    total.start();
    Seen lastSeen;
    int killedWhileWriting = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        QProcess monitor;
        monitor.setProcessEnvironment(environment);
        monitor.start(QStringLiteral(QEB_MONITOR_PATH),
                      {QStringLiteral("--port"), tty, QStringLiteral("--folder"), folder.Path(),
                       QStringLiteral("--no-log")});
        ASSERT_TRUE(monitor.waitForStarted(5000));
        // One run in ten dies while it starts (opening or creating the history); the others once
        // they write, at a random moment between commits.
        const bool whileStarting = kill % 10 == 0;
        QElapsedTimer since;
        since.start();
        int delayMs = duringStartMs(random);
        bool wrote = false;
        const std::int64_t countBefore = lastSeen.count;
        test::WaitUntil(
            [&] {
                if (const std::optional<Seen> seen = reader.Look()) {
                    lastSeen = *seen;
                }
                if (!wrote && !whileStarting && lastSeen.count > countBefore) {
                    wrote = true;
                    since.restart();
                    delayMs = afterCommitMs(random);
                }
                return monitor.state() == QProcess::NotRunning ||
                       ((wrote || whileStarting) && since.elapsed() >= delayMs);
            },
            kFirstCommitTimeoutMs);
        ASSERT_EQ(monitor.state(), QProcess::Running)
            << "kill " << kill << ": " << monitor.readAllStandardError().toStdString();
        ASSERT_TRUE(whileStarting || wrote)
            << "kill " << kill << ": nothing committed in " << kFirstCommitTimeoutMs / 1000
            << " s; " << monitor.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(monitor.processId()), SIGKILL);
        ASSERT_TRUE(monitor.waitForFinished(5000));
        ASSERT_EQ(monitor.exitStatus(), QProcess::CrashExit);
        killedWhileWriting += wrote ? 1 : 0;

        const std::optional<Seen> after = reader.Look(lastSeen.maxId);
        if (!after) {
            ASSERT_EQ(lastSeen.count, 0) << "kill " << kill << ": the history went away";
            continue;
        }
        ASSERT_EQ(reader.Text("PRAGMA integrity_check"), "ok")
            << "kill " << kill << " (seed " << seed << ")";
        EXPECT_EQ(*after, lastSeen)
            << "kill " << kill << " (seed " << seed << "): readings seen committed changed or went";
        EXPECT_EQ(reader.Text("SELECT coalesce(sum(readings), 0) FROM minutes"),
                  reader.Text("SELECT count(*) FROM readings"))
            << "kill " << kill << ": minute summaries apart from their readings";
        if (testing::Test::HasFailure()) {
            return;
        }
    }
    std::cout << "[ figures  ] " << kKills << " kills in " << total.elapsed() << " ms (seed "
              << seed << "), " << killedWhileWriting << " while writing, " << lastSeen.count
              << " readings seen committed, all found\n";
}

}  // namespace
}  // namespace qeb::faults
