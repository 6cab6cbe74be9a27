// Log rows carry the wall clock's time of day; these read them in a zone with summer time.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "monitor/measurement_log.h"
#include "support/temp_folder.h"
#include "support/test_clock.h"
#include "trend/log_reader.h"

namespace qeb::trend {
namespace {

// The process's zone for one test: Qt's time zone and the C library both read TZ.
class ScopedTimeZone {
public:
    // Copies any TZ already set, because the pointer getenv returns need not stay valid once
    // setenv changes the variable; an unset TZ leaves m_old empty, so the destructor unsets it
    // again.
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            m_old = old;
        }
        Set(zone);
    }
    // Puts back the TZ found at construction, or removes it when there was none; tzset afterwards
    // makes the C library's local-time functions read the restored value.
    ~ScopedTimeZone() {
        if (m_old) {
            Set(m_old->c_str());
        } else {
            unsetenv("TZ");
            tzset();
        }
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    // Overwrites TZ and calls tzset at once, so local-time conversions follow the new zone before
    // the next line of the test runs.
    static void Set(const char* zone) {
        setenv("TZ", zone, 1);
        tzset();
    }
    std::optional<std::string> m_old;
};

const QByteArray kHeader = "Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r\n";

// Each row's pH field is its line number, so a row left out is seen by which one is missing.
QByteArray LogText(const std::vector<const char*>& times) {
    QByteArray text = kHeader;
    int line = 1;
    for (const char* time : times) {
        ++line;
        text +=
            QByteArray(time) + ";" + QByteArray::number(line) + ";6,90;7,10;25,3;4;20;on;off\r\n";
    }
    return text;
}

// Expected instants are written in UTC with a trailing Z; a string that does not parse or is not
// UTC is reported by the EXPECTs without stopping the test.
qint64 UtcSecs(const char* isoUtc) {
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(isoUtc), Qt::ISODate);
    EXPECT_TRUE(at.isValid()) << isoUtc;
    EXPECT_EQ(Qt::UTC, at.timeSpec()) << isoUtc;
    return at.toSecsSinceEpoch();
}

// The zone member is declared first, so TZ is set before the folder is made and restored only
// after the folder and its logs are gone.
class LogWallClockTest : public testing::Test {
protected:
    ScopedTimeZone zone{"Europe/Warsaw"};
    QTemporaryDir folder;
};

