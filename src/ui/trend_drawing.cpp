#include "ui/trend_drawing.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <span>

namespace qeb::ui {
namespace {

using trend::TrendPoint;

constexpr qint64 kMinimumSpanMs = 60 * 1000;
constexpr qint64 kHourMs = 60LL * 60 * 1000;

// Points of a step line: a value holds until the next change.
void AppendStep(QList<QPointF>& line, qreal x, qreal y) {
    if (!line.isEmpty() && line.back().y() != y) {
        line.append(QPointF(x, line.back().y()));
    }
    line.append(QPointF(x, y));
}

bool Known(double value) {
    return !std::isnan(value);
}

// The lowest-to-highest pH of summary steps as filled polygons, cut at the gaps and into short
// pieces (sharing their edge step) that fill fast. `widen` hears every figure.
template <typename Widen>
QList<QPolygonF> EnvelopeBands(const std::vector<PhEnvelope>& envelope,
                               const std::vector<std::size_t>& gapsBefore, Widen&& widen) {
    constexpr std::size_t kPieceSteps = 64;
    QList<QPolygonF> bands;
    std::size_t begin = 0;
    std::size_t gap = 0;
    while (begin < envelope.size()) {
        while (gap < gapsBefore.size() && gapsBefore[gap] <= begin) {
            ++gap;
        }
        const std::size_t stretchEnd =
            std::min(envelope.size(), gap < gapsBefore.size() ? gapsBefore[gap] : envelope.size());
        for (std::size_t at = begin; at < stretchEnd; at += kPieceSteps) {
            const std::size_t end = std::min(stretchEnd, at + kPieceSteps + 1);
            QPolygonF band;
            for (std::size_t i = at; i < end; ++i) {
                if (!Known(envelope[i].lowest) || !Known(envelope[i].highest)) {
                    continue;
                }
                const auto x = static_cast<qreal>(envelope[i].timeMs);
                band.append(QPointF(x, envelope[i].highest));
                widen(envelope[i].highest);
                widen(envelope[i].lowest);
            }
            for (std::size_t i = end; i-- > at;) {
                if (!Known(envelope[i].lowest) || !Known(envelope[i].highest)) {
                    continue;
                }
                band.append(QPointF(static_cast<qreal>(envelope[i].timeMs), envelope[i].lowest));
            }
            bands.append(band);
            if (end == stretchEnd) {
                break;
            }
        }
        begin = stretchEnd;
    }
    return bands;
}

// The shaded strip of one output at the chart's resolution: per pixel column on when most of
// the column's readings had it on, held over columns without readings, and off across a gap
// wider than a column (nothing is known of the outputs while no readings came). An output that
// switches every few minutes over a year is a few hundred steps, not tens of thousands: the
// area series draws them all.
QList<QPointF> OutputStrip(const std::vector<TrendPoint>& points,
                           const std::vector<std::size_t>& gapsBefore, qint64 first, qint64 last,
                           int columns, bool TrendPoint::*output) {
    QList<QPointF> strip;
    if (points.empty()) {
        return strip;
    }
    const double columnMs = std::max(1.0, static_cast<double>(last - first) / columns);
    const auto columnOf = [&](qint64 timeMs) {
        return static_cast<qint64>(std::floor(static_cast<double>(timeMs - first) / columnMs));
    };
    const auto columnStart = [&](qint64 column) {
        return static_cast<double>(first) + static_cast<double>(column) * columnMs;
    };
    qint64 column = columnOf(points.front().timeMs);
    int on = 0;
    int total = 0;
    const auto flush = [&] {
        if (total > 0) {
            const double x = strip.isEmpty() ? static_cast<double>(points.front().timeMs)
                                             : std::max(columnStart(column), strip.back().x());
            AppendStep(strip, x, on * 2 >= total ? 1.0 : 0.0);
        }
        on = 0;
        total = 0;
    };
    std::size_t gap = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const TrendPoint& p = points[i];
        if (gap < gapsBefore.size() && gapsBefore[gap] == i) {
            ++gap;
            if (static_cast<double>(p.timeMs - points[i - 1].timeMs) >= columnMs) {
                flush();
                AppendStep(strip, static_cast<double>(points[i - 1].timeMs), 0.0);
                column = columnOf(p.timeMs);
                AppendStep(strip, static_cast<double>(p.timeMs), 0.0);
            }
        }
        const qint64 pointColumn = columnOf(p.timeMs);
        if (pointColumn != column) {
            flush();
            column = pointColumn;
        }
        on += (p.*output) ? 1 : 0;
        ++total;
    }
    flush();
    AppendStep(strip, static_cast<double>(points.back().timeMs), strip.back().y());
    return strip;
}

}  // namespace

