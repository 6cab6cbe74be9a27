/*
 * Builds the pH trend window and switches what it shows between this run's readings, a log file
 * and the history. One QChart holds a time axis, a pH axis, a CO2 axis and a hidden 0–1 axis for
 * the output strips. Its QtCharts series give the legend entries and the O2/CO2 strips, while the
 * pH and CO2 lines, the pH envelope, the range band, the limits and the alarm marks are drawn by
 * BrokenLineItem and AlarmMarksItem objects, which RefreshItems re-maps when the plot area
 * changes. Two single-shot timers gather redraw requests so that each burst ends in one Redraw.
 */
#include "ui/trend_window.h"

#include <QAreaSeries>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QPen>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include "ui/language_texts.h"
#include "ui/trend_lines.h"
#include "ui/trend_window_parts.h"

namespace qeb::ui {
namespace {

using namespace qeb::trend;
using namespace trend_window_parts;

// A QColor with a fourth argument carries alpha, so the strips, the range band and the envelope
// are translucent and let what lies under them show through.
const QColor kPhColor(0x1a, 0x31, 0x60);
const QColor kPpmColor(0xd3, 0x7a, 0x12);
const QColor kRangeColor(0x8f, 0xcf, 0x7a, 0x70);
const QColor kAlarmColor(0xc0, 0x39, 0x2b);
const QColor kO2Color(0x3d, 0x8e, 0xd8, 0x38);
const QColor kCo2Color(0x2e, 0x8b, 0x57, 0x38);
const QColor kEnvelopeColor(0x1a, 0x31, 0x60, 0x48);

// Hour summaries change little from one reading to the next: a wide view follows new readings
// at this pace, not at every frame.
constexpr int kWideLiveRedrawDelayMs = 5000;

// Each Phrase holds the Polish text first and the English one second. In() picks one by
// m_language, and ApplyTexts sets them all again whenever the language changes.
constexpr Phrase kTitle{"Wykres pH - PH Controller Qeb-01", "pH chart - PH Controller Qeb-01"};
constexpr Phrase kOpenLog{"Otwórz plik pomiarów…", "Open log…"};
constexpr Phrase kSavePicture{"Zapisz obraz…", "Save picture…"};
constexpr Phrase kLive{"Bieżące pomiary", "This run"};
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
constexpr Phrase kControllerHint{"Sterownik, którego pomiary pokazuje wykres i zapisuje eksport",
                                 "The controller whose readings the chart shows and the export "
                                 "writes"};

}  // namespace

// m_transfer is bound to this window before the body runs. The body must create every widget it
// uses before the ApplyTexts, UpdateControls and Redraw calls at its end, since those calls
// dereference the widgets without checking.
TrendWindow::TrendWindow(const TrendSeries& live, core::Prompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window), m_live(live), m_prompts(prompts), m_transfer(*this, prompts) {
    setObjectName(QStringLiteral("TrendWindow"));
    resize(900, 560);

    // Redraw replaces series and axis ranges as often as every kLiveRedrawDelayMs, and each of
    // those changes would otherwise be animated.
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
    // The strips are measured against this hidden 0–1 axis, so their height stays fixed whatever
    // range the pH and CO2 axes get.
    m_stripAxis = new QValueAxis();
    m_stripAxis->setRange(0, 1);
    m_stripAxis->setVisible(false);
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_phAxis, Qt::AlignLeft);
    m_chart->addAxis(m_ppmAxis, Qt::AlignRight);
    m_chart->addAxis(m_stripAxis, Qt::AlignRight);

    // The chart must hold a series before attachAxis can bind it to the chart's axes. Every series
    // shares the time axis and gets one value axis.
    auto attach = [this](QAbstractSeries* series, QValueAxis* valueAxis) {
        m_chart->addSeries(series);
        series->attachAxis(m_timeAxis);
        series->attachAxis(valueAxis);
    };
    // An area series with only an upper series fills down to zero, so the edge line's values alone
    // give the strip's shape. The transparent border leaves only the fill.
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
    // The area series fills between the high and low series. darker(140) divides the fill's
    // brightness by 1.4, which gives the border its shade.
    m_range = new QAreaSeries(m_rangeHigh, m_rangeLow);
    m_range->setColor(kRangeColor);
    m_range->setBorderColor(kRangeColor.darker(140));
    attach(m_range, m_phAxis);

