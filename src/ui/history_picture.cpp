/*
 * Builds what the trend plots for one span of the history. DetailFor picks single readings, minute
 * summaries or hour summaries from the span's length, and ReadHistoryPicture turns the store's
 * rows into TrendPoints, noting where each gap falls and, for summaries, each step's pH envelope.
 * MergeSummariesPerColumn can then reduce the summary points to one per pixel column, keeping
 * gapsBefore, envelope and envelopeEnd in step with points. AppendLiveTail adds the current run's
 * newer points after the stored ones, and a merge carries points past envelopeEnd through
 * unchanged.
 */
#include "ui/history_picture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qeb::ui {
namespace {

using history::Summary;
using trend::TrendPoint;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr qint64 kMsPerSec = 1000;

TrendPoint FromReading(const history::StoredReading& r) {
    TrendPoint p;
    // Stored times are whole seconds; the trend works in milliseconds.
    p.timeMs = r.timeSecs * kMsPerSec;
    p.ph = r.ph;
    p.phMin = r.rangeLow;
    p.phMax = r.rangeHigh;
    // The alarm limits lie alarmMargin outside the range on each side, e.g. range 6.8..7.2 with
    // margin 0.2 gives alarms at 6.6 and 7.4.
    p.alarmLow = r.rangeLow - r.alarmMargin;
    p.alarmHigh = r.rangeHigh + r.alarmMargin;
    p.ppm = r.co2Ppm;
    p.o2On = r.o2On;
    p.co2On = r.co2On;
    return p;
}

TrendPoint FromSummary(const Summary& s, std::int64_t stepSecs,
                       const history::StepSettings* settings) {
    TrendPoint p;
    // The middle of the step, in integer arithmetic without losing the half: start 120 s and step
    // 60 s give (240 + 60) * 1000 / 2 = 150000 ms.
    p.timeMs = (s.startSecs * 2 + stepSecs) * kMsPerSec / 2;
    // If either extreme is NaN, the midpoint is NaN too.
    p.ph = (s.lowestPh + s.highestPh) / 2;
    // A step with no known settings gets no range or alarm band.
    p.phMin = p.phMax = p.alarmLow = p.alarmHigh = kNaN;
    if (settings != nullptr) {
        p.phMin = settings->rangeLow;
        p.phMax = settings->rangeHigh;
        p.alarmLow = settings->rangeLow - settings->alarmMargin;
        p.alarmHigh = settings->rangeHigh + settings->alarmMargin;
    }
    p.ppm = s.meanCo2Ppm;
    // Exactly half the step on counts as on.
    p.o2On = s.o2OnShare >= 0.5;
    p.co2On = s.co2OnShare >= 0.5;
    return p;
}

}  // namespace

HistoryDetail DetailFor(std::int64_t spanSecs) {
    // Both bounds are inclusive: a span of exactly kReadingsUpToSecs still reads single readings,
    // and one of exactly kMinutesUpToSecs still reads minutes.
    if (spanSecs <= kReadingsUpToSecs) {
        return HistoryDetail::Readings;
    }
    return spanSecs <= kMinutesUpToSecs ? HistoryDetail::Minutes : HistoryDetail::Hours;
}