TEST_F(LogWallClockTest, RowsAreReadWithTheZonesRules) {
    // Summer time in Poland: 2016-03-27 02:00 CET to 03:00 CEST, 2016-10-30 03:00 CEST to 02:00
    // CET. Qt must have taken the zone from TZ, or the cases below show nothing.
    ASSERT_EQ(QByteArray("Europe/Warsaw"), QTimeZone::systemTimeZone().id());
    // A local 12:00 on a July day must be 10:00 UTC, the two-hour summer offset, which shows the
    // zone's summer rules are applied and not only its standard offset.
    ASSERT_EQ(UtcSecs("2016-07-01T10:00:00Z"),
              QDateTime(QDate(2016, 7, 1), QTime(12, 0)).toSecsSinceEpoch());
    // Rows hold only a time of day; the file name holds the start date and, in braces, the start
    // time that matches the first row, so the name sets the day the rows are read against.
    const struct {
        const char* shows;
        const char* name;
        std::vector<const char*> times;
        std::vector<const char*> utc;   // the rows kept, in order
        std::vector<int> skippedLines;  // rows left out
    } cases[] = {
        {"an ordinary summer day",
         "2016-10-01 {183005}.csv",
         {"18:30:05", "18:31", "18:45", "23:59"},
         {"2016-10-01T16:30:05Z", "2016-10-01T16:31:00Z", "2016-10-01T16:45:00Z",
          "2016-10-01T21:59:00Z"},
         {}},
        {"an ordinary winter day",
         "2016-12-01 {083005}.csv",
         {"08:30:05", "08:31", "14:00"},
         {"2016-12-01T07:30:05Z", "2016-12-01T07:31:00Z", "2016-12-01T13:00:00Z"},
         {}},
        {"midnight goes on into the next day",
         "2016-10-01 {235905}.csv",
         {"23:59:05", "00:00", "00:01", "23:58", "00:02"},
         {"2016-10-01T21:59:05Z", "2016-10-01T22:00:00Z", "2016-10-01T22:01:00Z",
          "2016-10-02T21:58:00Z", "2016-10-02T22:02:00Z"},
         {}},
        {"autumn: the repeated hour goes on in order, a minute after 02:59",
         "2016-10-30 {015805}.csv",
         {"01:58:05", "01:59", "02:00", "02:59", "02:00", "02:01", "02:59", "03:00", "03:01"},
         {"2016-10-29T23:58:05Z", "2016-10-29T23:59:00Z", "2016-10-30T00:00:00Z",
          "2016-10-30T00:59:00Z", "2016-10-30T01:00:00Z", "2016-10-30T01:01:00Z",
          "2016-10-30T01:59:00Z", "2016-10-30T02:00:00Z", "2016-10-30T02:01:00Z"},
         {}},
        {"autumn: a pause across the change takes the first time the clock showed",
         "2016-10-30 {023005}.csv",
         {"02:30:05", "02:10", "02:40", "04:00"},
         {"2016-10-30T00:30:05Z", "2016-10-30T01:10:00Z", "2016-10-30T01:40:00Z",
          "2016-10-30T03:00:00Z"},
         {}},
        {"autumn: a time earlier on the clock after the repeated hour is the next day",
         "2016-10-30 {015905}.csv",
         {"01:59:05", "02:00", "02:59", "02:00", "02:05", "02:00"},
         {"2016-10-29T23:59:05Z", "2016-10-30T00:00:00Z", "2016-10-30T00:59:00Z",
          "2016-10-30T01:00:00Z", "2016-10-30T01:05:00Z", "2016-10-31T01:00:00Z"},
         {}},
        {"spring: 01:59 is followed by 03:00 a minute later",
         "2016-03-27 {015805}.csv",
         {"01:58:05", "01:59", "03:00", "03:01"},
         {"2016-03-27T00:58:05Z", "2016-03-27T00:59:00Z", "2016-03-27T01:00:00Z",
          "2016-03-27T01:01:00Z"},
         {}},
        {"spring: a row in the skipped hour is left out",
         "2016-03-27 {015805}.csv",
         {"01:58:05", "02:00", "02:30", "03:00", "03:01"},
         {"2016-03-27T00:58:05Z", "2016-03-27T01:00:00Z", "2016-03-27T01:01:00Z"},
         {3, 4}},
        {"spring: a time earlier on the clock after the change is the next day",
         "2016-03-27 {031005}.csv",
         {"03:10:05", "02:30", "02:31"},
         {"2016-03-27T01:10:05Z", "2016-03-28T00:30:00Z", "2016-03-28T00:31:00Z"},
         {}},
        {"a log whose start is in the skipped hour goes on after it",
         "2016-03-27 {023005}.csv",
         {"02:30:05", "03:00", "03:01"},
         {"2016-03-27T01:00:00Z", "2016-03-27T01:01:00Z"},
         {2}},
        {"midnight and then the autumn change",
         "2016-10-29 {235905}.csv",
         {"23:59:05", "00:00", "02:59", "02:00", "03:00", "23:59", "00:00"},
         {"2016-10-29T21:59:05Z", "2016-10-29T22:00:00Z", "2016-10-30T00:59:00Z",
          "2016-10-30T01:00:00Z", "2016-10-30T02:00:00Z", "2016-10-30T22:59:00Z",
          "2016-10-30T23:00:00Z"},
         {}},
        {"midnight and then the spring change",
         "2016-03-26 {235905}.csv",
         {"23:59:05", "00:00", "01:59", "03:00", "23:59", "00:00"},
         {"2016-03-26T22:59:05Z", "2016-03-26T23:00:00Z", "2016-03-27T00:59:00Z",
          "2016-03-27T01:00:00Z", "2016-03-27T21:59:00Z", "2016-03-27T22:00:00Z"},
         {}},
        {"a pause of a night over the autumn change",
         "2016-10-29 {220005}.csv",
         {"22:00:05", "21:00"},
         {"2016-10-29T20:00:05Z", "2016-10-30T20:00:00Z"},
         {}},
    };
    for (const auto& c : cases) {
        // Every case runs in this one test body, so each failure is labelled with the case's
        // description.
        SCOPED_TRACE(c.shows);
        const QString path = folder.filePath(QString::fromLatin1(c.name));
        {
            // The file closes at the end of this block, so its text is on disk before the reader
            // opens the same path.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(LogText(c.times));
        }
        std::vector<int> skipped;
        const std::vector<LogRow> rows = ReadMeasurementLogRows(path, &skipped);
        std::vector<qint64> expected;
        for (const char* at : c.utc) {
            expected.push_back(UtcSecs(at));
        }
        std::vector<qint64> read;
        for (const LogRow& row : rows) {
            read.push_back(row.moment.toSecsSinceEpoch());
        }
        EXPECT_EQ(expected, read);
        EXPECT_EQ(c.skippedLines, skipped);
        // The rows kept are the lines not left out, in the file's order.
        std::vector<std::string> keptLines;
        for (std::size_t line = 2; line < c.times.size() + 2; ++line) {
            if (std::find(skipped.begin(), skipped.end(), static_cast<int>(line)) ==
                skipped.end()) {
                keptLines.push_back(std::to_string(line));
            }
        }
        std::vector<std::string> readLines;
        for (const LogRow& row : rows) {
            // ph is compared as text, so a row taken out of order or from the wrong line shows as
            // a wrong number here.
            readLines.push_back(row.ph);
        }
        EXPECT_EQ(keptLines, readLines);
        // The trend's points are the same instants.
        const std::vector<TrendPoint> points = ReadMeasurementLog(path);
        // ASSERT ends the test here, before the loop below indexes read by the points' count.
        ASSERT_EQ(read.size(), points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            EXPECT_EQ(read[i] * 1000, points[i].timeMs) << i;
        }
        // Removes the log so the next case, which may use the same file name, starts from an empty
        // folder.
        QFile::remove(path);
    }
}

