#pragma once

#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <cstddef>
#include <vector>

#include "trend/trend_series.h"
#include "ui/history_picture.h"

namespace qeb::ui {

// The time span a chart shows, in milliseconds since the epoch.
struct TrendSpan {
    qint64 firstMs = 0;
    qint64 lastMs = 0;
};

// The shapes of one trend picture in chart values (time in ms; pH; ppm; 0..1 for the outputs),
// each list cut at the pauses: made once per redraw, drawn by the window's items and series.
struct TrendDrawing {
    QList<QPolygonF> ph, ppm;
    QList<QPolygonF> envelope;    // filled: lowest to highest pH of summary steps
    QList<QPolygonF> rangeBands;  // filled: the range, where it is known
    QList<QPolygonF> limits;      // the lower and the upper alarm limit of each piece
    QList<QPointF> o2, co2;       // the output strips' step edges
    double phBottom = 6.0;        // the pH figures drawn, limits and envelope included
    double phTop = 8.0;
    double ppmTop = 0;
    std::size_t pointCount = 0;  // points the pH line was made from
};

// The span that shows `points` themselves (this run, a log file): at least a minute, whole hours
// at the ends when longer than an hour.
TrendSpan SpanOf(const std::vector<trend::TrendPoint>& points, qint64 nowMs);

// `all` in time order, a new stretch at each index of `gapsBefore`; `envelope` belongs to the
// first points (summaries). A few points per pixel column of `columns` are kept per stretch.
TrendDrawing MakeTrendDrawing(const std::vector<trend::TrendPoint>& all,
                              const std::vector<std::size_t>& gapsBefore,
                              const std::vector<PhEnvelope>& envelope, TrendSpan span, int columns);

}  // namespace qeb::ui
