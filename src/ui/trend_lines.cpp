/*
 * Two graphics items that draw over a chart's plot area. BrokenLineItem paints lists of polygons
 * as separate polylines or filled shapes, and AlarmMarksItem paints vertical alarm marks and shows
 * a hover tooltip. Both map chart values to pixels themselves from the axis ranges at each paint.
 * Each keeps the plot area it last saw as its bounding rect, so Refresh has to be called after the
 * chart's layout changes, letting the scene learn the new geometry before repainting.
 */
#include "ui/trend_lines.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsSceneHoverEvent>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>

namespace qeb::ui {
namespace {

const QColor kRaisedColor(0xc0, 0x39, 0x2b);
const QColor kOtherColor(0x80, 0x80, 0x80);
// Half the width of a mark's foot, in pixels; it is also the hover reach in TextNear and the clip
// margin.
constexpr qreal kMarkHalfWidthPx = 4;
constexpr int kMostTextsInTip = 8;
// Consecutive pieces share one point, so the line stays joined.
constexpr qsizetype kPiecePoints = 64;

struct Span {
    double from = 0;
    double to = 1;
};

Span TimeSpan(const QDateTimeAxis& axis) {
    return {static_cast<double>(axis.min().toMSecsSinceEpoch()),
            static_cast<double>(axis.max().toMSecsSinceEpoch())};
}

}  // namespace

BrokenLineItem::BrokenLineItem(QChart& chart, const QDateTimeAxis& time, const QValueAxis& values)
    : QGraphicsItem(&chart), m_chart(chart), m_time(time), m_values(values) {
    // Takes no mouse buttons, so clicks go to whatever lies beneath.
    setAcceptedMouseButtons(Qt::NoButton);
    m_area = chart.plotArea();
}

void BrokenLineItem::SetPen(const QPen& pen) {
    m_pen = pen;
    update();
}

void BrokenLineItem::SetFill(const QColor& color) {
    m_fill = color;
    update();
}

void BrokenLineItem::SetStretches(QList<QPolygonF> stretches) {
    m_stretches = std::move(stretches);
    update();
}

void BrokenLineItem::Refresh() {
    if (m_chart.plotArea() != m_area) {
        // The scene must hear of a bounding-rect change before the rect changes.
        prepareGeometryChange();
        m_area = m_chart.plotArea();
    }
    update();
}

QRectF BrokenLineItem::boundingRect() const {
    return m_area;
}

void BrokenLineItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF area = m_chart.plotArea();
    const Span time = TimeSpan(m_time);
    const double timeWidth = time.to - time.from;
    const double valueHeight = m_values.max() - m_values.min();
    // An empty plot area or a zero or inverted axis range draws nothing, which also avoids
    // dividing by zero.
    if (area.isEmpty() || timeWidth <= 0 || valueHeight <= 0) {
        return;
    }
    // For example, 600 px showing one hour (3,600,000 ms) gives 1/6000 px per ms, so a point 30
    // minutes in lands 300 px from the left.
    const double sx = area.width() / timeWidth;
    const double sy = area.height() / valueHeight;
    painter->save();
    painter->setClipRect(area);
    painter->setPen(m_pen);
    QPolygonF mapped;
    for (const QPolygonF& stretch : m_stretches) {
        mapped.resize(stretch.size());
        for (qsizetype i = 0; i < stretch.size(); ++i) {
            mapped[i] = QPointF(area.left() + (stretch[i].x() - time.from) * sx,
                                area.bottom() - (stretch[i].y() - m_values.min()) * sy);
        }
        if (m_fill.isValid()) {
            // With a fill colour, each stretch becomes a closed polygon, outlined with the pen.
            painter->setBrush(m_fill);
            painter->drawPolygon(mapped);
            continue;
        }
        // A one-point stretch has no segment, so it is drawn as a point.
        if (mapped.size() == 1) {
            painter->drawPoint(mapped.front());
            continue;
        }
        // A wide pen is stroked into a path and filled; a long zigzag costs more than its
        // length that way, short pieces cost only their length.
        for (qsizetype at = 0; at + 1 < mapped.size(); at += kPiecePoints - 1) {
            // For example, 130 points are drawn as points 0 to 63, then 63 to 126, then 126 to
            // 129.
            const qsizetype count = std::min<qsizetype>(kPiecePoints, mapped.size() - at);
            painter->drawPolyline(mapped.constData() + at, static_cast<int>(count));
        }
    }
    painter->restore();
}

