#pragma once

#include <QString>
#include <cstdint>
#include <functional>

namespace qeb::historygen {

struct SyntheticHistoryPlan {
    int days = 365;
    // Single readings are written for these last days only, as retention would have left them;
    // every day gets its minute summaries.
    int keepReadingsDays = 90;
    std::uint32_t seed = 1;
    QString port = QStringLiteral("/dev/ttyUSB0");
};

// Fills the history at `path` with one reading every two seconds for the plan's days, ending
// now: the pH drifting through and beyond the range 6,90-7,10, the outputs following it, CO2
// from the pH and a KH of 4. One transaction per day. `dayDone` hears (days done, days).
// Returns the number of readings generated. Throws history::HistoryError.
std::int64_t GenerateSyntheticHistory(const QString& path, const SyntheticHistoryPlan& plan,
                                      const std::function<void(int, int)>& dayDone = {});

}  // namespace qeb::historygen