    QPen alarmPen(kAlarmColor);
    alarmPen.setStyle(Qt::DashLine);
    alarmPen.setWidthF(1.2);
    m_alarmLow = new QLineSeries();
    m_alarmHigh = new QLineSeries();
    // Both limits use one dashed pen. Only m_alarmLow gets a name in ApplyTexts, and m_alarmHigh's
    // legend marker is hidden below.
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
    // The CO2 item maps its points against m_ppmAxis and every other item against m_phAxis, so
    // each item's y values must be in its own axis's unit.
    m_ppmLine = new BrokenLineItem(*m_chart, *m_timeAxis, *m_ppmAxis);
    m_ppmLine->SetPen(ppmPen);
    m_phLine = new BrokenLineItem(*m_chart, *m_timeAxis, *m_phAxis);
    m_phLine->SetPen(phPen);
    // With no pen and only a fill, each envelope stretch is painted as a shaded polygon on the pH
    // axis.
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
    // A resize or a legend change moves the plot area and the items would keep the old rectangle.
    // Axis range changes do not emit this signal, which is why Draw calls RefreshItems itself.
    connect(m_chart, &QChart::plotAreaChanged, this, &TrendWindow::RefreshItems);

    // One legend entry for the two limits.
    for (QLegendMarker* marker : m_chart->legend()->markers(m_alarmHigh)) {
        // markers() is asked for m_alarmHigh only, so hiding these leaves m_alarmLow's single
        // entry, named for both limits.
        marker->setVisible(false);
    }

    m_view = new QChartView(m_chart, this);
    m_view->setObjectName(QStringLiteral("TrendChart"));
    m_view->setRenderHint(QPainter::Antialiasing, false);
    // Mouse and wheel events over the chart pass through this window's eventFilter first.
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
        // Button ids are the indices into kRangeChoices, which lets idClicked pick the choice back
        // and lets ApplyTexts label button i from kRangeChoices[i].
        m_ranges->addButton(button, id++);
        historyRow->addWidget(button);
    }
    // A choice of 0 seconds means the whole history. Any other choice shows that many seconds up
    // to now, for example 3600 for the last hour.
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
    // dateChanged fires for dates set by code as well as by the keeper, and either way ShowDay
    // shows that day at once. The edit starts on today.
    connect(m_day, &QDateEdit::dateChanged, this, &TrendWindow::ShowDay);
    historyRow->addWidget(m_day);
    // The combo stays hidden until RefreshControllers finds more than one port. activated fires
    // only on the keeper's choice, not on setCurrentIndex, so refilling the list never triggers a
    // redraw. Item data holds the port and the text may be a phrase for an empty port.
    m_controllers = new QComboBox(m_historyBar);
    m_controllers->setObjectName(QStringLiteral("ControllerChoice"));
    m_controllers->setVisible(false);
    connect(m_controllers, &QComboBox::activated, this,
            [this](int index) { ChooseController(m_controllers->itemData(index).toString()); });
    historyRow->addWidget(m_controllers);
    historyRow->addStretch(1);
    m_importButton = new QPushButton(m_historyBar);
    m_importButton->setObjectName(QStringLiteral("ImportButton"));
    auto* importMenu = new QMenu(m_importButton);
    // The actions are created with empty text, which ApplyTexts fills by index: 0 is files and 1
    // is folder, so this order must not change.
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
    // ApplyTexts labels these by index as well: 0 is single readings and 1 is minute summaries.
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

    // LiveChanged starts this timer only while it is idle, so readings arriving during the delay
    // share one Redraw. With readings every 100 ms and a 500 ms delay, that gives about one Redraw
    // in five readings.
    m_liveTimer = new QTimer(this);
    m_liveTimer->setSingleShot(true);
    connect(m_liveTimer, &QTimer::timeout, this, [this] {
        // A log may have been opened while the timer ran, and a log view takes no live readings.
        if (m_showing != Showing::Log) {
            Redraw();
        }
    });
    // Redraw stops this timer first, so a pending re-read is dropped once any Redraw has run.
    m_requeryTimer = new QTimer(this);
    m_requeryTimer->setSingleShot(true);
    connect(m_requeryTimer, &QTimer::timeout, this, &TrendWindow::Redraw);

    m_transfer.SetOnImported([this](int added) {
        if (added > 0) {
            // Imported logs are often older than the span on screen: everything shows them.
            RefreshControllers();
            ShowAll();
        } else if (m_showing == Showing::History) {
            Redraw();
        }
    });

    // ApplyTexts also fills the controller list, the alarm marks and the status, so it needs every
    // widget. Redraw comes last and fills the chart.
    ApplyTexts();
    UpdateControls();
    Redraw();
}

