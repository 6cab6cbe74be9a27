// The working folder on a file system that fills up while the headless monitor logs and keeps
// its history: one message for the log and one for the history, the readings go on, and both
// files take up where they stopped once there is room again, neither of them damaged.
//
// A real full disk needs a small file system of its own: a tmpfs mounted for the test, which
// takes root (or CAP_SYS_ADMIN) and a system that allows mounts. Elsewhere the case is skipped;
// the log's and the history's own tests still fill a file to its RLIMIT_FSIZE limit.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/headless_monitor.h"
#include "faults/service_host.h"
#include "support/event_wait.h"
#include "support/recording_sleeper.h"
#include "support/temp_folder.h"
#include "support/test_clock.h"

namespace qeb::faults {
namespace {

// Room for the history's write-ahead log (it is checkpointed at about 4 MB) and the log.
constexpr const char* kFileSystemSize = "size=8m";
constexpr int kFrameIntervalMs = 5;
// A row of the log is about 40 bytes: a full file system refuses one once the log's last page
// is used up, within about a hundred minutes.
constexpr int kMinutesToFillAPage = 250;

// A size-limited tmpfs at `path` for the life of the object, if the system lets us mount one.
class SmallFileSystem {
public:
    explicit SmallFileSystem(QString path) : m_path(std::move(path)) {
        QDir().mkpath(m_path);
        if (::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                    kFileSystemSize) == 0) {
            m_mounted = true;
        } else {
            m_refusal = std::strerror(errno);
        }
    }
    ~SmallFileSystem() {
        if (m_mounted) {
            ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
        }
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return m_mounted; }
    const std::string& Refusal() const { return m_refusal; }

private:
    QString m_path;
    bool m_mounted = false;
    std::string m_refusal;
};

// Takes every free byte of the file system, as another program's files would.
class Filler {
public:
    explicit Filler(const QString& path) : m_path(path) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT, 0600);
        const std::vector<char> block(64 * 1024, 'x');
        // Smaller and smaller pieces, down to single bytes: nothing may be left.
        for (std::size_t piece = block.size(); fd >= 0 && piece > 0; piece /= 2) {
            while (::write(fd, block.data(), piece) == static_cast<ssize_t>(piece)) {
                m_bytes += static_cast<long long>(piece);
            }
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    long long Bytes() const { return m_bytes; }
    bool Remove() { return QFile::remove(m_path); }

private:
    QString m_path;
    long long m_bytes = 0;
};

class FullDisk : public testing::Test {
protected:
    void SetUp() override {
        // The monitor commits the history at every tick; a short one keeps the test quick.
        qputenv("QEB_TICK_PERIOD_MS", "5");
    }
    void TearDown() override { qunsetenv("QEB_TICK_PERIOD_MS"); }

    // Moves the clock to minute `minute` after the start and waits until the monitor logged a
    // row in it, or, with `orFailed`, until the log said it failed; once it has said so, it
    // tries on silently, and a few frames are given the time to go by.
    bool Minute(int minute, const std::string& orFailed = {}) {
        clock.Set(kStart.addSecs(60 * minute));
        const std::string line = "2026-12-12 " + clock.Now().toString("HH:mm").toStdString();
        if (!orFailed.empty() && err.Count(orFailed) > 0) {
            test::RunEventLoopFor(10 * kFrameIntervalMs);
            return true;
        }
        return test::WaitUntil(
            [&] { return out.Count(line) > 0 || (!orFailed.empty() && err.Count(orFailed) > 0); },
            3000);
    }

