#include "ui/trend_window.h"

#include <QAreaSeries>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QPen>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "trend/log_reader.h"
#include "ui/language_texts.h"
#include "ui/trend_drawing.h"
#include "ui/trend_lines.h"

namespace qeb::ui {
namespace {

using namespace qeb::trend;

const QColor kPhColor(0x1a, 0x31, 0x60);
const QColor kPpmColor(0xd3, 0x7a, 0x12);
const QColor kRangeColor(0x8f, 0xcf, 0x7a, 0x70);
const QColor kAlarmColor(0xc0, 0x39, 0x2b);
const QColor kO2Color(0x3d, 0x8e, 0xd8, 0x38);
const QColor kCo2Color(0x2e, 0x8b, 0x57, 0x38);
const QColor kEnvelopeColor(0x1a, 0x31, 0x60, 0x48);

constexpr qint64 kHourMs = 60LL * 60 * 1000;
constexpr qint64 kDayMs = 24 * kHourMs;
constexpr qint64 kLongestSpanMs = 50 * 366 * kDayMs;
constexpr std::int64_t kDaySecs = 24 * 60 * 60;
constexpr double kPhMargin = 0.05;
// One wheel notch narrows the span to this share around the cursor.
constexpr double kZoomPerNotch = 0.8;
// Hour summaries change little from one reading to the next: a wide view follows new readings
// at this pace, not at every frame.
constexpr int kWideLiveRedrawDelayMs = 5000;

constexpr Phrase kTitle{"Wykres pH - PH Controller Qeb-01", "pH chart - PH Controller Qeb-01"};
constexpr Phrase kOpenLog{"Otwórz plik pomiarów…", "Open log…"};
constexpr Phrase kSavePicture{"Zapisz obraz…", "Save picture…"};
constexpr Phrase kLive{"Bieżące pomiary", "This run"};
constexpr Phrase kImport{"Importuj pliki pomiarów…", "Import logs…"};
constexpr Phrase kImportFiles{"Pliki…", "Files…"};
constexpr Phrase kImportFolder{"Cały folder…", "A whole folder…"};
constexpr Phrase kExport{"Eksportuj…", "Export…"};
constexpr Phrase kExportReadings{"Pojedyncze pomiary…", "Single readings…"};
constexpr Phrase kExportSummaries{"Podsumowania minutowe…", "Minute summaries…"};
constexpr Phrase kDayHint{"Wybrany dzień", "A chosen day"};
constexpr Phrase kPhName{"pH", "pH"};
constexpr Phrase kPpmName{"CO2 [ppm]", "CO2 [ppm]"};
constexpr Phrase kRangeName{"Zakres pH", "pH range"};
constexpr Phrase kAlarmName{"Próg alarmu", "Alarm limits"};
constexpr Phrase kO2Name{"O2 włączone", "O2 on"};
constexpr Phrase kCo2Name{"CO2 włączone", "CO2 on"};
constexpr Phrase kTimeAxis{"Czas", "Time"};
constexpr Phrase kLogFilter{"Pliki pomiarów Qeb-01 (*.csv)", "Qeb-01 measurement logs (*.csv)"};
constexpr Phrase kPictureFilter{"Obraz PNG (*.png)", "PNG picture (*.png)"};
constexpr Phrase kPictureFailed{"Nie można zapisać obrazu:", "The picture cannot be written:"};
constexpr Phrase kHistoryStatus{"Historia %1 – %2 (%3: %4)", "History %1 – %2 (%3: %4)"};
constexpr Phrase kReadingsDetail{"pomiary", "readings"};
constexpr Phrase kMinutesDetail{"podsumowania minutowe", "minute summaries"};
constexpr Phrase kHoursDetail{"podsumowania godzinne", "hour summaries"};
constexpr Phrase kRaised{"alarm zgłoszony", "alarm raised"};
constexpr Phrase kAcknowledged{"alarm potwierdzony", "alarm acknowledged"};
constexpr Phrase kCleared{"alarm ustąpił", "alarm cleared"};

struct RangeChoice {
    Phrase text;
    std::int64_t secs;  // 0: everything
    const char* objectName;
};
constexpr RangeChoice kRangeChoices[] = {
    {{"1 h", "1 h"}, 60 * 60, "Range1h"},
    {{"24 h", "24 h"}, kDaySecs, "Range24h"},
    {{"7 dni", "7 days"}, 7 * kDaySecs, "Range7d"},
    {{"30 dni", "30 days"}, 30 * kDaySecs, "Range30d"},
    {{"1 rok", "1 year"}, 365 * kDaySecs, "Range1y"},
    {{"Wszystko", "All"}, 0, "RangeAll"},
};

qint64 NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

std::int64_t FloorSecs(qint64 ms) {
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

}  // namespace

TrendWindow::TrendWindow(const TrendSeries& live, core::Prompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window), m_live(live), m_prompts(prompts), m_transfer(*this, prompts) {
    setObjectName(QStringLiteral("TrendWindow"));
    resize(900, 560);

    m_chart = new QChart();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->setMargins(QMargins(4, 4, 4, 4));

    m_timeAxis = new QDateTimeAxis();
    m_timeAxis->setTickCount(9);
    m_phAxis = new QValueAxis();
    m_phAxis->setLabelFormat(QStringLiteral("%.2f"));
    m_phAxis->setTickCount(9);
    m_ppmAxis = new QValueAxis();
    m_ppmAxis->setLabelFormat(QStringLiteral("%.0f"));
    m_ppmAxis->setTickCount(9);
    m_ppmAxis->setGridLineVisible(false);
    m_ppmAxis->setLinePenColor(kPpmColor);
    m_ppmAxis->setLabelsColor(kPpmColor);
    m_stripAxis = new QValueAxis();
    m_stripAxis->setRange(0, 1);
    m_stripAxis->setVisible(false);
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_phAxis, Qt::AlignLeft);
    m_chart->addAxis(m_ppmAxis, Qt::AlignRight);
    m_chart->addAxis(m_stripAxis, Qt::AlignRight);

