#pragma once

#include <QString>
#include <QStringList>

#include "core/language.h"
#include "core/prompts.h"
#include "history/history_store.h"

class QWidget;

namespace qeb::trend {
class LogReadError;
}

namespace qeb::ui {

// Why `path` is not a measurement log, in the user's language, the file named.
QString LogRefusalText(const QString& path, const trend::LogReadError& error,
                       core::Language language);

// Measurement logs into the history and a span of it out as CSV. Both can take long (a folder
// of a year's logs, months of single readings), so a progress bar shows when they do; the
// store lives on the window's thread, so the work runs there and lets the window repaint between
// steps while it ignores the user's clicks (nothing may close the store under it).
class HistoryTransfer {
public:
    HistoryTransfer(QWidget& window, core::Prompts& prompts)
        : m_window(window), m_prompts(prompts) {}

    // Files and folders (their *.csv files); each file that is not a log is named in the
    // summary and skipped, the others load. Returns the number of readings added.
    int Import(history::HistoryStore& store, const QStringList& paths, core::Language language);

    // Asks for a file and writes the readings of `range` (or its minute summaries) into it. The
    // file appears whole or not at all: a failed write leaves no half file behind and is shown
    // with the file named. A part of the range whose single readings retention took is named in
    // the summary, with where its minutes are to be had.
    void Export(history::HistoryStore& store, const history::TimeRange& range,
                history::ExportKind kind, core::Language language);

    // Progress bars appear after this long; tests set 0 to see them.
    void SetProgressDelayMs(int ms) { m_progressDelayMs = ms; }
    // The most steps the last progress bar was given (0: none was made).
    int LastProgressMaximum() const { return m_lastProgressMaximum; }

private:
    QWidget& m_window;
    core::Prompts& m_prompts;
    int m_progressDelayMs = 400;
    int m_lastProgressMaximum = 0;
};

}  // namespace qeb::ui
