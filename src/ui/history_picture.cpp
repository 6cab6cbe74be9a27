#include "ui/history_picture.h"

#include <algorithm>
#include <limits>

namespace qeb::ui {
namespace {

using history::Summary;
using trend::TrendPoint;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr qint64 kMsPerSec = 1000;

TrendPoint FromReading(const history::StoredReading& r) {
    TrendPoint p;
    p.timeMs = r.timeSecs * kMsPerSec;
    p.ph = r.ph;
    p.phMin = r.rangeLow;
    p.phMax = r.rangeHigh;
    p.alarmLow = r.rangeLow - r.alarmMargin;
    p.alarmHigh = r.rangeHigh + r.alarmMargin;
    p.ppm = r.co2Ppm;
    p.o2On = r.o2On;
    p.co2On = r.co2On;
    return p;
}

void AppendSummary(std::vector<TrendPoint>& points, const Summary& s, std::int64_t stepSecs) {
    TrendPoint p;
    p.phMin = p.phMax = p.alarmLow = p.alarmHigh = kNaN;
    p.ppm = s.meanCo2Ppm;
    p.o2On = s.o2OnShare >= 0.5;
    p.co2On = s.co2OnShare >= 0.5;
    const bool falling = s.lastPh < s.firstPh;
    p.timeMs = s.startSecs * kMsPerSec;
    p.ph = falling ? s.highestPh : s.lowestPh;
    points.push_back(p);
    p.timeMs = (s.startSecs * 2 + stepSecs) * kMsPerSec / 2;
    p.ph = falling ? s.lowestPh : s.highestPh;
    points.push_back(p);
}

}  // namespace

HistoryDetail DetailFor(std::int64_t spanSecs) {
    if (spanSecs <= kReadingsUpToSecs) {
        return HistoryDetail::Readings;
    }
    return spanSecs <= kMinutesUpToSecs ? HistoryDetail::Minutes : HistoryDetail::Hours;
}

HistoryPicture ReadHistoryPicture(history::HistoryStore& store, const history::TimeRange& range) {
    HistoryPicture picture;
    picture.detail = DetailFor(range.toSecs - range.fromSecs);
    if (picture.detail == HistoryDetail::Readings) {
        const std::vector<history::StoredReading> readings =
            store.Readings(range, history::kReadingGapSecs);
        picture.rowsRead = readings.size();
        picture.points.reserve(readings.size());
        for (const history::StoredReading& r : readings) {
            if (r.afterGap) {
                picture.gapsBefore.push_back(picture.points.size());
            }
            picture.points.push_back(FromReading(r));
        }
    } else {
        const bool minutes = picture.detail == HistoryDetail::Minutes;
        const std::int64_t stepSecs = minutes ? 60 : 60 * 60;
        const std::vector<Summary> summaries = store.Summaries(
            range, minutes ? history::SummaryStep::Minute : history::SummaryStep::Hour,
            minutes ? history::kSummaryGapSecs : history::kHourSummaryGapSecs);
        picture.rowsRead = summaries.size();
        picture.points.reserve(summaries.size() * 2);
        for (const Summary& s : summaries) {
            if (s.afterGap) {
                picture.gapsBefore.push_back(picture.points.size());
            }
            AppendSummary(picture.points, s, stepSecs);
        }
    }
    picture.alarms = store.AlarmEvents(range);
    return picture;
}

void AppendLiveTail(HistoryPicture& picture, const std::vector<TrendPoint>& live,
                    const history::TimeRange& range) {
    const qint64 fromMs = range.fromSecs * kMsPerSec;
    const qint64 toMs = (range.toSecs + 1) * kMsPerSec;
    qint64 lastMs = picture.points.empty() ? fromMs - 1 : picture.points.back().timeMs;
    // A summary's second point stands in the middle of its step; readings of the rest of that
    // step are in it already.
    if (picture.detail != HistoryDetail::Readings && !picture.points.empty()) {
        const qint64 stepMs = (picture.detail == HistoryDetail::Minutes ? 60 : 3600) * kMsPerSec;
        lastMs = picture.points[picture.points.size() - 2].timeMs + stepMs - 1;
    }
    const std::int64_t gapSecs =
        picture.detail == HistoryDetail::Readings  ? history::kReadingGapSecs
        : picture.detail == HistoryDetail::Minutes ? history::kSummaryGapSecs
                                                   : history::kHourSummaryGapSecs;
    const qint64 gapMs = gapSecs * kMsPerSec;
    auto it = std::upper_bound(live.begin(), live.end(), std::max(lastMs, fromMs - 1),
                               [](qint64 t, const TrendPoint& p) { return t < p.timeMs; });
    for (; it != live.end() && it->timeMs < toMs; ++it) {
        const qint64 previousMs =
            picture.points.empty() ? it->timeMs : picture.points.back().timeMs;
        if (!picture.points.empty() && it->timeMs - previousMs > gapMs) {
            picture.gapsBefore.push_back(picture.points.size());
        }
        picture.points.push_back(*it);
    }
}

}  // namespace qeb::ui
