/*
 * Turns the window's state into chart contents and status text. Redraw either reads a history
 * picture for the view span, merged per plot column and extended with this run's tail, or takes
 * this run's or the log's points. It then hands them to Draw, which converts them through
 * MakeTrendDrawing into stretches for the items and points for the strips, and sets the three
 * axes. DrawAlarms and UpdateStatus then describe the same m_picture.
 */
#include "ui/trend_window.h"

#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QTimer>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "ui/language_texts.h"
#include "ui/trend_drawing.h"
#include "ui/trend_lines.h"
#include "ui/trend_window_parts.h"

namespace qeb::ui {
namespace {

using namespace qeb::trend;
using namespace trend_window_parts;

// Added in pH units above and below the drawn values. For example, a line from 6.80 to 7.40 gets
// an axis from 6.75 to 7.45.
constexpr double kPhMargin = 0.05;

// %1 and %2 are the span's ends, %3 is the detail word and %4 is the number of rows read.
constexpr Phrase kHistoryStatus{"Historia %1 – %2 (%3: %4)", "History %1 – %2 (%3: %4)"};
constexpr Phrase kReadingsDetail{"pomiary", "readings"};
constexpr Phrase kMinutesDetail{"podsumowania minutowe", "minute summaries"};
constexpr Phrase kHoursDetail{"podsumowania godzinne", "hour summaries"};
constexpr Phrase kRaised{"alarm zgłoszony", "alarm raised"};
constexpr Phrase kAcknowledged{"alarm potwierdzony", "alarm acknowledged"};
constexpr Phrase kCleared{"alarm ustąpił", "alarm cleared"};

}  // namespace

std::size_t TrendWindow::StretchCount() const {
    return m_phLine->Stretches().size();
}

qint64 TrendWindow::NewestDrawnMs() const {
    const QList<QPolygonF>& lines = m_phLine->Stretches();
    // Points are in milliseconds since the epoch, so the last stretch's last x is that time. This
    // gives 0 when nothing is drawn.
    return lines.isEmpty() || lines.back().isEmpty() ? 0
                                                     : static_cast<qint64>(lines.back().back().x());
}

std::size_t TrendWindow::AlarmMarkCount() const {
    return m_alarmMarks->MarkCount();
}

QString TrendWindow::AlarmTextNear(qint64 timeMs) const {
    const QRectF area = m_chart->plotArea();
    // This uses the same linear mapping as the items. With an axis from 0 to 3,600,000 ms and a
    // plot left at 50 and 800 wide, 1,800,000 ms gives x = 450. The max with 1 avoids division by
    // zero on an empty span.
    const double span = static_cast<double>(m_timeAxis->max().toMSecsSinceEpoch() -
                                            m_timeAxis->min().toMSecsSinceEpoch());
    const qreal x =
        area.left() + static_cast<double>(timeMs - m_timeAxis->min().toMSecsSinceEpoch()) *
                          area.width() / std::max(1.0, span);
    return m_alarmMarks->TextNear(x);
}

void TrendWindow::ShowHistoryError(const history::HistoryError& error) {
    // Back to this run, so that the next reading does not ask the broken file again.
    m_showing = Showing::Live;
    m_picture = HistoryPicture();
    UpdateControls();
    Redraw();
    m_prompts.ShowError(QString::fromStdString(error.what()));
}

void TrendWindow::Redraw() {
    // This call does the re-read itself, so a pending requery would only repeat it.
    m_requeryTimer->stop();
    if (m_showing == Showing::History && m_store != nullptr) {
        const qint64 now = NowMs();
        if (m_followsNow) {
            // The span keeps its width and slides to end at now. For a one-hour span, 5 s later
            // both ends move on by 5000 ms.
            m_viewFromMs = now - (m_viewToMs - m_viewFromMs);
            m_viewToMs = now;
        }
        const history::TimeRange range{FloorSecs(m_viewFromMs), FloorSecs(m_viewToMs)};
        try {
            m_picture = ReadHistoryPicture(*m_store, range, Controller());
        } catch (const history::HistoryError& error) {
            ShowHistoryError(error);
            return;
        }
        // The merge is bounded by PlotColumns, so the drawn point count stays near one per pixel
        // column whatever the span.
        MergeSummariesPerColumn(m_picture, m_viewFromMs, m_viewToMs, PlotColumns());
        const std::optional<QString> controller = Controller();
        // This run's readings are those of the controller on the current port.
        if (m_viewToMs >= now - kLiveRedrawDelayMs &&
            (!controller || *controller == CurrentPort())) {
            AppendLiveTail(m_picture, m_live.Points(), range);
        }
        Draw(m_picture.points, m_picture.gapsBefore, m_picture.envelope, m_viewFromMs, m_viewToMs,
             true);
    } else {
        // This covers this run, a log, or a history view without a store. The picture is emptied
        // so that the alarm marks and status carry nothing from the history.
        m_picture = HistoryPicture();
        Draw(Shown(), {}, {}, 0, 0, false);
    }
    DrawAlarms();
    UpdateStatus();
}

void TrendWindow::Draw(const std::vector<TrendPoint>& all, const std::vector<std::size_t>& gaps,
                       const std::vector<PhEnvelope>& envelope, qint64 fromMs, qint64 toMs,
                       bool fixedSpan) {
    // A history view draws exactly its span. Other views fit the span to their points, given now.
    const TrendSpan span = fixedSpan ? TrendSpan{fromMs, toMs} : SpanOf(all, NowMs());
    const TrendDrawing drawing = MakeTrendDrawing(all, gaps, envelope, span, PlotColumns());
    m_drawnCount = drawing.pointCount;
    m_phLine->SetStretches(drawing.ph);
    m_phEnvelope->SetStretches(drawing.envelope);
    m_ppmLine->SetStretches(drawing.ppm);
    m_rangeBand->SetStretches(drawing.rangeBands);
    m_alarmLines->SetStretches(drawing.limits);
    m_o2Edge->replace(drawing.o2);
    m_co2Edge->replace(drawing.co2);
    const qint64 spanMs = span.lastMs - span.firstMs;
    // Spans over 60 days show dates, spans over a day show day and time, and shorter ones show the
    // time only. A 7-day span, for example, gets "dd.MM HH:mm".
    m_timeAxis->setFormat(spanMs > 60 * kDayMs ? QStringLiteral("yyyy-MM-dd")
                          : spanMs > kDayMs    ? QStringLiteral("dd.MM HH:mm")
                                               : QStringLiteral("HH:mm"));
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(span.firstMs),
                         QDateTime::fromMSecsSinceEpoch(span.lastMs));
    m_phAxis->setRange(drawing.phBottom - kPhMargin, drawing.phTop + kPhMargin);
    // The CO2 axis starts at 0 and gets 10% headroom, rounded up: 412 ppm gives 453.2 and then
    // 454. Without CO2 values it runs to 50.
    m_ppmAxis->setRange(0, drawing.ppmTop > 0 ? std::ceil(drawing.ppmTop * 1.1) : 50.0);
    // Needed because setRange changes the mapping but does not emit plotAreaChanged.
    RefreshItems();
}