    auto attach = [this](QAbstractSeries* series, QValueAxis* valueAxis) {
        m_chart->addSeries(series);
        series->attachAxis(m_timeAxis);
        series->attachAxis(valueAxis);
    };
    auto strip = [&](QLineSeries*& edge, QAreaSeries*& area, const QColor& color) {
        edge = new QLineSeries(this);
        area = new QAreaSeries(edge);
        area->setColor(color);
        area->setBorderColor(Qt::transparent);
        attach(area, m_stripAxis);
    };
    // Drawn in this order: strips under the band, the band under the lines.
    strip(m_o2Edge, m_o2, kO2Color);
    strip(m_co2Edge, m_co2, kCo2Color);

    m_rangeLow = new QLineSeries(this);
    m_rangeHigh = new QLineSeries(this);
    m_range = new QAreaSeries(m_rangeHigh, m_rangeLow);
    m_range->setColor(kRangeColor);
    m_range->setBorderColor(kRangeColor.darker(140));
    attach(m_range, m_phAxis);

    QPen alarmPen(kAlarmColor);
    alarmPen.setStyle(Qt::DashLine);
    alarmPen.setWidthF(1.2);
    m_alarmLow = new QLineSeries();
    m_alarmHigh = new QLineSeries();
    for (QLineSeries* limit : {m_alarmLow, m_alarmHigh}) {
        limit->setPen(alarmPen);
        attach(limit, m_phAxis);
    }

