#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "history/history_store.h"
#include "trend/trend_series.h"

namespace qeb::ui {

// How finely the trend reads the history for a span: single readings for a few hours, minute
// summaries up to a few days, hour summaries beyond, so that no span asks the file for more
// than a few thousand rows and a year draws as fast as an hour.
enum class HistoryDetail { Readings, Minutes, Hours };

inline constexpr std::int64_t kReadingsUpToSecs = 3 * 60 * 60;
inline constexpr std::int64_t kMinutesUpToSecs = 4 * 24 * 60 * 60;

HistoryDetail DetailFor(std::int64_t spanSecs);

// The lowest and highest pH of one summary step.
struct PhEnvelope {
    qint64 timeMs = 0;
    double lowest = 0;
    double highest = 0;
};

// What the trend draws of the history over one span: the points in time order, cut into
// stretches where the history has no readings (the program was closed, the controller silent),
// and the alarm events of the span.
struct HistoryPicture {
    HistoryDetail detail = HistoryDetail::Readings;
    std::vector<trend::TrendPoint> points;
    // Index into `points` of the first point after each gap; no line is drawn across a gap.
    std::vector<std::size_t> gapsBefore;
    // Summaries only: one per summary point, the same gaps.
    std::vector<PhEnvelope> envelope;
    std::size_t envelopeEnd = 0;  // points before this index have an envelope
    std::vector<history::AlarmEvent> alarms;
    std::size_t rowsRead = 0;
};

// A summary is one point in the middle of its step: the pH halfway between its lowest and
// highest figure (which the envelope shows), the mean CO2, each output on when it was on for at
// least half of the step, and the range and alarm limits of its first reading while single
// readings of it are kept (NaN, no band, after that).
// `port`: the controller whose readings are read; none: all.
HistoryPicture ReadHistoryPicture(history::HistoryStore& store, const history::TimeRange& range,
                                  const std::optional<QString>& port = std::nullopt);

// Merges the summary points of each pixel column (never across a gap) into one: the mean pH and
// CO2 of the column, its lowest and highest pH as the envelope, the range of its first point,
// the outputs as most of it had them. A year of hour summaries on 900 pixels is then a line and
// a band rather than a zigzag that fills the plot.
void MergeSummariesPerColumn(HistoryPicture& picture, qint64 fromMs, qint64 toMs, int columns);

// Appends the points of this run that are newer than the picture's last point and inside
// `range`: the session commits readings once a second, the trend shows them at once.
void AppendLiveTail(HistoryPicture& picture, const std::vector<trend::TrendPoint>& live,
                    const history::TimeRange& range);

}  // namespace qeb::ui
