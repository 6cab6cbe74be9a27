// The trend over the history store: how a span is read and cut at its gaps, the window's spans,
// zoom, pan and live tail, import and export, and the store that follows the options.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>
#include <csignal>

#include "history/history_store.h"
#include "support/event_wait.h"
#include "support/file_size_limit.h"
#include "support/recording_prompts.h"
#include "support/recording_sleeper.h"
#include "support/test_clock.h"
#include "ui/history_keeper.h"
#include "ui/history_picture.h"
#include "ui/qeb_main_form.h"
#include "ui/trend_drawing.h"
#include "ui/trend_launcher.h"
#include "ui/trend_window.h"
#include "ui/window_alarms.h"

namespace qeb::ui {
namespace {

using history::HistoryStore;
using trend::TrendPoint;

// Time spans here are in seconds, the unit of history::TimeRange and DetailFor. Multiply by 1000
// wherever they are compared with the window's millisecond view bounds or point times.
constexpr std::int64_t kMinute = 60;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;
// The header row every written log starts with, ending in CRLF like its rows. Rows after it use
// semicolons and decimal commas, and the first row's time carries seconds while later rows carry
// only hours and minutes.
const QByteArray kLogHeader = "Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r\n";

// Only the pH text and the O2 output field vary. Every other field is fixed, which is why the
// summary test can expect the same 6,90..7,10 range and alarm limits on every point.
link::StatusFrame Frame(const std::string& ph, const char* o2 = "1") {
    return {ph, "6,90", "7,10", "25,3", "4", "20", o2, "0", "100", "14", " ", "-"};
}

// The last 26 hours up to now, a reading every 10 s, except while the program was closed:
// 10 to 6 hours ago (longer than the hour summaries' gap) and 50 to 30 minutes ago (longer than
// the minute summaries'); two alarms, raised and cleared, 12 hours ago.
struct GappedHistory {
    // A 10 s step over 26 hours gives 9361 candidate instants, from 93600 s ago down to 0
    // inclusive, before the pauses are skipped.
    static constexpr std::int64_t kStepSecs = 10;
    struct Gap {
        std::int64_t fromAgo, toAgo;
    };
    // Each pause is open at both ends: a reading exactly 10 h or 6 h ago is still written. The
    // pauses are 4 h and 20 min long, and the tests rely on those lengths when they count gaps,
    // stretches and exported rows.
    static constexpr Gap kGaps[] = {{10 * kHour, 6 * kHour}, {50 * kMinute, 30 * kMinute}};

    explicit GappedHistory(const QString& path) {
        store = HistoryStore::Open(path, QStringLiteral("qeb01"));
        // Captured once so that every reading and alarm is placed relative to one instant. The
        // tests compare against nowSecs rather than the moving clock.
        nowSecs = QDateTime::currentSecsSinceEpoch();
        int i = 0;
        // i also counts skipped instants, so the pH cycle and the O2 pattern stay tied to time
        // rather than to how many readings were stored.
        for (std::int64_t ago = 26 * kHour; ago >= 0; ago -= kStepSecs, ++i) {
            bool closed = false;
            for (const Gap& gap : kGaps) {
                // An instant is skipped when it lies strictly inside any of the pauses.
                closed = closed || (ago < gap.fromAgo && ago > gap.toAgo);
            }
            if (closed) {
                continue;
            }
            // i % 20 runs 0..19, so hundredths runs 95..114. For example, i = 3 gives 98, which is
            // "6," + "9" + "8" = "6,98", and i = 7 gives 102, which is "7," + "0" + "2" = "7,02".
            const int hundredths = 95 + (i % 20);  // 6,95 .. 7,14
            const std::string ph = (hundredths >= 100 ? "7," : "6,") +
                                   std::to_string(hundredths % 100 / 10) +
                                   std::to_string(hundredths % 10);
            // O2 is on for 20 steps (200 s) and then off for 20, so the output strips have edges
            // throughout the history. Every reading belongs to the controller on "/p".
            store->AddReading(Frame(ph, i % 40 < 20 ? "1" : "0"),
                              QDateTime::fromSecsSinceEpoch(nowSecs - ago), QStringLiteral("/p"));
            // A Flush every 2000 instants, as well as the final one, means the pending readings
            // never grow to the whole history before they are committed.
            if (i % 2000 == 0) {
                store->Flush();
            }
        }
        // 12 hours ago lies outside both pauses, so both alarm events fall among drawn readings of
        // the last day. The clearing follows 600 s after the raising.
        const QDateTime alarm = QDateTime::fromSecsSinceEpoch(nowSecs - 12 * kHour);
        store->AddAlarmEvent(alarm, QStringLiteral("ph"), QStringLiteral("raised"),
                             QStringLiteral("pH 7.32 above the alarm limit 7.30"));
        store->AddAlarmEvent(alarm.addSecs(600), QStringLiteral("ph"), QStringLiteral("cleared"),
                             QStringLiteral("pH back within the alarm limits"));
        // The last Flush commits the remaining readings and both alarm events, so the tests can
        // read everything from the file.
        store->Flush();
    }

    std::unique_ptr<HistoryStore> store;
    std::int64_t nowSecs = 0;
};

// The tests of this suite only read the history. It is therefore built once per suite in
// SetUpTestSuite rather than once per test, and is shared through the static pointers.
class HistoryPictureTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder must exist before the history, because the history's file lies inside it.
        s_folder = new QTemporaryDir();
        s_history = new GappedHistory(s_folder->filePath(QStringLiteral("h.sqlite")));
    }
    static void TearDownTestSuite() {
        // Deleted in reverse order, so the store is closed before its temporary directory is
        // removed.
        delete s_history;
        delete s_folder;
    }
    static QTemporaryDir* s_folder;
    static GappedHistory* s_history;
};
QTemporaryDir* HistoryPictureTest::s_folder = nullptr;
GappedHistory* HistoryPictureTest::s_history = nullptr;

