#pragma once

#include <QString>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qeb::soak {

inline constexpr std::int64_t kSecondsPerMinute = 60;
inline constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;
inline constexpr int kWeekDays = 7;

// The controller's settings through the week: range 6,90-7,10, alarm margin 0,20 (limits
// 6,70 and 7,30), KH 4 so that every frame carries a CO2 figure.
inline constexpr int kRangeLowCents = 690;
inline constexpr int kRangeHighCents = 710;
inline constexpr int kAlarmMarginCents = 20;
inline constexpr int kKh = 4;

// Times are seconds from the start of the week.
struct Stretch {
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::int64_t End() const { return start + length; }
    bool Holds(std::int64_t s) const { return s >= start && s < End(); }
};

// The pH held at one value for a while, over the slow wander: CO2 dosing gone wrong, a probe
// in the wrong bucket. What the stretch is meant to raise, so that the week can say it did.
struct Excursion {
    Stretch when;
    int phCents = 700;
    bool meantToRaisePh = false;
    bool meantToRaiseRange = false;
};

// A week at an aquarium: the pH wanders through its range (the outputs take turns), leaves it
// a few times, past the alarm limits or not, for longer or shorter than the alarms wait; the
// controller goes quiet twice and the broker goes away twice.
struct WeekScenario {
    int days = kWeekDays;
    std::vector<Excursion> excursions;
    std::vector<Stretch> silences;
    std::vector<Stretch> brokerOutages;

    std::int64_t Seconds() const { return days * kSecondsPerDay; }
    int PhCentsAt(std::int64_t s) const;
    bool Silent(std::int64_t s) const;
};

// The week above, cut to its first `days` days (what happens later is left out).
WeekScenario TheWeek(int days);

// A reconnect second of the supervision: the port is closed and opened again at its tick.
bool IsReconnectSecond(std::int64_t s);

struct MinuteSummary {
    int readings = 0;
    int firstPh = 0;
    int lowPh = 0;
    int highPh = 0;
    int lastPh = 0;
    int o2On = 0;
    int co2On = 0;
    bool operator==(const MinuteSummary&) const = default;
};

struct AlarmEventAt {
    std::int64_t s = 0;
    std::string kind;   // "ph", "range", "silent"
    std::string event;  // "raised", "cleared"
    bool operator==(const AlarmEventAt&) const = default;
    bool operator<(const AlarmEventAt& other) const;
};

// What the program must make of the week, worked out from the scenario alone.
struct Prediction {
    // The seconds at which the receiver cuts a frame and the program accepts it.
    std::vector<std::int64_t> acceptedFrames;
    // By minute (seconds / 60) of the week.
    std::map<std::int64_t, MinuteSummary> minutes;
    // The measurement log's rows after its header, with CR LF.
    std::vector<std::string> logRows;
    std::vector<AlarmEventAt> alarms;
};

struct AlarmDelays {
    std::int64_t phSeconds = 60;
    std::int64_t rangeSeconds = 30 * 60;
    std::int64_t silentSeconds = 60;
};

// The device sends a frame every second. The receiver cuts a frame from two of them (24
// lines) and empties its buffer at every reconnect second, so a frame is accepted at the second
// of every second frame since the last reconnect: 28 a minute. The week starts at midnight.
Prediction Predict(const WeekScenario& week, const AlarmDelays& delays);

// The twelve CR LF lines the controller sends with the week's settings at this pH.
std::string DeviceFrame(int phCents);

}  // namespace qeb::soak