    // The pH and CO2 lines break where readings are missing, which a QLineSeries cannot: they
    // are drawn by items of their own, and the two series stay empty for the legend.
    QPen ppmPen(kPpmColor);
    ppmPen.setWidthF(1.0);
    m_ppm = new QLineSeries();
    m_ppm->setPen(ppmPen);
    attach(m_ppm, m_ppmAxis);
    QPen phPen(kPhColor);
    phPen.setWidthF(1.6);
    m_ph = new QLineSeries();
    m_ph->setPen(phPen);
    attach(m_ph, m_phAxis);
    m_ppmLine = new BrokenLineItem(*m_chart, *m_timeAxis, *m_ppmAxis);
    m_ppmLine->SetPen(ppmPen);
    m_phLine = new BrokenLineItem(*m_chart, *m_timeAxis, *m_phAxis);
    m_phLine->SetPen(phPen);
    m_phEnvelope = new BrokenLineItem(*m_chart, *m_timeAxis, *m_phAxis);
    m_phEnvelope->SetPen(Qt::NoPen);
    m_phEnvelope->SetFill(kEnvelopeColor);
    // The range and the limits end at a pause as the lines do: the series above stay empty
    // for the legend.
    m_rangeBand = new BrokenLineItem(*m_chart, *m_timeAxis, *m_phAxis);
    m_rangeBand->SetPen(QPen(kRangeColor.darker(140)));
    m_rangeBand->SetFill(kRangeColor);
    m_alarmLines = new BrokenLineItem(*m_chart, *m_timeAxis, *m_phAxis);
    m_alarmLines->SetPen(alarmPen);
    m_alarmMarks = new AlarmMarksItem(*m_chart, *m_timeAxis);
    // Above the series (the output strips), which QtCharts stacks below 10.
    m_rangeBand->setZValue(17);
    m_alarmLines->setZValue(18);
    m_phEnvelope->setZValue(19);
    m_ppmLine->setZValue(20);
    m_phLine->setZValue(21);
    m_alarmMarks->setZValue(22);
    connect(m_chart, &QChart::plotAreaChanged, this, &TrendWindow::RefreshItems);

    // One legend entry for the two limits.
    for (QLegendMarker* marker : m_chart->legend()->markers(m_alarmHigh)) {
        marker->setVisible(false);
    }

    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("TrendChart"));
    m_view->setRenderHint(QPainter::Antialiasing, false);
    m_view->viewport()->installEventFilter(this);

    // The history's spans, the chosen day, import and export: shown while a history is open.
    m_historyBar = new QWidget(this);
    m_historyBar->setObjectName(QStringLiteral("HistoryBar"));
    auto* historyRow = new QHBoxLayout(m_historyBar);
    historyRow->setContentsMargins(0, 0, 0, 0);
    m_ranges = new QButtonGroup(this);
    int id = 0;
    for (const RangeChoice& choice : kRangeChoices) {
        auto* button = new QPushButton(m_historyBar);
        button->setObjectName(QLatin1String(choice.objectName));
        button->setCheckable(true);
        m_ranges->addButton(button, id++);
        historyRow->addWidget(button);
    }
    connect(m_ranges, &QButtonGroup::idClicked, this, [this](int chosen) {
        const std::int64_t secs = kRangeChoices[chosen].secs;
        if (secs == 0) {
            ShowAll();
        } else {
            ShowLast(secs);
        }
    });
    m_day = new QDateEdit(QDate::currentDate(), m_historyBar);
    m_day->setObjectName(QStringLiteral("DayEdit"));
    m_day->setCalendarPopup(true);
    m_day->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    connect(m_day, &QDateEdit::dateChanged, this, &TrendWindow::ShowDay);
    historyRow->addWidget(m_day);
    historyRow->addStretch(1);
    m_importButton = new QPushButton(m_historyBar);
    m_importButton->setObjectName(QStringLiteral("ImportButton"));
    auto* importMenu = new QMenu(m_importButton);
    QAction* importFiles = importMenu->addAction(QString());
    importFiles->setObjectName(QStringLiteral("ImportFilesAction"));
    QAction* importFolder = importMenu->addAction(QString());
    importFolder->setObjectName(QStringLiteral("ImportFolderAction"));
    connect(importFiles, &QAction::triggered, this, [this] { ChooseAndImport(false); });
    connect(importFolder, &QAction::triggered, this, [this] { ChooseAndImport(true); });
    m_importButton->setMenu(importMenu);
    historyRow->addWidget(m_importButton);
    m_exportButton = new QPushButton(m_historyBar);
    m_exportButton->setObjectName(QStringLiteral("ExportButton"));
    // Single readings leave the history after keep_readings_days; their minute summaries are
    // what an older span still has to export.
    auto* exportMenu = new QMenu(m_exportButton);
    QAction* exportReadings = exportMenu->addAction(QString());
    exportReadings->setObjectName(QStringLiteral("ExportReadingsAction"));
    QAction* exportSummaries = exportMenu->addAction(QString());
    exportSummaries->setObjectName(QStringLiteral("ExportSummariesAction"));
    connect(exportReadings, &QAction::triggered, this,
            [this] { Export(history::ExportKind::Readings); });
    connect(exportSummaries, &QAction::triggered, this,
            [this] { Export(history::ExportKind::MinuteSummaries); });
    m_exportButton->setMenu(exportMenu);
    historyRow->addWidget(m_exportButton);

