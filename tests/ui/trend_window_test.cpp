/*
 * These tests check the trend chart, both through its button on the main window and as a
 * TrendWindow on its own. TrendInMainWindow builds a QebMainForm with a test clock, sleeper and
 * prompts. Connect opens a pty through the drop-down, Timer1Timer and a mouse press on the receive
 * switch, so that frames written to the device become readings drawn in an open trend window.
 * TrendWindowTest fills a TrendSeries with a simulated day, shows an English TrendWindow over it,
 * and checks opening logs, returning to live data, saving the picture as PNG and how long a redraw
 * takes.
 */
#include "ui/trend_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>

#include "support/event_wait.h"
#include "support/frames.h"
#include "support/pty_pair.h"
#include "support/recording_prompts.h"
#include "support/recording_sleeper.h"
#include "support/test_clock.h"
#include "trend/simulated_day.h"
#include "ui/qeb_main_form.h"
#include "ui/rx_switch.h"
#include "ui/trend_launcher.h"

namespace qeb::ui {
namespace {

using namespace qeb::trend;

// The start of the simulated day that fills the standalone window's series.
const QDateTime kMidnight(QDate(2016, 10, 1), QTime(0, 0, 0));
// The first line of a measurement log. A log opened in the window must begin with it.
const QByteArray kHeader = "Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r\n";

class TrendInMainWindow : public testing::Test {
protected:
    template <typename T = QWidget>
    T* Find(const char* name) {
        return window.findChild<T*>(QString::fromLatin1(name));
    }
    QToolButton* Button() { return Find<QToolButton>("TrendButton"); }
    // This returns null until the button is first clicked, because the trend window is made then.
    TrendWindow* Trend() { return Find<TrendWindow>("TrendWindow"); }

