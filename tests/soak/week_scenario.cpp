#include "soak/week_scenario.h"

#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>
#include <tuple>

#include "qeb01-sim/sim_device.h"

namespace qeb::soak {
namespace {

constexpr std::int64_t kHour = 60 * 60;
constexpr std::int64_t kMinute = 60;

// The wander: 7,00 +- 0,11 over two hours. It leaves the range for about twelve minutes above
// and twelve below in every cycle (the outputs switch), never for the range alarm's half hour,
// and never reaches an alarm limit.
constexpr double kWanderPeriodSeconds = 2.0 * 60 * 60;
constexpr double kWanderAmplitudeCents = 11;
constexpr int kWanderMiddleCents = 700;

std::int64_t At(int day, int hour, int minute, int second = 0) {
    return day * kSecondsPerDay + hour * kHour + minute * kMinute + second;
}

std::string TwoDigits(std::int64_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", static_cast<int>(value));
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); end != std::string::npos;
         end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// One condition that must hold on every frame for the delay before the alarm rises, and be
// gone on every frame for as long before it clears.
class HeldAlarm {
public:
    HeldAlarm(std::string kind, int lowCents, int highCents, std::int64_t delay)
        : m_kind(std::move(kind)), m_low(lowCents), m_high(highCents), m_delay(delay) {}

