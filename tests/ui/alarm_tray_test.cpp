/*
 * Tests AlarmTray, the tray presenter of alarm state. Each test drives an alerts::AlarmEngine
 * through small event helpers and passes engine.ActiveAlarms() to ShowAlarms. It then inspects the
 * rendered icon's pixels, the tooltip's lines or the menu's actions. The dot only changes on
 * ShowAlarms, while SetLastReading and SetLanguage rewrite the tooltip on their own without
 * another ShowAlarms.
 */
#include "ui/alarm_tray.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QSystemTrayIcon>
#include <algorithm>
#include <functional>
#include <vector>

#include "alerts/alarm_engine.h"
#include "alerts/alarm_texts.h"
#include "support/test_clock.h"

namespace qeb::ui {
namespace {

using alerts::Severity;
using core::Language;

// Fixed reference time; every engine event is an offset from it, so each run sees the same
// timeline.
const QDateTime kStart(QDate(2016, 10, 1), QTime(18, 0, 0));

// Starts the link at 0 s and ticks at 61 s with nothing received, leaving the alarm that the red
// rows below expect.
void RaiseSilence(alerts::AlarmEngine& engine) {
    engine.OnLinkStarted(test::SecondsAfter(kStart, 0));
    engine.OnTick(test::SecondsAfter(kStart, 61));
}

// A failed log write at 62 s, which the amber rows treat as a warning-level alarm.
void RaiseLogFailure(alerts::AlarmEngine& engine) {
    engine.OnLogResult(false, QStringLiteral("No space left"), test::SecondsAfter(kStart, 62));
}

// Hue in degrees and saturation of the dot's middle, at the size a panel asks for.
struct Dot {
    // hsvHue returns -1 for a grey pixel, which falls outside every hue range checked below.
    int hue;
    int saturation;
    // 0 to 255; the tests require 255, so the middle is not blended with the panel behind it.
    int alpha;
};

// Relies on Severity ordering so that std::max keeps the most severe value; an empty list stays
// None, which maps to the green icon.
Severity WorstSeverity(const std::vector<alerts::ActiveAlarm>& active) {
    Severity worst = Severity::None;
    for (const alerts::ActiveAlarm& alarm : active) {
        worst = std::max(worst, alarm.severity);
    }
    return worst;
}

// Renders a square pixmap and samples its centre, for example (8, 8) at 16 px, where the dot is
// expected to be solid.
Dot MiddleOf(const QIcon& icon, int sizePx) {
    const QImage image = icon.pixmap(sizePx, sizePx).toImage();
    const QColor colour = image.pixelColor(image.width() / 2, image.height() / 2);
    return {colour.hsvHue(), colour.hsvSaturation(), colour.alpha()};
}

// Each row gets a fresh engine and tray, so rows cannot leak alarms into one another.
TEST(AlarmTray, DotIsGreenAmberOrRedForTheWorstActiveAlarm) {
    struct Row {
        const char* name;
        std::function<void(alerts::AlarmEngine&)> raise;
        int minHue;
        int maxHue;
    };
    // Hue windows: green 90 to 150, amber 30 to 50, red 0 to 10.
    const std::vector<Row> rows{
        {"no alarm: green", [](alerts::AlarmEngine&) {}, 90, 150},
        {"a warning: amber", RaiseLogFailure, 30, 50},
        {"a critical one: red", RaiseSilence, 0, 10},
        {"critical beside a warning: red",
         [](alerts::AlarmEngine& engine) {
             RaiseLogFailure(engine);
             RaiseSilence(engine);
         },
         0, 10},
        {"an acknowledged critical is still red",
         [](alerts::AlarmEngine& engine) {
             RaiseSilence(engine);
             // Acknowledging at 70 s, after the 61 s tick, keeps the alarm in ActiveAlarms, so the
             // worst severity and the colour stay the same.
             engine.AcknowledgeAll(kStart.addSecs(70));
         },
         0, 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        alerts::AlarmEngine engine;
        row.raise(engine);
        AlarmTray tray;
        tray.ShowAlarms(engine.ActiveAlarms());
        // The colour must survive every size a panel may request, not just one scaled rendering.
        for (const int sizePx : {16, 22, 32, 64}) {
            const Dot dot = MiddleOf(tray.Icon(), sizePx);
            EXPECT_EQ(dot.alpha, 255) << sizePx << " px";
            EXPECT_GT(dot.saturation, 150) << sizePx << " px";
            EXPECT_GE(dot.hue, row.minHue) << sizePx << " px";
            EXPECT_LE(dot.hue, row.maxHue) << sizePx << " px";
        }
        // Nothing drawn outside the dot: the panel shows through the corners.
        const QImage image = tray.Icon().pixmap(32, 32).toImage();
        // Checked at 32 px only: a transparent corner shows that the dot leaves a margin.
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    }
}

TEST(AlarmTray, ClearedAlarmTurnsTheDotBackToGreen) {
    alerts::AlarmEngine engine;
    AlarmTray tray;
    RaiseSilence(engine);
    tray.ShowAlarms(engine.ActiveAlarms());
    const QImage red = tray.Icon().pixmap(32, 32).toImage();
    // Stopping the link at 90 s clears the silence alarm, leaving the list empty.
    engine.OnLinkStopped(test::SecondsAfter(kStart, 90));
    tray.ShowAlarms(engine.ActiveAlarms());
    // Proves red and green images differ, so the equality check below cannot pass trivially.
    EXPECT_NE(tray.Icon().pixmap(32, 32).toImage(), red);
    EXPECT_EQ(tray.Icon().pixmap(32, 32).toImage(),
              AlarmTray::IconFor(Severity::None).pixmap(32, 32).toImage());
}

// The dot is drawn only when the alarms change, so it must still follow every change of the worst
// alarm, back and forth, while the readings that come in between leave the icon as it is.
TEST(AlarmTray, DotFollowsTheWorstAlarmBackAndForthAndReadingsLeaveItAlone) {
    struct Step {
        const char* name;
        std::function<void(alerts::AlarmEngine&)> change;
        int minHue;
        int maxHue;
    };
    // The steps share one engine and tray, so each step starts from the state the previous one
    // left.
    const std::vector<Step> steps{
        {"start: green", [](alerts::AlarmEngine&) {}, 90, 150},
        {"log failing: amber", RaiseLogFailure, 30, 50},
        {"controller silent too: red", RaiseSilence, 0, 10},
        {"the controller sends again, log still failing: amber again",
         [](alerts::AlarmEngine& engine) {
             // A frame at 90 s ends the silence alarm only; the log failure remains, so the worst
             // severity drops back to amber.
             engine.OnFrame(monitor::Measurement{}, test::SecondsAfter(kStart, 90));
         },
         30, 50},
        {"log written: green again",
         [](alerts::AlarmEngine& engine) {
             // A successful write clears the warning, and with nothing left the dot returns to
             // green.
             engine.OnLogResult(true, QString(), test::SecondsAfter(kStart, 95));
         },
         90, 150},
        {"silent again: red again", [](alerts::AlarmEngine& engine) { RaiseSilence(engine); }, 0,
         10},
    };
    alerts::AlarmEngine engine;
    AlarmTray tray;
    int reading = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change(engine);
        tray.ShowAlarms(engine.ActiveAlarms());
        const Dot dot = MiddleOf(tray.Icon(), 32);
        EXPECT_GE(dot.hue, step.minHue);
        EXPECT_LE(dot.hue, step.maxHue);
        // The tray must render exactly what the static IconFor gives for the worst severity in the
        // engine's current list.
        EXPECT_EQ(
            tray.Icon().pixmap(32, 32).toImage(),
            AlarmTray::IconFor(WorstSeverity(engine.ActiveAlarms())).pixmap(32, 32).toImage());

        // An unchanged cacheKey shows that SetLastReading kept the same icon object instead of
        // redrawing it.
        const qint64 shown = tray.Icon().cacheKey();
        // Pre-increment makes every step's reading distinct, for example pH 6,81 then 6,82, so a
        // stale tooltip would fail.
        tray.SetLastReading(QStringLiteral("pH 6,%1").arg(80 + ++reading));
        EXPECT_EQ(tray.Icon().cacheKey(), shown);
        EXPECT_TRUE(tray.ToolTip().contains(QStringLiteral("pH 6,%1").arg(80 + reading)));
    }
}

TEST(AlarmTray, TooltipHoldsTheReadingAndEveryActiveAlarmInTheLanguage) {
    alerts::AlarmEngine engine;
    RaiseLogFailure(engine);
    RaiseSilence(engine);
    // Acknowledges only the log alarm; the silence alarm stays unacknowledged.
    engine.Acknowledge(alerts::AlarmKind::LogFailing, kStart.addSecs(70));
    const std::vector<alerts::ActiveAlarm> active = engine.ActiveAlarms();
    // Acknowledged alarms remain active, so both are expected.
    ASSERT_EQ(active.size(), 2u);
    const QString reading = QStringLiteral("pH 6,84  25,3 °C  18:01:05");

    for (const Language language : {Language::Polish, Language::English}) {
        SCOPED_TRACE(language == Language::Polish ? "Polish" : "English");
        AlarmTray tray;
        tray.SetLanguage(language);
        tray.SetLastReading(reading);
        tray.ShowAlarms(active);
        const QStringList lines = tray.ToolTip().split(QLatin1Char('\n'));
        // One line that is not checked here, then the reading, then one line per active alarm.
        ASSERT_EQ(lines.size(), 4) << qPrintable(tray.ToolTip());
        EXPECT_EQ(lines[1], reading);
        // In the engine's order, each with its own short text; only the log one acknowledged.
        EXPECT_TRUE(lines[2].startsWith(alerts::ShortText(active[0].details, language)));
        EXPECT_TRUE(lines[3].startsWith(alerts::ShortText(active[1].details, language)));
        const QString acknowledged = language == Language::Polish ? QStringLiteral("potwierdzony")
                                                                  : QStringLiteral("acknowledged");
        EXPECT_FALSE(lines[2].contains(acknowledged));
        // The acknowledged log alarm is second, so the engine lists the silence alarm first even
        // though the log failure was raised earlier.
        EXPECT_TRUE(lines[3].contains(acknowledged));
    }
}

TEST(AlarmTray, TooltipFollowsALanguageChangeAndTheAlarmsGoingAway) {
    alerts::AlarmEngine engine;
    RaiseSilence(engine);
    AlarmTray tray;
    tray.SetLanguage(Language::English);
    tray.ShowAlarms(engine.ActiveAlarms());
    const QString english = alerts::ShortText(engine.ActiveAlarms()[0].details, Language::English);
    const QString polish = alerts::ShortText(engine.ActiveAlarms()[0].details, Language::Polish);
    ASSERT_NE(english, polish);
    EXPECT_TRUE(tray.ToolTip().contains(english));
    // Only SetLanguage is called here, so the tray must rebuild the tooltip from the alarms it
    // already holds.
    tray.SetLanguage(Language::Polish);
    EXPECT_TRUE(tray.ToolTip().contains(polish));
    EXPECT_FALSE(tray.ToolTip().contains(english));

    engine.OnLinkStopped(test::SecondsAfter(kStart, 90));
    tray.ShowAlarms(engine.ActiveAlarms());
    // After ShowAlarms with an empty list, no alarm text remains.
    EXPECT_FALSE(tray.ToolTip().contains(polish));
}

TEST(AlarmTray, MenuActionsSpeakTheLanguageAndRaiseTheirSignals) {
    struct Row {
        const char* objectName;
        const char* polish;
        const char* english;
        // Pointer-to-member signal, used both to connect and to tell which row's signal should
        // fire.
        void (AlarmTray::*signal)();
    };
    const std::vector<Row> rows{
        {"showWindowAction", "Pokaż okno", "Show window", &AlarmTray::ShowWindowRequested},
        {"acknowledgeAllAction", "Potwierdź wszystkie", "Acknowledge all",
         &AlarmTray::AcknowledgeAllRequested},
        {"quitAction", "Zakończ", "Quit", &AlarmTray::QuitRequested},
    };
    alerts::AlarmEngine engine;
    RaiseSilence(engine);
    AlarmTray tray;
    tray.ShowAlarms(engine.ActiveAlarms());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.objectName);
        auto* action = tray.Menu().findChild<QAction*>(QString::fromLatin1(row.objectName));
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(tray.Menu().actions().contains(action));
        // Polish is expected before any SetLanguage call, so it is the tray's default; the row
        // switches back to it afterwards so the next row starts the same way.
        EXPECT_EQ(action->text(), QString::fromUtf8(row.polish));
        tray.SetLanguage(Language::English);
        EXPECT_EQ(action->text(), QString::fromUtf8(row.english));
        tray.SetLanguage(Language::Polish);

