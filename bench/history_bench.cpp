// What the history store costs: a reading on its way into the file (the session adds one per
// frame and flushes once a second), opening a file of two years, and the trend's queries of a
// year and of everything in minute summaries.
//
// The two-year file is made once by the synthetic generator (about a minute) and reused:
// QEB_HISTORY_BENCH_FILE names it, by default /tmp/qeb01-history-2y.sqlite.

#include <benchmark/benchmark.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "history/history_store.h"
#include "qeb01-history-gen/synthetic_history.h"

namespace {

using qeb::history::HistoryStore;

constexpr int kTwoYearsDays = 2 * 365;
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

QString TwoYearFile() {
    const char* named = std::getenv("QEB_HISTORY_BENCH_FILE");
    const QString path = named != nullptr ? QString::fromLocal8Bit(named)
                                          : QStringLiteral("/tmp/qeb01-history-2y.sqlite");
    if (!QFileInfo::exists(path)) {
        qeb::historygen::SyntheticHistoryPlan plan;
        plan.days = kTwoYearsDays;
        qeb::historygen::GenerateSyntheticHistory(path, plan);
    }
    return path;
}

qeb::link::StatusFrame Frame(int index) {
    std::string ph = "7,";
    ph += static_cast<char>('0' + (index / 10) % 10);
    ph += static_cast<char>('0' + index % 10);
    return {ph, "6,90", "7,10", "25,3", "4", "20", "1", "0", "100", "14", " ", "-"};
}

// One Flush per `batch` readings: 1 is a frame every second or slower, 2 the device's pace.
void BM_AddReadingAndFlush(benchmark::State& state) {
    const int batch = static_cast<int>(state.range(0));
    QTemporaryDir folder;
    auto store = HistoryStore::Open(folder.filePath(QStringLiteral("bench.sqlite")),
                                    QStringLiteral("qeb01"));
    QDateTime time = QDateTime::currentDateTime();
    const QString port = QStringLiteral("/dev/ttyUSB0");
    std::int64_t slowestFlushNs = 0;
    std::int64_t flushesOver5Ms = 0;
    std::int64_t readings = 0;
    QElapsedTimer flushTimer;
    for (auto _ : state) {
        for (int i = 0; i < batch; ++i) {
            store->AddReading(Frame(static_cast<int>(readings)), time, port);
            time = time.addSecs(1);
            ++readings;
        }
        flushTimer.start();
        const auto result = store->Flush();
        const std::int64_t flushNs = flushTimer.nsecsElapsed();
        slowestFlushNs = std::max(slowestFlushNs, flushNs);
        flushesOver5Ms += flushNs > 5'000'000 ? 1 : 0;
        if (result.failureToReport) {
            state.SkipWithError(result.failureToReport->c_str());
        }
    }
    state.SetItemsProcessed(readings);
    state.counters["us_per_reading"] =
        benchmark::Counter(static_cast<double>(readings) * 1e-6,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["slowest_flush_ms"] = static_cast<double>(slowestFlushNs) / 1e6;
    // The window's thread flushes: a flush over 5 ms is a stall a user could notice.
    state.counters["flushes_over_5ms"] = static_cast<double>(flushesOver5Ms);
}
BENCHMARK(BM_AddReadingAndFlush)->Arg(1)->Arg(2)->Arg(30)->Unit(benchmark::kMicrosecond);

void BM_OpenTwoYearHistory(benchmark::State& state) {
    const QString path = TwoYearFile();
    for (auto _ : state) {
        auto store = HistoryStore::Open(path, QStringLiteral("qeb01"));
        benchmark::DoNotOptimize(store.get());
    }
    state.counters["file_mb"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}
BENCHMARK(BM_OpenTwoYearHistory)->Unit(benchmark::kMillisecond);

// The last `days` days of summaries (0: all of them) per minute or per hour, as the trend asks
// for them.
void BM_Summaries(benchmark::State& state) {
    const QString path = TwoYearFile();
    auto store = HistoryStore::Open(path, QStringLiteral("qeb01"));
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    const qeb::history::TimeRange range{
        state.range(0) == 0 ? 0 : now - state.range(0) * kSecondsPerDay, now};
    const auto step =
        state.range(1) == 0 ? qeb::history::SummaryStep::Minute : qeb::history::SummaryStep::Hour;
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = store->Summaries(range, step, qeb::history::kSummaryGapSecs).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
// {days, 0 minutes / 1 hours}
BENCHMARK(BM_Summaries)
    ->Args({365, 1})
    ->Args({0, 1})
    ->Args({30, 0})
    ->Args({365, 0})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

// A day of single readings, the trend's short ranges.
void BM_ReadingsOfADay(benchmark::State& state) {
    const QString path = TwoYearFile();
    auto store = HistoryStore::Open(path, QStringLiteral("qeb01"));
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = store->Readings({now - kSecondsPerDay, now}, qeb::history::kReadingGapSecs).size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_ReadingsOfADay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