    void OnFrame(std::int64_t s, int phCents, std::vector<AlarmEventAt>& events) {
        const int side = phCents < m_low ? -1 : (phCents > m_high ? 1 : 0);
        if (side == 0) {
            m_outsideSince.reset();
            m_insideSince = m_insideSince.value_or(s);
        } else {
            m_insideSince.reset();
            if (!m_outsideSince || m_side != side) {
                m_outsideSince = s;
                m_side = side;
            }
        }
        if (!m_active && m_outsideSince && s - *m_outsideSince >= m_delay) {
            m_active = true;
            events.push_back({s, m_kind, "raised"});
        } else if (m_active && m_insideSince && s - *m_insideSince >= m_delay) {
            m_active = false;
            events.push_back({s, m_kind, "cleared"});
        }
    }

private:
    std::string m_kind;
    int m_low;
    int m_high;
    std::int64_t m_delay;
    std::optional<std::int64_t> m_outsideSince;
    std::optional<std::int64_t> m_insideSince;
    int m_side = 0;
    bool m_active = false;
};

}  // namespace

int WeekScenario::PhCentsAt(std::int64_t s) const {
    for (const Excursion& excursion : excursions) {
        if (excursion.when.Holds(s)) {
            return excursion.phCents;
        }
    }
    const double phase = 2.0 * std::numbers::pi * static_cast<double>(s) / kWanderPeriodSeconds;
    return kWanderMiddleCents +
           static_cast<int>(std::lround(kWanderAmplitudeCents * std::sin(phase)));
}

bool WeekScenario::Silent(std::int64_t s) const {
    for (const Stretch& silence : silences) {
        if (silence.Holds(s)) {
            return true;
        }
    }
    return false;
}

WeekScenario TheWeek(int days) {
    WeekScenario week;
    week.days = days;
    // The wander crosses 7,00 going up at every even hour, so these start and end where it
    // is well inside the range and add nothing to an excursion.
    const std::vector<Excursion> excursions = {
        // CO2 dosing stops: above the upper alarm limit for 20 min.
        {{At(0, 9, 40), 20 * kMinute}, 745, true, false},
        // The range is not held for two hours, never near an alarm limit.
        {{At(1, 3, 0), 2 * kHour}, 720, false, true},
        // A 40 s spike past the limit: shorter than the pH alarm waits.
        {{At(1, 14, 10), 40}, 760, false, false},
        // Too much CO2 for 45 min: below the lower alarm limit and out of the range.
        {{At(2, 22, 0), 45 * kMinute}, 650, true, true},
        {{At(4, 11, 0), 5 * kMinute}, 660, true, false},
        {{At(6, 16, 0), 70 * kMinute}, 685, false, true},
    };
    const std::vector<Stretch> silences = {
        {At(0, 20, 13, 17), 17 * kMinute + 29},
        {At(3, 7, 41, 3), 2 * kHour + 3 * kMinute + 41},
    };
    // The first outage spans the first silence: its alarm comes and goes while nobody hears.
    // The second starts and ends inside the second silence: the restarted broker must learn
    // that the controller is silent. The first of each falls on the first day, so that what a
    // first reconnect or silence sets up once is in the first day's memory, and whatever one
    // leaks shows with the second.
    const std::vector<Stretch> outages = {
        {At(0, 16, 0), 6 * kHour},
        {At(3, 9, 0), 30 * kMinute},
    };
    const std::int64_t end = week.Seconds();
    for (const Excursion& excursion : excursions) {
        if (excursion.when.End() + kHour < end) {
            week.excursions.push_back(excursion);
        }
    }
    for (const Stretch& silence : silences) {
        if (silence.End() < end) {
            week.silences.push_back(silence);
        }
    }
    for (const Stretch& outage : outages) {
        if (outage.End() < end) {
            week.brokerOutages.push_back(outage);
        }
    }
    return week;
}

bool IsReconnectSecond(std::int64_t s) {
    const std::int64_t second = s % kSecondsPerMinute;
    return second == 5 || second == 20 || second == 35 || second == 50;
}

bool AlarmEventAt::operator<(const AlarmEventAt& other) const {
    return std::tie(s, kind, event) < std::tie(other.s, other.kind, other.event);
}

std::string DeviceFrame(int phCents) {
    sim::SimDevice device;
    device.SetSettings({100, 14, kRangeHighCents, kRangeLowCents, kAlarmMarginCents, kKh});
    device.SetPhCents(phCents);
    return device.FrameText();
}

Prediction Predict(const WeekScenario& week, const AlarmDelays& delays) {
    Prediction p;
    HeldAlarm ph("ph", kRangeLowCents - kAlarmMarginCents, kRangeHighCents + kAlarmMarginCents,
                 delays.phSeconds);
    HeldAlarm range("range", kRangeLowCents, kRangeHighCents, delays.rangeSeconds);
    std::int64_t heardSince = 0;  // the link starts at the week's first second
    bool silentActive = false;
    int framesInBuffer = 0;
    std::optional<std::int64_t> previousMinuteOfHour;

    for (std::int64_t s = 0; s < week.Seconds(); ++s) {
        // The tick comes first in every second.
        if (IsReconnectSecond(s)) {
            framesInBuffer = 0;
        }
        if (!silentActive && s - heardSince >= delays.silentSeconds) {
            silentActive = true;
            p.alarms.push_back({s, "silent", "raised"});
        }
        if (week.Silent(s) || ++framesInBuffer < 2) {
            continue;
        }
        framesInBuffer = 0;
        p.acceptedFrames.push_back(s);
        const int phCents = week.PhCentsAt(s);

        heardSince = s;
        if (silentActive) {
            silentActive = false;
            p.alarms.push_back({s, "silent", "cleared"});
        }
        ph.OnFrame(s, phCents, p.alarms);
        range.OnFrame(s, phCents, p.alarms);

        MinuteSummary& minute = p.minutes[s / kSecondsPerMinute];
        minute.firstPh = minute.readings == 0 ? phCents : minute.firstPh;
        minute.lowPh = minute.readings == 0 ? phCents : std::min(minute.lowPh, phCents);
        minute.highPh = minute.readings == 0 ? phCents : std::max(minute.highPh, phCents);
        minute.lastPh = phCents;
        minute.o2On += phCents < kRangeLowCents ? 1 : 0;
        minute.co2On += phCents > kRangeHighCents ? 1 : 0;
        ++minute.readings;

        // The log compares the minute of the hour with the one of the frame before.
        const std::int64_t secondOfDay = s % kSecondsPerDay;
        const std::int64_t minuteOfHour = secondOfDay / kMinute % 60;
        std::string time;
        if (!previousMinuteOfHour) {
            time = TwoDigits(secondOfDay / kHour) + ":" + TwoDigits(minuteOfHour) + ":" +
                   TwoDigits(secondOfDay % kMinute);
        } else if (*previousMinuteOfHour != minuteOfHour) {
            time = TwoDigits(secondOfDay / kHour) + ":" + TwoDigits(minuteOfHour);
        }
        previousMinuteOfHour = minuteOfHour;
        if (!time.empty()) {
            const std::vector<std::string> f = Lines(DeviceFrame(phCents));
            const auto onOff = [](const std::string& state) { return state == "1" ? "on" : "off"; };
            p.logRows.push_back(time + ";" + f[0] + ";" + f[1] + ";" + f[2] + ";" + f[3] + ";" +
                                f[4] + ";" + f[5] + ";" + onOff(f[6]) + ";" + onOff(f[7]) + "\r\n");
        }
    }
    return p;
}

}  // namespace qeb::soak