    m_openLog = new QPushButton(this);
    m_openLog->setObjectName(QStringLiteral("OpenLogButton"));
    connect(m_openLog, &QPushButton::clicked, this, &TrendWindow::OpenLog);
    m_savePicture = new QPushButton(this);
    m_savePicture->setObjectName(QStringLiteral("SavePictureButton"));
    connect(m_savePicture, &QPushButton::clicked, this, &TrendWindow::SavePicture);
    m_liveButton = new QPushButton(this);
    m_liveButton->setObjectName(QStringLiteral("LiveButton"));
    connect(m_liveButton, &QPushButton::clicked, this, &TrendWindow::ShowLive);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("TrendStatus"));

    auto* buttons = new QHBoxLayout();
    buttons->addWidget(m_liveButton);
    buttons->addWidget(m_openLog);
    buttons->addWidget(m_savePicture);
    buttons->addWidget(m_status, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_historyBar);
    layout->addWidget(m_view, 1);
    layout->addLayout(buttons);

    m_liveTimer = new QTimer(this);
    m_liveTimer->setSingleShot(true);
    connect(m_liveTimer, &QTimer::timeout, this, [this] {
        if (m_showing != Showing::Log) {
            Redraw();
        }
    });
    m_requeryTimer = new QTimer(this);
    m_requeryTimer->setSingleShot(true);
    connect(m_requeryTimer, &QTimer::timeout, this, &TrendWindow::Redraw);

    ApplyTexts();
    UpdateControls();
    Redraw();
}

void TrendWindow::SetLanguage(core::Language language) {
    if (language != m_language) {
        m_language = language;
        ApplyTexts();
    }
}

void TrendWindow::ApplyTexts() {
    setWindowTitle(In(kTitle, m_language));
    m_openLog->setText(In(kOpenLog, m_language));
    m_savePicture->setText(In(kSavePicture, m_language));
    m_liveButton->setText(In(kLive, m_language));
    m_importButton->setText(In(kImport, m_language));
    m_importButton->menu()->actions()[0]->setText(In(kImportFiles, m_language));
    m_importButton->menu()->actions()[1]->setText(In(kImportFolder, m_language));
    m_exportButton->setText(In(kExport, m_language));
    m_exportButton->menu()->actions()[0]->setText(In(kExportReadings, m_language));
    m_exportButton->menu()->actions()[1]->setText(In(kExportSummaries, m_language));
    m_day->setToolTip(In(kDayHint, m_language));
    for (int i = 0; i < static_cast<int>(std::size(kRangeChoices)); ++i) {
        m_ranges->button(i)->setText(In(kRangeChoices[i].text, m_language));
    }
    m_ph->setName(In(kPhName, m_language));
    m_ppm->setName(In(kPpmName, m_language));
    m_range->setName(In(kRangeName, m_language));
    m_alarmLow->setName(In(kAlarmName, m_language));
    m_o2->setName(In(kO2Name, m_language));
    m_co2->setName(In(kCo2Name, m_language));
    m_timeAxis->setTitleText(In(kTimeAxis, m_language));
    m_phAxis->setTitleText(In(kPhName, m_language));
    m_ppmAxis->setTitleText(In(kPpmName, m_language));
    DrawAlarms();
    UpdateStatus();
}

