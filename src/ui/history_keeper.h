#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "alerts/alarm_engine.h"
#include "core/prompts.h"
#include "history/session_history.h"
#include "monitor/monitoring_session.h"
#include "options/options.h"

namespace qeb::ui {

class TrendLauncher;

// The window's history as the [History] options ask for it, now: opened at the start, and
// closed and opened again when the options change (switched on or off, another file), so no
// restart is needed. What the closing history still holds is written first; the trend window
// is told which store it reads, or that there is none.
class HistoryKeeper : public QObject {
    Q_OBJECT
public:
    HistoryKeeper(monitor::MonitoringSession& session, alerts::AlarmEngine& engine,
                  core::Prompts& prompts, TrendLauncher& trend, QString program,
                  QObject* parent = nullptr);
    ~HistoryKeeper() override;
    HistoryKeeper(const HistoryKeeper&) = delete;
    HistoryKeeper& operator=(const HistoryKeeper&) = delete;

    // A relative file lies in the working folder of this moment. A file that cannot serve is
    // shown and the program goes on without history; applying again tries again.
    void Apply(const options::HistoryOptions& options);

    // Nothing while the history is off or could not be opened.
    history::HistoryStore* Store() const;

private:
    void Close();

    monitor::MonitoringSession& m_session;
    alerts::AlarmEngine& m_engine;
    core::Prompts& m_prompts;
    TrendLauncher& m_trend;
    QString m_program;
    std::optional<options::HistoryOptions> m_applied;
    std::unique_ptr<history::SessionHistory> m_history;
};

}  // namespace qeb::ui