HistoryPicture ReadHistoryPicture(history::HistoryStore& store, const history::TimeRange& range,
                                  const std::optional<QString>& port) {
    HistoryPicture picture;
    picture.detail = DetailFor(range.toSecs - range.fromSecs);
    if (picture.detail == HistoryDetail::Readings) {
        const std::vector<history::StoredReading> readings =
            store.Readings(range, history::kReadingGapSecs, port);
        picture.rowsRead = readings.size();
        picture.points.reserve(readings.size());
        for (const history::StoredReading& r : readings) {
            if (r.afterGap) {
                // The index is taken before the push, so it names the point that opens the new
                // stretch.
                picture.gapsBefore.push_back(picture.points.size());
            }
            picture.points.push_back(FromReading(r));
        }
    } else {
        const bool minutes = picture.detail == HistoryDetail::Minutes;
        // The step length must match the SummaryStep, because FromSummary places each point at its
        // middle.
        const std::int64_t stepSecs = minutes ? 60 : 60 * 60;
        const history::SummaryStep step =
            minutes ? history::SummaryStep::Minute : history::SummaryStep::Hour;
        const std::vector<Summary> summaries = store.Summaries(
            range, step, minutes ? history::kSummaryGapSecs : history::kHourSummaryGapSecs, port);
        const std::vector<history::StepSettings> settings = store.SettingsAlong(range, step);
        picture.rowsRead = summaries.size();
        picture.points.reserve(summaries.size());
        picture.envelope.reserve(summaries.size());
        // One forward cursor over settings: both lists ascend by step start, so the pairing takes
        // a single pass.
        auto setting = settings.begin();
        for (const Summary& s : summaries) {
            if (s.afterGap) {
                picture.gapsBefore.push_back(picture.points.size());
            }
            // Both are in step order; two sources in one step share the first's settings.
            while (setting != settings.end() && setting->startSecs < s.startSecs) {
                ++setting;
            }
            // Settings count only for exactly the same step start; any other step gets NaN limits.
            const bool known = setting != settings.end() && setting->startSecs == s.startSecs;
            picture.points.push_back(FromSummary(s, stepSecs, known ? &*setting : nullptr));
            // Each envelope entry shares its point's time and index, so envelope[k] belongs to
            // points[k].
            picture.envelope.push_back({picture.points.back().timeMs, s.lowestPh, s.highestPh});
        }
        // In readings mode envelopeEnd stays 0, so MergeSummariesPerColumn leaves the picture as
        // it is.
        picture.envelopeEnd = picture.points.size();
    }
    picture.alarms = store.AlarmEvents(range);
    return picture;
}

void MergeSummariesPerColumn(HistoryPicture& picture, qint64 fromMs, qint64 toMs, int columns) {
    const std::size_t end = picture.envelopeEnd;
    // Returns unchanged when there are no summary points or no more than one per column (columns
    // >= end).
    if (end == 0 || columns <= 0 || static_cast<std::size_t>(columns) >= end) {
        return;
    }
    // At least 1 ms, so an empty or reversed span never divides by zero.
    const double columnMs = std::max(1.0, static_cast<double>(toMs - fromMs) / columns);
    // floor rather than truncation keeps points before fromMs out of column 0: -0.5 gives column
    // -1.
    const auto columnOf = [&](qint64 timeMs) {
        return static_cast<qint64>(std::floor(static_cast<double>(timeMs - fromMs) / columnMs));
    };
    std::vector<TrendPoint> points;
    std::vector<PhEnvelope> envelope;
    std::vector<std::size_t> gaps;
    // gap walks gapsBefore in ascending order, matching the order in which the points are visited.
    std::size_t gap = 0;
    std::size_t i = 0;
    while (i < end) {
        // One column of one stretch: [i, j).
        const qint64 column = columnOf(picture.points[i].timeMs);
        std::size_t j = i + 1;
        // A run ends at a column change or at the next gap index, so no merged point spans a gap.
        while (j < end && columnOf(picture.points[j].timeMs) == column &&
               !(gap < picture.gapsBefore.size() && picture.gapsBefore[gap] == j)) {
            ++j;
        }
        // A run that starts a stretch makes its merged point the first after that gap in the new
        // vector.
        if (gap < picture.gapsBefore.size() && picture.gapsBefore[gap] == i) {
            gaps.push_back(points.size());
            ++gap;
        }
        // Copying the first point keeps its range and alarm limits.
        TrendPoint merged = picture.points[i];
        // Starting at +inf and -inf lets any finite envelope value replace them.
        PhEnvelope band{0, std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity()};
        double timeSum = 0, phSum = 0, ppmSum = 0;
        int phCount = 0, ppmCount = 0, o2 = 0, co2 = 0;
        for (std::size_t k = i; k < j; ++k) {
            const TrendPoint& p = picture.points[k];
            timeSum += static_cast<double>(p.timeMs);
            if (!std::isnan(p.ph)) {
                phSum += p.ph;
                ++phCount;
            }
            if (!std::isnan(p.ppm)) {
                ppmSum += p.ppm;
                ++ppmCount;
            }
            o2 += p.o2On ? 1 : 0;
            co2 += p.co2On ? 1 : 0;
            // NaN envelope values are skipped and take no part in the lowest or highest.
            if (!std::isnan(picture.envelope[k].lowest)) {
                band.lowest = std::min(band.lowest, picture.envelope[k].lowest);
            }
            if (!std::isnan(picture.envelope[k].highest)) {
                band.highest = std::max(band.highest, picture.envelope[k].highest);
            }
        }
        const auto count = static_cast<double>(j - i);
        merged.timeMs = static_cast<qint64>(timeSum / count);
        merged.ph = phCount > 0 ? phSum / phCount : kNaN;
        merged.ppm = ppmCount > 0 ? ppmSum / ppmCount : kNaN;
        // A majority with ties counted as on: 2 of 4 gives 4 >= 4, on.
        merged.o2On = o2 * 2 >= static_cast<int>(j - i);
        merged.co2On = co2 * 2 >= static_cast<int>(j - i);
        band.timeMs = merged.timeMs;
        // A run with no finite envelope values leaves +inf above -inf; that becomes NaN, meaning
        // no band.
        if (band.lowest > band.highest) {
            band.lowest = band.highest = kNaN;
        }
        points.push_back(merged);
        envelope.push_back(band);
        i = j;
    }
    const std::size_t merged = points.size();
    for (; gap < picture.gapsBefore.size(); ++gap) {
        // Gaps in the unmerged tail move down by the number of points the merge removed: end 10,
        // merged 4 and a gap at 12 give 6.
        gaps.push_back(picture.gapsBefore[gap] - end + merged);
    }
    // Points past envelopeEnd, such as an appended live tail, are copied as they are.
    points.insert(points.end(), picture.points.begin() + static_cast<std::ptrdiff_t>(end),
                  picture.points.end());
    picture.points = std::move(points);
    picture.envelope = std::move(envelope);
    picture.gapsBefore = std::move(gaps);
    picture.envelopeEnd = merged;
}

