#pragma once

#include <QPointer>
#include <QProgressDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/language.h"
#include "core/prompts.h"
#include "history/background_transfer.h"
#include "history/history_store.h"
#include "history/import_texts.h"

class QWidget;

namespace qeb::trend {
class LogReadError;
}

namespace qeb::ui {

using history::LogRefusalText;

// Measurement logs into the history and a span of it out as CSV. Both can take long (a folder
// of a year's logs, months of single readings): they run on a thread of their own through a
// connection of their own to the history file, so the window's thread goes on reading the device
// and drawing. A progress bar over the trend window shows when they take more than a moment; its
// Cancel stops them (the file being imported adds nothing, an export leaves no file).
class HistoryTransfer {
public:
    HistoryTransfer(QWidget& window, core::Prompts& prompts);
    // A transfer still running is stopped and waited for.
    ~HistoryTransfer();
    HistoryTransfer(const HistoryTransfer&) = delete;
    HistoryTransfer& operator=(const HistoryTransfer&) = delete;

    // Files and folders (their *.csv files); each file that is not a log is named in the
    // summary and skipped, the others load. When done, the summary is shown and `imported`
    // (see SetOnImported) hears the number of readings added.
    // The readings are stored as those of the controller on `port`.
    void Import(history::HistoryStore& store, const QStringList& paths, const QString& port,
                core::Language language);
    void SetOnImported(std::function<void(int added)> imported) {
        m_imported = std::move(imported);
    }

    // Asks for a file and writes the readings of `range` (or its minute summaries) into it. The
    // file appears whole or not at all: a failed write leaves no half file behind and is shown
    // with the file named. A part of the range whose single readings retention took is named in
    // the summary, with where its minutes are to be had. `port`: the controller whose readings
    // are written; none: all (minute summaries name their controller in a column of their own).
    void Export(history::HistoryStore& store, const history::TimeRange& range,
                history::ExportKind kind, const std::optional<QString>& port,
                core::Language language);

    // An import or export is running; another one waits for it to end.
    bool Busy() const { return m_background.Busy(); }
    void Cancel();

    // Progress bars appear after this long; tests set 0 to see them.
    void SetProgressDelayMs(int ms) { m_progressDelayMs = ms; }
    // The most steps the last progress bar was given (0: none was made).
    int LastProgressMaximum() const { return m_lastProgressMaximum; }
    // Where the progress bar stands now (-1: none shown).
    int ProgressValue() const { return m_progress != nullptr ? m_progress->value() : -1; }
    // Steps of the progress bar per imported file.
    static constexpr int kStepsPerFile = 100;

private:
    void ShowProgress(const QString& label, int maximum);
    void SetProgress(int value);
    void EndProgress();
    void ImportFinished(const history::ImportReport& report);
    void ExportFinished(const history::BackgroundTransfer::ExportResult& result);

    QWidget& m_window;
    core::Prompts& m_prompts;
    history::BackgroundTransfer m_background;
    // Deleted later: a window-modal dialog handles events inside its own setValue.
    QPointer<QProgressDialog> m_progress;
    std::function<void(int added)> m_imported;
    core::Language m_language = core::Language::Polish;
    QStringList m_files;
    QString m_currentFile;
    QString m_exportPath;
    QString m_importPort;
    int m_progressDelayMs = 400;
    int m_lastProgressMaximum = 0;
    bool m_settingProgress = false;
};

}  // namespace qeb::ui
