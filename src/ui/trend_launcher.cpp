/*
 * Owns the trend button on the main window and this run's series of readings, and makes the trend
 * window on the first click. The language, history store and port callback are kept here and
 * forwarded to the window when it exists, so a window made later receives them on creation. Each
 * added frame becomes a point of the series, and an open window is told that live data changed.
 */
#include "ui/trend_launcher.h"

#include <QIcon>
#include <QToolButton>
#include <QWidget>

#include "ui/trend_window.h"

namespace qeb::ui {

TrendLauncher::TrendLauncher(QWidget& mainWindow, core::Prompts& prompts)
    : QObject(&mainWindow), m_mainWindow(mainWindow), m_prompts(prompts) {
    setObjectName(QStringLiteral("TrendLauncher"));
    m_button = new QToolButton(&mainWindow);
    m_button->setObjectName(QStringLiteral("TrendButton"));
    m_button->setGeometry(20, 173, 32, 32);
    m_button->setAutoRaise(true);
    m_button->setIcon(QIcon(QStringLiteral(":/glyph_trend.svg")));
    m_button->setIconSize(QSize(28, 28));
    m_button->setCursor(Qt::PointingHandCursor);
    connect(m_button, &QToolButton::clicked, this, &TrendLauncher::Open);
}

void TrendLauncher::SetLanguage(core::Language language) {
    m_language = language;
    if (m_window != nullptr) {
        m_window->SetLanguage(language);
    }
}

void TrendLauncher::AddFrame(const link::StatusFrame& frame, const QDateTime& at) {
    m_series.Add(trend::PointFromFrame(frame, at.toMSecsSinceEpoch()));
    if (m_window != nullptr) {
        m_window->LiveChanged();
    }
}

void TrendLauncher::SetHistory(history::HistoryStore* store) {
    m_store = store;
    if (m_window != nullptr) {
        m_window->SetHistory(store);
    }
}

void TrendLauncher::SetCurrentPort(std::function<QString()> currentPort) {
    m_currentPort = std::move(currentPort);
    if (m_window != nullptr) {
        m_window->SetCurrentPort(m_currentPort);
    }
}

void TrendLauncher::Open() {
    if (m_window == nullptr) {
        // A child window of the main one: it closes with it and never keeps the program alive.
        m_window = new TrendWindow(m_series, m_prompts, &m_mainWindow);
        m_window->SetLanguage(m_language);
        m_window->SetCurrentPort(m_currentPort);
        m_window->SetHistory(m_store);
    }
    m_window->SetLanguage(m_language);
    m_window->RefreshControllers();
    // The chart is redrawn on each opening except while a log is shown.
    if (m_window->Shows() != TrendWindow::Showing::Log) {
        m_window->Redraw();
    }
    // Showing, raising and activating together bring a window that is already open to the front.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

}  // namespace qeb::ui