// DetailFor switches from single readings to minute summaries just above 3 h, and to hour
// summaries at some span from over 4 days to 7 days at most. The cases pin both edges where they
// are known.
TEST(HistoryDetail, FollowsTheSpanSoNoQueryReadsMoreThanAFewThousandRows) {
    const struct {
        std::int64_t spanSecs;
        HistoryDetail detail;
    } cases[] = {
        {kHour, HistoryDetail::Readings},        {3 * kHour, HistoryDetail::Readings},
        {3 * kHour + 1, HistoryDetail::Minutes}, {kDay, HistoryDetail::Minutes},
        {4 * kDay, HistoryDetail::Minutes},      {7 * kDay, HistoryDetail::Hours},
        {365 * kDay, HistoryDetail::Hours},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.detail, DetailFor(c.spanSecs)) << c.spanSecs;
    }
    // A reading every two seconds, a minute and an hour summary per step: the most rows of the
    // widest span of each detail, and of a year.
    EXPECT_LE(kReadingsUpToSecs / 2, 6000);
    // A minute summary per minute over the widest minute span must stay at 6000 rows or fewer.
    EXPECT_LE(kMinutesUpToSecs / kMinute, 6000);
    // A year of hour summaries is 365 × 24 = 8760 rows, under the 9000 bound.
    EXPECT_LE(365 * kDay / kHour, 9000);
}

TEST_F(HistoryPictureTest, EachDetailIsCutExactlyWhereReadingsAreMissing) {
    const std::int64_t now = s_history->nowSecs;
    // The 90 minute range holds only the 20 minute pause. The day range holds both pauses. Over 7
    // days, hour summaries bridge the 20 minute pause and break only at the 4 hour one, hence 1, 2
    // and 1 gaps.
    const struct {
        const char* shows;
        history::TimeRange range;
        HistoryDetail detail;
        std::int64_t gapSecs;
        std::size_t gaps;
    } cases[] = {
        {"readings: the short pause",
         {now - 90 * kMinute, now},
         HistoryDetail::Readings,
         history::kReadingGapSecs,
         1},
        {"minutes: both pauses",
         {now - kDay, now},
         HistoryDetail::Minutes,
         history::kSummaryGapSecs,
         2},
        {"hours: only the pause longer than three hours",
         {now - 7 * kDay, now},
         HistoryDetail::Hours,
         history::kHourSummaryGapSecs,
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shows);
        // ReadHistoryPicture picks the detail itself from the range's span. The ASSERT_EQ below
        // checks that each case landed on the detail it means to test.
        const HistoryPicture picture = ReadHistoryPicture(*s_history->store, c.range);
        ASSERT_EQ(c.detail, picture.detail);
        ASSERT_EQ(c.gaps, picture.gapsBefore.size());
        const qint64 gapMs = c.gapSecs * 1000;
        std::size_t gap = 0;
        // gapsBefore lists, in order, the index of each point that begins a new stretch. Each step
        // from one point to the next must exceed the gap threshold exactly at a listed index, and
        // must stay within it everywhere else.
        for (std::size_t i = 1; i < picture.points.size(); ++i) {
            const qint64 stepMs = picture.points[i].timeMs - picture.points[i - 1].timeMs;
            // Points must be strictly increasing in time, or the step comparisons below would mean
            // nothing.
            ASSERT_GT(stepMs, 0) << i;
            if (gap < picture.gapsBefore.size() && picture.gapsBefore[gap] == i) {
                EXPECT_GT(stepMs, gapMs) << "a gap where readings went on, at " << i;
                ++gap;
            } else {
                EXPECT_LE(stepMs, gapMs) << "a line across a pause, at " << i;
            }
        }
        // Summary pictures carry one pH envelope per point, with envelopeEnd at the end. Single
        // readings have no envelope to check.
        if (c.detail != HistoryDetail::Readings) {
            EXPECT_EQ(picture.points.size(), picture.envelope.size());
            EXPECT_EQ(picture.points.size(), picture.envelopeEnd);
        }
    }
}

TEST_F(HistoryPictureTest, SummariesCarryTheRangeOfTheirFirstReadingAndTheirPhSpread) {
    const std::int64_t now = s_history->nowSecs;
    const HistoryPicture picture = ReadHistoryPicture(*s_history->store, {now - kDay, now});
    ASSERT_EQ(HistoryDetail::Minutes, picture.detail);
    ASSERT_GT(picture.points.size(), 1000u);
    // With six readings a minute cycling through twenty values, each minute's envelope must hold
    // its own pH. It must also stay inside the written 6,95..7,14.
    for (std::size_t i = 0; i < picture.points.size(); ++i) {
        const TrendPoint& p = picture.points[i];
        EXPECT_DOUBLE_EQ(6.90, p.phMin);
        EXPECT_DOUBLE_EQ(7.10, p.phMax);
        EXPECT_NEAR(6.70, p.alarmLow, 1e-9);
        EXPECT_NEAR(7.30, p.alarmHigh, 1e-9);
        // Six readings a minute run through 6,95..7,14 in steps of 0,01.
        EXPECT_LE(picture.envelope[i].lowest, p.ph);
        EXPECT_GE(picture.envelope[i].highest, p.ph);
        EXPECT_GE(picture.envelope[i].lowest, 6.95 - 1e-9);
        EXPECT_LE(picture.envelope[i].highest, 7.14 + 1e-9);
    }
    // The raising and the clearing 12 hours ago each give an alarm mark within the day.
    EXPECT_EQ(2u, picture.alarms.size());
}

TEST_F(HistoryPictureTest, PerColumnMergingKeepsTheGapsTheExtremesAndTheTail) {
    const std::int64_t now = s_history->nowSecs;
    const history::TimeRange range{now - 7 * kDay, now};
    HistoryPicture picture = ReadHistoryPicture(*s_history->store, range);
    ASSERT_EQ(HistoryDetail::Hours, picture.detail);
    // Hours into 4 columns of 42 hours; one live point after the summaries stays as it is.
    TrendPoint tail = picture.points.back();
    tail.timeMs += 3600 * 1000;
    picture.points.push_back(tail);
    const HistoryPicture before = picture;
    // A 7 day range cut into 4 columns gives 42 hours per column. The pause splits one column, so
    // at most 5 merged points remain.
    MergeSummariesPerColumn(picture, range.fromSecs * 1000, range.toSecs * 1000, 4);

    ASSERT_EQ(1u, picture.gapsBefore.size());
    ASSERT_EQ(picture.envelopeEnd, picture.envelope.size());
    ASSERT_EQ(picture.envelopeEnd + 1, picture.points.size());
    EXPECT_LE(picture.envelopeEnd, 4u + 1u) << "four columns, one of them cut by the gap";
    EXPECT_EQ(tail.timeMs, picture.points.back().timeMs);
    // The merged points on each side of the gap hold exactly the extremes of their side.
    const std::size_t cut = picture.gapsBefore[0];
    const std::size_t cutBefore = before.gapsBefore[0];
    // The lowest and highest envelope values over the half-open index range [from, to).
    const auto extremes = [](const std::vector<PhEnvelope>& e, std::size_t from, std::size_t to) {
        double low = 1e9, high = -1e9;
        for (std::size_t i = from; i < to; ++i) {
            low = std::min(low, e[i].lowest);
            high = std::max(high, e[i].highest);
        }
        return std::pair(low, high);
    };
    // Merging may drop points but must keep each side of the gap with the same extremes as before,
    // so no spike disappears.
    EXPECT_EQ(extremes(before.envelope, 0, cutBefore), extremes(picture.envelope, 0, cut));
    EXPECT_EQ(extremes(before.envelope, cutBefore, before.envelopeEnd),
              extremes(picture.envelope, cut, picture.envelopeEnd));
    // The last merged point before the cut stays earlier than the first original point after the
    // pause. Merging thus never pulls a line across it.
    EXPECT_LT(picture.points[cut - 1].timeMs, before.points[cutBefore].timeMs);
}

