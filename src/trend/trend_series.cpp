/*
 * Turns device frames and log texts into trend points and keeps a running series of them. Texts
 * are parsed with NaN standing for anything unreadable. Reduce picks, within time buckets, which
 * points survive; Thin uses it for storage and ForDisplay for drawing. TrendSeries::Add appends a
 * point and calls Maintain, which drops points older than kKeepMs and thins the stretch older than
 * kFullResolutionMs. m_thinnedEnd counts the leading points already thinned and m_thinnedBeforeMs
 * holds the time thinned up to, so each point goes through Thin once.
 */
#include "trend/trend_series.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/decimal_comma.h"
#include "core/errors.h"
#include "monitor/measurement.h"

namespace qeb::trend {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// NaN never equals itself, so two unreadable values count as the same here. Without this, every
// point with a missing range would look like a change and be kept by Reduce.
bool SameValue(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// A device number, also as the readout leaves it (point instead of comma) and as the log makes
// text of it for a spreadsheet (a leading apostrophe). Anything else is no number.
double Number(std::string_view text) {
    if (!text.empty() && text.front() == '\'') {
        text.remove_prefix(1);
    }
    std::string comma(text);
    // ParseDecimal gets the comma form, so "'7.25" and "7,25" parse alike. Any ConversionError
    // becomes NaN.
    std::replace(comma.begin(), comma.end(), '.', ',');
    try {
        return static_cast<double>(core::ParseDecimal(comma));
    } catch (const core::ConversionError&) {
        return kNaN;
    }
}

double Ph(std::string_view text) {
    if (text == ">10") {
        return kPhAboveScale;
    }
    return Number(text);
}

qint64 BucketOf(qint64 timeMs, qint64 bucketMs) {
    // Floor division, so that a bucket never straddles zero.
    qint64 bucket = timeMs / bucketMs;
    // Example with a bucket of 1000: -1 / 1000 is 0 and -1 % 1000 is -1, so -1 goes to bucket -1
    // rather than sharing bucket 0 with +1.
    if (timeMs % bucketMs < 0) {
        --bucket;
    }
    return bucket;
}

// Marks what Thin and ForDisplay keep: per bucket its first, lowest and highest pH, and with
// `keepLast` its last point; every change of range or outputs; the first and last point.
std::vector<TrendPoint> Reduce(std::span<const TrendPoint> points, qint64 bucketMs, bool keepLast) {
    const std::size_t n = points.size();
    // This also keeps a zero bucket out of the division in BucketOf.
    if (n <= 2 || bucketMs <= 0) {
        return {points.begin(), points.end()};
    }
    std::vector<bool> keep(n, false);
    keep.front() = true;
    keep.back() = true;

    std::size_t bucketFirst = 0;
    // n means no point so far; a bucket whose pH values are all NaN keeps neither a lowest nor a
    // highest point.
    std::size_t lowest = n;
    std::size_t highest = n;
    auto closeBucket = [&](std::size_t end) {
        keep[bucketFirst] = true;
        if (keepLast) {
            // end is one past the bucket's last index.
            keep[end - 1] = true;
        }
        if (lowest < n) {
            keep[lowest] = true;
            keep[highest] = true;
        }
    };
    qint64 bucket = BucketOf(points[0].timeMs, bucketMs);
    for (std::size_t i = 0; i < n; ++i) {
        const TrendPoint& point = points[i];
        const qint64 pointBucket = BucketOf(point.timeMs, bucketMs);
        if (pointBucket != bucket) {
            closeBucket(i);
            bucket = pointBucket;
            bucketFirst = i;
            lowest = n;
            highest = n;
        }
        // The point where the range or the outputs change is kept, so the drawn steps fall on the
        // right moment.
        if (i > 0 && (!point.SameRange(points[i - 1]) || !point.SameOutputs(points[i - 1]))) {
            keep[i] = true;
        }
        if (!std::isnan(point.ph)) {
            // Strict comparisons keep the first of equal lows or highs.
            if (lowest == n || point.ph < points[lowest].ph) {
                lowest = i;
            }
            if (highest == n || point.ph > points[highest].ph) {
                highest = i;
            }
        }
    }
    // The last bucket has no following point to close it.
    closeBucket(n);

    std::vector<TrendPoint> kept;
    kept.reserve(static_cast<std::size_t>(std::count(keep.begin(), keep.end(), true)));
    for (std::size_t i = 0; i < n; ++i) {
        if (keep[i]) {
            kept.push_back(points[i]);
        }
    }
    return kept;
}

}  // namespace

bool TrendPoint::SameRange(const TrendPoint& other) const {
    return SameValue(phMin, other.phMin) && SameValue(phMax, other.phMax) &&
           SameValue(alarmLow, other.alarmLow) && SameValue(alarmHigh, other.alarmHigh);
}

TrendPoint PointFromTexts(const ReadingTexts& texts, qint64 timeMs) {
    TrendPoint point;
    point.timeMs = timeMs;
    point.ph = Ph(texts.ph);
    point.phMin = Number(texts.phMin);
    point.phMax = Number(texts.phMax);
    // Example: PHmin "6,8", PHmax "7,2" and Alarm "20" give a margin of 0.2, so alarmLow is 6.6
    // and alarmHigh is 7.4. An unreadable alarm makes both NaN.
    const double margin = Number(texts.alarm) / 100.0;
    point.alarmLow = point.phMin - margin;
    point.alarmHigh = point.phMax + margin;
    // A KH of exactly "0" gives no ppm, whatever the ppm text says.
    point.ppm = texts.kh == "0" ? kNaN : Number(texts.ppm);
    point.o2On = texts.o2On;
    point.co2On = texts.co2On;
    return point;
}

TrendPoint PointFromFrame(const link::StatusFrame& frame, qint64 timeMs) {
    const std::string ph = monitor::ShownPh(frame);
    // An output counts as on only when its text is exactly "1".
    return PointFromTexts({ph, frame.PHmin, frame.PHmax, frame.PPM, frame.KH, frame.Alarm,
                           frame.OutO2 == "1", frame.OutCO2 == "1"},
                          timeMs);
}

std::vector<TrendPoint> Thin(std::span<const TrendPoint> points, qint64 bucketMs) {
    return Reduce(points, bucketMs, false);
}

std::vector<TrendPoint> ForDisplay(std::span<const TrendPoint> points, int columns) {
    // Up to four points per column draw the same picture as every point would.
    if (columns <= 0 || points.size() <= static_cast<std::size_t>(columns) * 4) {
        return {points.begin(), points.end()};
    }
    const qint64 span = points.back().timeMs - points.front().timeMs;
    // Example: a span of 3,600,000 ms over 600 columns gives 6001 ms buckets. The max keeps a zero
    // span from giving a zero bucket.
    const qint64 bucketMs = std::max<qint64>(1, span / columns + 1);
    return Reduce(points, bucketMs, true);
}

void TrendSeries::Add(const TrendPoint& point) {
    // Reduce and lower_bound need points in time order, so a point older than the last one
    // restarts the series. The discarded points are counted in m_dropped and the thinning state is
    // reset.
    if (!m_points.empty() && point.timeMs < m_points.back().timeMs) {
        m_dropped += m_points.size();
        m_points.clear();
        m_thinnedEnd = 0;
        m_thinnedBeforeMs = 0;
    }
    m_points.push_back(point);
    Maintain(point.timeMs);
}

// Every counter is reset as well, including m_dropped and m_thinnedAway.
void TrendSeries::Clear() {
    *this = TrendSeries();
}

void TrendSeries::Maintain(qint64 newestMs) {
    auto byTime = [](const TrendPoint& p, qint64 t) { return p.timeMs < t; };

    const qint64 keepFromMs = newestMs - kKeepMs;
    // front() is safe because Add has just pushed a point.
    if (m_points.front().timeMs < keepFromMs) {
        const auto end = std::lower_bound(m_points.begin(), m_points.end(), keepFromMs, byTime);
        const auto count = static_cast<std::size_t>(end - m_points.begin());
        m_points.erase(m_points.begin(), end);
        m_dropped += count;
        // The thinned prefix shrinks by the number of points dropped, and not below zero.
        m_thinnedEnd -= std::min(m_thinnedEnd, count);
    }

    const qint64 fullFromMs = newestMs - kFullResolutionMs;
    const qint64 thinnedUpTo = std::max(m_thinnedBeforeMs, m_points.front().timeMs);
    // Thinning waits until at least kThinStepMs of unthinned time has built up, so Thin runs in
    // steps and not on every point.
    if (fullFromMs - thinnedUpTo < kThinStepMs) {
        return;
    }
    const auto begin = m_points.begin() + static_cast<std::ptrdiff_t>(m_thinnedEnd);
    // end is the first point at or after fullFromMs; points from there on stay at full resolution.
    const auto end = std::lower_bound(begin, m_points.end(), fullFromMs, byTime);
    const std::vector<TrendPoint> thinned =
        Thin(std::span<const TrendPoint>(m_points.data() + m_thinnedEnd,
                                         static_cast<std::size_t>(end - begin)),
             kThinBucketMs);
    // The kept points are copied over the front of the stretch, and the leftover tail is erased
    // and counted in m_thinnedAway.
    const auto keptEnd = std::copy(thinned.begin(), thinned.end(), begin);
    m_thinnedAway += static_cast<std::size_t>(end - keptEnd);
    m_points.erase(keptEnd, end);
    m_thinnedEnd += thinned.size();
    m_thinnedBeforeMs = fullFromMs;
}

}  // namespace qeb::trend
