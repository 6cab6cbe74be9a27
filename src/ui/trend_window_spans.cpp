/*
 * Sets which span of time the trend chart shows, and moves that span with the mouse. ShowLast,
 * ShowAll and ShowDay set the span from the controls and redraw at once. Wheel and drag events on
 * the chart's viewport pass through eventFilter to ZoomAround and PanBy, and both of these end in
 * SetView. SetView keeps the view from passing now, unchecks the range buttons and moves the axis
 * at once, but leaves reading the history again to a timer. m_followsNow records whether the view
 * ends at now.
 */
#include "ui/trend_window.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QMouseEvent>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/trend_lines.h"
#include "ui/trend_window_parts.h"

namespace qeb::ui {
namespace {

using namespace qeb::trend;
using namespace trend_window_parts;

// Widest span a zoom-out may reach: 50 years of 366 days, that is 50 × 366 × 86 400 000 ms.
constexpr qint64 kLongestSpanMs = 50 * 366 * kDayMs;
// One wheel notch narrows the span to this share around the cursor.
constexpr double kZoomPerNotch = 0.8;

}  // namespace

// The view ends at now and begins spanSecs earlier. For example, ShowLast(86400) at now = N gives
// N − 86 400 000 ms to N.
void TrendWindow::ShowLast(std::int64_t spanSecs) {
    if (m_store == nullptr) {
        return;
    }
    m_showing = Showing::History;
    const qint64 now = NowMs();
    m_viewFromMs = now - spanSecs * 1000;
    m_viewToMs = now;
    m_followsNow = true;
    // Checks the button whose seconds equal spanSecs, so a span that matches no choice leaves the
    // buttons as they were.
    for (int i = 0; i < static_cast<int>(std::size(kRangeChoices)); ++i) {
        if (kRangeChoices[i].secs == spanSecs) {
            m_ranges->button(i)->setChecked(true);
        }
    }
    UpdateControls();
    Redraw();
}

void TrendWindow::ShowAll() {
    if (m_store == nullptr) {
        return;
    }
    std::optional<std::int64_t> first;
    try {
        first = m_store->FirstHourSecs();
    } catch (const history::HistoryError& error) {
        ShowHistoryError(error);
        return;
    }
    const qint64 now = NowMs();
    m_showing = Showing::History;
    // Starts at the first stored hour, but at least one hour back, so the view is never shorter
    // than an hour. If the first hour is ten minutes ago, the view starts at now − 1 h. With no
    // history at all it shows the last day.
    m_viewFromMs = first ? std::min<qint64>(*first * 1000, now - kHourMs) : now - kDayMs;
    m_viewToMs = now;
    m_followsNow = true;
    // The "All" button is found as the last entry of kRangeChoices, so that entry must stay last.
    m_ranges->button(static_cast<int>(std::size(kRangeChoices)) - 1)->setChecked(true);
    UpdateControls();
    Redraw();
}

void TrendWindow::ShowDay(const QDate& day) {
    if (m_store == nullptr || !day.isValid()) {
        return;
    }
    m_showing = Showing::History;
    m_viewFromMs = day.startOfDay().toMSecsSinceEpoch();
    // Ends one second before the next day's start, so a day of 23 or 25 hours still ends on its
    // own date.
    m_viewToMs = day.addDays(1).startOfDay().toMSecsSinceEpoch() - 1000;
    m_followsNow = false;
    // The blocker keeps setDate from emitting the editor's change signal, since the day is being
    // set from code here.
    const QSignalBlocker quiet(m_day);
    m_day->setDate(day);
    UpdateControls();
    // An exclusive group does not let its checked button be unchecked, so exclusivity is lifted
    // while every button is cleared. A single day matches no range choice.
    m_ranges->setExclusive(false);
    for (QAbstractButton* button : m_ranges->buttons()) {
        button->setChecked(false);
    }
    m_ranges->setExclusive(true);
    Redraw();
}

qint64 TrendWindow::TimeAt(qreal x) const {
    const QRectF area = m_chart->plotArea();
    // Maps a chart x to a time by its share of the plot area's width, clamped to the area; a
    // zero-width area gives the middle. For example, x a quarter of the way across a 4 h view
    // gives m_viewFromMs + 1 h.
    const double share = area.width() > 0 ? (x - area.left()) / area.width() : 0.5;
    return m_viewFromMs + static_cast<qint64>(std::clamp(share, 0.0, 1.0) *
                                              static_cast<double>(m_viewToMs - m_viewFromMs));
}

void TrendWindow::SetView(qint64 fromMs, qint64 toMs) {
    const qint64 now = NowMs();
    // Nothing lies ahead of now: a view pushed past it stops there and follows new readings.
    if (toMs >= now) {
        // The whole view moves back by the overshoot, so its length stays the same. Asked for now
        // − 1 h + 10 s to now + 10 s, it becomes now − 1 h to now.
        fromMs -= toMs - now;
        toMs = now;
    }
    m_followsNow = toMs >= now;
    m_viewFromMs = fromMs;
    m_viewToMs = toMs;
    // The buttons are unchecked as in ShowDay, because a panned or zoomed span matches no range
    // choice.
    m_ranges->setExclusive(false);
    for (QAbstractButton* button : m_ranges->buttons()) {
        button->setChecked(false);
    }
    m_ranges->setExclusive(true);
    // The lines move with the axis at once; the history is read again when the hand rests.
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(fromMs),
                         QDateTime::fromMSecsSinceEpoch(toMs));
    RefreshItems();
    // Each call restarts the timer, so a run of wheel or drag events reads the history only once,
    // kRequeryDelayMs after the last event.
    m_requeryTimer->start(kRequeryDelayMs);
}

