// A large measurement log imported from the trend window: the window's thread keeps running,
// memory stays bounded, and a stopped import adds nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "history/history_store.h"
#include "monitor/measurement_log.h"
#include "support/event_wait.h"
#include "support/recording_prompts.h"
#include "support/stall_meter.h"
#include "ui/trend_window.h"

namespace qeb::ui {
namespace {

// Big enough that reading it whole (as the import once did) cost several hundred megabytes and
// held the window for seconds; QEB_IMPORT_LOG_MB sets another size (60 for the figures of the
// README).
constexpr int kDefaultLogMegabytes = 12;
// The window's thread may not stand still longer than this while an import runs. Under
// AddressSanitizer every step takes two to three times as long, as the stall meter allows for.
#if defined(__SANITIZE_ADDRESS__)
constexpr qint64 kLongestHoldMs = 300;
#else
constexpr qint64 kLongestHoldMs = 100;
#endif
// What the import may add to the process's peak memory, whatever the file's size.
constexpr long kPeakGrowthLimitKb = 100 * 1024;

int LogMegabytes() {
    const char* text = std::getenv("QEB_IMPORT_LOG_MB");
    return text != nullptr && std::atoi(text) > 0 ? std::atoi(text) : kDefaultLogMegabytes;
}

// A field of /proc/self/status in kB (VmRSS, VmHWM).
long StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ":";
    while (std::getline(status, line)) {
        if (line.rfind(prefix, 0) == 0) {
            return std::stol(line.substr(prefix.size()));
        }
    }
    return -1;
}

// The peak so far becomes the memory in use now.
void ResetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A log of this program at one row a minute, as many rows as fill `megabytes`, ending a few days
// ago (older than the single readings kept, like a keeper's old logs). Returns the row count.
int WriteLog(const QString& folder, int megabytes, QString& path) {
    const std::int64_t bytes = static_cast<std::int64_t>(megabytes) * 1024 * 1024;
    // Rows of this log are 40 bytes (the first a few more): as many as fill the file.
    const std::int64_t rowsWanted =
        bytes / static_cast<std::int64_t>(
                    std::string_view("00:00;7,05;6,90;7,10;25,3;4;20;off;off").size() +
                    monitor::kLogLineEnd.size());
    const QDateTime start = QDateTime::currentDateTime().addDays(-3).addSecs(-rowsWanted * 60);
    const QDateTime first(start.date(), QTime(start.time().hour(), start.time().minute(), 5));
    path = folder + first.toString(QStringLiteral("/yyyy-MM-dd {HHmmss}")) + QStringLiteral(".csv");
    std::string text(monitor::kLogHeader);
    text += monitor::kLogLineEnd;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    QDateTime at = first;
    int rows = 0;
    char time[16];
    while (rows < rowsWanted) {
        const int hundredths = 90 + rows % 30;
        const std::string ph = (hundredths >= 100 ? "7," : "6,") +
                               std::to_string(hundredths % 100 / 10) +
                               std::to_string(hundredths % 10);
        const link::StatusFrame frame{
            ph, "6,90", "7,10", "25,3", "4", "20", rows % 7 == 0 ? "1" : "0", "0", "", "", "", ""};
        const QTime t = at.time();
        if (rows == 0) {
            std::snprintf(time, sizeof time, "%02d:%02d:%02d", t.hour(), t.minute(), t.second());
        } else {
            std::snprintf(time, sizeof time, "%02d:%02d", t.hour(), t.minute());
        }
        text += monitor::LogRow(time, frame);
        text += monitor::kLogLineEnd;
        ++rows;
        at = at.addSecs(60);
        if (text.size() > 1024 * 1024) {
            file.write(text.data(), static_cast<qint64>(text.size()));
            text.clear();
        }
    }
    file.write(text.data(), static_cast<qint64>(text.size()));
    return rows;
}

class LargeImport : public testing::Test {
protected:
    LargeImport() {
        store = history::HistoryStore::Open(folder.filePath(QStringLiteral("h.sqlite")),
                                            QStringLiteral("qeb01"));
        trend.resize(900, 560);
        trend.SetLanguage(core::Language::English);
        trend.show();
        trend.SetHistory(store.get());
        trend.Transfer().SetProgressDelayMs(0);
    }
    std::int64_t StoredMinutes() {
        std::int64_t count = 0;
        for (const history::Summary& minute :
             store->Summaries({0, QDateTime::currentSecsSinceEpoch()}, history::SummaryStep::Minute,
                              history::kSummaryGapSecs)) {
            count += minute.readingCount;
        }
        return count;
    }

