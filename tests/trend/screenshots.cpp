// Makes the README's pictures from the real windows: the main window connected to the device
// simulator, the trend window holding a simulated day, and the trend over the history of
// synthetic stores: a day with a gap and alarms, 30 days and a year. It prints what the year
// and everything cost to read and draw.
//   qeb01-screenshots OUTPUT_FOLDER [TWO_YEAR_HISTORY_FILE]
// The history file is copied first and never changed; without one a history of 400 days is
// made (about half a minute).
#include <unistd.h>
#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <ctime>
#include <string>

#include "core/clock.h"
#include "core/sleeper.h"
#include "core/unattended_prompts.h"
#include "history/history_store.h"
#include "qeb01-history-gen/synthetic_history.h"
#include "qeb01-sim/sim_device.h"
#include "qeb01-sim/simulated_port.h"
#include "trend/simulated_day.h"
#include "ui/qeb_main_form.h"
#include "ui/rx_switch.h"
#include "ui/trend_launcher.h"
#include "ui/trend_window.h"

namespace {

// Runs a nested event loop for ms milliseconds, so timers, paints and the simulator's frames are
// handled while the caller waits; the single shot is tied to the loop and ends it.
void RunFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// grab renders the widget as it stands; the outcome is printed for each file and returned so
// callers can combine them.
bool Save(QWidget& widget, const QString& path) {
    const bool saved = widget.grab().save(path, "PNG");
    std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

bool ConnectedMainWindow(const QString& folder) {
    // The process id keeps this run's simulated port path apart from that of another run at the
    // same time.
    const std::string link = "/tmp/qeb01-screenshots-" + std::to_string(::getpid());
    qeb::sim::SimulatedPort port(link);
    qeb::sim::SimDevice device(3);
    // The settings are read, changed and set back as a whole, so only kh differs from the device's
    // own.
    qeb::sim::DeviceSettings settings = device.Settings();
    settings.kh = 4;
    device.SetSettings(settings);

    qeb::core::SystemClock clock;
    qeb::core::ThreadSleeper sleeper;
    qeb::core::UnattendedPrompts prompts(QStringLiteral("qeb01-screenshots"));
    qeb::ui::QebMainForm window({clock, sleeper, prompts});
    window.show();
    // Gives the shown window time to lay out and paint before it is driven.
    RunFor(200);

    auto* combo = window.findChild<QComboBox*>(QStringLiteral("ComboBox1"));
    // The port name is typed into the combo box and the change and timer handlers are called
    // directly, in place of the user and the window's timer.
    combo->setEditText(QString::fromStdString(link));
    window.ComboBox1Change();
    window.Timer1Timer();
    auto* sw = window.findChild<qeb::ui::RxSwitch*>(QStringLiteral("RxSwitch1"));
    const QPointF at(5, 5);
    // A real mouse press with the matching global position goes through the switch's own mouse
    // handling, as a click would.
    QMouseEvent press(QEvent::MouseButtonPress, at, sw->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(sw, &press);
    // The press must have opened the port; without it the picture would show no data, so nothing
    // is saved.
    if (!window.ComPort().IsOpen()) {
        std::fprintf(stderr, "qeb01-screenshots: the simulator's port did not open\n");
        return false;
    }
    // One frame a second, as the device sends them; the program takes every second one.
    QElapsedTimer elapsed;
    // NextFrame is given the real milliseconds since here, not a test clock's.
    elapsed.start();
    QTimer frames;
    QObject::connect(&frames, &QTimer::timeout,
                     [&] { port.Write(device.NextFrame(elapsed.elapsed())); });
    // A one-second timer over 6.5 s fires six times, at 1 s to 6 s, so the window has taken
    // several frames before the grab.
    frames.start(1000);
    RunFor(6500);
    frames.stop();
    return Save(window, folder + QStringLiteral("/main-window.png"));
}

bool TrendOfADay(const QString& folder) {
    qeb::core::SystemClock clock;
    qeb::core::ThreadSleeper sleeper;
    qeb::core::UnattendedPrompts prompts(QStringLiteral("qeb01-screenshots"));
    qeb::ui::QebMainForm window({clock, sleeper, prompts});
    window.Image15Click();
    auto* launcher = window.findChild<qeb::ui::TrendLauncher*>(QStringLiteral("TrendLauncher"));
    const QDateTime start(QDate(2016, 10, 1), QTime(0, 0, 0));
    // The frames go straight to the launcher with their own timestamps from local midnight of
    // 2016-10-01, so the picture does not depend on when it is made.
    for (const auto& f : qeb::test::SimulatedDay(start)) {
        launcher->AddFrame(f.frame, QDateTime::fromMSecsSinceEpoch(f.timeMs));
    }
    window.findChild<QToolButton*>(QStringLiteral("TrendButton"))->click();
    qeb::ui::TrendWindow* trend = launcher->Window();
    trend->resize(1000, 560);
    // Waits, redraws at the final size and waits again, so the grab shows a finished drawing.
    RunFor(300);
    trend->Redraw();
    RunFor(300);
    return Save(*trend, folder + QStringLiteral("/trend-window.png"));
}

// The last day up to now in single readings, with the program closed for three hours in the
// afternoon and a few alarms raised and cleared.
void FillDayWithGap(qeb::history::HistoryStore& store) {
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime start = now.addDays(-1);
    // The gap runs from nine to six hours before now and is half-open: a reading exactly six hours
    // ago is kept.
    const qint64 gapFromMs = now.addSecs(-9 * 60 * 60).toMSecsSinceEpoch();
    const qint64 gapToMs = now.addSecs(-6 * 60 * 60).toMSecsSinceEpoch();
    const QString port = QStringLiteral("/dev/ttyUSB0");
    int added = 0;
    for (const auto& f : qeb::test::SimulatedDay(start, 10)) {
        if (f.timeMs >= gapFromMs && f.timeMs < gapToMs) {
            continue;
        }
        store.AddReading(f.frame, QDateTime::fromMSecsSinceEpoch(f.timeMs), port);
        // Flushes every thousand readings added; readings skipped for the gap are not counted.
        if (++added % 1000 == 0) {
            store.Flush();
        }
    }
    const struct {
        int hoursAgo;
        const char* event;
        const char* text;
    } alarms[] = {
        {20, "raised", "pH 7.32 above the alarm limit 7.30"},
        {19, "cleared", "pH back within the alarm limits"},
        {4, "raised", "No data from the controller for 60 s"},
        {4, "acknowledged", "No data from the controller for 60 s"},
        {3, "cleared", "Data from the controller again"},
    };
    for (const auto& a : alarms) {
        // Each event is placed ten minutes before its whole hour: 20 hours ago becomes now minus
        // 72,600 s, and the two events at 4 hours share one instant.
        store.AddAlarmEvent(now.addSecs(-a.hoursAgo * 60 * 60 - 600), QStringLiteral("ph"),
                            QLatin1String(a.event), QLatin1String(a.text));
    }
    // Writes the readings after the last full thousand together with the alarm events.
    store.Flush();
}

// The trend window of a main window that reads `store`, in English, at the README's size.
struct TrendOfHistory {
    // clock, sleeper and prompts are declared before window, so they exist before the window is
    // built from them.
    explicit TrendOfHistory(qeb::history::HistoryStore& store)
        : prompts(QStringLiteral("qeb01-screenshots")), window({clock, sleeper, prompts}) {
        window.Image15Click();
        launcher = window.findChild<qeb::ui::TrendLauncher*>(QStringLiteral("TrendLauncher"));
        launcher->SetHistory(&store);
        window.findChild<QToolButton*>(QStringLiteral("TrendButton"))->click();
        trend = launcher->Window();
        trend->resize(1000, 600);
        RunFor(300);
    }
    // Both figures start at 1e9 ms so the first run's values replace them under std::min.
    struct Cost {
        double wallMs = 1e9;
        double cpuMs = 1e9;  // this thread's processor time: the figure on a busy machine
    };
    // Query and drawing of one span button, the best of three.
    Cost Press(const char* button) {
        auto* range = trend->findChild<QPushButton*>(QLatin1String(button));
        // The wall and processor minimums are kept apart, so they may come from different runs.
        Cost best;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer timer;
            const double cpuStart = ThreadCpuMs();
            timer.start();
            range->click();
            // repaint paints the chart's viewport at once, so the drawing falls inside the
            // measured time instead of being left to the event loop.
            trend->ChartView()->viewport()->repaint();
            best.wallMs = std::min(best.wallMs, static_cast<double>(timer.nsecsElapsed()) / 1e6);
            best.cpuMs = std::min(best.cpuMs, ThreadCpuMs() - cpuStart);
        }
        // Lets pending events settle after the last run, before the caller grabs the window.
        RunFor(200);
        return best;
    }
    static double ThreadCpuMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        // Seconds and nanoseconds become milliseconds: 2 s and 500000000 ns give 2500.0.
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

    qeb::core::SystemClock clock;
    qeb::core::ThreadSleeper sleeper;
    qeb::core::UnattendedPrompts prompts;
    qeb::ui::QebMainForm window;
    qeb::ui::TrendLauncher* launcher = nullptr;
    qeb::ui::TrendWindow* trend = nullptr;
};

bool TrendOfHistories(const QString& folder, const QString& twoYearFile) {
    QTemporaryDir work;
    bool saved = true;
    {
        // The day store and its window live in this block, so both are closed before the long
        // history is made or copied.
        auto store = qeb::history::HistoryStore::Open(work.filePath(QStringLiteral("day.sqlite")),
                                                      QStringLiteral("qeb01"));
        FillDayWithGap(*store);
        TrendOfHistory shown(*store);
        shown.Press("Range24h");
        // Save is the left operand, so each picture is tried even after an earlier failure, while
        // any failure keeps saved false.
        saved =
            Save(*shown.trend, folder + QStringLiteral("/trend-history-24-hours-gap.png")) && saved;
    }
    const QString path = work.filePath(QStringLiteral("long.sqlite"));
    // With no file given, a 400-day history is generated straight into the temporary path.
    if (twoYearFile.isEmpty()) {
        qeb::historygen::SyntheticHistoryPlan plan;
        plan.days = 400;
        plan.keepReadingsDays = 2;
        qeb::historygen::GenerateSyntheticHistory(path, plan);
    } else if (!QFile::copy(twoYearFile, path)) {
        std::fprintf(stderr, "qeb01-screenshots: cannot copy %s\n", qPrintable(twoYearFile));
        return false;
    }
    auto store = qeb::history::HistoryStore::Open(path, QStringLiteral("qeb01"));
    TrendOfHistory shown(*store);
    // 30 days is drawn first; the year and all are timed, and only the year is also saved as a
    // picture.
    shown.Press("Range30d");
    saved = Save(*shown.trend, folder + QStringLiteral("/trend-history-30-days.png")) && saved;
    const TrendOfHistory::Cost year = shown.Press("Range1y");
    saved = Save(*shown.trend, folder + QStringLiteral("/trend-history-1-year.png")) && saved;
    const TrendOfHistory::Cost all = shown.Press("RangeAll");
    std::printf(
        "query and drawing: 1 year %.1f ms (processor %.1f ms), all %.1f ms (processor %.1f "
        "ms, %zu points drawn)\n",
        year.wallMs, year.cpuMs, all.wallMs, all.cpuMs, shown.trend->DrawnPointCount());
    return saved;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Text asked for in Arial is drawn with Liberation Sans where Arial is missing, keeping the
    // pictures alike across machines.
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    // Status 2 is a usage error; 1 is a failed picture or an exception.
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: qeb01-screenshots OUTPUT_FOLDER [TWO_YEAR_HISTORY_FILE]\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Makes the output folder and any missing parents; an existing folder is left as it is.
    QDir().mkpath(folder);
    try {
        // All three steps run even when one fails; the status is 0 only if each saved all its
        // pictures.
        const bool main = ConnectedMainWindow(folder);
        const bool trend = TrendOfADay(folder);
        const bool history =
            TrendOfHistories(folder, argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString());
        return main && trend && history ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qeb01-screenshots: %s\n", error.what());
        return 1;
    }
}