void TrendWindow::UpdateControls() {
    m_historyBar->setVisible(m_store != nullptr);
    m_liveButton->setEnabled(m_showing != Showing::Live);
    if (m_showing != Showing::History) {
        // No span button stands for what is shown.
        m_ranges->setExclusive(false);
        for (QAbstractButton* button : m_ranges->buttons()) {
            button->setChecked(false);
        }
        m_ranges->setExclusive(true);
    }
}

void TrendWindow::SetHistory(history::HistoryStore* store) {
    const bool hadHistory = m_store != nullptr;
    m_store = store;
    m_picture = HistoryPicture();
    if (m_store == nullptr) {
        if (m_showing == Showing::History) {
            ShowLive();
        }
        UpdateControls();
        return;
    }
    UpdateControls();
    if (m_showing == Showing::History) {
        Redraw();
    } else if (!hadHistory && m_showing == Showing::Live) {
        // With a history the window opens on the last day, this run's tail included.
        ShowLast(kDaySecs);
    }
}

const std::vector<TrendPoint>& TrendWindow::Shown() const {
    return m_showing == Showing::Log ? m_logPoints : m_live.Points();
}

void TrendWindow::LiveChanged() {
    if (!isVisible() || m_liveTimer->isActive() || m_showing == Showing::Log) {
        return;
    }
    if (m_showing == Showing::History) {
        const qint64 now = NowMs();
        if (!m_followsNow && (now < m_viewFromMs || now > m_viewToMs)) {
            return;
        }
        m_liveTimer->start(m_picture.detail == HistoryDetail::Hours ? kWideLiveRedrawDelayMs
                                                                    : kLiveRedrawDelayMs);
        return;
    }
    m_liveTimer->start(kLiveRedrawDelayMs);
}

void TrendWindow::ShowLive() {
    m_showing = Showing::Live;
    m_logPoints.clear();
    m_logName.clear();
    m_picture = HistoryPicture();
    UpdateControls();
    Redraw();
}

void TrendWindow::ShowLast(std::int64_t spanSecs) {
    if (m_store == nullptr) {
        return;
    }
    m_showing = Showing::History;
    const qint64 now = NowMs();
    m_viewFromMs = now - spanSecs * 1000;
    m_viewToMs = now;
    m_followsNow = true;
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
    m_viewFromMs = first ? std::min<qint64>(*first * 1000, now - kHourMs) : now - kDayMs;
    m_viewToMs = now;
    m_followsNow = true;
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
    m_viewToMs = day.addDays(1).startOfDay().toMSecsSinceEpoch() - 1000;
    m_followsNow = false;
    const QSignalBlocker quiet(m_day);
    m_day->setDate(day);
    UpdateControls();
    m_ranges->setExclusive(false);
    for (QAbstractButton* button : m_ranges->buttons()) {
        button->setChecked(false);
    }
    m_ranges->setExclusive(true);
    Redraw();
}

std::size_t TrendWindow::StretchCount() const {
    return m_phLine->Stretches().size();
}

qint64 TrendWindow::NewestDrawnMs() const {
    const QList<QPolygonF>& lines = m_phLine->Stretches();
    return lines.isEmpty() || lines.back().isEmpty() ? 0
                                                     : static_cast<qint64>(lines.back().back().x());
}

std::size_t TrendWindow::AlarmMarkCount() const {
    return m_alarmMarks->MarkCount();
}