void TrendWindow::DrawAlarms() {
    std::vector<AlarmMarksItem::Mark> marks;
    marks.reserve(m_picture.alarms.size());
    for (const history::AlarmEvent& event : m_picture.alarms) {
        // Only "raised" and "acknowledged" are matched. Every other event string is shown as
        // cleared.
        const bool raised = event.event == QLatin1String("raised");
        const Phrase& word = raised                                         ? kRaised
                             : event.event == QLatin1String("acknowledged") ? kAcknowledged
                                                                            : kCleared;
        // The history keeps seconds while the time axis uses milliseconds.
        marks.push_back({event.timeSecs * 1000, raised,
                         In(word, m_language) + QStringLiteral(": ") + event.text});
    }
    m_alarmMarks->SetMarks(std::move(marks));
}

void TrendWindow::UpdateStatus() {
    const QLocale locale(m_language == core::Language::Polish ? QLocale::Polish : QLocale::English);
    QString text;
    if (m_showing == Showing::History) {
        const Phrase& detail = m_picture.detail == HistoryDetail::Readings  ? kReadingsDetail
                               : m_picture.detail == HistoryDetail::Minutes ? kMinutesDetail
                                                                            : kHoursDetail;
        const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
        text = In(kHistoryStatus, m_language)
                   .arg(QDateTime::fromMSecsSinceEpoch(m_viewFromMs).toString(format),
                        QDateTime::fromMSecsSinceEpoch(m_viewToMs).toString(format),
                        In(detail, m_language),
                        locale.toString(static_cast<qulonglong>(m_picture.rowsRead)));
    } else if (m_showing == Showing::Live) {
        const std::vector<TrendPoint>& all = Shown();
        text = (In(Phrase{"%1 pomiarów tej sesji", "%1 readings of this run"}, m_language))
                   .arg(locale.toString(static_cast<qulonglong>(all.size())));
        // The second sentence is added only when the live series has thinned or dropped points.
        // Its placeholders are then the lowest left in text, so the arg call below fills them.
        if (m_live.ThinnedAwayCount() > 0 || m_live.DroppedCount() > 0) {
            text += In(Phrase{"; starsze niż doba przerzedzone (%1), starsze niż 7 dni "
                              "usunięte (%2)",
                              "; older than a day thinned (%1), older than 7 days "
                              "removed (%2)"},
                       m_language);
            text = text.arg(locale.toString(static_cast<qulonglong>(m_live.ThinnedAwayCount())),
                            locale.toString(static_cast<qulonglong>(m_live.DroppedCount())));
        }
    } else {
        text = (In(Phrase{"%1: %2 wierszy", "%1: %2 rows"}, m_language))
                   .arg(m_logName, locale.toString(static_cast<qulonglong>(m_logPoints.size())));
    }
    m_status->setText(text);
}

void TrendWindow::RefreshItems() {
    // The z values set in the constructor decide the stacking, so the order here does not matter.
    for (BrokenLineItem* item : {m_rangeBand, m_alarmLines, m_phEnvelope, m_ppmLine, m_phLine}) {
        item->Refresh();
    }
    m_alarmMarks->Refresh();
}

int TrendWindow::PlotColumns() const {
    // The plot is never wider than the view; a few points per pixel column draw the same line.
    return std::max(200, m_view->width());
}

}  // namespace qeb::ui