void TrendWindow::SetLanguage(core::Language language) {
    // ApplyTexts rebuilds the controller list and the alarm marks as well as the labels, so the
    // check skips that work when nothing changes.
    if (language != m_language) {
        m_language = language;
        ApplyTexts();
    }
}

// The controller list and the alarm marks are rebuilt here because their texts contain translated
// phrases: the label for an empty port and the event words.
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
    m_controllers->setToolTip(In(kControllerHint, m_language));
    RefreshControllers();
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
    // The span buttons, the day, the controller choice, import and export all need a store, so the
    // whole bar hides without one.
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
    // A picture from the previous store must not stay on screen, and its alarms and detail would
    // be wrong for the new one.
    m_picture = HistoryPicture();
    if (m_store == nullptr) {
        // Without a store a history view has nothing to read, so it falls back to this run. A log
        // view keeps its file.
        if (m_showing == Showing::History) {
            ShowLive();
        }
        UpdateControls();
        return;
    }
    RefreshControllers();
    UpdateControls();
    // A new store while the history is shown re-reads the same span. A log view is left alone.
    if (m_showing == Showing::History) {
        Redraw();
    } else if (!hadHistory && m_showing == Showing::Live) {
        // With a history the window opens on the last day, this run's tail included.
        ShowLast(kDaySecs);
    }
}

// History views also return the live points, but Redraw draws those from m_picture, not from this.
const std::vector<TrendPoint>& TrendWindow::Shown() const {
    return m_showing == Showing::Log ? m_logPoints : m_live.Points();
}

void TrendWindow::LiveChanged() {
    // A hidden window does no work and picks up the newest points at its next Redraw. A running
    // timer already covers this reading.
    if (!isVisible() || m_liveTimer->isActive() || m_showing == Showing::Log) {
        return;
    }
    if (m_showing == Showing::History) {
        const qint64 now = NowMs();
        // A fixed span that does not contain now, such as yesterday's day view, cannot show a new
        // reading, so nothing is redrawn.
        if (!m_followsNow && (now < m_viewFromMs || now > m_viewToMs)) {
            return;
        }
        // Hour summaries wait 5000 ms and finer views wait kLiveRedrawDelayMs.
        m_liveTimer->start(m_picture.detail == HistoryDetail::Hours ? kWideLiveRedrawDelayMs
                                                                    : kLiveRedrawDelayMs);
        return;
    }
    m_liveTimer->start(kLiveRedrawDelayMs);
}

void TrendWindow::ShowLive() {
    m_showing = Showing::Live;
    // The log's points and name, and any history picture, are cleared so that Shown, the status
    // and the alarm marks all describe this run.
    m_logPoints.clear();
    m_logName.clear();
    m_picture = HistoryPicture();
    UpdateControls();
    Redraw();
}

}  // namespace qeb::ui