QString TrendWindow::AlarmTextNear(qint64 timeMs) const {
    const QRectF area = m_chart->plotArea();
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
    m_requeryTimer->stop();
    if (m_showing == Showing::History && m_store != nullptr) {
        const qint64 now = NowMs();
        if (m_followsNow) {
            m_viewFromMs = now - (m_viewToMs - m_viewFromMs);
            m_viewToMs = now;
        }
        const history::TimeRange range{FloorSecs(m_viewFromMs), FloorSecs(m_viewToMs)};
        try {
            m_picture = ReadHistoryPicture(*m_store, range);
        } catch (const history::HistoryError& error) {
            ShowHistoryError(error);
            return;
        }
        MergeSummariesPerColumn(m_picture, m_viewFromMs, m_viewToMs, PlotColumns());
        if (m_viewToMs >= now - kLiveRedrawDelayMs) {
            AppendLiveTail(m_picture, m_live.Points(), range);
        }
        Draw(m_picture.points, m_picture.gapsBefore, m_picture.envelope, m_viewFromMs, m_viewToMs,
             true);
    } else {
        m_picture = HistoryPicture();
        Draw(Shown(), {}, {}, 0, 0, false);
    }
    DrawAlarms();
    UpdateStatus();
}

void TrendWindow::Draw(const std::vector<TrendPoint>& all, const std::vector<std::size_t>& gaps,
                       const std::vector<PhEnvelope>& envelope, qint64 fromMs, qint64 toMs,
                       bool fixedSpan) {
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
    m_timeAxis->setFormat(spanMs > 60 * kDayMs ? QStringLiteral("yyyy-MM-dd")
                          : spanMs > kDayMs    ? QStringLiteral("dd.MM HH:mm")
                                               : QStringLiteral("HH:mm"));
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(span.firstMs),
                         QDateTime::fromMSecsSinceEpoch(span.lastMs));
    m_phAxis->setRange(drawing.phBottom - kPhMargin, drawing.phTop + kPhMargin);
    m_ppmAxis->setRange(0, drawing.ppmTop > 0 ? std::ceil(drawing.ppmTop * 1.1) : 50.0);
    RefreshItems();
}

void TrendWindow::DrawAlarms() {
    std::vector<AlarmMarksItem::Mark> marks;
    marks.reserve(m_picture.alarms.size());
    for (const history::AlarmEvent& event : m_picture.alarms) {
        const bool raised = event.event == QLatin1String("raised");
        const Phrase& word = raised                                         ? kRaised
                             : event.event == QLatin1String("acknowledged") ? kAcknowledged
                                                                            : kCleared;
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
    for (BrokenLineItem* item : {m_rangeBand, m_alarmLines, m_phEnvelope, m_ppmLine, m_phLine}) {
        item->Refresh();
    }
    m_alarmMarks->Refresh();
}

int TrendWindow::PlotColumns() const {
    // The plot is never wider than the view; a few points per pixel column draw the same line.
    return std::max(200, m_view->width());
}

qint64 TrendWindow::TimeAt(qreal x) const {
    const QRectF area = m_chart->plotArea();
    const double share = area.width() > 0 ? (x - area.left()) / area.width() : 0.5;
    return m_viewFromMs + static_cast<qint64>(std::clamp(share, 0.0, 1.0) *
                                              static_cast<double>(m_viewToMs - m_viewFromMs));
}

void TrendWindow::SetView(qint64 fromMs, qint64 toMs) {
    const qint64 now = NowMs();
    // Nothing lies ahead of now: a view pushed past it stops there and follows new readings.
    if (toMs >= now) {
        fromMs -= toMs - now;
        toMs = now;
    }
    m_followsNow = toMs >= now;
    m_viewFromMs = fromMs;
    m_viewToMs = toMs;
    m_ranges->setExclusive(false);
    for (QAbstractButton* button : m_ranges->buttons()) {
        button->setChecked(false);
    }
    m_ranges->setExclusive(true);
    // The lines move with the axis at once; the history is read again when the hand rests.
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(fromMs),
                         QDateTime::fromMSecsSinceEpoch(toMs));
    RefreshItems();
    m_requeryTimer->start(kRequeryDelayMs);
}