void TrendWindow::ZoomAround(double factor, qreal x) {
    const double span = static_cast<double>(m_viewToMs - m_viewFromMs);
    // The span is clamped before the pivot is placed, so a zoom that hits a limit still keeps the
    // time under the cursor in place.
    const double newSpan = std::clamp(span * factor, static_cast<double>(kShortestSpanMs),
                                      static_cast<double>(kLongestSpanMs));
    const qint64 pivot = TimeAt(x);
    // The pivot keeps its share of the span. In a 10 h view with the pivot 2 h in (share 0.2) and
    // a factor of 0.8, the new 8 h view starts 1.6 h before the pivot.
    const double share = span > 0 ? static_cast<double>(pivot - m_viewFromMs) / span : 0.5;
    const auto from = pivot - static_cast<qint64>(share * newSpan);
    SetView(from, from + static_cast<qint64>(newSpan));
}

void TrendWindow::PanBy(qreal dx) {
    const QRectF area = m_chart->plotArea();
    if (area.width() <= 0) {
        return;
    }
    // Dragging right (positive dx) moves the view earlier in time. A drag across the whole plot
    // width shifts the view by one full span.
    const auto shift =
        static_cast<qint64>(-dx / area.width() * static_cast<double>(m_viewToMs - m_viewFromMs));
    SetView(m_viewFromMs + shift, m_viewToMs + shift);
}

bool TrendWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only the chart's viewport is handled, and only while history is shown; a log view keeps the
    // default handling.
    if (watched != m_view->viewport() || m_showing != Showing::History) {
        return QWidget::eventFilter(watched, event);
    }
    const auto chartX = [this](const QPointF& viewportPos) {
        return m_chart->mapFromScene(m_view->mapToScene(viewportPos.toPoint())).x();
    };
    switch (event->type()) {
        case QEvent::Wheel: {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            // angleDelta counts eighths of a degree, with 120 for a usual notch. Two notches give
            // 0.8² = 0.64 of the span, and one notch the other way (−1) gives 1.25.
            const double notches = wheel->angleDelta().y() / 120.0;
            if (notches != 0) {
                ZoomAround(std::pow(kZoomPerNotch, notches), chartX(wheel->position()));
            }
            // The wheel event is taken here, so it does not also reach the view.
            return true;
        }
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) {
                break;
            }
            m_dragging = true;
            // Drag positions are kept in chart coordinates, so each move pans by the distance
            // since the previous one.
            m_dragX = chartX(mouse->position());
            m_view->viewport()->setCursor(Qt::ClosedHandCursor);
            return true;
        }
        case QEvent::MouseMove: {
            if (!m_dragging) {
                break;
            }
            const qreal x = chartX(static_cast<QMouseEvent*>(event)->position());
            PanBy(x - m_dragX);
            m_dragX = x;
            return true;
        }
        case QEvent::MouseButtonRelease:
            if (!m_dragging) {
                break;
            }
            m_dragging = false;
            m_view->viewport()->unsetCursor();
            return true;
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace qeb::ui
