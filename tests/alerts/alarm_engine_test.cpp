/*
 * Tests the alarm engine's four alarms: pH limits, range not held, controller silent and log
 * failing. Each test feeds the engine frames, ticks, link changes and log results at chosen
 * seconds after a fixed start. It then compares the events, written as "seconds type alarm" lines,
 * with the expected ones. The table tests run each case on a fresh engine, call SetOptions first,
 * and set delays not under test out of reach. Further tests cover acknowledging, switching alarms
 * off and on, the bounded event list, both pH alarms at once, wall-clock steps, and what ends when
 * readings stop.
 */
#include "alerts/alarm_engine.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <string>
#include <vector>

#include "alerts/alarm_texts.h"
#include "link/status_frame.h"
#include "monitor/measurement.h"
#include "support/test_clock.h"

namespace qeb::alerts {
namespace {

using core::Language;
using Type = AlarmEvent::Type;

// A fixed start keeps every event time exact; Summary counts seconds from it.
const QDateTime kStart(QDate(2016, 10, 1), QTime(18, 0, 0));

QDateTime At(qint64 seconds) {
    return kStart.addSecs(seconds);
}

// Both clocks `seconds` after the start.
core::Instant Now(qint64 seconds) {
    return test::SecondsAfter(kStart, seconds);
}

// A frame of the device with the range 6,90-7,10 and an alarm margin of 0,20: alarm limits
// 6,70 and 7,30. A pH starting with 9 while CO2 dosing is off is the device's ">10".
monitor::Measurement Reading(const std::string& ph, bool o2On = false, bool co2On = false) {
    // Only the pH text and the two output flags vary between calls; the range bounds always stay
    // 6,90 and 7,10.
    const link::StatusFrame frame{
        ph,    "6,90", "7,10", "25,3", "4", "20", o2On ? "1" : "0", co2On ? "1" : "0",
        "100", "14",   " ",    "-"};
    return monitor::MeasurementOf(frame);
}

// "60 raised ph": seconds after the start, what happened, to which alarm.
std::vector<std::string> Summary(const AlarmEngine& engine) {
    std::vector<std::string> lines;
    for (const AlarmEvent& event : engine.Events()) {
        // secsTo gives whole seconds from kStart, so an event half a second after a second's start
        // is reported as that second.
        lines.push_back(std::to_string(kStart.secsTo(event.time)) + " " +
                        AlarmEvent::KeyOf(event.type) + " " + KeyOf(event.Kind()));
    }
    return lines;
}

// silentSeconds is 60 unless given. Tests that ignore silence pass 3600, so no gap between their
// steps reaches it.
options::AlarmOptions Delays(int phSeconds, int rangeMinutes, int silentSeconds = 60) {
    options::AlarmOptions options;
    options.phDelaySeconds = phSeconds;
    options.rangeDelayMinutes = rangeMinutes;
    options.silentAfterSeconds = silentSeconds;
    return options;
}

struct TimedReading {
    qint64 second;
    const char* ph;
};

// Frames only, the link switched on at 0 and the silence alarm out of the way.
struct ThresholdCase {
    const char* shows;
    int delay;  // seconds for the pH alarm, minutes for the range
    std::vector<TimedReading> frames;
    std::vector<std::string> events;
};

void PlayFrames(AlarmEngine& engine, const std::vector<TimedReading>& frames) {
    // The link starts at the first frame's second, so silence would count from there; with no
    // frames it starts at 0.
    engine.OnLinkStarted(Now(frames.empty() ? 0 : frames.front().second));
    for (const TimedReading& frame : frames) {
        engine.OnFrame(Reading(frame.ph), Now(frame.second));
    }
}

// The pH delay counts seconds in which every frame is outside 6,70 to 7,30, and the bounds
// themselves count as inside. Clearing needs the same delay spent inside.
TEST(AlarmEngine, PhAlarmNeedsEveryFrameOutsideForTheWholeDelay) {
    // The range alarm is set far off (a day) so that only the pH alarm speaks.
    const ThresholdCase cases[] = {
        {"outside for delay - 1 s: nothing", 60, {{0, "6,50"}, {30, "6,50"}, {59, "6,50"}}, {}},
        {"outside for the delay: raised",
         60,
         {{0, "6,50"}, {30, "6,50"}, {60, "6,50"}},
         {"60 raised ph"}},
        {"above the upper limit the same",
         60,
         {{0, "7,50"}, {59, "7,50"}, {60, "7,50"}},
         {"60 raised ph"}},
        {"a delay of 0 raises at the first frame", 0, {{5, "6,50"}}, {"5 raised ph"}},
        {"each inside frame restarts the count",
         60,
         {{0, "6,50"}, {40, "6,80"}, {41, "6,50"}, {70, "6,50"}, {100, "6,50"}, {101, "6,50"}},
         {"101 raised ph"}},
        {"exactly on the lower limit is inside", 0, {{0, "6,70"}, {100, "6,70"}}, {}},
        {"exactly on the upper limit is inside", 0, {{0, "7,30"}, {100, "7,30"}}, {}},
        {"one hundredth below the lower limit", 0, {{0, "6,69"}}, {"0 raised ph"}},
        {"one hundredth above the upper limit", 0, {{0, "7,31"}}, {"0 raised ph"}},
        {"\">10\" counts as above", 60, {{0, "9,50"}, {60, "9,99"}}, {"60 raised ph"}},
        {"a jump to the other side restarts the count",
         60,
         {{0, "6,50"}, {30, "7,50"}, {89, "7,50"}, {90, "7,50"}},
         {"90 raised ph"}},
        {"a frame without a pH breaks the run",
         60,
         {{0, "6,50"}, {30, "x,xx"}, {31, "6,50"}, {90, "6,50"}, {91, "6,50"}},
         {"91 raised ph"}},
        {"clears once inside for the delay, not a second earlier",
         60,
         {{0, "6,50"}, {60, "6,50"}, {61, "7,00"}, {120, "7,00"}, {121, "7,00"}},
         {"60 raised ph", "121 cleared ph"}},
        {"an outside frame restarts the count to clear",
         60,
         {{0, "6,50"},
          {60, "6,50"},
          {61, "7,00"},
          {100, "6,60"},
          {101, "7,00"},
          {160, "7,00"},
          {161, "7,00"}},
         {"60 raised ph", "161 cleared ph"}},
    };
    // In "each inside frame restarts the count", the inside frame at 40 resets the count. The
    // outside run starts again at 41, and 41 + 60 = 101 raises the alarm.
    for (const auto& c : cases) {
        AlarmEngine engine;
        // The range delay is a day (24 × 60 minutes) and silence an hour, so within these cases'
        // 161 s only the pH alarm can fire.
        engine.SetOptions(Delays(c.delay, 24 * 60, 3600), Now(0));
        PlayFrames(engine, c.frames);
        EXPECT_EQ(Summary(engine), c.events) << c.shows;
    }
}

// The range alarm uses the device's own range, 6,90 to 7,10, with its delay given in minutes, so
// 30 minutes is 1800 s.
TEST(AlarmEngine, RangeAlarmCountsMinutesOutsideTheRange) {
    const ThresholdCase cases[] = {
        {"outside for 29:59: nothing", 30, {{0, "7,15"}, {900, "7,20"}, {1799, "7,25"}}, {}},
        {"outside for 30 min: raised",
         30,
         {{0, "7,15"}, {900, "7,20"}, {1800, "7,25"}},
         {"1800 raised range"}},
        {"exactly on the bounds is inside", 0, {{0, "6,90"}, {1000, "7,10"}, {2000, "6,90"}}, {}},
        {"one hundredth outside", 0, {{0, "6,89"}, {10, "7,11"}}, {"0 raised range"}},
        {"one inside frame in the middle restarts it",
         30,
         {{0, "6,85"}, {1000, "6,95"}, {1001, "6,85"}, {2800, "6,85"}, {2801, "6,85"}},
         {"2801 raised range"}},
        {"clears after 30 min inside",
         30,
         {{0, "6,85"}, {1800, "6,85"}, {1801, "7,00"}, {3600, "7,00"}, {3601, "7,00"}},
         {"1800 raised range", "3601 cleared range"}},
    };
    for (const auto& c : cases) {
        AlarmEngine engine;
        // The pH alarm is out of reach: these readings stay inside its limits.
        engine.SetOptions(Delays(3600, c.delay, 3600), Now(0));
        PlayFrames(engine, c.frames);
        EXPECT_EQ(Summary(engine), c.events) << c.shows;
    }
}

// The range alarm's full text names the side, the delay, and the output that pushes against that
// side with whether it is on.
TEST(AlarmEngine, RangeAlarmSaysWhichSideForHowLongAndWhetherTheOutputWasOn) {
    const struct {
        const char* ph;
        bool o2On;
        bool co2On;
        const char* english;
    } cases[] = {
        {"7,25", false, true,
         "pH 7,25 above the range for 30 min while CO2 dosing is on: check the CO2 supply"},
        {"7,25", true, false,
         "pH 7,25 above the range for 30 min and CO2 dosing is off: check the controller's CO2 "
         "output"},
        {"6,80", true, false,
         "pH 6,80 below the range for 30 min while O2 aeration is on: check the air pump and the "
         "CO2 valve"},
        {"6,80", false, true,
         "pH 6,80 below the range for 30 min and O2 aeration is off: check the controller's O2 "
         "output"},
    };
    for (const auto& c : cases) {
        AlarmEngine engine;
        engine.SetOptions(Delays(3600, 30, 3600), Now(0));
        engine.OnLinkStarted(Now(0));
        // Frames every 2 s from 0 to 1800 fill exactly the 30-minute delay. 6,80 and 7,25 stay
        // inside the pH limits, so the range raise is the only event.
        for (qint64 second = 0; second <= 1800; second += 2) {
            engine.OnFrame(Reading(c.ph, c.o2On, c.co2On), Now(second));
        }
        ASSERT_EQ(engine.Events().size(), 1u) << c.ph;
        const AlarmEvent& raised = engine.Events().front();
        EXPECT_EQ(raised.Kind(), AlarmKind::RangeNotHeld);
        EXPECT_EQ(FullText(raised.details, Language::English).toStdString(), c.english);
    }
}

// Silence counts from the later of the link start and the last frame. A frame or a link stop
// clears it, and with no link running nothing is counted.
TEST(AlarmEngine, ControllerSilence) {
    const struct {
        const char* shows;
        std::vector<std::pair<qint64, char>> steps;  // s: link started, f: frame, t: tick, x: stop
        std::vector<std::string> events;
    } cases[] = {
        {"nothing at all right after connecting: raised at the limit, not before",
         {{0, 's'}, {1, 't'}, {59, 't'}, {60, 't'}, {61, 't'}},
         {"60 raised silent"}},
        {"a reconnect in the middle: frames stop for 15 s, nothing",
         {{0, 's'},
          {1, 'f'},
          {2, 't'},
          {3, 'f'},
          {10, 't'},
          {17, 't'},
          {18, 'f'},
          {60, 't'},
          {77, 't'}},
         {}},
        {"silence counts from the last frame",
         {{0, 's'}, {10, 'f'}, {69, 't'}, {70, 't'}},
         {"70 raised silent"}},
        {"the next frame clears it",
         {{0, 's'}, {60, 't'}, {61, 't'}, {75, 'f'}, {76, 't'}},
         {"60 raised silent", "75 cleared silent"}},
        {"stopping the link clears it and nothing follows",
         {{0, 's'}, {60, 't'}, {70, 'x'}, {200, 't'}, {1000, 't'}},
         {"60 raised silent", "70 cleared silent"}},
        {"no link, no silence", {{0, 't'}, {600, 't'}}, {}},
        {"a new start counts from the start, not from the last frame",
         {{0, 's'}, {5, 'f'}, {6, 'x'}, {500, 's'}, {559, 't'}, {560, 't'}},
         {"560 raised silent"}},
    };
    for (const auto& c : cases) {
        AlarmEngine engine;
        // Silence after 60 s. Frames read 7,00, inside every limit, and the other delays are far
        // off, so only the silence alarm can fire.
        engine.SetOptions(Delays(3600, 24 * 60, 60), Now(0));
        for (const auto& [second, step] : c.steps) {
            switch (step) {
                case 's':
                    engine.OnLinkStarted(Now(second));
                    break;
                case 'f':
                    engine.OnFrame(Reading("7,00"), Now(second));
                    break;
                case 't':
                    engine.OnTick(Now(second));
                    break;
                case 'x':
                    engine.OnLinkStopped(Now(second));
                    break;
            }
        }
        EXPECT_EQ(Summary(engine), c.events) << c.shows;
    }
}

TEST(AlarmEngine, LogFailingAndRecovering) {
    AlarmEngine engine;
    // A successful write with nothing active adds no event.
    engine.OnLogResult(true, {}, Now(0));
    engine.OnLogResult(false, QStringLiteral("No space left on device"), Now(60));
    // A second failure while the alarm is active adds no second raise.
    engine.OnLogResult(false, QStringLiteral("No space left on device"), Now(120));
    ASSERT_TRUE(engine.IsActive(AlarmKind::LogFailing));
    EXPECT_EQ(engine.WorstSeverity(), Severity::Warning);
    // The log alarm is only a warning, so it leaves HasUnacknowledgedCritical false.
    EXPECT_FALSE(engine.HasUnacknowledgedCritical()) << "a warning rings no bell";
    EXPECT_EQ(FullText(engine.ActiveAlarms().front().details, Language::English),
              QStringLiteral("A log row could not be written: No space left on device"));
    engine.OnLogResult(true, {}, Now(180));
    engine.OnLogResult(false, QStringLiteral("Read-only file system"), Now(240));
    EXPECT_EQ(Summary(engine),
              (std::vector<std::string>{"60 raised log", "180 cleared log", "240 raised log"}));
    // The new raise carries the newest error text.
    EXPECT_EQ(engine.Events().back().details.logError, QStringLiteral("Read-only file system"));
}

TEST(AlarmEngine, AcknowledgeThenClearThenRaiseAgain) {
    AlarmEngine engine;
    // With a pH delay of 0, each outside frame raises at once and each inside frame clears at
    // once.
    engine.SetOptions(Delays(0, 24 * 60, 3600), Now(0));
    int activeChanges = 0;
    std::vector<AlarmEvent> heard;
    QObject::connect(&engine, &AlarmEngine::ActiveChanged, [&] { ++activeChanges; });
    QObject::connect(&engine, &AlarmEngine::EventOccurred,
                     [&](const AlarmEvent& event) { heard.push_back(event); });

    engine.OnLinkStarted(Now(0));
    engine.OnFrame(Reading("6,50"), Now(1));
    ASSERT_TRUE(engine.HasUnacknowledgedCritical());
    EXPECT_EQ(engine.WorstSeverity(), Severity::Critical);
    // Acknowledge returns whether it changed anything: false for an alarm that is not active, or
    // one already acknowledged.
    EXPECT_FALSE(engine.Acknowledge(AlarmKind::LogFailing, At(2))) << "not active";
    EXPECT_TRUE(engine.Acknowledge(AlarmKind::Ph, At(2)));
    EXPECT_FALSE(engine.Acknowledge(AlarmKind::Ph, At(3))) << "acknowledged once";
    EXPECT_FALSE(engine.HasUnacknowledgedCritical());
    ASSERT_EQ(engine.ActiveAlarms().size(), 1u);
    EXPECT_TRUE(engine.ActiveAlarms().front().acknowledged);
    EXPECT_EQ(engine.ActiveAlarms().front().acknowledgedAt, At(2));
    EXPECT_EQ(engine.ActiveAlarms().front().raised, At(1));

    engine.OnFrame(Reading("7,00"), Now(4));
    EXPECT_EQ(engine.WorstSeverity(), Severity::None);
    engine.OnFrame(Reading("7,40"), Now(5));
    // The cleared alarm's acknowledgement does not carry over to the new raise.
    EXPECT_TRUE(engine.HasUnacknowledgedCritical()) << "a new raise is a new alarm";
    EXPECT_EQ(Summary(engine), (std::vector<std::string>{"1 raised ph", "2 acknowledged ph",
                                                         "4 cleared ph", "5 raised ph"}));
    // EventOccurred is emitted once for every recorded event, in the same order.
    EXPECT_EQ(heard, std::vector<AlarmEvent>(engine.Events().begin(), engine.Events().end()));
    // ActiveChanged fired on the raise, the acknowledgement, the clear and the second raise: four
    // times.
    EXPECT_EQ(activeChanges, 4);
    EXPECT_EQ(engine.Events().back().details.side, Side::Above);
}

TEST(AlarmEngine, AcknowledgeAllTouchesOnlyWhatIsNotAcknowledged) {
    AlarmEngine engine;
    // A range delay of 0 makes the same 6,50 frame raise the range alarm beside the pH alarm.
    engine.SetOptions(Delays(0, 0, 60), Now(0));
    engine.OnLinkStarted(Now(0));
    engine.OnFrame(Reading("6,50"), Now(0));
    engine.Acknowledge(AlarmKind::Ph, At(1));
    engine.OnLogResult(false, QStringLiteral("gone"), Now(2));
    engine.AcknowledgeAll(At(3));
    // AcknowledgeAll at 3 skips the pH alarm acknowledged at 1, and stamps range before log.
    EXPECT_EQ(Summary(engine), (std::vector<std::string>{
                                   "0 raised ph", "0 raised range", "1 acknowledged ph",
                                   "2 raised log", "3 acknowledged range", "3 acknowledged log"}));
}

TEST(AlarmEngine, DisabledRaisesNothingAndClearsWhatIsActive) {
    AlarmEngine engine;
    options::AlarmOptions options = Delays(0, 0, 60);
    engine.SetOptions(options, Now(0));
    engine.OnLinkStarted(Now(0));
    engine.OnFrame(Reading("6,50"), Now(0));
    engine.OnLogResult(false, QStringLiteral("gone"), Now(0));
    options.enabled = false;
    // Switching alarms off at 10 clears every active alarm with the cause AlarmsDisabled.
    engine.SetOptions(options, Now(10));
    EXPECT_TRUE(engine.ActiveAlarms().empty());
    EXPECT_EQ(engine.Events().back().details.clearCause, ClearCause::AlarmsDisabled);
    const std::size_t eventsWhenDisabled = engine.Events().size();

    // Ticks, a bad frame and a failed log while switched off add no events.
    for (qint64 second = 11; second < 600; ++second) {
        engine.OnTick(Now(second));
    }
    engine.OnFrame(Reading("9,90"), Now(600));
    engine.OnLogResult(false, QStringLiteral("gone"), Now(601));
    engine.OnTick(Now(700));
    EXPECT_EQ(engine.Events().size(), eventsWhenDisabled);
    EXPECT_EQ(engine.WorstSeverity(), Severity::None);

    // What still holds is raised at once when alarms are switched on again.
    options.enabled = true;
    engine.SetOptions(options, Now(701));
    EXPECT_TRUE(engine.IsActive(AlarmKind::Ph));
    EXPECT_TRUE(engine.IsActive(AlarmKind::RangeNotHeld));
    // Silence holds as well, because the last frame came at 600 and 701 − 600 exceeds the 60 s
    // limit.
    EXPECT_TRUE(engine.IsActive(AlarmKind::ControllerSilent));
    EXPECT_TRUE(engine.IsActive(AlarmKind::LogFailing));
}

TEST(AlarmEngine, EventListKeepsTheNewestAndCountsTheDropped) {
    AlarmEngine engine;
    // Each round adds a raise and a clear, so there are 2 × rounds events in all and half must be
    // dropped.
    const std::size_t rounds = AlarmEngine::kKeptEventCount;  // two events a round
    for (std::size_t i = 0; i < rounds; ++i) {
        engine.OnLogResult(false, QString::number(i), Now(static_cast<qint64>(2 * i)));
        engine.OnLogResult(true, {}, Now(static_cast<qint64>(2 * i + 1)));
    }
    EXPECT_EQ(engine.Events().size(), AlarmEngine::kKeptEventCount);
    EXPECT_EQ(engine.DroppedEventCount(), rounds);
    // Events fall at seconds 0 to 2 × rounds − 1, one each second, so the kept half runs from
    // second rounds to the last.
    EXPECT_EQ(engine.Events().front().time, At(static_cast<qint64>(rounds)));
    EXPECT_EQ(engine.Events().back().time, At(static_cast<qint64>(2 * rounds - 1)));
}

TEST(AlarmEngine, ThePhAlarmAndTheRangeAlarmRunSideBySide) {
    AlarmEngine engine;
    // pH delay 60 s and range delay 1 minute; 6,60 is below both the alarm limit 6,70 and the
    // range bound 6,90.
    engine.SetOptions(Delays(60, 1, 60), Now(0));
    engine.OnLinkStarted(Now(0));
    for (qint64 second = 0; second <= 60; second += 2) {
        engine.OnFrame(Reading("6,60", true, false), Now(second));
    }
    std::vector<ActiveAlarm> active = engine.ActiveAlarms();
    ASSERT_EQ(active.size(), 2u);
    // ActiveAlarms lists pH before range here: critical before warning.
    EXPECT_EQ(active[0].Kind(), AlarmKind::Ph);
    EXPECT_EQ(active[0].severity, Severity::Critical);
    EXPECT_EQ(ShortText(active[0].details, Language::English),
              QStringLiteral("pH 6,60 below the alarm limit 6,70"));
    EXPECT_EQ(active[1].Kind(), AlarmKind::RangeNotHeld);
    EXPECT_EQ(active[1].severity, Severity::Warning);
    EXPECT_EQ(ShortText(active[1].details, Language::English),
              QStringLiteral("pH 6,60 below the range 6,90\u20137,10"));

    // Back inside the alarm limits but still below the range: only the pH alarm clears.
    for (qint64 second = 62; second <= 130; second += 2) {
        // Inside the limits from 62 s, the pH alarm clears at 62 + 60 = 122. 6,80 stays below
        // 6,90, so the range alarm stays.
        engine.OnFrame(Reading("6,80", true, false), Now(second));
    }
    active = engine.ActiveAlarms();
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0].Kind(), AlarmKind::RangeNotHeld);
    EXPECT_EQ(EventText(engine.Events().back(), Language::English),
              QStringLiteral("pH 6,80 back within the alarm limits 6,70\u20137,30"));
}

