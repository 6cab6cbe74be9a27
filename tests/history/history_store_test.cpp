/*
 * Exercises the history store end to end against a real SQLite file in a temporary folder.
 * Readings are queued with AddReading and become visible only after Flush commits them. They are
 * then read back as parsed readings, per-minute or per-hour summaries, alarm events and CSV
 * exports. Each test opens its store through the fixture, which turns retention off unless the
 * test sets a keep period itself. A separate SqliteFile connection works on the same file beside
 * the store, to count rows, hold a write lock or force a checkpoint.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QBuffer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cmath>
#include <csignal>
#include <optional>

#include "history/history_store.h"
#include "history/sqlite_file.h"
#include "support/file_size_limit.h"
#include "support/temp_folder.h"

namespace qeb::history {
namespace {

using test::SqliteFile;

// Default source port; tests that need a second source pass another name so per-port filtering can
// be checked.
const QString kPort = QStringLiteral("/dev/ttyUSB0");

// Builds a status frame in the device's text form, with a comma as decimal mark. Only pH, CO2
// figure, KH and the two output flags vary, and the defaults give 25,3 ppm, KH 4, O2 on and CO2
// off. The fixed fields read back as range 6.90 to 7.10, alarm margin 0.20, brightness 100 and
// contrast 14.
link::StatusFrame Frame(std::string ph, std::string ppm = "25,3", std::string kh = "4",
                        std::string o2 = "1", std::string co2 = "0") {
    return {std::move(ph), "6,90",         "7,10", std::move(ppm), std::move(kh), "20",
            std::move(o2), std::move(co2), "100",  "14",           " ",           "-"};
}

// Local time on one fixed day, so readings from different tests land on known minutes and hours;
// day 13 is used to cross midnight.
QDateTime At(int hour, int minute, int second, int day = 12) {
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, second));
}

// Both ends are inclusive in the store's queries: seconds 3 to 6 yield four readings per port.
TimeRange Around(const QDateTime& from, const QDateTime& to) {
    return {from.toSecsSinceEpoch(), to.toSecsSinceEpoch()};
}

// Spans from the epoch to 2^40 seconds, far past any test timestamp, so every stored row falls
// inside.
TimeRange Everything() {
    return {0, std::int64_t{1} << 40};
}

// Gives each test its own temporary folder and database path, so no test sees another's rows.
class HistoryStoreTest : public ::testing::Test {
protected:
    // Opens the store on the fixture's file under the given program name, which is stored with
    // every reading and command so two stores on one file stay distinguishable.
    std::unique_ptr<HistoryStore> OpenStore(const QString& program = QStringLiteral("qeb01")) {
        auto store = HistoryStore::Open(m_path, program);
        // Fixed dates in 2026 must not count as old here.
        store->SetKeepReadingsDays(0);
        return store;
    }

    // Must stay declared before m_path, since members initialise in declaration order and m_path
    // asks this folder for a file path.
    test::TempWorkingFolder m_folder;
    QString m_path = m_folder.FilePath(QStringLiteral("qeb01-history.sqlite"));
};

// One reading stays pending until Flush commits it and empties the queue. A fresh store on the
// same file then parses every field back to numbers.
TEST_F(HistoryStoreTest, ReadingComesBackAsNumbersWithItsSource) {
    {
        auto store = OpenStore();
        store->AddReading(Frame("7,05"), At(18, 30, 5), kPort);
        EXPECT_EQ(store->PendingCount(), 1);
        const FlushResult result = store->Flush();
        EXPECT_EQ(result.committedReadings, 1);
        EXPECT_FALSE(result.failureToReport);
        EXPECT_EQ(store->PendingCount(), 0);
    }
    // A second store, as the trend window would open it, reads what the first committed.
    auto store = OpenStore();
    // A single reading has nothing before it, so afterGap stays false whatever the gap.
    const auto readings = store->Readings(Everything(), kReadingGapSecs);
    ASSERT_EQ(readings.size(), 1u);
    const StoredReading& r = readings[0];
    EXPECT_EQ(r.timeSecs, At(18, 30, 5).toSecsSinceEpoch());
    EXPECT_DOUBLE_EQ(r.ph, 7.05);
    EXPECT_DOUBLE_EQ(r.rangeLow, 6.90);
    EXPECT_DOUBLE_EQ(r.rangeHigh, 7.10);
    // The alarm field "20" reads back as a margin of 0.20, and "7,05" with a comma as 7.05.
    EXPECT_DOUBLE_EQ(r.alarmMargin, 0.20);
    EXPECT_DOUBLE_EQ(r.co2Ppm, 25.3);
    EXPECT_EQ(r.kh, 4);
    EXPECT_TRUE(r.o2On);
    EXPECT_FALSE(r.co2On);
    EXPECT_EQ(r.brightness, 100);
    EXPECT_EQ(r.contrast, 14);
    EXPECT_EQ(r.program, QStringLiteral("qeb01"));
    EXPECT_EQ(r.port, kPort);
    EXPECT_FALSE(r.afterGap);
}

// Unparseable or meaningless fields must not turn into zeros that would plot as real values.
TEST_F(HistoryStoreTest, UnknownFieldsAreUnknownNotZero) {
    auto store = OpenStore();
    // KH 0: the device has no CO2 figure; "xx" is no number at all.
    link::StatusFrame frame = Frame("7,05", "0", "0");
    frame.Brightness = "xx";
    store->AddReading(frame, At(18, 30, 5), kPort);
    store->Flush();
    const auto readings = store->Readings(Everything(), kReadingGapSecs);
    ASSERT_EQ(readings.size(), 1u);
    // With KH 0 there is no CO2 figure, so co2Ppm is NaN rather than 0, while KH itself keeps its
    // 0.
    EXPECT_TRUE(std::isnan(readings[0].co2Ppm));
    EXPECT_EQ(readings[0].kh, 0);
    // An unreadable brightness becomes -1.
    EXPECT_EQ(readings[0].brightness, -1);
}

TEST_F(HistoryStoreTest, QueryKeepsToItsRangeAndPort) {
    auto store = OpenStore();
    // Ten seconds of readings on each of two ports, with identical timestamps.
    for (int s = 0; s < 10; ++s) {
        store->AddReading(Frame("7,05"), At(18, 30, s), kPort);
        store->AddReading(Frame("6,50"), At(18, 30, s), QStringLiteral("/dev/ttyUSB1"));
    }
    store->Flush();
    const TimeRange range = Around(At(18, 30, 3), At(18, 30, 6));
    // Seconds 3 to 6 inclusive on both ports: 4 × 2 = 8 rows when no port is given.
    EXPECT_EQ(store->Readings(range, kReadingGapSecs).size(), 8u);
    // With a port, only its four rows come back, oldest first, the ends matching the range bounds
    // exactly.
    const auto first = store->Readings(range, kReadingGapSecs, kPort);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(first.front().timeSecs, range.fromSecs);
    EXPECT_EQ(first.back().timeSecs, range.toSecs);
    EXPECT_DOUBLE_EQ(first.front().ph, 7.05);
    // Each source appears once, here in the order listed.
    EXPECT_EQ(store->Ports(), QStringList({kPort, QStringLiteral("/dev/ttyUSB1")}));
}

// Checks how readings merge into minute and hour summaries, including readings committed by
// separate flushes.
TEST_F(HistoryStoreTest, SummaryHoldsFirstLowestHighestLastMeanAndShares) {
    auto store = OpenStore();
    // 18:30: four readings over two flushes (a minute merges across commits), one without CO2.
    store->AddReading(Frame("7,02", "20,0", "4", "1", "0"), At(18, 30, 0), kPort);
    store->AddReading(Frame("6,95", "30,0", "4", "1", "1"), At(18, 30, 15), kPort);
    store->Flush();
    store->AddReading(Frame("7,20", "0", "0", "0", "1"), At(18, 30, 30), kPort);
    store->AddReading(Frame("7,10", "40,0", "4", "0", "1"), At(18, 30, 59), kPort);
    // 18:31: one reading.
    store->AddReading(Frame("7,00"), At(18, 31, 0), kPort);
    store->Flush();

    // For 18:30, four readings: lowest 6.95, highest 7.20, first by time 7.02 at second 0, last
    // 7.10 at second 59.
    const auto minutes = store->Summaries(Everything(), SummaryStep::Minute, kSummaryGapSecs);
    ASSERT_EQ(minutes.size(), 2u);
    const Summary& m = minutes[0];
    EXPECT_EQ(m.startSecs, At(18, 30, 0).toSecsSinceEpoch());
    EXPECT_EQ(m.readingCount, 4);
    EXPECT_DOUBLE_EQ(m.firstPh, 7.02);
    EXPECT_DOUBLE_EQ(m.lowestPh, 6.95);
    EXPECT_DOUBLE_EQ(m.highestPh, 7.20);
    EXPECT_DOUBLE_EQ(m.lastPh, 7.10);
    EXPECT_DOUBLE_EQ(m.meanCo2Ppm, 30.0);  // the reading without a CO2 figure does not count
    // O2 is on in the first two of four readings, giving 0.5; CO2 is on in the last three, giving
    // 0.75.
    EXPECT_DOUBLE_EQ(m.o2OnShare, 0.5);
    EXPECT_DOUBLE_EQ(m.co2OnShare, 0.75);
    EXPECT_EQ(minutes[1].readingCount, 1);
    EXPECT_DOUBLE_EQ(minutes[1].firstPh, 7.00);

    // A range that starts inside a minute still gets that minute.
    EXPECT_EQ(store
                  ->Summaries(Around(At(18, 30, 40), At(18, 30, 50)), SummaryStep::Minute,
                              kSummaryGapSecs)
                  .size(),
              1u);

    // The hour holds all five readings of both minutes, merged the same way.
    const auto hours = store->Summaries(Around(At(18, 59, 0), At(18, 59, 0)), SummaryStep::Hour,
                                        kHourSummaryGapSecs);
    // Queried with a range that covers only 18:59, the hour summary still returns the whole 18:00
    // hour.
    ASSERT_EQ(hours.size(), 1u);
    EXPECT_EQ(hours[0].startSecs, At(18, 0, 0).toSecsSinceEpoch());
    EXPECT_EQ(hours[0].readingCount, 5);
    EXPECT_DOUBLE_EQ(hours[0].firstPh, 7.02);
    EXPECT_DOUBLE_EQ(hours[0].lowestPh, 6.95);
    EXPECT_DOUBLE_EQ(hours[0].highestPh, 7.20);
    EXPECT_DOUBLE_EQ(hours[0].lastPh, 7.00);
    // The hour mean counts the four readings with a CO2 figure, including 25,3 from the 18:31
    // default frame: 115.3 / 4 = 28.825.
    EXPECT_DOUBLE_EQ(hours[0].meanCo2Ppm, (20.0 + 30.0 + 40.0 + 25.3) / 4);
    // O2 was on in the first two readings and in the 18:31 one: 3 of 5 = 0.6.
    EXPECT_DOUBLE_EQ(hours[0].o2OnShare, 0.6);
}

// A reading earlier than what a committed minute holds updates first and lowest but not last,
// since last goes by time, not by arrival order.
TEST_F(HistoryStoreTest, LateReadingDoesNotBecomeTheMinutesLast) {
    auto store = OpenStore();
    store->AddReading(Frame("7,00"), At(18, 30, 10), kPort);
    store->AddReading(Frame("7,05"), At(18, 30, 50), kPort);
    store->Flush();
    // Imported or delayed: earlier than what the minute holds.
    store->AddReading(Frame("6,80"), At(18, 30, 1), kPort);
    store->Flush();
    const auto minutes = store->Summaries(Everything(), SummaryStep::Minute, kSummaryGapSecs);
    ASSERT_EQ(minutes.size(), 1u);
    // 6.80 at second 1 is now the earliest, so it becomes first and lowest; 7.05 at second 50
    // stays last.
    EXPECT_DOUBLE_EQ(minutes[0].firstPh, 6.80);
    EXPECT_DOUBLE_EQ(minutes[0].lastPh, 7.05);
    EXPECT_DOUBLE_EQ(minutes[0].lowestPh, 6.80);
}

// One gap-rule case: offsets are seconds after 10:00:00, gapSecs is the threshold, and afterGap
// holds the expected flag per reading.
struct GapCase {
    const char* shows;
    std::vector<int> secondsApart;  // offsets of the readings
    std::int64_t gapSecs;
    std::vector<bool> afterGap;
};

class GapRuleTest : public HistoryStoreTest, public ::testing::WithParamInterface<GapCase> {};

// A reading is flagged afterGap only when the pause since the previous one is strictly longer than
// the gap. The minute summaries are then checked with the gap scaled by 60.
TEST_P(GapRuleTest, PauseLongerThanTheGapIsMarked) {
    const GapCase& c = GetParam();
    auto store = OpenStore();
    const QDateTime start = At(10, 0, 0);
    for (const int offset : c.secondsApart) {
        store->AddReading(Frame("7,05"), start.addSecs(offset), kPort);
    }
    store->Flush();
    const auto readings = store->Readings(Everything(), c.gapSecs);
    ASSERT_EQ(readings.size(), c.afterGap.size());
    for (std::size_t i = 0; i < readings.size(); ++i) {
        EXPECT_EQ(readings[i].afterGap, c.afterGap[i]) << "reading " << i;
    }
    // The same rule over minutes: the summaries of the same readings.
    const auto minutes = store->Summaries(Everything(), SummaryStep::Minute, c.gapSecs * 60);
    // One expected flag per distinct minute, set when the step between minutes in seconds exceeds
    // the scaled gap. For offsets 0, 60, 420, 480, 1200 and gap 2, the minutes are 0, 1, 7, 8, 20
    // and the flags false, false, true, false, true.
    std::vector<bool> expectedMinuteGaps;
    // -1 marks that no minute has been seen yet, so the first minute is never flagged.
    std::int64_t previous = -1;
    for (const int offset : c.secondsApart) {
        const std::int64_t minute = offset / 60;
        if (minute != previous) {
            expectedMinuteGaps.push_back(previous >= 0 &&
                                         (minute - previous) * 60 > c.gapSecs * 60);
            previous = minute;
        }
    }
    ASSERT_EQ(minutes.size(), expectedMinuteGaps.size());
    for (std::size_t i = 0; i < minutes.size(); ++i) {
        EXPECT_EQ(minutes[i].afterGap, expectedMinuteGaps[i]) << "minute " << i;
    }
}

// Pauses of exactly 30 s are no gap, while 31 s is one. In the last case every 60 s step exceeds
// the 2 s gap, so every reading but the first is flagged.
INSTANTIATE_TEST_SUITE_P(
    Cases, GapRuleTest,
    ::testing::Values(
        GapCase{"steady frames have no gap", {0, 2, 4, 6}, 30, {false, false, false, false}},
        GapCase{"a pause just at the gap is no gap", {0, 30, 60}, 30, {false, false, false}},
        GapCase{"one second more is a gap", {0, 2, 33, 35}, 30, {false, false, true, false}},
        GapCase{"an unplugged hour", {0, 2, 3602, 3604}, 30, {false, false, true, false}},
        GapCase{"a pause of minutes", {0, 60, 420, 480, 1200}, 2, {false, true, true, true, true}}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Retention deletes expired readings in slices across flushes and leaves the minute summaries
// alone.
TEST_F(HistoryStoreTest, RetentionRemovesOldReadingsBitByBitAndKeepsTheirMinutes) {
    auto store = OpenStore();
    // Three days back from the real clock, so a keep period of one day expires these 1200 readings
    // while the current one stays.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    constexpr int kOldReadings = 1200;
    for (int i = 0; i < kOldReadings; ++i) {
        store->AddReading(Frame("7,05"), old.addSecs(i), kPort);
    }
    store->AddReading(Frame("7,05"), QDateTime::currentDateTime(), kPort);
    store->Flush();
    SqliteFile file(m_path);
    ASSERT_EQ(file.Number("SELECT count(*) FROM readings"), kOldReadings + 1);
    const std::int64_t minutesBefore = file.Number("SELECT count(*) FROM minutes");

    // From here on readings older than one day expire.
    store->SetKeepReadingsDays(1);
    // Each Flush removes one slice, so none of them is a long pause.
    std::vector<std::int64_t> left;
    for (int i = 0; i < 4; ++i) {
        store->Flush();
        left.push_back(file.Number("SELECT count(*) FROM readings"));
    }
    // After one flush some but not all expired rows are gone, so deletion is spread over several
    // flushes; four are enough to leave only the current reading.
    EXPECT_GT(left[0], 1);
    EXPECT_LT(left[0], kOldReadings + 1);
    EXPECT_EQ(left.back(), 1);
    // Deleting readings never removes minute rows.
    EXPECT_EQ(file.Number("SELECT count(*) FROM minutes"), minutesBefore);

    // A reading retention would delete at once only feeds its minute.
    store->AddReading(Frame("7,05"), old.addDays(-1), kPort);
    // This reading is four days old: it lands in a new minute of its own, but the reading count
    // stays at 1.
    store->Flush();
    EXPECT_EQ(file.Number("SELECT count(*) FROM readings"), 1);
    EXPECT_EQ(file.Number("SELECT count(*) FROM minutes"), minutesBefore + 1);
}

// Deleting waits for the owner's keep period: a store given none (a tool, a test, an owner
// that has not read its options yet) keeps every reading, however old.
TEST_F(HistoryStoreTest, NothingLeavesBeforeAKeepPeriodIsGiven) {
    // Readings 400 days old, one per minute, in a store opened with HistoryStore::Open directly so
    // no keep period is set.
    const QDateTime longAgo = QDateTime::currentDateTime().addDays(-400);
    constexpr int kReadings = 1200;
    {
        auto store = HistoryStore::Open(m_path, QStringLiteral("qeb01"));
        for (int i = 0; i < kReadings; ++i) {
            store->AddReading(Frame("7,05"), longAgo.addSecs(60 * i), kPort);
        }
        EXPECT_EQ(store->Flush().committedReadings, kReadings);
        // A second flush gives any deletion pass a chance to run; still nothing leaves.
        store->Flush();
    }
    SqliteFile file(m_path);
    EXPECT_EQ(file.Number("SELECT count(*) FROM readings"), kReadings);
    auto store = HistoryStore::Open(m_path, QStringLiteral("qeb01"));
    // 3650 days is about ten years, longer than 400 days, so these readings are still inside the
    // keep period.
    store->SetKeepReadingsDays(3650);
    store->Flush();
    EXPECT_EQ(file.Number("SELECT count(*) FROM readings"), kReadings);
}

// Alarm events are selected by range and returned oldest first, apart from device commands.
TEST_F(HistoryStoreTest, AlarmEventsInRangeOldestFirst) {
    auto store = OpenStore();
    store->AddAlarmEvent(At(18, 0, 0), QStringLiteral("ph"), QStringLiteral("raised"),
                         QStringLiteral("pH 7,35 above 7,30"));
    store->AddAlarmEvent(At(17, 0, 0), QStringLiteral("log"), QStringLiteral("raised"),
                         QStringLiteral("disk full"));
    store->AddAlarmEvent(At(18, 5, 0), QStringLiteral("ph"), QStringLiteral("acknowledged"), {});
    store->AddAlarmEvent(At(19, 0, 0), QStringLiteral("ph"), QStringLiteral("cleared"), {});
    store->AddDeviceCommand(At(18, 1, 0), QStringLiteral("settings"),
                            "10001400701000609002000000000011");
    store->Flush();
    // The range 17:30 to 18:30 excludes the 17:00 and 19:00 events. The device command at 18:01 is
    // no alarm event and does not appear.
    const auto events = store->AlarmEvents(Around(At(17, 30, 0), At(18, 30, 0)));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, QStringLiteral("ph"));
    EXPECT_EQ(events[0].event, QStringLiteral("raised"));
    EXPECT_EQ(events[0].text, QStringLiteral("pH 7,35 above 7,30"));
    EXPECT_EQ(events[1].event, QStringLiteral("acknowledged"));
    // The command is stored verbatim in its own table with the store's program name.
    SqliteFile file(m_path);
    EXPECT_EQ(file.Text("SELECT kind || ' ' || sent || ' ' || program FROM device_commands"),
              "settings 10001400701000609002000000000011 qeb01");
}

// Two stores on one file with different program names. Their interleaved flushes must each succeed
// without a failure to report.
TEST_F(HistoryStoreTest, TwoStoresWriteOneFile) {
    auto window = OpenStore(QStringLiteral("qeb01"));
    auto monitor = OpenStore(QStringLiteral("qeb01-monitor"));
    for (int s = 0; s < 50; ++s) {
        window->AddReading(Frame("7,05"), At(12, 0, s), kPort);
        monitor->AddReading(Frame("6,60"), At(12, 0, s), QStringLiteral("/dev/ttyUSB1"));
        // Flushing on different strides makes the two stores' commits interleave.
        if (s % 3 == 0) {
            EXPECT_EQ(window->Flush().failureToReport, std::nullopt);
        }
        if (s % 4 == 0) {
            EXPECT_EQ(monitor->Flush().failureToReport, std::nullopt);
        }
    }
    window->Flush();
    monitor->Flush();
    EXPECT_EQ(window->PendingCount() + monitor->PendingCount(), 0);
    // Each store reads what the other wrote, tagged with the writer's program name.
    const auto fromMonitor =
        window->Readings(Everything(), kReadingGapSecs, QStringLiteral("/dev/ttyUSB1"));
    ASSERT_EQ(fromMonitor.size(), 50u);
    EXPECT_EQ(fromMonitor[0].program, QStringLiteral("qeb01-monitor"));
    EXPECT_EQ(monitor->Readings(Everything(), kReadingGapSecs, kPort).size(), 50u);
    const auto minutes =
        window->Summaries(Everything(), SummaryStep::Minute, kSummaryGapSecs, kPort);
    // All 50 seconds fall within 12:00, so one minute holds the 50 readings from both stores'
    // several commits.
    ASSERT_EQ(minutes.size(), 1u);
    EXPECT_EQ(minutes[0].readingCount, 50);
}

// A write lock held elsewhere must make Flush give up quickly, keep its readings pending and not
// count as a failure.
TEST_F(HistoryStoreTest, BusyFileDelaysAFlushWithoutBlockingOrLosingReadings) {
    auto store = OpenStore();
    store->AddReading(Frame("7,05"), At(12, 0, 0), kPort);
    store->Flush();
    SqliteFile other(m_path);
    other.Execute("BEGIN IMMEDIATE");  // another writer in the middle of a long import
    store->AddReading(Frame("7,06"), At(12, 0, 1), kPort);
    QElapsedTimer timer;
    timer.start();
    const FlushResult blocked = store->Flush();
    // Generous for a loaded machine; the store's own limit is 3 ms.
    EXPECT_LT(timer.elapsed(), 100);
    // Nothing is committed and the reading stays queued; unlike on a full disk, the store is not
    // suspended.
    EXPECT_EQ(blocked.committedReadings, 0);
    EXPECT_FALSE(blocked.failureToReport);
    EXPECT_FALSE(store->WritingSuspended());
    EXPECT_EQ(store->PendingCount(), 1);
    other.Execute("COMMIT");
    store->AddReading(Frame("7,07"), At(12, 0, 2), kPort);
    // Once the lock is released, the held reading and the new one commit together.
    EXPECT_EQ(store->Flush().committedReadings, 2);
    EXPECT_EQ(store->Readings(Everything(), kReadingGapSecs).size(), 3u);
}

using test::FileSizeLimit;

// A write failure from a full file is reported once and drops the queued readings; writing resumes
// when room returns.
TEST_F(HistoryStoreTest, FullDiskIsReportedOnceDropsReadingsAndWritingResumes) {
    auto store = OpenStore();
    store->AddReading(Frame("7,05"), At(12, 0, 0), kPort);
    store->Flush();
    // Folds the write-ahead log into the main file, so the file's size is the whole database and a
    // limit set from it leaves no room to grow.
    SqliteFile(m_path).Execute("PRAGMA wal_checkpoint(TRUNCATE)");
    // Counts seconds past 12:00 across rounds so each reading gets a new timestamp: three rounds
    // cover seconds 1 to 900.
    int second = 1;
    const auto addMany = [&] {
        // Enough to need new pages in the write-ahead log.
        for (int i = 0; i < 300; ++i, ++second) {
            store->AddReading(Frame("7,05"), At(12, 0, 0).addSecs(second), kPort);
        }
    };
    std::vector<FlushResult> whileFull;
    {
        // The size limit lasts only for this block, during which three rounds of 300 readings each
        // meet it.
        const FileSizeLimit limit(QFileInfo(m_path).size());
        for (int i = 0; i < 3; ++i) {
            addMany();
            whileFull.push_back(store->Flush());
        }
    }
    ASSERT_TRUE(whileFull[0].failureToReport);
    EXPECT_NE(whileFull[0].failureToReport->find(m_path.toStdString()), std::string::npos)
        << *whileFull[0].failureToReport;
    // The whole first batch of 300 is dropped, not kept for a later attempt.
    EXPECT_EQ(whileFull[0].droppedReadings, 300);
    EXPECT_FALSE(whileFull[1].failureToReport);  // once, not every second
    EXPECT_FALSE(whileFull[2].failureToReport);
    EXPECT_TRUE(store->WritingSuspended());
    // Later batches are discarded too, so nothing stays pending while writing is suspended.
    EXPECT_EQ(store->PendingCount(), 0);

    // Room again: the next Flush writes, and a later failure would be reported anew.
    store->AddReading(Frame("7,08"), At(13, 0, 0), kPort);
    const FlushResult resumed = store->Flush();
    EXPECT_EQ(resumed.committedReadings, 1);
    EXPECT_FALSE(store->WritingSuspended());

    SqliteFile file(m_path);
    EXPECT_EQ(file.Text("PRAGMA integrity_check"), "ok");
    // Only the first reading and the one after resuming are stored, in the 12:00 and 13:00
    // minutes. The 900 dropped readings added no minute rows either.
    EXPECT_EQ(file.Number("SELECT count(*) FROM readings"), 2);
    EXPECT_EQ(store->Summaries(Everything(), SummaryStep::Minute, kSummaryGapSecs).size(), 2u);
}

// One export case: a frame and the exact row it must produce after the fixed header.
struct ExportCase {
    const char* shows;
    link::StatusFrame frame;
    const char* row;
};

class ExportRowTest : public HistoryStoreTest, public ::testing::WithParamInterface<ExportCase> {};

// Each row is date, time and the device fields joined by semicolons, ended by CRLF.
TEST_P(ExportRowTest, RowHoldsTheFieldsAsTheDeviceSentThem) {
    auto store = OpenStore();
    store->AddReading(GetParam().frame, At(18, 30, 5), kPort);
    store->Flush();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // ExportCsv returns the number of rows written, header excluded.
    EXPECT_EQ(store->ExportCsv(Everything(), out), 1);
    EXPECT_EQ(out.data().toStdString(),
              std::string("Date;Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r\n") +
                  GetParam().row + "\r\n");
}

// Expected rows: a point in the pH becomes a comma again, and a field starting with "=" gets an
// apostrophe in front. A semicolon inside a field becomes a comma and is prefixed the same way. An
// output flag that is neither on nor off is left empty, and the 9,00 frame must give the row
// exactly as listed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExportRowTest,
    ::testing::Values(
        ExportCase{"a plain reading", Frame("7,05"),
                   "2026-12-12;18:30:05;7,05;6,90;7,10;25,3;4;20;on;off"},
        ExportCase{"the readout's point goes back to a comma", Frame("7.05", "25,3", "4", "0", "1"),
                   "2026-12-12;18:30:05;7,05;6,90;7,10;25,3;4;20;off;on"},
        ExportCase{"a pH above the scale as the log shows it", Frame("9,00", "0", "0", "0", "0"),
                   "2026-12-12;18:30:05;>10;6,90;7,10;0;0;20;off;off"},
        ExportCase{"a field that would start a formula", Frame("7,05", "=1+1"),
                   "2026-12-12;18:30:05;7,05;6,90;7,10;'=1+1;4;20;on;off"},
        ExportCase{"a separator inside a field", Frame("7,05", "2;5"),
                   "2026-12-12;18:30:05;7,05;6,90;7,10;'2,5;4;20;on;off"},
        ExportCase{"an output that is neither on nor off", Frame("7,05", "25,3", "4", "x", "0"),
                   "2026-12-12;18:30:05;7,05;6,90;7,10;25,3;4;20;;off"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(HistoryStoreTest, ExportTakesTheRangeOldestFirstAcrossMidnight) {
    auto store = OpenStore();
    store->AddReading(Frame("7,03"), At(0, 0, 1, 13), kPort);
    store->AddReading(Frame("7,01"), At(23, 59, 58), kPort);
    store->AddReading(Frame("7,00"), At(12, 0, 0), kPort);     // before the range
    store->AddReading(Frame("7,04"), At(0, 1, 0, 13), kPort);  // after it
    store->Flush();
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // ParseRangeStart of a minute gives its first second and ParseRangeEnd its last, so the range
    // runs from 23:00:00 to 00:00:59. Thus 00:00:01 is in, while 00:01:00 and 12:00:00 are out.
    const TimeRange range{*ParseRangeStart(QStringLiteral("2026-12-12T23:00")),
                          *ParseRangeEnd(QStringLiteral("2026-12-13T00:00"))};
    // Rows come oldest first, although they were added out of order.
    EXPECT_EQ(store->ExportCsv(range, out), 2);
    EXPECT_EQ(out.data().toStdString(),
              "Date;Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r\n"
              "2026-12-12;23:59:58;7,01;6,90;7,10;25,3;4;20;on;off\r\n"
              "2026-12-13;00:00:01;7,03;6,90;7,10;25,3;4;20;on;off\r\n");
}

// Every write counts, the last one too: a file keeps what it was given in a buffer, and a
// full disk or a file size limit shows only when that buffer goes to the system.
TEST_F(HistoryStoreTest, ExportFailsWhenItsOutputCannotTakeIt) {
    // Writes to a device that is always full or to a size-limited file must surface as a
    // FileError.
    auto store = OpenStore();
    constexpr int kReadings = 5000;  // some 250 kB of CSV
    for (int i = 0; i < kReadings; ++i) {
        store->AddReading(Frame("7,05"), At(0, 0, 0).addSecs(i), kPort);
    }
    store->Flush();
    // Seconds 0 to 9, ten rows.
    const TimeRange fewRows = Around(At(0, 0, 0), At(0, 0, 9));
    const QString limited = m_folder.FilePath(QStringLiteral("limited.csv"));
    const struct {
        const char* shows;
        QString path;
        TimeRange range;
        rlim_t fileSizeLimit;  // 0: none
    } cases[] = {
        {"a few rows to a full disk", QStringLiteral("/dev/full"), fewRows, 0},
        {"everything to a full disk", QStringLiteral("/dev/full"), Everything(), 0},
        {"room for all but the last rows", limited, Everything(), 0},
    };
    // The whole export's size, for the last case's limit.
    QBuffer whole;
    whole.open(QIODevice::WriteOnly);
    // Exporting everything to memory first gives the size that the third case's limit comes from.
    ASSERT_EQ(store->ExportCsv(Everything(), whole), kReadings);
    // c is a copy, so filling in its limit leaves the table unchanged.
    for (auto c : cases) {
        if (c.path == limited) {
            // 100 bytes short of the whole export, so only the last rows cannot be written.
            c.fileSizeLimit = static_cast<rlim_t>(whole.size() - 100);
        }
        QFile out(c.path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate)) << c.shows;
        std::optional<test::FileSizeLimit> limit;
        if (c.fileSizeLimit > 0) {
            limit.emplace(c.fileSizeLimit);
        }
        // The export must throw, and the error text must carry the QFile's own error string.
        try {
            store->ExportCsv(c.range, out);
            ADD_FAILURE() << c.shows << ": no failure";
        } catch (const core::FileError& error) {
            EXPECT_NE(std::string(error.what()).find(out.errorString().toStdString()),
                      std::string::npos)
                << c.shows << ": " << error.what();
        }
    }
}

// A span past keep_readings_days: its single readings are gone, its minutes stay. The export of
// readings can say which part it could not hold, and the minutes export as they are kept.
TEST_F(HistoryStoreTest, SpanPastRetentionIsNamedAndItsMinutesExport) {
    // Summary-only parts name what retention removed, and minute summaries still export after the
    // readings are gone.
    auto store = OpenStore();
    // Forty days back from the real date, so a keep period of 30 days expires every reading of
    // that day.
    const QDate oldDay = QDate::currentDate().addDays(-40);
    const auto old = [&](int minute, int second) {
        return QDateTime(oldDay, QTime(18, minute, second));
    };
    // KH 0 gives no CO2 figure: the mean is of the other two.
    store->AddReading(Frame("7,02", "20,0", "4", "1", "0"), old(30, 0), kPort);
    store->AddReading(Frame("6,95", "30,0", "4", "1", "1"), old(30, 20), kPort);
    store->AddReading(Frame("7,10", "0", "0", "0", "0"), old(30, 40), kPort);
    store->AddReading(Frame("7,05"), old(31, 5), kPort);
    // An unreadable pH: the minute still counts the reading but has no pH values to export.
    store->AddReading(Frame("xx"), old(32, 5), kPort);
    const QDateTime now = QDateTime::currentDateTime();
    store->AddReading(Frame("7,05"), now, kPort);
    store->Flush();
    const TimeRange oldSpan{QDateTime(oldDay, QTime(0, 0)).toSecsSinceEpoch(),
                            QDateTime(oldDay, QTime(23, 59, 59)).toSecsSinceEpoch()};
    // Before a keep period removes anything, no part of the span is summary-only.
    EXPECT_EQ(store->SummaryOnlyPart(oldSpan), std::nullopt) << "every reading still kept";

    store->SetKeepReadingsDays(30);
    store->Flush();
    QBuffer readings;
    readings.open(QIODevice::WriteOnly);
    EXPECT_EQ(store->ExportCsv(oldSpan, readings), 0);
    // The part runs from the first to the last removed reading in the range and counts them:
    // 18:30:00 to 18:32:05, five readings.
    const std::optional<SummaryOnlySpan> gone = store->SummaryOnlyPart(oldSpan);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->fromSecs, old(30, 0).toSecsSinceEpoch());
    EXPECT_EQ(gone->toSecs, old(32, 5).toSecsSinceEpoch());
    EXPECT_EQ(gone->readingCount, 5);
    const TimeRange throughNow{oldSpan.fromSecs, now.toSecsSinceEpoch()};
    // Widening the range to now keeps the same end, since the current reading is still stored.
    ASSERT_TRUE(store->SummaryOnlyPart(throughNow));
    EXPECT_EQ(store->SummaryOnlyPart(throughNow)->toSecs, old(32, 5).toSecsSinceEpoch())
        << "the kept reading of now is not part of it";
    // A range that holds only kept readings has no summary-only part.
    EXPECT_EQ(store->SummaryOnlyPart({now.toSecsSinceEpoch() - 60, now.toSecsSinceEpoch()}),
              std::nullopt);

    QBuffer minutes;
    minutes.open(QIODevice::WriteOnly);
    // Three minutes export, one row each. A row holds minute, count, first, lowest, highest and
    // last pH, mean CO2, the O2 and CO2 shares as whole percents, and port. For 18:30 that is CO2
    // (20 + 30) / 2 = 25,0, O2 on 2 of 3 = 67 and CO2 on 1 of 3 = 33.
    EXPECT_EQ(store->ExportSummariesCsv(oldSpan, minutes), 3);
    const std::string date = oldDay.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    EXPECT_EQ(minutes.data().toStdString(),
              std::string(kSummaryExportHeader) + "\r\n" +  //
                  date + ";18:30;3;7,02;6,95;7,10;7,10;25,0;67;33;/dev/ttyUSB0\r\n" + date +
                  ";18:31;1;7,05;7,05;7,05;7,05;25,3;100;0;/dev/ttyUSB0\r\n" + date +
                  ";18:32;1;;;;;25,3;100;0;/dev/ttyUSB0\r\n");
}

// A range text with its expected start and end; both are nullopt when the text must be rejected.
struct RangeCase {
    const char* text;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
};

class RangeArgumentTest : public ::testing::TestWithParam<RangeCase> {};

// Converts an expected moment to epoch seconds, keeping nullopt, so it compares directly with the
// parser's result.
std::optional<std::int64_t> Secs(const std::optional<QDateTime>& moment) {
    return moment ? std::optional<std::int64_t>(moment->toSecsSinceEpoch()) : std::nullopt;
}

// Both parsers must accept or reject the same texts. The start is the first second of the named
// day, minute or second, and the end is its last.
TEST_P(RangeArgumentTest, ParsesAsFromAndTo) {
    const RangeCase& c = GetParam();
    EXPECT_EQ(ParseRangeStart(QString::fromLatin1(c.text)), Secs(c.start)) << c.text;
    EXPECT_EQ(ParseRangeEnd(QString::fromLatin1(c.text)), Secs(c.end)) << c.text;
}

// A date alone covers the whole day, a minute covers seconds 0 to 59, and a full time is a single
// second. Rejected are a leap day in a non-leap year, hour 24, a space instead of T, an hour
// without minutes, day-first dates and the empty text.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeArgumentTest,
    ::testing::Values(RangeCase{"2026-12-12", At(0, 0, 0), At(23, 59, 59)},
                      RangeCase{"2026-12-12T18:30", At(18, 30, 0), At(18, 30, 59)},
                      RangeCase{"2026-12-12T18:30:05", At(18, 30, 5), At(18, 30, 5)},
                      RangeCase{"2024-02-29", QDateTime(QDate(2024, 2, 29), QTime(0, 0)),
                                QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59))},
                      RangeCase{"2026-02-29", std::nullopt, std::nullopt},
                      RangeCase{"2026-12-12T24:00", std::nullopt, std::nullopt},
                      RangeCase{"2026-12-12 18:30", std::nullopt, std::nullopt},
                      RangeCase{"2026-12-12T18", std::nullopt, std::nullopt},
                      RangeCase{"12.12.2026", std::nullopt, std::nullopt},
                      RangeCase{"", std::nullopt, std::nullopt}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

}  // namespace
}  // namespace qeb::history
