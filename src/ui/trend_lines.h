#pragma once

#include <QGraphicsItem>
#include <QList>
#include <QPen>
#include <QPolygonF>
#include <QString>
#include <vector>

class QChart;
class QDateTimeAxis;
class QValueAxis;

namespace qeb::ui {

// A line on the chart's plot area that may break: QLineSeries joins every point to the next,
// which would draw a line across the hours the program was closed. Points are (milliseconds
// since the epoch, value) on the chart's time axis and one value axis; the item maps them at
// each paint, so a resize or a new axis range needs no new points.
class BrokenLineItem : public QGraphicsItem {
public:
    BrokenLineItem(QChart& chart, const QDateTimeAxis& time, const QValueAxis& values);

    void SetPen(const QPen& pen);
    // Filled polygons instead of lines: a band.
    void SetFill(const QColor& color);
    // One polyline (or polygon) per stretch; a stretch of one point is drawn as a dot.
    void SetStretches(QList<QPolygonF> stretches);
    const QList<QPolygonF>& Stretches() const { return m_stretches; }
    // The chart's plot area moved or the axes changed.
    void Refresh();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QChart& m_chart;
    const QDateTimeAxis& m_time;
    const QValueAxis& m_values;
    QPen m_pen;
    QColor m_fill;
    QList<QPolygonF> m_stretches;
    QRectF m_area;
};

// Alarm events on the time axis: a thin red line across the plot and a small mark at its foot;
// resting the mouse on a mark shows the events behind it.
class AlarmMarksItem : public QGraphicsItem {
public:
    struct Mark {
        qint64 timeMs = 0;
        bool raised = false;  // raised alarms are red; acknowledgements and clearings grey
        QString text;
    };

    AlarmMarksItem(QChart& chart, const QDateTimeAxis& time);

    void SetMarks(std::vector<Mark> marks);
    std::size_t MarkCount() const { return m_marks.size(); }
    // The tooltip for a point of the plot area: the events within a few pixels of it.
    QString TextNear(qreal x) const;
    void Refresh();

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;

private:
    qreal XOf(qint64 timeMs) const;

    QChart& m_chart;
    const QDateTimeAxis& m_time;
    std::vector<Mark> m_marks;
    QRectF m_area;
};

}  // namespace qeb::ui
