/*
 * Writes a synthetic pH history into a HistoryStore, walking day by day from plan.days before now
 * up to now with one reading every two seconds. Each reading is a StatusFrame in the device's text
 * forms, whose pH, CO2 and output fields follow a seeded random walk. The store is flushed after
 * each day, a flush failure becomes a HistoryError, and the optional callback hears each finished
 * day.
 */
#include "qeb01-history-gen/synthetic_history.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "history/history_store.h"

namespace qeb::historygen {
namespace {

// 86400 / 2 gives 43,200 readings a day, so a year of 365 days makes 15,768,000.
constexpr std::int64_t kReadingIntervalSecs = 2;
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;
constexpr double kRangeLow = 6.90;
constexpr double kRangeHigh = 7.10;
constexpr int kKh = 4;

// The device's own forms: two decimals with a comma for pH, one for ppm.
std::string WithComma(double value, int decimals) {
    // For example 6.9 with two decimals prints as "6.90" and is returned as "6,90".
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    std::string shown(text);
    std::replace(shown.begin(), shown.end(), '.', ',');
    return shown;
}

}  // namespace

std::int64_t GenerateSyntheticHistory(const QString& path, const SyntheticHistoryPlan& plan,
                                      const std::function<void(int, int)>& dayDone) {
    auto store = history::HistoryStore::Open(path, QStringLiteral("qeb01-history-gen"));
    store->SetKeepReadingsDays(plan.keepReadingsDays);
    std::mt19937 random(plan.seed);
    std::normal_distribution<double> step(0.0, 0.002);

    // The twelve fields follow the order of the lines SimDevice::FrameText sends: pH, the range,
    // CO2, KH, alarm, the two outputs, brightness, contrast, a blank and the marker.
    link::StatusFrame frame{"7,00",
                            WithComma(kRangeLow, 2),
                            WithComma(kRangeHigh, 2),
                            "0",
                            std::to_string(kKh),
                            "20",
                            "0",
                            "0",
                            "100",
                            "14",
                            " ",
                            "-"};
    // UTC moments: the store needs only the epoch second, and local-time conversion would be
    // the slowest part of a reading here.
    const std::int64_t end = QDateTime::currentSecsSinceEpoch();
    const std::int64_t start = end - plan.days * kSecondsPerDay;
    double ph = 7.0;
    bool o2 = false;
    bool co2 = false;
    std::int64_t readings = 0;
    for (int day = 0; day < plan.days; ++day) {
        const std::int64_t dayStart = start + day * kSecondsPerDay;
        for (std::int64_t t = dayStart; t < dayStart + kSecondsPerDay; t += kReadingIntervalSecs) {
            // A slow walk pulled back toward 7, with the outputs switching at the range ends as
            // the device switches them.
            ph = std::clamp(ph + step(random) + (7.0 - ph) * 0.0005, 6.5, 7.6);
            // Hysteresis: O2 switches on below 6.90 and stays on until the pH is back at 7.0; CO2
            // mirrors it above 7.10.
            o2 = ph < kRangeLow || (o2 && ph < 7.0);
            co2 = ph > kRangeHigh || (co2 && ph > 7.0);
            frame.PH = WithComma(ph, 2);
            // With KH 4 this is 12 x 10^(7 - pH): 12,0 at pH 7.0, about 15,1 at 6.90 and 9,5 at
            // 7.10.
            frame.PPM = WithComma(3.0 * kKh * std::pow(10.0, 7.0 - ph), 1);
            frame.OutO2 = o2 ? "1" : "0";
            frame.OutCO2 = co2 ? "1" : "0";
            store->AddReading(frame, QDateTime::fromSecsSinceEpoch(t, Qt::UTC), plan.port);
            ++readings;
        }
        // One flush per day, so a failure throws after at most one day of unsaved readings.
        const history::FlushResult result = store->Flush();
        if (result.failureToReport) {
            throw history::HistoryError(history::HistoryError::Reason::CannotCreate,
                                        *result.failureToReport);
        }
        if (dayDone) {
            dayDone(day + 1, plan.days);
        }
    }
    return readings;
}

}  // namespace qeb::historygen
