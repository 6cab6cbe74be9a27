#pragma once

#include <QDateTime>
#include <QObject>
#include <functional>

#include "core/language.h"
#include "core/prompts.h"
#include "history/history_store.h"
#include "link/status_frame.h"
#include "trend/trend_series.h"

class QToolButton;
class QWidget;

namespace qeb::ui {

class TrendWindow;

// The main window's way to the trend: the chart button on the device body, the readings of this
// run, and the trend window, made when first opened and kept for the life of the main window.
class TrendLauncher : public QObject {
    Q_OBJECT
public:
    // The button lies at (20, 173) of `mainWindow`, the twin of the show-folder button.
    TrendLauncher(QWidget& mainWindow, core::Prompts& prompts);

    // The trend window speaks the main window's language, also when it is opened later.
    void SetLanguage(core::Language language);

    // An accepted frame as the device sent it.
    void AddFrame(const link::StatusFrame& frame, const QDateTime& at);

    void Open();

    // The history the trend window reads, or none; handed on to the window when it is made.
    void SetHistory(history::HistoryStore* store);
    // The port of this run's controller, asked when the trend needs it.
    void SetCurrentPort(std::function<QString()> currentPort);

    QToolButton* Button() const { return m_button; }
    const trend::TrendSeries& Series() const { return m_series; }
    // Nothing until the button was first clicked.
    TrendWindow* Window() const { return m_window; }

private:
    QWidget& m_mainWindow;
    core::Prompts& m_prompts;
    core::Language m_language = core::Language::Polish;
    trend::TrendSeries m_series;
    history::HistoryStore* m_store = nullptr;
    std::function<QString()> m_currentPort;
    QToolButton* m_button = nullptr;
    TrendWindow* m_window = nullptr;
};

}  // namespace qeb::ui