TrendSpan SpanOf(const std::vector<TrendPoint>& points, qint64 nowMs) {
    qint64 first = nowMs;
    qint64 last = nowMs;
    if (!points.empty()) {
        first = points.front().timeMs;
        last = points.back().timeMs;
    }
    if (last - first < kMinimumSpanMs) {
        last = first + kMinimumSpanMs;
    }
    // Whole hours at the ends put the ticks on readable times (00:00, 03:00, ...).
    if (last - first > kHourMs) {
        first -= first % kHourMs;
        last += (kHourMs - last % kHourMs) % kHourMs;
    }
    return {first, last};
}

TrendDrawing MakeTrendDrawing(const std::vector<TrendPoint>& all,
                              const std::vector<std::size_t>& gaps,
                              const std::vector<PhEnvelope>& envelope, TrendSpan span,
                              int columns) {
    TrendDrawing drawing;
    const double spanMs = std::max<double>(1, static_cast<double>(span.lastMs - span.firstMs));
    // Pieces of the range band and of the limits: a stretch, or a part of it where they are known.
    QList<QPointF> low, high, alarmLow, alarmHigh;
    const auto endBand = [&] {
        if (!low.isEmpty()) {
            QPolygonF band(high);
            std::reverse_copy(low.begin(), low.end(), std::back_inserter(band));
            drawing.rangeBands.append(band);
        }
        low.clear();
        high.clear();
    };
    const auto endLimits = [&] {
        if (!alarmLow.isEmpty()) {
            drawing.limits.append(QPolygonF(alarmLow));
            drawing.limits.append(QPolygonF(alarmHigh));
        }
        alarmLow.clear();
        alarmHigh.clear();
    };
    double phBottom = std::numeric_limits<double>::infinity();
    double phTop = -phBottom;
    auto widen = [&](double value) {
        if (Known(value)) {
            phBottom = std::min(phBottom, value);
            phTop = std::max(phTop, value);
        }
    };
    drawing.pointCount = 0;
    std::size_t begin = 0;
    std::size_t gapIndex = 0;
    while (begin < all.size()) {
        const std::size_t end = gapIndex < gaps.size() ? gaps[gapIndex++] : all.size();
        if (end <= begin) {
            continue;
        }
        const std::span<const TrendPoint> stretch(all.data() + begin, end - begin);
        const double share =
            static_cast<double>(stretch.back().timeMs - stretch.front().timeMs) / spanMs;
        const int stretchColumns = std::max(2, static_cast<int>(std::ceil(columns * share)));
        // The strips are made from every point apart; here an output's change is no reason
        // to keep a point.
        std::vector<TrendPoint> lineOnly(stretch.begin(), stretch.end());
        for (TrendPoint& p : lineOnly) {
            p.o2On = p.co2On = false;
        }
        const std::vector<TrendPoint> points = trend::ForDisplay(lineOnly, stretchColumns);
        drawing.pointCount += points.size();
        QPolygonF ph, ppm;
        ph.reserve(static_cast<qsizetype>(points.size()));
        for (const TrendPoint& p : points) {
            const auto x = static_cast<qreal>(p.timeMs);
            if (Known(p.ph)) {
                ph.append(QPointF(x, p.ph));
            }
            if (Known(p.ppm)) {
                ppm.append(QPointF(x, p.ppm));
                drawing.ppmTop = std::max(drawing.ppmTop, p.ppm);
            }
            if (Known(p.phMin) && Known(p.phMax)) {
                AppendStep(low, x, p.phMin);
                AppendStep(high, x, p.phMax);
            } else {
                endBand();
            }
            if (Known(p.alarmLow) && Known(p.alarmHigh)) {
                AppendStep(alarmLow, x, p.alarmLow);
                AppendStep(alarmHigh, x, p.alarmHigh);
            } else {
                endLimits();
            }
            widen(p.ph);
            widen(p.alarmLow);
            widen(p.alarmHigh);
        }
        if (!ph.isEmpty()) {
            drawing.ph.append(ph);
        }
        if (!ppm.isEmpty()) {
            drawing.ppm.append(ppm);
        }
        endBand();
        endLimits();
        begin = end;
    }
    drawing.envelope = EnvelopeBands(envelope, gaps, widen);
    drawing.o2 = OutputStrip(all, gaps, span.firstMs, span.lastMs, columns, &TrendPoint::o2On);
    drawing.co2 = OutputStrip(all, gaps, span.firstMs, span.lastMs, columns, &TrendPoint::co2On);
    if (phBottom <= phTop) {
        drawing.phBottom = phBottom;
        drawing.phTop = phTop;
    }
    return drawing;
}

}  // namespace qeb::ui