    inline static const QDateTime kStart{QDate(2026, 12, 12), QTime(18, 0, 0)};
    test::TempWorkingFolder home;
    test::TestClock clock{kStart};
    test::RecordingSleeper sleeper;
    MemoryStream out;
    MemoryStream err;
};

TEST_F(FullDisk, OneMessageEachAndTheLogAndTheHistoryResumeWhole) {
    const QString work = home.FilePath(QStringLiteral("work"));
    const SmallFileSystem fileSystem(work);
    if (!fileSystem.Mounted()) {
        GTEST_SKIP() << "mounting a " << kFileSystemSize << " tmpfs was refused ("
                     << fileSystem.Refusal()
                     << "): needs root or CAP_SYS_ADMIN and a system that allows mounts";
    }
    // The clock jumps a minute at a time; the controller is not silent meanwhile.
    QFile options(QDir(work).filePath(QStringLiteral("qeb01-options.ini")));
    ASSERT_TRUE(options.open(QIODevice::WriteOnly));
    options.write("[Alarms]\nsilent_after_s=3600\n");
    options.close();
    FrameSource controller(home.FilePath(QStringLiteral("tty")).toStdString(), kFrameIntervalMs);
    controller.HoldPh("7,05");
    app::HeadlessMonitor monitor(clock, sleeper, out.File(), err.File());
    app::MonitorArguments arguments;
    arguments.port = home.FilePath(QStringLiteral("tty"));
    arguments.folder = work;
    ASSERT_EQ(monitor.Start(arguments), 0) << err.Text();
    HistoryReader history(QDir(work).filePath(QStringLiteral("qeb01-history.sqlite")));

    int minute = 0;
    for (; minute < 3; ++minute) {
        ASSERT_TRUE(Minute(minute)) << "minute " << minute << ": " << err.Text();
    }
    ASSERT_TRUE(test::WaitUntil([&] { return history.Look().value_or(Seen{}).count > 0; }));

    Filler filler(QDir(work).filePath(QStringLiteral("other program's file")));
    ASSERT_GT(filler.Bytes(), 0);
    // Rows go on into the log's last page until it is used up, and the history's commits into
    // the space its write-ahead log already has; then each fails and says so.
    const std::string logFailed = "qeb01-monitor: Unable to write the log file";
    const std::string historyFailed = "qeb01-monitor: Unable to write the history file";
    const int firstFullMinute = minute;
    int logRefusedAfterMinutes = -1;
    int historyRefusedAfterMinutes = -1;
    while ((logRefusedAfterMinutes < 0 || historyRefusedAfterMinutes < 0) &&
           minute < firstFullMinute + kMinutesToFillAPage) {
        ASSERT_TRUE(Minute(minute++, logFailed)) << err.Text();
        if (logRefusedAfterMinutes < 0 && err.Count(logFailed) > 0) {
            logRefusedAfterMinutes = minute - firstFullMinute;
        }
        if (historyRefusedAfterMinutes < 0 && err.Count(historyFailed) > 0) {
            historyRefusedAfterMinutes = minute - firstFullMinute;
        }
    }
    ASSERT_EQ(err.Count(logFailed), 1) << err.Text();
    ASSERT_EQ(err.Count(historyFailed), 1) << err.Text();
    for (int i = 0; i < 3; ++i) {
        Minute(minute++, logFailed);
    }
    const Seen whileFull = history.Look().value_or(Seen{});

    ASSERT_TRUE(filler.Remove());
    const int firstMinuteWithRoom = minute;
    for (; minute < firstMinuteWithRoom + 3; ++minute) {
        EXPECT_TRUE(Minute(minute)) << "minute " << minute << ": " << err.Text();
    }
    ASSERT_TRUE(test::WaitUntil([&] {
        return history.Look().value_or(Seen{}).count > whileFull.count;
    })) << err.Text();
    EXPECT_EQ(monitor.Stop(), 0) << err.Text();

    // One message each for the whole outage, none when writing works again.
    const std::string messages = err.Text();
    EXPECT_EQ(err.Count(logFailed), 1) << messages;
    EXPECT_EQ(err.Count(historyFailed), 1) << messages;
    EXPECT_EQ(err.Count("qeb01-monitor: "), 2) << messages;
    EXPECT_EQ(err.Count("Unknown error"), 0) << "a message that says why: " << messages;

    EXPECT_EQ(history.Text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(history.Text("SELECT coalesce(sum(readings), 0) FROM minutes"),
              history.Text("SELECT count(*) FROM readings"));
    const std::string resumedFrom =
        std::to_string(kStart.addSecs(60 * firstMinuteWithRoom).toSecsSinceEpoch());
    EXPECT_NE(history.Text(("SELECT count(*) FROM readings WHERE t >= " + resumedFrom).c_str()),
              "0");

    // The log, renamed at the stop: whole rows only, the minutes before the disk filled up and
    // after it had room again.
    const QStringList logs = QDir(work).entryList({QStringLiteral("*.csv")}, QDir::Files);
    ASSERT_EQ(logs.size(), 1) << logs.join(QLatin1Char('|')).toStdString();
    QFile log(QDir(work).filePath(logs.front()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    ASSERT_TRUE(text.endsWith("\r\n"));
    QList<QByteArray> rows = text.split('\n');
    rows.removeLast();
    ASSERT_EQ(rows.front(), "Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r");
    static const QRegularExpression kRow(
        QStringLiteral(R"(^\d\d:\d\d(:\d\d)?;7,05;6,90;7,10;25,3;4;20;on;off\r$)"));
    QStringList times;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        EXPECT_TRUE(kRow.match(QString::fromLatin1(rows[i])).hasMatch())
            << "row " << i << ": " << rows[i].toStdString();
        times.push_back(QString::fromLatin1(rows[i].left(5)));
    }
    EXPECT_TRUE(times.contains(QStringLiteral("18:02")));
    EXPECT_TRUE(times.contains(kStart.addSecs(60 * (minute - 1)).toString(QStringLiteral("HH:mm"))))
        << times.join(QLatin1Char(' ')).toStdString();
    std::cout << "[ figures  ] file system full after " << filler.Bytes()
              << " bytes of filler: the log refused a row after " << logRefusedAfterMinutes
              << " minutes, the history a commit after " << historyRefusedAfterMinutes << "\n";
}

}  // namespace
}  // namespace qeb::faults