TEST_F(HistoryPictureTest, TheLiveTailAddsOnlyWhatTheFileDoesNotHaveYet) {
    const std::int64_t now = s_history->nowSecs;
    // The range reaches a minute past now, so live points just after the last stored reading still
    // fall inside it.
    const history::TimeRange range{now - kHour, now + kMinute};
    HistoryPicture picture = ReadHistoryPicture(*s_history->store, range);
    const std::size_t stored = picture.points.size();
    const qint64 lastMs = picture.points.back().timeMs;
    TrendPoint p = picture.points.back();
    std::vector<TrendPoint> live;
    // Offsets −10 s and 0 are at or before the file's last point, so they are already stored and
    // are dropped. +2 s, +4 s and +50 s are new, which gives stored + 3 points.
    for (const qint64 offsetMs : {-10000LL, 0LL, 2000LL, 4000LL, 50000LL}) {
        p.timeMs = lastMs + offsetMs;
        live.push_back(p);
    }
    AppendLiveTail(picture, live, range);
    ASSERT_EQ(stored + 3, picture.points.size()) << "the two the file holds are not doubled";
    // The first appended point is the +2 s one, which confirms that both older points were dropped
    // rather than reordered.
    EXPECT_EQ(lastMs + 2000, picture.points[stored].timeMs);
    // 46 s without a reading is longer than the readings' gap.
    ASSERT_FALSE(picture.gapsBefore.empty());
    EXPECT_EQ(stored + 2, picture.gapsBefore.back());
}

TEST(TrendDrawing, EveryShapeEndsAtAPauseAndTheRangeWhereItIsUnknown) {
    // Ten readings 10 s apart, an hour of nothing, ten more; the outputs on throughout.
    std::vector<TrendPoint> points;
    const qint64 startMs = QDateTime(QDate(2026, 3, 1), QTime(12, 0)).toMSecsSinceEpoch();
    for (int i = 0; i < 20; ++i) {
        TrendPoint p;
        // Points 10..19 are shifted by an hour, so the step from point 9 to point 10 is the pause,
        // and all other steps are 10 s.
        p.timeMs = startMs + i * 10000 + (i >= 10 ? kHour * 1000 : 0);
        p.ph = 7.0 + i * 0.001;
        p.phMin = 6.9;
        p.phMax = 7.1;
        p.alarmLow = 6.7;
        p.alarmHigh = 7.3;
        p.ppm = 12;
        p.o2On = p.co2On = true;
        points.push_back(p);
    }
    const TrendSpan span{points.front().timeMs, points.back().timeMs};
    // The second argument lists 10, the index where the pause begins, so each shape is expected in
    // two stretches.
    TrendDrawing drawing = MakeTrendDrawing(points, {10}, {}, span, 100);
    EXPECT_EQ(20u, drawing.pointCount);
    EXPECT_EQ(2, drawing.ph.size());
    EXPECT_EQ(2, drawing.ppm.size());
    EXPECT_EQ(2, drawing.rangeBands.size());
    // Each stretch draws its own lower and upper limit line, so two stretches give four.
    EXPECT_EQ(4, drawing.limits.size()) << "a lower and an upper limit per stretch";
    // Halfway through the pause the output strips are down.
    const double pauseMs = static_cast<double>(startMs + 100000 + kHour * 500);
    for (const QList<QPointF>& strip : {drawing.o2, drawing.co2}) {
        double at = -1;
        for (const QPointF& edge : strip) {
            // The last edge at or before the middle of the pause gives the strip's level there. 0
            // means the output is shown down while readings were missing.
            if (edge.x() <= pauseMs) {
                at = edge.y();
            }
        }
        EXPECT_EQ(0.0, at);
        // The strip ends up (1), because the outputs were on again in the second stretch.
        EXPECT_EQ(1.0, strip.back().y());
    }
    // The pH axis spans the widest values among the points, here the alarm limits 6.7 and 7.3.
    EXPECT_DOUBLE_EQ(6.7, drawing.phBottom);
    EXPECT_DOUBLE_EQ(7.3, drawing.phTop);

    // A reading with no range in the first stretch: the band stops there and starts again.
    points[5].phMin = std::numeric_limits<double>::quiet_NaN();
    drawing = MakeTrendDrawing(points, {10}, {}, span, 100);
    EXPECT_EQ(3, drawing.rangeBands.size());
    EXPECT_EQ(2, drawing.ph.size());
}

// --- The window reading a history -------------------------------------------------------------