    void Connect(const QString& port) {
        auto* combo = Find<QComboBox>("ComboBox1");
        // The port text goes in through the edit text and ComboBox1Change, then Timer1Timer shows
        // the switch to be pressed.
        combo->setEditText(port);
        window.ComboBox1Change();
        window.Timer1Timer();
        auto* sw = Find<ui::RxSwitch>("RxSwitch1");
        const QPointF at(5, 5);
        QMouseEvent press(QEvent::MouseButtonPress, at, sw->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        // A left-button press at (5,5) on the switch turns it on and opens the port. The ASSERT
        // after it ends only this helper.
        QApplication::sendEvent(sw, &press);
        ASSERT_TRUE(window.ComPort().IsOpen());
    }

    test::TestClock clock;
    test::RecordingSleeper sleeper;
    test::RecordingPrompts prompts;
    // The form is declared last so the clock, sleeper and prompts it receives are constructed
    // first.
    ui::QebMainForm window{{clock, sleeper, prompts}};
};

TEST_F(TrendInMainWindow, ButtonSitsOnTheDeviceBodyCoveringNoControl) {
    ASSERT_NE(nullptr, Button());
    // The button's place and size on the device picture.
    EXPECT_EQ(QRect(20, 173, 32, 32), Button()->geometry());
    EXPECT_FALSE(Button()->isHidden());
    EXPECT_FALSE(Button()->icon().isNull());
    // Every other control of the window, shown or hidden, keeps its whole area; the front
    // panel picture lies under everything.
    for (QWidget* control : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // The front-panel picture and top-level windows, such as a made trend window, are left out
        // of the overlap check.
        if (control == Button() || control->objectName() == QLatin1String("Image3") ||
            control->isWindow()) {
            continue;
        }
        EXPECT_FALSE(control->geometry().intersects(Button()->geometry()))
            << control->objectName().toStdString() << " at " << control->geometry().x() << ","
            << control->geometry().y();
    }
    EXPECT_EQ(nullptr, Trend()) << "made when first opened";
}

TEST_F(TrendInMainWindow, HintFollowsTheLanguage) {
    EXPECT_EQ(QStringLiteral("Wykres pH"), Button()->toolTip());
    // Image15Click switches to English and Image12Click switches back to Polish.
    window.Image15Click();
    EXPECT_EQ(QStringLiteral("pH chart"), Button()->toolTip());
    Button()->click();
    ASSERT_NE(nullptr, Trend());
    EXPECT_EQ(QStringLiteral("Open log…"), Find<QPushButton>("OpenLogButton")->text());
    // An open trend window follows the switch at once.
    window.Image12Click();
    EXPECT_EQ(QStringLiteral("Wykres pH"), Button()->toolTip());
    EXPECT_EQ(QStringLiteral("Otwórz plik pomiarów…"), Find<QPushButton>("OpenLogButton")->text());
}

TEST_F(TrendInMainWindow, AcceptedFramesReachTheOpenWindowLive) {
    test::PtyPair device;
    Connect(device.TtyPath());
    Button()->click();
    ASSERT_NE(nullptr, Trend());
    EXPECT_TRUE(Trend()->isVisible());
    EXPECT_TRUE(Trend()->isWindow());
    EXPECT_EQ(0u, Trend()->DrawnPointCount());

    test::FrameText frame;
    // A pH with a decimal comma is accepted and becomes one drawn point.
    frame.PH = "6,85";
    device.Write(test::StreamFor(frame));
    ASSERT_TRUE(test::WaitUntil([&] { return Trend()->DrawnPointCount() == 1; }));

    // A rejected frame (no comma in PH) is not a reading.
    frame.PH = "6.85";
    device.Write(test::StreamFor(frame));
    // Each frame on its own: a cut empties the buffer, so two frames read at once are one.
    ASSERT_TRUE(test::WaitUntil(
        [&] { return window.Receiver().FrameLines().find("6.85") != std::string::npos; }));
    // The clock moves on between the two accepted readings.
    clock.AdvanceSeconds(2);
    frame.PH = "7,15";
    frame.OutCO2 = "1";
    device.Write(test::StreamFor(frame));
    // This wait uses a longer limit of 3000.
    ASSERT_TRUE(test::WaitUntil([&] { return Trend()->DrawnPointCount() == 2; }, 3000));

    QLabel* status = Find<QLabel>("TrendStatus");
    // The status line starts with the number of points drawn.
    EXPECT_TRUE(status->text().startsWith(QStringLiteral("2 "))) << status->text().toStdString();
    // The readout ran first and the frame reached the log path unchanged: the readout shows the
    // pH with its point as always.
    EXPECT_EQ("7.15", window.CurrentReadout().ph.text);
}

TEST_F(TrendInMainWindow, FramesAreKeptWhileTheWindowIsClosed) {
    test::PtyPair device;
    Connect(device.TtyPath());
    test::FrameText frame;
    device.Write(test::StreamFor(frame));
    // The default frame's pH reads as 7.05 once it has been accepted.
    ASSERT_TRUE(test::WaitUntil([&] { return window.CurrentReadout().ph.text == "7.05"; }));
    Button()->click();
    // A reading accepted before the trend window existed is drawn when the window first opens.
    EXPECT_EQ(1u, Trend()->DrawnPointCount());
}

// --- The window on its own -------------------------------------------------------------------

class TrendWindowTest : public testing::Test {
protected:
    TrendWindowTest() {
        // The simulated day is turned point by point into the series the window draws.
        for (const auto& f : test::SimulatedDay(kMidnight)) {
            series.Add(PointFromFrame(f.frame, f.timeMs));
        }
        trend.resize(900, 520);
        trend.SetLanguage(core::Language::English);
        trend.show();
        trend.Redraw();
    }