    QTemporaryDir folder;
    std::unique_ptr<history::HistoryStore> store;
    trend::TrendSeries series;
    test::RecordingPrompts prompts;
    TrendWindow trend{series, prompts};
};

TEST_F(LargeImport, NeverHoldsTheWindowAndKeepsMemoryBounded) {
    QString log;
    const int rows = WriteLog(folder.path(), LogMegabytes(), log);
    // A first import of one row: the first progress dialog of a process loads its fonts and
    // style (30 to 130 ms here), once, and this test is about what the file's size costs.
    QDir().mkpath(folder.filePath(QStringLiteral("first")));
    QFile first(folder.filePath(QStringLiteral("first/2020-01-01 {000000}.csv")));
    ASSERT_TRUE(first.open(QIODevice::WriteOnly));
    first.write(
        "Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r\n"
        "00:00:00;7,05;6,90;7,10;25,3;4;20;on;off\r\n");
    first.close();
    trend.ImportLogs({first.fileName()});
    ASSERT_TRUE(test::WaitUntil([&] { return !trend.Transfer().Busy(); }, 10000));
    prompts.messages.clear();
    test::RunEventLoopFor(200);
    ResetPeakRss();
    const long idleKb = StatusKb("VmRSS");

    test::StallMeter stalls;
    QElapsedTimer clock;
    clock.start();
    trend.ImportLogs({log});
    ASSERT_TRUE(test::WaitUntil([&] { return !prompts.messages.isEmpty(); }, 10 * 60 * 1000));
    const qint64 importMs = clock.elapsed();
    // A few more ticks, so that the meter sees a hold that lasted to the end.
    test::RunEventLoopFor(50);
    const long peakKb = StatusKb("VmHWM");

    std::printf(
        "import of %d MB (%d rows): %lld ms; window's thread held at most %lld ms (%s); "
        "peak RSS %ld kB over the idle window's %ld kB\n",
        LogMegabytes(), rows, static_cast<long long>(importMs),
        static_cast<long long>(stalls.LongestGapMs()), stalls.Describe().c_str(), peakKb - idleKb,
        idleKb);
    ASSERT_EQ(1, prompts.messages.size());
    EXPECT_TRUE(prompts.messages[0].startsWith(
        QStringLiteral("Files imported: 1 of 1.\nReadings added: %1;")
            .arg(QLocale(QLocale::English).toString(rows))))
        << prompts.messages[0].toStdString();
    EXPECT_EQ(rows + 1, StoredMinutes());
    EXPECT_LT(stalls.LongestGapMs(), kLongestHoldMs) << stalls.Describe();
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory aside (256 MiB) to catch a use after free, so the peak
    // says nothing of the import there; the plain build holds it to the limit.
    EXPECT_LT(peakKb - idleKb, kPeakGrowthLimitKb);
#endif
}

TEST_F(LargeImport, AStoppedFileAddsNothingAndCanBeImportedAfter) {
    QString log;
    const int rows = WriteLog(folder.path(), LogMegabytes(), log);
    trend.ImportLogs({log});
    // Stopped once the import is well into the file: its first rows are written already.
    ASSERT_TRUE(test::WaitUntil([&] { return trend.Transfer().ProgressValue() > 10; }, 60000));
    auto* dialog = trend.findChild<QProgressDialog*>();
    ASSERT_NE(nullptr, dialog);
    auto* cancel = dialog->findChild<QPushButton*>();
    ASSERT_NE(nullptr, cancel);
    cancel->click();
    ASSERT_TRUE(test::WaitUntil([&] { return !trend.Transfer().Busy(); }, 60000));
    ASSERT_EQ(1, prompts.messages.size());
    EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("Import stopped")))
        << prompts.messages[0].toStdString();
    EXPECT_EQ(0, StoredMinutes());

    trend.ImportLogs({log});
    ASSERT_TRUE(test::WaitUntil([&] { return !trend.Transfer().Busy(); }, 10 * 60 * 1000));
    EXPECT_EQ(rows, StoredMinutes());
}

TEST_F(LargeImport, AnExportOfMonthsOfReadingsNeverHoldsTheWindow) {
    // Single readings kept forever, so that the whole log is there to export.
    store->SetKeepReadingsDays(0);
    QString log;
    const int rows = WriteLog(folder.path(), LogMegabytes(), log);
    trend.ImportLogs({log});
    ASSERT_TRUE(test::WaitUntil([&] { return !trend.Transfer().Busy(); }, 10 * 60 * 1000));
    ASSERT_EQ(1, prompts.messages.size());
    trend.ShowAll();
    const QString path = folder.filePath(QStringLiteral("all.csv"));
    prompts.filesToSave.push_back(path);

    test::StallMeter stalls;
    QElapsedTimer clock;
    clock.start();
    trend.Export();
    ASSERT_TRUE(test::WaitUntil([&] { return prompts.messages.size() == 2; }, 10 * 60 * 1000));
    const qint64 exportMs = clock.elapsed();
    test::RunEventLoopFor(50);
    std::printf("export of %d rows: %lld ms; window's thread held at most %lld ms (%s)\n", rows,
                static_cast<long long>(exportMs), static_cast<long long>(stalls.LongestGapMs()),
                stalls.Describe().c_str());
    EXPECT_TRUE(prompts.messages[1].startsWith(
        QStringLiteral("Readings exported: %1\n").arg(QLocale(QLocale::English).toString(rows))))
        << prompts.messages[1].toStdString();
    EXPECT_TRUE(prompts.errors.isEmpty());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(rows + 1, file.readAll().count('\n'));
    EXPECT_LT(stalls.LongestGapMs(), kLongestHoldMs) << stalls.Describe();
}

}  // namespace
}  // namespace qeb::ui