// Frames every second at s + 0.5 and the tick at every whole second, as the window runs them; at
// `stepAt` the wall clock is set by `stepSeconds` while time runs on.
struct WallStepCase {
    const char* shows;
    qint64 stepAt;
    qint64 stepSeconds;
    qint64 lastFrame;                 // frames from 0 up to this second
    std::vector<std::string> events;  // "60 raised ph": seconds of time passed, not of the wall
};

TEST(AlarmEngine, AStepOfTheWallClockNeitherRaisesNorDelaysNorHidesAnAlarm) {
    constexpr qint64 kPlayedSeconds = 120;
    constexpr qint64 kMsPerSecond = 1000;
    constexpr qint64 kHalfSecondMs = 500;
    // pH outside its limits from the first frame: raised after the 60 s delay, no sooner, no
    // later; "controller silent" 30 s after the last frame and never while frames come.
    const WallStepCase cases[] = {
        {"+120 s (NTP after a Pi boots)", 30, 120, kPlayedSeconds, {"60 raised ph"}},
        {"-3600 s (the clock set back an hour)", 30, -3600, kPlayedSeconds, {"60 raised ph"}},
        {"+1 day (a laptop resuming)", 30, 86400, kPlayedSeconds, {"60 raised ph"}},
        {"a step in the last second of the delay", 59, 120, kPlayedSeconds, {"60 raised ph"}},
        {"frames stop at 40 s, then -3600 s: silence still raised on time",
         50,
         -3600,
         40,
         {"71 raised silent"}},
        {"frames stop at 40 s, then +120 s: silence not raised early",
         50,
         120,
         40,
         {"71 raised silent"}},
    };
    for (const WallStepCase& c : cases) {
        SCOPED_TRACE(c.shows);
        AlarmEngine engine;
        // pH delay 60 s and silence 30 s. The range delay of a day keeps the range alarm out of
        // these 120 s.
        engine.SetOptions(Delays(60, 24 * 60, 30), Now(0));
        std::vector<std::string> heard;
        qint64 passedMs = 0;
        QObject::connect(&engine, &AlarmEngine::EventOccurred, [&](const AlarmEvent& event) {
            heard.push_back(std::to_string(passedMs / kMsPerSecond) + " " +
                            AlarmEvent::KeyOf(event.type) + " " + KeyOf(event.Kind()));
        });
        // Builds an Instant whose wall part jumps by stepSeconds from stepAt on, while its
        // monotonic part grows only by ms. passedMs records the time passed for the event
        // listener.
        const auto at = [&](qint64 ms) {
            passedMs = ms;
            const qint64 stepMs = ms >= c.stepAt * kMsPerSecond ? c.stepSeconds * kMsPerSecond : 0;
            return core::Instant{kStart.addMSecs(ms + stepMs),
                                 test::TestClock::kMonotonicStartMs + ms};
        };
        engine.OnLinkStarted(at(0));
        for (qint64 second = 0; second <= kPlayedSeconds; ++second) {
            // Each second's tick comes before that second's frame, which comes half a second
            // later.
            engine.OnTick(at(second * kMsPerSecond));
            if (second <= c.lastFrame) {
                engine.OnFrame(Reading("6,50"), at(second * kMsPerSecond + kHalfSecondMs));
            }
        }
        // pH outside from 0.5 s is raised at 60.5 s and reported as 60, because passedMs / 1000
        // truncates. With the last frame at 40.5 s and a 30 s limit, the tick at 71 is the first
        // past 70.5.
        EXPECT_EQ(heard, c.events);
    }
}

