/*
 * Owns the session history built from the History options and keeps the trend launcher pointed at
 * its store. Apply either changes the retention in place when the same file stays in use, or
 * closes the current history, flushing it and reporting any failure, and opens a new one.
 * m_applied holds the last options so the next Apply can tell which case it is.
 */
#include "ui/history_keeper.h"

#include <QDir>

#include "ui/trend_launcher.h"

namespace qeb::ui {

HistoryKeeper::HistoryKeeper(monitor::MonitoringSession& session, alerts::AlarmEngine& engine,
                             core::Prompts& prompts, TrendLauncher& trend, QString program,
                             QObject* parent)
    : QObject(parent),
      m_session(session),
      m_engine(engine),
      m_prompts(prompts),
      m_trend(trend),
      m_program(std::move(program)) {}

HistoryKeeper::~HistoryKeeper() {
    Close();
}

history::HistoryStore* HistoryKeeper::Store() const {
    return m_history ? &m_history->Store() : nullptr;
}

void HistoryKeeper::Apply(const options::HistoryOptions& options) {
    const bool sameFile =
        m_applied && m_applied->enabled == options.enabled && m_applied->file == options.file;
    // Same file and same on/off: if open, only the keep-days change; if off, nothing to open.
    // Enabled but not open, after a failed opening, falls through and tries again.
    if (sameFile && (m_history || !options.enabled)) {
        if (m_history) {
            m_history->Store().SetKeepReadingsDays(options.keepReadingsDays);
        }
        m_applied = options;
        return;
    }
    Close();
    m_applied = options;
    std::unique_ptr<history::HistoryStore> store;
    try {
        // If opening throws, the message is shown and store stays empty, so the program goes on
        // without history.
        store = history::SessionHistory::OpenFor(options, QDir::currentPath(), m_program);
    } catch (const history::HistoryError& error) {
        m_prompts.ShowError(QString::fromStdString(error.what()));
    }
    if (store) {
        m_history = std::make_unique<history::SessionHistory>(m_session, std::move(store));
        m_history->RecordAlarms(m_engine);
        connect(
            m_history.get(), &history::SessionHistory::WriteFailed, this,
            [this](const QString& message) { m_prompts.ShowError(message); }, Qt::QueuedConnection);
    }
    // Told in every case; null while history is off or failed to open.
    m_trend.SetHistory(Store());
}

void HistoryKeeper::Close() {
    if (!m_history) {
        return;
    }
    // Unlinked before the flush and reset, so the trend window never reads a store being
    // destroyed.
    m_trend.SetHistory(nullptr);
    // Said here, while the user is there to read it; the store's own last flush is silent.
    const history::FlushResult result = m_history->Store().Flush();
    if (result.failureToReport) {
        m_prompts.ShowError(QString::fromStdString(*result.failureToReport));
    }
    m_history.reset();
}

}  // namespace qeb::ui