class TrendWithHistory : public testing::Test {
protected:
    // The history is given only after the window is shown, so SetHistory reads its first span into
    // a visible window.
    TrendWithHistory() {
        trend.resize(900, 560);
        trend.SetLanguage(core::Language::English);
        trend.show();
        trend.SetHistory(history.store.get());
    }
    // Looks up a child by object name. It returns null when no child of that type has the name,
    // which the tests then dereference.
    template <typename T = QPushButton>
    T* Find(const char* name) {
        return trend.findChild<T*>(QLatin1String(name));
    }
    // A point of the plot area, in the chart view's viewport.
    QPoint PlotPoint(double xShare) {
        QChart* chart = trend.ChartView()->chart();
        const QRectF area = chart->plotArea();
        const QPointF inChart(area.left() + xShare * area.width(), area.center().y());
        return trend.ChartView()->mapFromScene(chart->mapToScene(inChart));
    }
    // The event's own button is always LeftButton. buttons gives the held state, which the release
    // passes as NoButton.
    void Mouse(QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
        QWidget* viewport = trend.ChartView()->viewport();
        QMouseEvent event(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    qint64 SpanMs() const { return trend.ViewToMs() - trend.ViewFromMs(); }

    // Members are built in order: folder before history, whose file lies in it, and series and
    // prompts before trend, which takes them in its constructor.
    QTemporaryDir folder;
    GappedHistory history{folder.filePath(QStringLiteral("h.sqlite"))};
    trend::TrendSeries series;
    test::RecordingPrompts prompts;
    TrendWindow trend{series, prompts};
};

// The window opens on the last day, so 24 h is checked before any click.
TEST_F(TrendWithHistory, SpanButtonsReadTheHistoryUpToNowAndSpeakBothLanguages) {
    EXPECT_EQ(TrendWindow::Showing::History, trend.Shows()) << "a history opens on the last day";
    EXPECT_TRUE(Find<QPushButton>("Range24h")->isChecked());
    const struct {
        const char* button;
        const char* english;
        const char* polish;
        std::int64_t spanSecs;
        HistoryDetail detail;
    } cases[] = {
        {"Range1h", "1 h", "1 h", kHour, HistoryDetail::Readings},
        {"Range24h", "24 h", "24 h", kDay, HistoryDetail::Minutes},
        {"Range7d", "7 days", "7 dni", 7 * kDay, HistoryDetail::Hours},
        {"Range30d", "30 days", "30 dni", 30 * kDay, HistoryDetail::Hours},
        {"Range1y", "1 year", "1 rok", 365 * kDay, HistoryDetail::Hours},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        QPushButton* button = Find(c.button);
        EXPECT_EQ(QString::fromUtf8(c.english), button->text());
        button->click();
        EXPECT_TRUE(button->isChecked());
        EXPECT_EQ(c.spanSecs * 1000, SpanMs());
        // The view ends within 2 s of the clock, because it is read at the moment of the click.
        EXPECT_NEAR(static_cast<double>(QDateTime::currentMSecsSinceEpoch()),
                    static_cast<double>(trend.ViewToMs()), 2000.0);
        EXPECT_TRUE(trend.FollowsNow());
        EXPECT_EQ(c.detail, trend.ShownDetail());
        EXPECT_GT(trend.DrawnPointCount(), 0u);
    }
    // Everything starts at the first hour that holds a reading.
    Find("RangeAll")->click();
    // "All" starts exactly at the first stored hour, converted to ms.
    EXPECT_EQ(history.store->FirstHourSecs().value() * 1000, trend.ViewFromMs());
    EXPECT_EQ(QStringLiteral("All"), Find("RangeAll")->text());

    // Switching the language relabels every button, menu action and the status line without
    // another click.
    trend.SetLanguage(core::Language::Polish);
    for (const auto& c : cases) {
        EXPECT_EQ(QString::fromUtf8(c.polish), Find(c.button)->text());
    }
    EXPECT_EQ(QStringLiteral("Wszystko"), Find("RangeAll")->text());
    EXPECT_EQ(QStringLiteral("Importuj pliki pomiarów…"), Find("ImportButton")->text());
    EXPECT_EQ(QStringLiteral("Eksportuj…"), Find("ExportButton")->text());
    QMenu* exportMenu = Find("ExportButton")->menu();
    ASSERT_NE(nullptr, exportMenu);
    const auto exportChoice = [&](const char* name) {
        return exportMenu->findChild<QAction*>(QLatin1String(name))->text();
    };
    EXPECT_EQ(QStringLiteral("Pojedyncze pomiary…"), exportChoice("ExportReadingsAction"));
    EXPECT_EQ(QStringLiteral("Podsumowania minutowe…"), exportChoice("ExportSummariesAction"));
    EXPECT_TRUE(Find<QLabel>("TrendStatus")->text().startsWith(QStringLiteral("Historia")));
    trend.SetLanguage(core::Language::English);
    EXPECT_EQ(QStringLiteral("Import logs…"), Find("ImportButton")->text());
    EXPECT_EQ(QStringLiteral("Export…"), Find("ExportButton")->text());
    EXPECT_EQ(QStringLiteral("Single readings…"), exportChoice("ExportReadingsAction"));
    EXPECT_EQ(QStringLiteral("Minute summaries…"), exportChoice("ExportSummariesAction"));
}

// The 24 h view also covers the 4 hour pause and the 20 minute pause, hence three stretches.
TEST_F(TrendWithHistory, PausesAreLeftOpenAndAlarmsMarkedWithTheirText) {
    Find("Range24h")->click();
    EXPECT_EQ(3u, trend.StretchCount()) << "two pauses, three stretches of line";
    ASSERT_EQ(2u, trend.AlarmMarkCount());
    const qint64 raisedMs = (history.nowSecs - 12 * kHour) * 1000;
    const QString tip = trend.AlarmTextNear(raisedMs);
    EXPECT_TRUE(tip.contains(QStringLiteral("alarm raised: pH 7.32 above the alarm limit 7.30")))
        << tip.toStdString();
    // Three hours before the alarm no mark is near, so the tooltip text is empty.
    EXPECT_TRUE(trend.AlarmTextNear(raisedMs - 3 * kHour * 1000).isEmpty());
    trend.SetLanguage(core::Language::Polish);
    EXPECT_TRUE(trend.AlarmTextNear(raisedMs).contains(QStringLiteral("alarm zgłoszony")));

    // A chosen day: that day whole, not following now.
    const QDate yesterday = QDate::currentDate().addDays(-1);
    Find<QDateEdit>("DayEdit")->setDate(yesterday);
    EXPECT_EQ(yesterday.startOfDay().toMSecsSinceEpoch(), trend.ViewFromMs());
    EXPECT_EQ(QDate::currentDate().startOfDay().toMSecsSinceEpoch() - 1000, trend.ViewToMs());
    EXPECT_FALSE(trend.FollowsNow());
    EXPECT_FALSE(Find("Range24h")->isChecked());
}

TEST_F(TrendWithHistory, TheWheelZoomsAroundTheCursorAndTheFileIsReadAgainWhenItRests) {
    Find("Range24h")->click();
    const QPoint at = PlotPoint(0.25);
    const qint64 pinnedMs = trend.ViewFromMs() + SpanMs() / 4;
    const qint64 spanBefore = SpanMs();
    // Ten notches: 0,8^10 of a day is under three hours, which single readings draw.
    for (int notch = 0; notch < 10; ++notch) {
        QWheelEvent wheel(QPointF(at), trend.ChartView()->viewport()->mapToGlobal(QPointF(at)),
                          QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                          false);
        QApplication::sendEvent(trend.ChartView()->viewport(), &wheel);
    }
    EXPECT_NEAR(std::pow(0.8, 10), static_cast<double>(SpanMs()) / spanBefore, 0.01);
    // The time under the cursor stays under it (to a pixel of the old span).
    const qint64 underCursor = trend.ViewFromMs() + SpanMs() / 4;
    EXPECT_LT(std::abs(underCursor - pinnedMs), spanBefore / 800);
    EXPECT_FALSE(trend.FollowsNow());
    // The store is read again only after kRequeryDelayMs of quiet. Right after the last notch the
    // minute picture is still shown, and single readings follow within the delay plus a second.
    EXPECT_EQ(HistoryDetail::Minutes, trend.ShownDetail()) << "not read yet while it turns";
    ASSERT_TRUE(test::WaitUntil([&] { return trend.ShownDetail() == HistoryDetail::Readings; },
                                TrendWindow::kRequeryDelayMs + 1000));
}

TEST_F(TrendWithHistory, DraggingPansAndStopsAtNow) {
    Find("Range1h")->click();
    const qint64 span = SpanMs();
    const qint64 toBefore = trend.ViewToMs();
    const QPoint from = PlotPoint(0.5);
    const QPoint to = PlotPoint(0.75);
    // Press at the middle, move to three quarters, and release. The content moves right, so the
    // view shows a quarter span earlier, within 1 % of the span.
    Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(QEvent::MouseMove, to, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    // Dragged a quarter of the plot to the right: a quarter of the span earlier.
    EXPECT_NEAR(static_cast<double>(toBefore - span / 4), static_cast<double>(trend.ViewToMs()),
                span / 100.0);
    EXPECT_EQ(span, SpanMs());
    EXPECT_FALSE(trend.FollowsNow());
    EXPECT_FALSE(Find("Range1h")->isChecked());
    // The status names the span read; it changes when the file is read again.
    const QString statusBefore = Find<QLabel>("TrendStatus")->text();
    ASSERT_TRUE(test::WaitUntil([&] { return Find<QLabel>("TrendStatus")->text() != statusBefore; },
                                TrendWindow::kRequeryDelayMs + 1000))
        << "the new span read from the file";

    // Dragged far to the left: the view stops at now and follows it again.
    Mouse(QEvent::MouseButtonPress, PlotPoint(0.9), Qt::LeftButton);
    Mouse(QEvent::MouseMove, PlotPoint(0.0), Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, PlotPoint(0.0), Qt::NoButton);
    EXPECT_TRUE(trend.FollowsNow());
    EXPECT_EQ(span, SpanMs());
    EXPECT_NEAR(static_cast<double>(QDateTime::currentMSecsSinceEpoch()),
                static_cast<double>(trend.ViewToMs()), 2000.0);
}

TEST_F(TrendWithHistory, ReadingsOfThisRunNotYetInTheFileAppearWithinTheRedrawDelay) {
    Find("Range1h")->click();
    const qint64 storedMs = trend.NewestDrawnMs();
    const std::size_t stretches = trend.StretchCount();
    // The last stored reading was written at nowSecs (ago = 0), so the newest drawn point of the
    // hour is that one.
    EXPECT_NEAR(static_cast<double>(history.nowSecs * 1000), static_cast<double>(storedMs), 1.0);
    TrendPoint p;
    p.ph = 7.01;
    p.phMin = 6.9;
    p.phMax = 7.1;
    p.alarmLow = 6.7;
    p.alarmHigh = 7.3;
    p.ppm = 12;
    // Stamped with the current time, moments after nowSecs. It is newer than anything in the file,
    // so only the live tail can draw it.
    p.timeMs = QDateTime::currentMSecsSinceEpoch();
    series.Add(p);
    trend.LiveChanged();
    ASSERT_TRUE(test::WaitUntil([&] { return trend.NewestDrawnMs() == p.timeMs; },
                                TrendWindow::kLiveRedrawDelayMs + 300));
    // The new point comes seconds after the last stored one, within the readings' gap, so it
    // extends the last stretch rather than starting one.
    EXPECT_EQ(stretches, trend.StretchCount())
        << "a reading within seconds of the last one joins its line";
}

// The history bar is visible while a history is set. Without one the window shows only this run,
// with no live button to press and no alarm marks.
TEST_F(TrendWithHistory, WithoutAHistoryTheWindowShowsThisRunAsBefore) {
    EXPECT_TRUE(Find<QWidget>("HistoryBar")->isVisible());
    trend.SetHistory(nullptr);
    EXPECT_TRUE(trend.ShowsLive());
    EXPECT_FALSE(Find<QWidget>("HistoryBar")->isVisible());
    EXPECT_FALSE(Find("LiveButton")->isEnabled());
    EXPECT_EQ(0u, trend.AlarmMarkCount());
    // Back again: the window opens the history's last day.
    trend.SetHistory(history.store.get());
    EXPECT_EQ(TrendWindow::Showing::History, trend.Shows());
    Find("LiveButton")->click();
    EXPECT_TRUE(trend.ShowsLive());
    EXPECT_TRUE(Find<QLabel>("TrendStatus")->text().contains(QStringLiteral("this run")));
}

// A history file damaged after it opened well (a bad sector, another program writing into it):
// the span cannot be read, which is said with the file named, and the window shows this run
// instead of asking the file again at every reading.
TEST(TrendOfADamagedHistory, IsSaidAndTheWindowGoesBackToThisRun) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("h.sqlite"));
    { GappedHistory written(path); }
    std::unique_ptr<HistoryStore> store = HistoryStore::Open(path, QStringLiteral("qeb01"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        // Over 256 KiB, so the loop below overwrites several 4 KiB blocks.
        ASSERT_GT(size, 256 * 1024);
        // Every page but the first few, where the schema lies.
        for (qint64 at = 64 * 1024; at < size; at += 64 * 1024) {
            file.seek(at);
            file.write(QByteArray(4096, '\xA5'));
        }
    }
    trend::TrendSeries series;
    test::RecordingPrompts prompts;
    TrendWindow trend(series, prompts);
    trend.SetLanguage(core::Language::English);
    trend.show();
    trend.SetHistory(store.get());
    // Setting the damaged history reports exactly one error naming the file, and falls back to
    // this run.
    ASSERT_EQ(1, prompts.errors.size());
    EXPECT_TRUE(prompts.errors[0].contains(path)) << prompts.errors[0].toStdString();
    EXPECT_TRUE(trend.ShowsLive());
    EXPECT_FALSE(trend.findChild<QPushButton*>(QStringLiteral("LiveButton"))->isEnabled());
    // The next reading of this run redraws this run, without another box.
    TrendPoint p;
    p.timeMs = QDateTime::currentMSecsSinceEpoch();
    p.ph = 7.0;
    series.Add(p);
    trend.LiveChanged();
    // Only this run's single reading is drawn. The error count staying at one shows the file was
    // not asked again.
    ASSERT_TRUE(test::WaitUntil([&] { return trend.DrawnPointCount() == 1; },
                                TrendWindow::kLiveRedrawDelayMs + 500));
    EXPECT_EQ(1, prompts.errors.size());
}

// --- Import and export -----------------------------------------------------------------------

class TransferTest : public TrendWithHistory {
protected:
    // Creates any missing parent folders first, then returns the path, so calls can nest inside
    // ImportLogs lists.
    QString Write(const QString& path, const QByteArray& content) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    QAction* Action(const char* name) {
        return Find("ImportButton")->menu()->findChild<QAction*>(QLatin1String(name));
    }
    QAction* ExportAction(const char* name) {
        return Find("ExportButton")->menu()->findChild<QAction*>(QLatin1String(name));
    }
    // Imports and exports run on a thread of their own; the window hears the end as an event.
    void WaitForTransfer() {
        ASSERT_TRUE(test::WaitUntil([&] { return !trend.Transfer().Busy(); }, 30000));
    }
};

TEST_F(TransferTest, ImportsAFolderAndFilesAndNamesTheFileThatIsNoLog) {
    // Logs of three and two days ago: single readings that old are still kept.
    const QDate first = QDate::currentDate().addDays(-3);
    const QDate second = first.addDays(1);
    const QString logs = folder.filePath(QStringLiteral("logs"));
    // A log's name gives its date and, in braces, its start time. Its first row's time has seconds
    // and later rows only hours and minutes.
    Write(logs + first.toString(QStringLiteral("/yyyy-MM-dd {183005}.csv")),
          kLogHeader +
              "18:30:05;7,05;6,90;7,10;25,3;4;20;on;off\r\n"
              "18:31;7,06;6,90;7,10;25,1;4;20;on;off\r\n");
    Write(logs + second.toString(QStringLiteral("/yyyy-MM-dd {090000}.csv")),
          kLogHeader + "09:00:00;6,95;6,90;7,10;25,3;4;20;off;on\r\n");
    // Its name lacks the date-and-braces form and its content lacks the log header, so the import
    // must refuse it by name.
    const QString settings = Write(folder.filePath(QStringLiteral("ustawienia.csv")), "1\r\n0\r\n");
    trend.Transfer().SetProgressDelayMs(0);
    bool folderAsked = false;
    // The chooser stands in for the file dialog. Asked for a folder it returns the logs folder,
    // otherwise the settings file.
    trend.SetImportChooser([&](bool wantsFolder) {
        folderAsked = wantsFolder;
        return wantsFolder ? QStringList{logs} : QStringList{settings};
    });
    Action("ImportFolderAction")->trigger();
    WaitForTransfer();
    EXPECT_TRUE(folderAsked);
    ASSERT_EQ(1, prompts.messages.size());
    EXPECT_TRUE(prompts.messages[0].startsWith(
        QStringLiteral("Files imported: 2 of 2.\nReadings added: 3;")))
        << prompts.messages[0].toStdString();
    // Progress runs to kStepsPerFile for each of the two logs found in the folder.
    EXPECT_EQ(2 * HistoryTransfer::kStepsPerFile, trend.Transfer().LastProgressMaximum());
    // The view moves to everything, so the old readings are in it.
    EXPECT_TRUE(Find("RangeAll")->isChecked());
    EXPECT_LE(trend.ViewFromMs(), QDateTime(first, QTime(18, 0)).toMSecsSinceEpoch());
    // From the first log's midnight to noon of the second day lie all three imported rows.
    const auto imported =
        history.store->Readings({QDateTime(first, QTime(0, 0)).toSecsSinceEpoch(),
                                 QDateTime(second, QTime(12, 0)).toSecsSinceEpoch()},
                                history::kReadingGapSecs);
    EXPECT_EQ(3u, imported.size());

    // A file that is no log, in the user's language, and again the folder: nothing doubled.
    trend.SetLanguage(core::Language::Polish);
    Action("ImportFilesAction")->trigger();
    WaitForTransfer();
    ASSERT_EQ(2, prompts.messages.size());
    const QString refusal = prompts.messages[1];
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("Zaimportowane pliki: 0 z 1.")))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(
        QStringLiteral("Ten plik nie jest plikiem pomiarów programu Qeb-01:\nustawienia.csv")));
    EXPECT_TRUE(refusal.contains(QStringLiteral("Nazwa pliku nie ma postaci")));
    // The folder again, with the settings file: all three readings are already stored, so none are
    // added. The refusal is a message, never an error box.
    trend.ImportLogs({logs, settings});
    WaitForTransfer();
    EXPECT_TRUE(
        prompts.messages[2].contains(QStringLiteral("Dodane pomiary: 0; już zapisane "
                                                    "w historii: 3.")))
        << prompts.messages[2].toStdString();
    EXPECT_TRUE(prompts.messages[2].contains(QStringLiteral("ustawienia.csv")));
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(TransferTest, ExportsTheSpanOnScreenAsCsv) {
    Find("Range1h")->click();
    const QString path = folder.filePath(QStringLiteral("hour.csv"));
    prompts.filesToSave.push_back(path);
    ExportAction("ExportReadingsAction")->trigger();
    WaitForTransfer();
    ASSERT_EQ(1u, prompts.saveRequests.size());
    EXPECT_EQ(QStringLiteral("csv"), prompts.saveRequests[0].defaultSuffix);
    EXPECT_TRUE(prompts.errors.isEmpty()) << prompts.errors.join(QLatin1Char('\n')).toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GT(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("Date;Time;PH;")) << lines[0].toStdString();
    // An hour up to now, less the 20 minutes the program was closed: 40 minutes of a reading
    // every 10 s (the last line end leaves an empty piece).
    const auto rows = lines.size() - 2;
    EXPECT_NEAR(240, rows, 2);
    ASSERT_EQ(1, prompts.messages.size());
    EXPECT_TRUE(prompts.messages[0].startsWith(QStringLiteral("Readings exported: %1\n").arg(rows)))
        << prompts.messages[0].toStdString();
}