    QString WriteLog(const QString& name, const QByteArray& content) {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    QString Status() { return trend.findChild<QLabel*>(QStringLiteral("TrendStatus"))->text(); }

    QTemporaryDir folder;
    TrendSeries series;
    test::RecordingPrompts prompts;
    // Members are built in declaration order, so the window is constructed after the series and
    // prompts it takes.
    TrendWindow trend{series, prompts};
};

TEST_F(TrendWindowTest, OpensALogAndGoesBackToThisRun) {
    // The name has the two-stamp form that the main window gives a log when it closes.
    const QString path = WriteLog(QStringLiteral("2016-10-01 {183005}    2016-10-01 {183310}.csv"),
                                  kHeader +
                                      "18:30:05;7,05;6,90;7,10;25,3;4;20;on;off\r\n"
                                      "18:31;7,06;6,90;7,10;25,1;4;20;on;off\r\n"
                                      "18:32;7,12;6,90;7,10;24,0;4;20;off;on\r\n");
    // The prompts answer the next open dialog with this path.
    prompts.filesToOpen.push_back(path);
    trend.findChild<QPushButton*>(QStringLiteral("OpenLogButton"))->click();
    ASSERT_EQ(1u, prompts.openRequests.size());
    EXPECT_EQ(QStringLiteral("csv"), prompts.openRequests[0].defaultSuffix);
    EXPECT_TRUE(prompts.messages.isEmpty());
    // An opened log replaces the live view.
    EXPECT_FALSE(trend.ShowsLive());
    EXPECT_EQ(3u, trend.DrawnPointCount());
    EXPECT_TRUE(Status().contains(QStringLiteral("3 rows"))) << Status().toStdString();

    // New frames of the run do not disturb the log on screen.
    series.Add(
        PointFromFrame({"7,00", "6,90", "7,10", "25,3", "4", "20", "1", "0", "100", "14", " ", "-"},
                       kMidnight.addDays(1).toMSecsSinceEpoch()));
    trend.LiveChanged();
    // The event loop runs past the live redraw delay, and the log's three points stay on screen.
    test::RunEventLoopFor(TrendWindow::kLiveRedrawDelayMs + 100);
    EXPECT_EQ(3u, trend.DrawnPointCount());

    auto* live = trend.findChild<QPushButton*>(QStringLiteral("LiveButton"));
    // While a log is shown, the live button is enabled and goes back to the run.
    ASSERT_TRUE(live->isEnabled());
    live->click();
    EXPECT_TRUE(trend.ShowsLive());
    EXPECT_GT(trend.DrawnPointCount(), 3u);
}

TEST_F(TrendWindowTest, AFileThatIsNotALogGetsAClearMessage) {
    const struct {
        const char* shows;
        QString name;
        QByteArray content;
        const char* says;
    } cases[] = {
        {"a settings file", QStringLiteral("ustawienia.qeb"), "1\r\n0\r\n", "Its name is not"},
        {"a log name with other content", QStringLiteral("2016-10-01 {183005}.csv"), "Name;Age\r\n",
         "first line is not the header"},
        {"a broken row", QStringLiteral("2016-10-02 {183005}.csv"),
         kHeader + "18:30:05;7,05;6,90\r\n", "Line 2 is not a row"},
    };
    // The count before any failed open, which each case must leave unchanged.
    const std::size_t drawn = trend.DrawnPointCount();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shows);
        // Messages are cleared for each case so exactly one is expected.
        prompts.messages.clear();
        prompts.filesToOpen.push_back(WriteLog(c.name, c.content));
        trend.OpenLog();
        ASSERT_EQ(1, prompts.messages.size());
        const QString message = prompts.messages.front();
        EXPECT_TRUE(message.startsWith(QStringLiteral("This file is not a measurement log")))
            << message.toStdString();
        EXPECT_TRUE(message.contains(c.name));
        EXPECT_TRUE(message.contains(QLatin1String(c.says))) << message.toStdString();
        // What was shown stays shown.
        EXPECT_TRUE(trend.ShowsLive());
        EXPECT_EQ(drawn, trend.DrawnPointCount());
    }
    EXPECT_TRUE(prompts.errors.isEmpty());
}

TEST_F(TrendWindowTest, SavesThePictureAsPng) {
    const QString path = folder.filePath(QStringLiteral("trend.png"));
    prompts.filesToSave.push_back(path);
    trend.findChild<QPushButton*>(QStringLiteral("SavePictureButton"))->click();
    ASSERT_EQ(1u, prompts.saveRequests.size());
    EXPECT_EQ(QStringLiteral("png"), prompts.saveRequests[0].defaultSuffix);
    QImage picture;
    ASSERT_TRUE(picture.load(path, "PNG"));
    // The PNG has the chart view's size in device pixels.
    EXPECT_EQ(trend.ChartView()->size() * trend.ChartView()->devicePixelRatioF(), picture.size());
    EXPECT_TRUE(prompts.errors.isEmpty());

    // A folder that cannot take the file is said so.
    prompts.filesToSave.push_back(folder.filePath(QStringLiteral("no such folder/trend.png")));
    trend.SavePicture();
    EXPECT_EQ(1, prompts.errors.size());
}

TEST_F(TrendWindowTest, RedrawsAFullDayWithinFiftyMilliseconds) {
    // The simulated day yields 43200 points.
    ASSERT_EQ(43200u, series.Points().size());
    // The drawn count is bounded by the 900-pixel width set in the fixture, four per pixel plus
    // 1000, far fewer than the 43200 points in the series.
    EXPECT_LE(trend.DrawnPointCount(), 4u * 900 + 1000);
    // The best of a few runs: the machine is shared, the figure is what the code costs.
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        trend.Redraw();
        // repaint paints at once, so painting is part of the timed work.
        trend.ChartView()->viewport()->repaint();
        // Nanoseconds are divided by 1e6 to give milliseconds, and the smallest of five runs is
        // kept.
        best = std::min(best, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("[ figure ] redraw of a full day (%zu points, %zu drawn): %.1f ms\n",
                series.Points().size(), trend.DrawnPointCount(), best);
    EXPECT_LT(best, 50.0);
}

}  // namespace
}  // namespace qeb::ui