AlarmMarksItem::AlarmMarksItem(QChart& chart, const QDateTimeAxis& time)
    : QGraphicsItem(&chart), m_chart(chart), m_time(time) {
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(true);
    m_area = chart.plotArea();
}

void AlarmMarksItem::SetMarks(std::vector<Mark> marks) {
    m_marks = std::move(marks);
    // Cleared, because the old text may describe marks that are gone.
    setToolTip(QString());
    update();
}

void AlarmMarksItem::Refresh() {
    if (m_chart.plotArea() != m_area) {
        prepareGeometryChange();
        m_area = m_chart.plotArea();
    }
    update();
}

QRectF AlarmMarksItem::boundingRect() const {
    return m_area;
}

qreal AlarmMarksItem::XOf(qint64 timeMs) const {
    const QRectF area = m_chart.plotArea();
    const Span time = TimeSpan(m_time);
    // With a zero or inverted range, every time maps to the left edge.
    if (time.to <= time.from) {
        return area.left();
    }
    return area.left() +
           (static_cast<double>(timeMs) - time.from) * area.width() / (time.to - time.from);
}

void AlarmMarksItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    const QRectF area = m_chart.plotArea();
    if (area.isEmpty()) {
        return;
    }
    painter->save();
    // Widened sideways so the foot of a mark on either edge is drawn whole.
    painter->setClipRect(area.adjusted(-kMarkHalfWidthPx, 0, kMarkHalfWidthPx, 0));
    // Far off-screen, so the first mark never matches it.
    qreal lastX = -1e9;
    bool lastRaised = false;
    for (const Mark& mark : m_marks) {
        // Rounded so that marks in one pixel column compare equal; only a mark next to the last
        // drawn one can be skipped. A raised mark after a plain one on the same pixel is drawn
        // over it.
        const qreal x = std::round(XOf(mark.timeMs));
        // Marks on one pixel are drawn once; a raised alarm outranks the rest.
        if (x == lastX && (lastRaised || !mark.raised)) {
            continue;
        }
        lastX = x;
        lastRaised = mark.raised;
        QColor color = mark.raised ? kRaisedColor : kOtherColor;
        color.setAlpha(110);
        painter->setPen(QPen(color, 1));
        painter->drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        color.setAlpha(255);
        painter->setPen(Qt::NoPen);
        painter->setBrush(color);
        const QPointF foot(x, area.bottom());
        // A triangle 8 px tall and 8 px wide, with its point on the plot's bottom edge.
        painter->drawPolygon(QPolygonF(
            {foot, foot + QPointF(-kMarkHalfWidthPx, -8), foot + QPointF(kMarkHalfWidthPx, -8)}));
    }
    painter->restore();
}

QString AlarmMarksItem::TextNear(qreal x) const {
    QStringList texts;
    int more = 0;
    for (const Mark& mark : m_marks) {
        // Uses the unrounded position, within 4 px either side of the pointer.
        if (std::abs(XOf(mark.timeMs) - x) <= kMarkHalfWidthPx) {
            if (texts.size() < kMostTextsInTip) {
                texts << QDateTime::fromMSecsSinceEpoch(mark.timeMs)
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss  ")) +
                             mark.text;
            } else {
                // For example, 11 marks in reach give 8 lines followed by "(+3)".
                ++more;
            }
        }
    }
    if (more > 0) {
        texts << QStringLiteral("(+%1)").arg(more);
    }
    return texts.join(QLatin1Char('\n'));
}

void AlarmMarksItem::hoverMoveEvent(QGraphicsSceneHoverEvent* event) {
    // Rebuilt on every move; with no mark in reach the text is empty, which removes the tooltip.
    setToolTip(TextNear(event->pos().x()));
    QGraphicsItem::hoverMoveEvent(event);
}

}  // namespace qeb::ui