// The first two of the 26 hours are past a keep period of a day: the export of the readings
// names that part and where its minutes are, and "Minute summaries…" exports them.
TEST_F(TransferTest, ReadingsPastRetentionAreNamedAndTheirMinutesExport) {
    // Readings are kept for one day. past covers everything older than a day and a minute.
    history.store->SetKeepReadingsDays(1);
    const history::TimeRange past{0, history.nowSecs - kDay - 60};
    // Retention takes a slice per Flush.
    for (int flush = 0; flush < 10 && !history.store->Readings(past, 30).empty(); ++flush) {
        history.store->Flush();
    }
    ASSERT_TRUE(history.store->Readings(past, 30).empty());
    Find("RangeAll")->click();
    const QString readings = folder.filePath(QStringLiteral("readings.csv"));
    prompts.filesToSave.push_back(readings);
    ExportAction("ExportReadingsAction")->trigger();
    WaitForTransfer();
    ASSERT_EQ(1, prompts.messages.size()) << prompts.errors.join(QLatin1Char('\n')).toStdString();
    // The stored readings began 26 h ago. Only the date and hour of the cut are compared, because
    // where within that hour retention stopped depends on the minute of the run.
    const QString from =
        QDateTime::fromSecsSinceEpoch(history.nowSecs - 26 * kHour).toString("yyyy-MM-dd HH:mm");
    EXPECT_TRUE(prompts.messages[0].contains(
        QStringLiteral("From %1 to ").arg(from) +
        QDateTime::fromSecsSinceEpoch(history.nowSecs - kDay - 60).toString("yyyy-MM-dd HH:")))
        << prompts.messages[0].toStdString();
    EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("Export… › Minute summaries…")))
        << prompts.messages[0].toStdString();

    const QString minutes = folder.filePath(QStringLiteral("minutes.csv"));
    prompts.filesToSave.push_back(minutes);
    ExportAction("ExportSummariesAction")->trigger();
    WaitForTransfer();
    // The second export asked for its own file, proposing a name that starts with the history's
    // name.
    ASSERT_EQ(2u, prompts.saveRequests.size());
    EXPECT_TRUE(prompts.saveRequests[1].proposedName.startsWith(QStringLiteral("qeb01-minutes")))
        << prompts.saveRequests[1].proposedName.toStdString();
    ASSERT_EQ(2, prompts.messages.size());
    EXPECT_TRUE(prompts.messages[1].startsWith(QStringLiteral("Minute summaries exported: ")))
        << prompts.messages[1].toStdString();
    QFile file(minutes);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // The file ends lines with CRLF, so splitting on '\n' leaves a '\r' on the header. 26 × 60 −
    // 240 − 20 = 1300 minutes, plus the header and the last empty piece.
    EXPECT_EQ(lines[0], QByteArray(history::kSummaryExportHeader.data(),
                                   static_cast<qsizetype>(history::kSummaryExportHeader.size())) +
                            '\r');
    // Every minute the program ran: 26 hours less the pauses of four hours and twenty minutes,
    // the header and the last line end.
    EXPECT_NEAR(26 * 60 - 4 * 60 - 20, lines.size() - 2, 3);
}

