#pragma once

#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "core/language.h"
#include "core/prompts.h"
#include "history/history_store.h"
#include "trend/trend_series.h"
#include "ui/history_picture.h"
#include "ui/history_transfer.h"

class QAreaSeries;
class QButtonGroup;
class QChart;
class QChartView;
class QComboBox;
class QDateEdit;
class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QPushButton;
class QTimer;
class QValueAxis;

namespace qeb::ui {

class AlarmMarksItem;
class BrokenLineItem;

// The pH trend: the history kept in the SQLite store over a chosen span, the readings of this
// run as they arrive, or those of a measurement log file, against the range (a band), the alarm
// limits (dashed), CO2 on a second axis, the periods of the O2 and CO2 outputs (shaded strips)
// and, from the history, the alarm events on the time axis.
class TrendWindow : public QWidget {
    Q_OBJECT
public:
    enum class Showing { Live, Log, History };

    TrendWindow(const trend::TrendSeries& live, core::Prompts& prompts, QWidget* parent = nullptr);

    void SetLanguage(core::Language language);

    // The history the window reads, or none (history off or not openable): then it shows this
    // run and log files only. The store must outlive the window or be replaced first.
    void SetHistory(history::HistoryStore* store);
    history::HistoryStore* History() const { return m_store; }

    // A point was added to the live series; redrawn soon, several frames at once.
    void LiveChanged();
    // Back from a log file or the history to the readings of this run.
    void ShowLive();
    bool ShowsLive() const { return m_showing == Showing::Live; }
    Showing Shows() const { return m_showing; }

    // The history over the last `spanSecs` up to now (following new readings), over
    // everything, or over one day.
    void ShowLast(std::int64_t spanSecs);
    void ShowAll();
    void ShowDay(const QDate& day);
    // The span of the history shown, in milliseconds since the epoch.
    qint64 ViewFromMs() const { return m_viewFromMs; }
    qint64 ViewToMs() const { return m_viewToMs; }
    bool FollowsNow() const { return m_followsNow; }
    // How finely the history was last read, and into how many stretches its gaps cut it.
    HistoryDetail ShownDetail() const { return m_picture.detail; }
    std::size_t StretchCount() const;
    // The time of the pH line's last point (0: none).
    qint64 NewestDrawnMs() const;
    std::size_t AlarmMarkCount() const;
    QString AlarmTextNear(qint64 timeMs) const;

    void OpenLog();
    void SavePicture();
    // Asks for log files or a folder of them (as `folder` says) and imports them as the readings
    // of the controller chosen, or of this run's.
    void ChooseAndImport(bool folder);
    void ImportLogs(const QStringList& paths);
    // The span the chart shows, as CSV: its single readings, or its minute summaries, which
    // stay after keep_readings_days has taken the readings.
    void Export(history::ExportKind kind = history::ExportKind::Readings);
    // The port of this run's controller: its readings are shown first, and imported logs are
    // stored as its. Asked when needed, since the keeper may change the port.
    void SetCurrentPort(std::function<QString()> currentPort) {
        m_currentPort = std::move(currentPort);
    }
    // The controller whose readings the trend and the export show (none: the history holds
    // one or none), and the choice among several.
    std::optional<QString> Controller() const;
    void ChooseController(const QString& port);
    // Fills the controller choice from the history, shown where it holds several: another
    // process may have begun writing a second controller's readings.
    void RefreshControllers();
    // Where ChooseAndImport gets its paths; a file dialog unless a test sets another.
    void SetImportChooser(std::function<QStringList(bool folder)> chooser) {
        m_importChooser = std::move(chooser);
    }
    HistoryTransfer& Transfer() { return m_transfer; }

    // Rebuilds every series from the points shown; the window repaints after it.
    void Redraw();

    QChartView* ChartView() const { return m_view; }
    // The points the pH line was last drawn from.
    std::size_t DrawnPointCount() const { return m_drawnCount; }

    static constexpr int kLiveRedrawDelayMs = 500;
    // Zooming and panning re-read the history this long after the last wheel step or move.
    static constexpr int kRequeryDelayMs = 150;
    static constexpr qint64 kShortestSpanMs = 5 * 60 * 1000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const std::vector<trend::TrendPoint>& Shown() const;
    void ApplyTexts();
    void UpdateStatus();
    void UpdateControls();
    void Draw(const std::vector<trend::TrendPoint>& all, const std::vector<std::size_t>& gapsBefore,
              const std::vector<PhEnvelope>& envelope, qint64 fromMs, qint64 toMs, bool fixedSpan);
    void DrawAlarms();
    void SetView(qint64 fromMs, qint64 toMs);
    void ZoomAround(double factor, qreal x);
    void PanBy(qreal dx);
    qint64 TimeAt(qreal x) const;
    int PlotColumns() const;
    void RefreshItems();
    void ShowHistoryError(const history::HistoryError& error);
    QString CurrentPort() const { return m_currentPort ? m_currentPort() : QString(); }

    const trend::TrendSeries& m_live;
    core::Prompts& m_prompts;
    HistoryTransfer m_transfer;
    core::Language m_language = core::Language::Polish;
    Showing m_showing = Showing::Live;
    std::vector<trend::TrendPoint> m_logPoints;
    QString m_logName;
    std::size_t m_drawnCount = 0;

    history::HistoryStore* m_store = nullptr;
    HistoryPicture m_picture;
    qint64 m_viewFromMs = 0;
    qint64 m_viewToMs = 0;
    bool m_followsNow = false;
    bool m_dragging = false;
    qreal m_dragX = 0;
    std::function<QStringList(bool folder)> m_importChooser;
    std::function<QString()> m_currentPort;
    std::optional<QString> m_chosenController;

    QChart* m_chart = nullptr;
    QChartView* m_view = nullptr;
    QDateTimeAxis* m_timeAxis = nullptr;
    QValueAxis* m_phAxis = nullptr;
    QValueAxis* m_ppmAxis = nullptr;
    QValueAxis* m_stripAxis = nullptr;
    QLineSeries* m_ph = nullptr;
    QLineSeries* m_ppm = nullptr;
    BrokenLineItem* m_phLine = nullptr;
    BrokenLineItem* m_phEnvelope = nullptr;
    BrokenLineItem* m_rangeBand = nullptr;
    BrokenLineItem* m_alarmLines = nullptr;
    BrokenLineItem* m_ppmLine = nullptr;
    AlarmMarksItem* m_alarmMarks = nullptr;
    QLineSeries* m_rangeLow = nullptr;
    QLineSeries* m_rangeHigh = nullptr;
    QAreaSeries* m_range = nullptr;
    QLineSeries* m_alarmLow = nullptr;
    QLineSeries* m_alarmHigh = nullptr;
    QLineSeries* m_o2Edge = nullptr;
    QAreaSeries* m_o2 = nullptr;
    QLineSeries* m_co2Edge = nullptr;
    QAreaSeries* m_co2 = nullptr;
    QPushButton* m_openLog = nullptr;
    QPushButton* m_savePicture = nullptr;
    QPushButton* m_liveButton = nullptr;
    QPushButton* m_importButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QButtonGroup* m_ranges = nullptr;
    QDateEdit* m_day = nullptr;
    QComboBox* m_controllers = nullptr;
    QWidget* m_historyBar = nullptr;
    QLabel* m_status = nullptr;
    QTimer* m_liveTimer = nullptr;
    QTimer* m_requeryTimer = nullptr;
};

}  // namespace qeb::ui