void AppendLiveTail(HistoryPicture& picture, const std::vector<TrendPoint>& live,
                    const history::TimeRange& range) {
    const qint64 fromMs = range.fromSecs * kMsPerSec;
    // The end is exclusive, so the whole last second toSecs is included.
    const qint64 toMs = (range.toSecs + 1) * kMsPerSec;
    // With no points, lastMs lies just before the span, so a live point at fromMs still passes.
    qint64 lastMs = picture.points.empty() ? fromMs - 1 : picture.points.back().timeMs;
    // A summary's point stands in the middle of its step; readings of the rest of that step
    // are in it already.
    if (picture.detail != HistoryDetail::Readings && !picture.points.empty()) {
        const qint64 stepMs = (picture.detail == HistoryDetail::Minutes ? 60 : 3600) * kMsPerSec;
        // Moves lastMs to the end of the summary's step: a minute point at 150000 ms gives 179999,
        // so live points of that minute are skipped.
        lastMs += stepMs / 2 - 1;
    }
    // The same gap thresholds the store used for the stored points.
    const std::int64_t gapSecs =
        picture.detail == HistoryDetail::Readings  ? history::kReadingGapSecs
        : picture.detail == HistoryDetail::Minutes ? history::kSummaryGapSecs
                                                   : history::kHourSummaryGapSecs;
    const qint64 gapMs = gapSecs * kMsPerSec;
    // The first live point strictly after lastMs, and never one before fromMs; live must be sorted
    // by timeMs.
    auto it = std::upper_bound(live.begin(), live.end(), std::max(lastMs, fromMs - 1),
                               [](qint64 t, const TrendPoint& p) { return t < p.timeMs; });
    for (; it != live.end() && it->timeMs < toMs; ++it) {
        const qint64 previousMs =
            picture.points.empty() ? it->timeMs : picture.points.back().timeMs;
        // The gap is measured from the picture's last point, which may be an earlier live point or
        // a summary's midpoint.
        if (!picture.points.empty() && it->timeMs - previousMs > gapMs) {
            picture.gapsBefore.push_back(picture.points.size());
        }
        picture.points.push_back(*it);
    }
}

}  // namespace qeb::ui