void TrendWindow::ZoomAround(double factor, qreal x) {
    const double span = static_cast<double>(m_viewToMs - m_viewFromMs);
    const double newSpan = std::clamp(span * factor, static_cast<double>(kShortestSpanMs),
                                      static_cast<double>(kLongestSpanMs));
    const qint64 pivot = TimeAt(x);
    const double share = span > 0 ? static_cast<double>(pivot - m_viewFromMs) / span : 0.5;
    const auto from = pivot - static_cast<qint64>(share * newSpan);
    SetView(from, from + static_cast<qint64>(newSpan));
}

void TrendWindow::PanBy(qreal dx) {
    const QRectF area = m_chart->plotArea();
    if (area.width() <= 0) {
        return;
    }
    const auto shift =
        static_cast<qint64>(-dx / area.width() * static_cast<double>(m_viewToMs - m_viewFromMs));
    SetView(m_viewFromMs + shift, m_viewToMs + shift);
}

bool TrendWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_view->viewport() || m_showing != Showing::History) {
        return QWidget::eventFilter(watched, event);
    }
    const auto chartX = [this](const QPointF& viewportPos) {
        return m_chart->mapFromScene(m_view->mapToScene(viewportPos.toPoint())).x();
    };
    switch (event->type()) {
        case QEvent::Wheel: {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            const double notches = wheel->angleDelta().y() / 120.0;
            if (notches != 0) {
                ZoomAround(std::pow(kZoomPerNotch, notches), chartX(wheel->position()));
            }
            return true;
        }
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) {
                break;
            }
            m_dragging = true;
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

void TrendWindow::OpenLog() {
    const std::optional<QString> path = m_prompts.ChooseFileToOpen(
        {QDir::currentPath(), In(kLogFilter, m_language), QString(), QStringLiteral("csv")});
    if (!path) {
        return;
    }
    try {
        m_logPoints = ReadMeasurementLog(*path);
    } catch (const LogReadError& error) {
        // What was shown stays shown.
        m_prompts.ShowMessage(LogRefusalText(*path, error, m_language));
        return;
    }
    m_logName = QFileInfo(*path).fileName();
    m_showing = Showing::Log;
    UpdateControls();
    Redraw();
}

void TrendWindow::SavePicture() {
    const std::optional<QString> path =
        m_prompts.ChooseFileToSave({QDir::currentPath(), In(kPictureFilter, m_language),
                                    QStringLiteral("qeb01-ph"), QStringLiteral("png")});
    if (!path) {
        return;
    }
    const QPixmap picture = m_view->grab();
    if (!picture.save(*path, "PNG")) {
        m_prompts.ShowError(In(kPictureFailed, m_language) + QStringLiteral("\n") + *path);
    }
}

void TrendWindow::ChooseAndImport(bool folder) {
    QStringList paths;
    if (m_importChooser) {
        paths = m_importChooser(folder);
    } else if (folder) {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, In(kImport, m_language), QDir::currentPath());
        if (!chosen.isEmpty()) {
            paths << chosen;
        }
    } else {
        paths = QFileDialog::getOpenFileNames(this, In(kImport, m_language), QDir::currentPath(),
                                              In(kLogFilter, m_language));
    }
    if (!paths.isEmpty()) {
        ImportLogs(paths);
    }
}

void TrendWindow::ImportLogs(const QStringList& paths) {
    if (m_store == nullptr) {
        return;
    }
    if (m_transfer.Import(*m_store, paths, m_language) > 0) {
        // Imported logs are often older than the span on screen: everything shows them.
        ShowAll();
    } else if (m_showing == Showing::History) {
        Redraw();
    }
}

void TrendWindow::Export(history::ExportKind kind) {
    if (m_store == nullptr) {
        return;
    }
    const history::TimeRange range{FloorSecs(m_timeAxis->min().toMSecsSinceEpoch()),
                                   FloorSecs(m_timeAxis->max().toMSecsSinceEpoch())};
    m_transfer.Export(*m_store, range, kind, m_language);
}

}  // namespace qeb::ui