// The import keeps single readings as long as the window's history does: a keeper who keeps
// them forever finds a year-old log's readings, not its summaries only.
TEST_F(TransferTest, ImportedReadingsAreKeptAsLongAsTheHistoryKeepsReadings) {
    // 0 keeps single readings forever, so a year-old log's readings stay as readings rather than
    // being summarised away.
    history.store->SetKeepReadingsDays(0);
    const QDate day = QDate::currentDate().addDays(-365);
    const QString log = Write(folder.filePath(day.toString(QStringLiteral("yyyy-MM-dd")) +
                                              QStringLiteral(" {090000}.csv")),
                              kLogHeader +
                                  "09:00:00;6,95;6,90;7,10;25,3;4;20;off;on\r\n"
                                  "09:01;6,96;6,90;7,10;25,3;4;20;off;on\r\n");
    trend.ImportLogs({log});
    WaitForTransfer();
    const history::TimeRange thatDay{QDateTime(day, QTime(0, 0)).toSecsSinceEpoch(),
                                     QDateTime(day, QTime(23, 59)).toSecsSinceEpoch()};
    EXPECT_EQ(2u, history.store->Readings(thatDay, history::kReadingGapSecs).size());
}

// Two controllers write one history (the window on one port, the monitor on another): the chart
// and the export show one at a time, this run's first, and an import goes to the one chosen.
TEST_F(TransferTest, EachControllerIsShownAndExportedOnItsOwnAndTakesItsLogs) {
    // The window's own run is on "/p", which makes /p the controller offered first.
    trend.SetCurrentPort([] { return QStringLiteral("/p"); });
    auto* choice = Find<QComboBox>("ControllerChoice");
    ASSERT_NE(nullptr, choice);
    // All stored readings are /p's, so the choice stays hidden until a second controller appears.
    trend.RefreshControllers();
    EXPECT_TRUE(choice->isHidden()) << "one controller: nothing to choose";
    // The second controller, every 15 s over the last hour.
    for (std::int64_t ago = 3600; ago > 0; ago -= 15) {
        history.store->AddReading(Frame("6,50"),
                                  QDateTime::fromSecsSinceEpoch(history.nowSecs - ago),
                                  QStringLiteral("/q"));
    }
    history.store->Flush();
    trend.RefreshControllers();
    EXPECT_FALSE(choice->isHidden());
    ASSERT_EQ(2, choice->count());
    EXPECT_EQ(QStringLiteral("/p"), choice->currentData().toString()) << "this run's first";
    Find("Range1h")->click();

    // Counts line ends less the header (the last row ends with one), and checks for /q's pH text.
    const auto exportedRows = [&](const QString& path) {
        prompts.filesToSave.push_back(path);
        ExportAction("ExportReadingsAction")->trigger();
        WaitForTransfer();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        return std::make_pair(text.count('\n') - 1, text.contains(";6,50;"));
    };
    // An hour less the 20 minutes the program was closed, a reading every 10 s.
    const auto [pRows, pHasQ] = exportedRows(folder.filePath(QStringLiteral("p.csv")));
    EXPECT_NEAR(240, pRows, 2);
    EXPECT_FALSE(pHasQ);
    trend.ChooseController(QStringLiteral("/q"));
    const auto [qRows, qHasQ] = exportedRows(folder.filePath(QStringLiteral("q.csv")));
    // The oldest reading sits on the span's first second, which moves on with the clock.
    EXPECT_NEAR(240, qRows, 1);
    EXPECT_TRUE(qHasQ);

    // A log of the second controller from two days ago goes in as its readings.
    const QDate day = QDate::currentDate().addDays(-2);
    const QString log = Write(folder.filePath(day.toString(QStringLiteral("yyyy-MM-dd")) +
                                              QStringLiteral(" {090000}.csv")),
                              kLogHeader + "09:00:00;6,45;6,90;7,10;25,3;4;20;off;on\r\n");
    // /q is the chosen controller, so the imported log's reading is stored under /q and the
    // message says so.
    trend.ImportLogs({log});
    WaitForTransfer();
    ASSERT_FALSE(prompts.messages.isEmpty());
    EXPECT_TRUE(prompts.messages.back().contains(
        QStringLiteral("They were stored as the readings of the controller on /q.")))
        << prompts.messages.back().toStdString();
    const history::TimeRange thatDay{QDateTime(day, QTime(0, 0)).toSecsSinceEpoch(),
                                     QDateTime(day, QTime(23, 59)).toSecsSinceEpoch()};
    EXPECT_EQ(
        1u,
        history.store->Readings(thatDay, history::kReadingGapSecs, QStringLiteral("/q")).size());
}