TEST_F(LogWallClockTest, ALogWrittenThroughTheAutumnNightReadsBackEveryMinute) {
    // The program's own log, one frame a minute from 01:30 CEST to 03:30 CET: three hours of
    // rows, of which the 02 hour's come twice; read back, each is the minute it was written.
    test::TempWorkingFolder working;
    // 23:30:07 UTC is 01:30:07 CEST on 30 October, half an hour before the clocks go back at 03:00
    // CEST.
    const QDateTime first =
        QDateTime::fromSecsSinceEpoch(UtcSecs("2016-10-29T23:30:07Z"), Qt::UTC).toLocalTime();
    // The test clock moves only when advanced, so each frame's time is exact to the second.
    test::TestClock clock(first);
    monitor::MeasurementLog log(clock);
    log.ArmLog();
    link::StatusFrame frame{"7,05", "6,90", "7,10", "25,3", "4", "20",
                            "1",    "0",    "100",  "14",   " ", "-"};
    // Minutes 0 to 180 inclusive give 181 frames; the last, at minute 180, is 02:30:07 UTC, which
    // is 03:30:07 CET.
    constexpr int kMinutes = 3 * 60;
    std::vector<qint64> written;
    for (int minute = 0; minute <= kMinutes; ++minute) {
        const QDateTime now = clock.Now();
        ASSERT_TRUE(log.LogStep(frame, true, core::LongTimeText(now).substr(3, 2)));
        // The first row keeps its seconds and each later one is expected at its whole minute:
        // minute 1 is written at 01:31:07 and expected as 01:31:00.
        written.push_back(minute == 0 ? now.toSecsSinceEpoch()
                                      : now.toSecsSinceEpoch() - now.time().second());
        // Advancing moves the wall clock as time passing, so after 02:59:07 CEST the next minute
        // shows 02:00:07 CET and the 02 hour is written twice.
        clock.AdvanceSeconds(60);
    }
    log.FinishLog();
    // The loop advances once more after the last frame, so one minute back is the last written
    // time.
    EXPECT_EQ(QTime(3, 30, 7), clock.Now().addSecs(-60).time());
    const std::vector<LogRow> rows = ReadMeasurementLogRows(log.LogPath());
    std::vector<qint64> read;
    for (const LogRow& row : rows) {
        read.push_back(row.moment.toSecsSinceEpoch());
    }
    // Each minute must come back as written, both passes of the 02 hour included, in the order
    // they were logged.
    EXPECT_EQ(written, read);
}

}  // namespace
}  // namespace qeb::trend
