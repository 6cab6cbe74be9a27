#include "ui/alarm_sound.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSoundEffect>
#include <cstdio>
#include <string>
#include <vector>

#include "alerts/alarm_engine.h"
#include "support/event_wait.h"
#include "support/stall_meter.h"
#include "support/test_clock.h"

namespace qeb::ui {
namespace {

enum class Action {
    RaiseCritical,  // the controller falls silent
    RaiseWarning,   // the log fails
    StopLink,       // clears the silence alarm
    AcknowledgeAll,
    SoundOff,
    SoundOn,
    Tick,
};

struct Step {
    int atSeconds;  // of time passed since the start
    Action action;
    int playsSoFar;
    int wallStepSeconds = 0;  // how far the wall clock has been set by then
};

struct SoundCase {
    const char* name;
    std::vector<Step> steps;
};

// The engine and the sound wired as the program wires them, on a test clock.
struct Rig {
    void Do(Action action) {
        const core::Instant now = clock.Read();
        constexpr qint64 kMsPerSecond = 1000;
        const qint64 silentMs = (engine.Options().silentAfterSeconds + 1) * kMsPerSecond;
        switch (action) {
            case Action::RaiseCritical:
                engine.OnLinkStarted({now.wall.addMSecs(-silentMs), now.monotonicMs - silentMs});
                engine.OnTick(now);
                break;
            case Action::RaiseWarning:
                engine.OnLogResult(false, QStringLiteral("No space left"), now);
                break;
            case Action::StopLink:
                engine.OnLinkStopped(now);
                break;
            case Action::AcknowledgeAll:
                engine.AcknowledgeAll(now.wall);
                break;
            case Action::SoundOff:
                sound.SetEnabled(false);
                break;
            case Action::SoundOn:
                sound.SetEnabled(true);
                break;
            case Action::Tick:
                sound.OnTick();
                break;
        }
    }

    QSoundEffect& Effect() { return *sound.findChild<QSoundEffect*>(); }

    test::TestClock clock;
    alerts::AlarmEngine engine;
    AlarmSound sound{engine, clock};
};

class AlarmSoundTest : public testing::Test, protected Rig {};

TEST(AlarmSoundCases, PlaysWhileACriticalAlarmWaitsForAcknowledgement) {
    const std::vector<SoundCase> cases{
        {"at once, then every 30 s",
         {{0, Action::RaiseCritical, 1},
          {1, Action::Tick, 1},
          {29, Action::Tick, 1},
          {30, Action::Tick, 2},
          {59, Action::Tick, 2},
          {60, Action::Tick, 3},
          {100, Action::Tick, 4},
          {129, Action::Tick, 4},
          {130, Action::Tick, 5}}},
        {"acknowledgement stops it for good",
         {{0, Action::RaiseCritical, 1},
          {30, Action::Tick, 2},
          {40, Action::AcknowledgeAll, 2},
          {60, Action::Tick, 2},
          {600, Action::Tick, 2}}},
        {"the alarm going away stops it",
         {{0, Action::RaiseCritical, 1}, {10, Action::StopLink, 1}, {60, Action::Tick, 1}}},
        {"a warning alone is quiet", {{0, Action::RaiseWarning, 0}, {60, Action::Tick, 0}}},
        {"a new critical after an acknowledged one sounds at once",
         {{0, Action::RaiseCritical, 1},
          {5, Action::AcknowledgeAll, 1},
          {10, Action::StopLink, 1},
          {12, Action::RaiseCritical, 2},
          {42, Action::Tick, 3}}},
        {"sound off silences it, on again sounds at once",
         {{0, Action::SoundOff, 0},
          {10, Action::RaiseCritical, 0},
          {40, Action::Tick, 0},
          {50, Action::SoundOn, 1},
          {79, Action::Tick, 1},
          {80, Action::Tick, 2},
          {85, Action::SoundOff, 2},
          {200, Action::Tick, 2}}},
        // The repeat is time passed: a step of the wall clock neither repeats the sound early
        // nor holds it off.
        {"the wall clock set back an hour",
         {{0, Action::RaiseCritical, 1},
          {10, Action::Tick, 1, -3600},
          {29, Action::Tick, 1, -3600},
          {30, Action::Tick, 2, -3600}}},
        {"the wall clock set on by 120 s",
         {{0, Action::RaiseCritical, 1},
          {10, Action::Tick, 1, 120},
          {29, Action::Tick, 1, 120},
          {30, Action::Tick, 2, 120}}},
        {"the wall clock set on by a day",
         {{0, Action::RaiseCritical, 1},
          {1, Action::Tick, 1, 86400},
          {29, Action::Tick, 1, 86400},
          {30, Action::Tick, 2, 86400}}},
    };
    for (const SoundCase& soundCase : cases) {
        SCOPED_TRACE(soundCase.name);
        Rig rig;
        int plays = 0;
        int passed = 0;
        int stepped = 0;
        QObject::connect(&rig.sound, &AlarmSound::Played, [&] { ++plays; });
        for (const Step& step : soundCase.steps) {
            rig.clock.AdvanceSeconds(step.atSeconds - passed);
            rig.clock.StepWallSeconds(step.wallStepSeconds - stepped);
            passed = step.atSeconds;
            stepped = step.wallStepSeconds;
            rig.Do(step.action);
            EXPECT_EQ(plays, step.playsSoFar) << "after the step at " << step.atSeconds << " s";
        }
        // The effect loads its WAV on a thread of Qt's; an effect destroyed while that runs
        // leaves Qt's loader behind, which the leak checker rightly reports.
        EXPECT_TRUE(
            test::WaitUntil([&] { return rig.Effect().status() != QSoundEffect::Loading; }, 5000));
    }
}

// CI machines and many aquarium PCs have no sound card: the real effect is made, asked to play
// over and over, and nothing else changes.
TEST_F(AlarmSoundTest, WithoutASoundDeviceItRunsSilentlyAndDoesNotHoldUp) {
    ASSERT_NE(sound.findChild<QSoundEffect*>(), nullptr);
    EXPECT_EQ(Effect().source(), QUrl(QStringLiteral("qrc:/alert.wav")));
    // The sound is decoded from the resources whether or not a device could play it.
    ASSERT_TRUE(test::WaitUntil([&] { return Effect().status() != QSoundEffect::Loading; }, 5000));
    EXPECT_EQ(Effect().status(), QSoundEffect::Ready);

    int plays = 0;
    QObject::connect(&sound, &AlarmSound::Played, [&] { ++plays; });
    test::StallMeter::Gap longest;
    for (int round = 0; round < 20; ++round) {
        if (round > 0) {
            clock.AdvanceSeconds(AlarmSound::kRepeatSeconds);
        }
        const auto gap = test::StallMeter::Measure([&] {
            if (round == 0) {
                Do(Action::RaiseCritical);
            } else {
                Do(Action::Tick);
            }
        });
        if (gap.CountedMs() > longest.CountedMs()) {
            longest = gap;
        }
        test::RunEventLoopFor(5);
    }
    const qint64 longestMs = longest.CountedMs();
    EXPECT_EQ(plays, 20);
    EXPECT_LT(longestMs, 50) << longest.Parts();
    Do(Action::AcknowledgeAll);
    test::RunEventLoopFor(50);
    EXPECT_FALSE(Effect().isPlaying());
    std::printf("[ figures  ] sound status %d, longest tick with a play %lld ms\n",
                static_cast<int>(Effect().status()), static_cast<long long>(longestMs));
}

}  // namespace
}  // namespace qeb::ui