using test::FileSizeLimit;

TEST_F(TransferTest, AFailedExportLeavesNoFileAndNamesIt) {
    Find("Range24h")->click();
    const struct {
        const char* shows;
        QString path;
        // RLIM_INFINITY leaves the size unlimited, so the first case fails only on the missing
        // folder. The 200 KiB limit stops a day's export partway through writing.
        rlim_t limitBytes;
    } cases[] = {
        {"a folder that does not exist", folder.filePath(QStringLiteral("none/day.csv")),
         RLIM_INFINITY},
        {"a disk that fills up half way", folder.filePath(QStringLiteral("day.csv")), 200 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shows);
        prompts.errors.clear();
        prompts.messages.clear();
        prompts.filesToSave.push_back(c.path);
        {
            // The limit holds only while this scope is open, through the export and its wait. It
            // is lifted before the checks.
            FileSizeLimit limit(c.limitBytes);
            trend.Export();
            WaitForTransfer();
        }
        ASSERT_EQ(1, prompts.errors.size());
        EXPECT_TRUE(prompts.errors[0].startsWith(
            QStringLiteral("The history export cannot be written to the file:\n") + c.path))
            << prompts.errors[0].toStdString();
        EXPECT_TRUE(prompts.messages.isEmpty()) << "no word of success";
        EXPECT_FALSE(QFile::exists(c.path));
        // Neither the target nor any file beginning with its name may remain in the folder.
        EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("day.csv*")}).isEmpty())
            << "no half file beside it";
    }
}