// What an alarm means once its readings stop: silence is no recovery, but the keeper switching
// the link or the logging off ends what the alarms watched.
TEST(AlarmEngine, WhenTheReadingsStop) {
    const struct {
        const char* shows;
        std::vector<std::pair<qint64, char>> steps;  // f: bad frame, l: log fails, t: tick,
                                                     // x: link off, o: logging off, s: link on
        std::vector<std::string> events;
        std::vector<AlarmKind> activeAtTheEnd;
    } cases[] = {
        {"the controller falls silent: the pH alarm stays, silence beside it",
         {{0, 'f'}, {1, 'f'}, {2, 't'}, {31, 't'}, {600, 't'}},
         {"0 raised ph", "0 raised range", "31 raised silent"},
         {AlarmKind::Ph, AlarmKind::RangeNotHeld, AlarmKind::ControllerSilent}},
        {"the keeper switches the link off: every alarm of the link clears",
         {{0, 'f'}, {1, 'l'}, {40, 't'}, {50, 'x'}, {600, 't'}},
         {"0 raised ph", "0 raised range", "1 raised log", "40 raised silent", "50 cleared ph",
          "50 cleared range", "50 cleared silent", "50 cleared log"},
         {}},
        {"switched on again, a pH still bad is raised again",
         {{0, 'f'}, {10, 'x'}, {20, 's'}, {21, 'f'}},
         {"0 raised ph", "0 raised range", "10 cleared ph", "10 cleared range", "21 raised ph",
          "21 raised range"},
         {AlarmKind::Ph, AlarmKind::RangeNotHeld}},
        {"logging switched off: the log alarm clears, the pH alarm stays",
         {{0, 'f'}, {1, 'l'}, {5, 'o'}, {6, 'f'}, {600, 'f'}},
         {"0 raised ph", "0 raised range", "1 raised log", "5 cleared log"},
         {AlarmKind::Ph, AlarmKind::RangeNotHeld}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shows);
        AlarmEngine engine;
        // All delays are 0 and the silence limit is 30 s, so one 6,50 frame raises both pH alarms
        // at once.
        engine.SetOptions(Delays(0, 0, 30), Now(0));
        engine.OnLinkStarted(Now(0));
        for (const auto& [second, step] : c.steps) {
            switch (step) {
                case 'f':
                    engine.OnFrame(Reading("6,50"), Now(second));
                    break;
                case 'l':
                    engine.OnLogResult(false, QStringLiteral("No space left"), Now(second));
                    break;
                case 't':
                    engine.OnTick(Now(second));
                    break;
                case 'x':
                    engine.OnLinkStopped(Now(second));
                    break;
                case 'o':
                    engine.OnLoggingStopped(Now(second));
                    break;
                case 's':
                    engine.OnLinkStarted(Now(second));
                    break;
            }
        }
        EXPECT_EQ(Summary(engine), c.events);
        std::vector<AlarmKind> active;
        for (const ActiveAlarm& alarm : engine.ActiveAlarms()) {
            active.push_back(alarm.Kind());
        }
        EXPECT_EQ(active, c.activeAtTheEnd);
        // Every clear in these cases comes from a switch, from alarms being switched off or from
        // the link stopping, and none from a reading inside the limits.
        for (const AlarmEvent& event : engine.Events()) {
            if (event.type == Type::Cleared) {
                EXPECT_NE(event.details.clearCause, ClearCause::ConditionGone)
                    << "a clear that no reading showed must not say the fault is gone";
            }
        }
    }
}

}  // namespace
}  // namespace qeb::alerts