        // The connections are kept and dropped at the end of the row, because the lambdas capture
        // this row's emitted vector by reference.
        std::vector<int> emitted(rows.size(), 0);
        std::vector<QMetaObject::Connection> connections;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            connections.push_back(
                QObject::connect(&tray, rows[i].signal, [&emitted, i] { ++emitted[i]; }));
        }
        action->trigger();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // Exactly the triggered action's signal fires once, and the other two do not fire.
            EXPECT_EQ(emitted[i], rows[i].signal == row.signal ? 1 : 0) << rows[i].objectName;
        }
        for (const QMetaObject::Connection& connection : connections) {
            QObject::disconnect(connection);
        }
    }
}

TEST(AlarmTray, AcknowledgeAllIsOfferedOnlyWhileSomethingWaitsForIt) {
    alerts::AlarmEngine engine;
    AlarmTray tray;
    auto* acknowledgeAll = tray.Menu().findChild<QAction*>(QStringLiteral("acknowledgeAllAction"));
    ASSERT_NE(acknowledgeAll, nullptr);
    tray.ShowAlarms(engine.ActiveAlarms());
    // Enabled only while some alarm is active and unacknowledged: disabled with none, enabled with
    // one, disabled again once all are acknowledged.
    EXPECT_FALSE(acknowledgeAll->isEnabled());
    RaiseSilence(engine);
    tray.ShowAlarms(engine.ActiveAlarms());
    EXPECT_TRUE(acknowledgeAll->isEnabled());
    engine.AcknowledgeAll(kStart.addSecs(70));
    tray.ShowAlarms(engine.ActiveAlarms());
    EXPECT_FALSE(acknowledgeAll->isEnabled());
}

// Offscreen there is no panel: the tray says so and a message reports it was not shown, so the
// caller can fall back further.
TEST(AlarmTray, WithoutATrayNothingIsShownAndTheMessageSaysSo) {
    AlarmTray tray;
    // IsShown mirrors QSystemTrayIcon::isSystemTrayAvailable, so the check holds on machines with
    // or without a tray.
    EXPECT_EQ(tray.IsShown(), QSystemTrayIcon::isSystemTrayAvailable());
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        GTEST_SKIP() << "this desktop has a tray";
    }
    // ShowMessage returns false when there is no tray to show it.
    EXPECT_FALSE(tray.ShowMessage(QStringLiteral("ALARM"), QStringLiteral("pH 6,50"), true));
}

}  // namespace
}  // namespace qeb::ui