// --- The history follows the options ---------------------------------------------------------

TEST(HistoryKeeperTest, ChangedOptionsReopenTheHistoryWithoutARestart) {
    QTemporaryDir folder;
    test::TestClock clock;
    test::RecordingSleeper sleeper;
    test::RecordingPrompts prompts;
    // The main form owns the trend launcher. The keeper is given the session, the alarm engine and
    // that launcher, so it can hand its store to the trend window.
    QebMainForm window({clock, sleeper, prompts});
    auto* launcher = window.findChild<TrendLauncher*>();
    ASSERT_NE(nullptr, launcher);
    HistoryKeeper keeper(window.Session(), window.Alarms().Engine(), prompts, *launcher,
                         QStringLiteral("qeb01"));
    options::HistoryOptions options;
    options.file = folder.filePath(QStringLiteral("a.sqlite"));
    // Enabled options with a file open a store at that path.
    keeper.Apply(options);
    ASSERT_NE(nullptr, keeper.Store());
    EXPECT_EQ(options.file, keeper.Store()->Path());
    launcher->Button()->click();
    TrendWindow* trend = launcher->Window();
    // The window opened from the launcher shows the keeper's store.
    EXPECT_EQ(keeper.Store(), trend->History());

    // Another keep_readings_days: the same open history.
    HistoryStore* first = keeper.Store();
    // Only the keep period changes, and the keeper keeps the open store rather than reopening the
    // file.
    options.keepReadingsDays = 7;
    keeper.Apply(options);
    EXPECT_EQ(first, keeper.Store());

    // Another file: what was waiting for the next commit is in the old file first.
    first->AddReading(Frame("7,01"), QDateTime::currentDateTime(), QStringLiteral("/p"));
    options.file = folder.filePath(QStringLiteral("b.sqlite"));
    keeper.Apply(options);
    ASSERT_NE(nullptr, keeper.Store());
    EXPECT_EQ(options.file, keeper.Store()->Path());
    EXPECT_EQ(keeper.Store(), trend->History());
    {
        auto old = HistoryStore::Open(folder.filePath(QStringLiteral("a.sqlite")),
                                      QStringLiteral("qeb01"));
        // The range ends 10 s past now so the reading just added falls inside it.
        EXPECT_EQ(1u, old->Readings({0, QDateTime::currentSecsSinceEpoch() + 10}, 30).size());
    }

    // Off: no history, the trend shows this run.
    options.enabled = false;
    // Turning history off clears the keeper's store and the window's, and the window goes back to
    // this run.
    keeper.Apply(options);
    EXPECT_EQ(nullptr, keeper.Store());
    EXPECT_EQ(nullptr, trend->History());
    EXPECT_TRUE(trend->ShowsLive());

    // A file that cannot serve is said, and the program goes on without history.
    options.enabled = true;
    // The file's folder does not exist, so no store opens. One error names the file, and the
    // keeper is left without a store.
    options.file = folder.filePath(QStringLiteral("no folder/c.sqlite"));
    keeper.Apply(options);
    EXPECT_EQ(nullptr, keeper.Store());
    ASSERT_EQ(1, prompts.errors.size());
    EXPECT_TRUE(prompts.errors[0].contains(QStringLiteral("c.sqlite")))
        << prompts.errors[0].toStdString();
}

}  // namespace
}  // namespace qeb::ui
