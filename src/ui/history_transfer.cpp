/*
 * Runs imports and exports on a BackgroundTransfer and reflects them in one progress dialog and a
 * closing message. Import and Export return at once while Busy; otherwise they flush the store,
 * open the dialog through ShowProgress and start the background job. The background's progress
 * signals move the bar through SetProgress, and its finished signals land in ImportFinished or
 * ExportFinished, which end the dialog and report through Prompts. m_language, m_files,
 * m_currentFile, m_importPort and m_exportPath are set as a job starts so its finish handler can
 * word the message.
 */
#include "ui/history_transfer.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProgressDialog>
#include <QWidget>
#include <algorithm>
#include <memory>

#include "history/import_texts.h"
#include "trend/log_reader.h"
#include "ui/language_texts.h"

namespace qeb::ui {
namespace {

using core::Language;

// Each Phrase holds Polish, then English; %1, %2 and %3 are filled with QString::arg.
constexpr Phrase kImporting{"Import plików pomiarów…", "Importing measurement logs…"};
constexpr Phrase kExporting{"Eksport historii…", "Exporting the history…"};
constexpr Phrase kCancel{"Przerwij", "Cancel"};
constexpr Phrase kCsvFilter{"Plik CSV (*.csv)", "CSV file (*.csv)"};
constexpr Phrase kExportFailed{"Nie można zapisać eksportu historii do pliku:",
                               "The history export cannot be written to the file:"};
constexpr Phrase kExportStopped{"Eksport przerwany: nie zapisano pliku.",
                                "Export stopped: no file was written."};
constexpr Phrase kExported{"Wyeksportowane pomiary: %1\ndo pliku:\n%2",
                           "Readings exported: %1\nto the file:\n%2"};
constexpr Phrase kSummariesExported{"Wyeksportowane podsumowania minutowe: %1\ndo pliku:\n%2",
                                    "Minute summaries exported: %1\nto the file:\n%2"};
// keep_readings_days stays literal in both languages.
constexpr Phrase kOnlySummaries{
    "Od %1 do %2 historia nie ma już pojedynczych pomiarów (było ich %3): są usuwane po "
    "keep_readings_days dniach, a ich podsumowania minutowe zostają. Można je wyeksportować: "
    "Eksportuj… › Podsumowania minutowe…",
    "From %1 to %2 the history keeps no single readings any more (there were %3): they leave "
    "it after keep_readings_days, and their minute summaries stay. Those can be exported: "
    "Export… › Minute summaries…"};

// A folder gives its *.csv files sorted by name, without descending into subfolders; any other
// path is kept as given, whether or not it exists.
QStringList LogFilesOf(const QStringList& paths) {
    QStringList files;
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir()) {
            const QDir folder(path);
            for (const QString& name :
                 folder.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name)) {
                files << folder.filePath(name);
            }
        } else {
            files << path;
        }
    }
    return files;
}

// Counts use the locale's digit grouping.
QString Number(qlonglong value, Language language) {
    return QLocale(language == Language::Polish ? QLocale::Polish : QLocale::English)
        .toString(value);
}

}  // namespace

HistoryTransfer::HistoryTransfer(QWidget& window, core::Prompts& prompts)
    : m_window(window), m_prompts(prompts) {
    // Each connection has m_background as its context, so it ends with it.
    QObject::connect(
        &m_background, &history::BackgroundTransfer::ImportProgressed, &m_background,
        [this](int done, int count, const QString& file, double share) {
            // An empty name reports progress within the same file; the remembered name and the
            // label stay.
            if (!file.isEmpty()) {
                m_currentFile = file;
            }
            if (m_progress != nullptr && !file.isEmpty()) {
                m_progress->setLabelText(In(kImporting, m_language) + QStringLiteral("\n") +
                                         QFileInfo(file).fileName());
            }
            // done whole files plus the share of the current one, kept one step below the maximum:
            // 3 files, done 1 and share 0.5 give 150 of 300, and done 3 would give 300 but stays
            // at 299.
            SetProgress(std::min(count * kStepsPerFile - 1,
                                 done * kStepsPerFile + static_cast<int>(share * kStepsPerFile)));
        });
    QObject::connect(&m_background, &history::BackgroundTransfer::ImportFinished, &m_background,
                     [this](const history::ImportReport& report) { ImportFinished(report); });
    QObject::connect(&m_background, &history::BackgroundTransfer::ExportProgressed, &m_background,
                     [this](double share) {
                         // The same cap below the maximum, on the steps the export's bar was
                         // given.
                         SetProgress(std::min(m_lastProgressMaximum - 1,
                                              static_cast<int>(share * m_lastProgressMaximum)));
                     });
    QObject::connect(&m_background, &history::BackgroundTransfer::ExportFinished, &m_background,
                     [this](const history::BackgroundTransfer::ExportResult& result) {
                         ExportFinished(result);
                     });
}

HistoryTransfer::~HistoryTransfer() {
    EndProgress();
}

void HistoryTransfer::ShowProgress(const QString& label, int maximum) {
    // Kept for LastProgressMaximum, and read by the export progress handler.
    m_lastProgressMaximum = maximum;
    // Over the trend window only: the main window goes on showing readings and alarms.
    EndProgress();
    // Parented to the trend window, so window modality blocks that window only.
    m_progress = new QProgressDialog(label, In(kCancel, m_language), 0, maximum, &m_window);
    m_progress->setWindowModality(Qt::WindowModal);
    // The dialog appears only once the job has lasted m_progressDelayMs; 0 shows it at once.
    m_progress->setMinimumDuration(m_progressDelayMs);
    // Reaching the maximum neither hides nor resets the dialog; only EndProgress ends it.
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    QObject::connect(m_progress, &QProgressDialog::canceled, &m_background, [this] { Cancel(); });
    m_progress->setValue(0);
}

void HistoryTransfer::SetProgress(int value) {
    // A window-modal dialog handles events inside setValue: the end may come in there.
    if (m_progress != nullptr && !m_settingProgress) {
        m_settingProgress = true;
        m_progress->setValue(value);
        m_settingProgress = false;
    }
}

void HistoryTransfer::EndProgress() {
    if (m_progress != nullptr) {
        // Closed before it goes, so that its Cancel is not heard.
        QObject::disconnect(m_progress, nullptr, &m_background, nullptr);
        m_progress->close();
        // deleteLater, because this may run inside the dialog's own setValue.
        m_progress->deleteLater();
        // With the pointer cleared, SetProgress does nothing and ProgressValue reports -1.
        m_progress = nullptr;
    }
}

void HistoryTransfer::Cancel() {
    m_background.Cancel();
}

void HistoryTransfer::Import(history::HistoryStore& store, const QStringList& paths,
                             const QString& port, Language language) {
    // A request made while a job runs is ignored without a message.
    if (Busy()) {
        return;
    }
    m_language = language;
    m_files = LogFilesOf(paths);
    // No files found: a message naming the paths, and neither a dialog nor a job.
    if (m_files.isEmpty()) {
        m_prompts.ShowMessage(history::NoLogsText(paths, language));
        return;
    }
    // What the window was given before is written first, so the duplicate rule sees it.
    store.Flush();
    m_currentFile.clear();
    // kStepsPerFile steps per file: 3 files make a bar of 300.
    ShowProgress(In(kImporting, language), static_cast<int>(m_files.size()) * kStepsPerFile);
    m_importPort = port;
    // The background gets the store's path, program and retention, not the store itself.
    m_background.StartImport(store.Path(), store.Program(), store.KeepReadingsDays(), m_files,
                             port);
}

void HistoryTransfer::ImportFinished(const history::ImportReport& report) {
    EndProgress();
    const Language language = m_language;
    // m_currentFile is the last file the progress named, so the summary can name it.
    const QString summary =
        history::ImportSummaryText(report, static_cast<int>(m_files.size()), m_importPort,
                                   QFileInfo(m_currentFile).fileName(), language);
    m_prompts.ShowMessage(summary);
    // The callback is optional; without SetOnImported nothing hears the count.
    if (m_imported) {
        m_imported(report.readingsAdded);
    }
}

void HistoryTransfer::Export(history::HistoryStore& store, const history::TimeRange& range,
                             history::ExportKind kind, const std::optional<QString>& port,
                             Language language) {
    if (Busy()) {
        return;
    }
    m_language = language;
    const bool summaries = kind == history::ExportKind::MinuteSummaries;
    // The proposed name holds the range's first and last dates in local time.
    const QString proposed =
        (summaries ? QStringLiteral("qeb01-minutes %1 - %2")
                   : QStringLiteral("qeb01-history %1 - %2"))
            .arg(
                QDateTime::fromSecsSinceEpoch(range.fromSecs)
                    .toString(QStringLiteral("yyyy-MM-dd")),
                QDateTime::fromSecsSinceEpoch(range.toSecs).toString(QStringLiteral("yyyy-MM-dd")));
    const std::optional<QString> path = m_prompts.ChooseFileToSave(
        {QDir::currentPath(), In(kCsvFilter, language), proposed, QStringLiteral("csv")});
    // If the user picks no file, nothing is flushed or started.
    if (!path) {
        return;
    }
    m_exportPath = *path;
    // The readings of this run so far are in the file before the export reads it.
    store.Flush();
    // Export progress arrives as a share, spread here over 1000 steps.
    constexpr int kSteps = 1000;
    ShowProgress(In(kExporting, language), kSteps);
    m_background.StartExport(store.Path(), range, kind, port, *path);
}

void HistoryTransfer::ExportFinished(const history::BackgroundTransfer::ExportResult& result) {
    EndProgress();
    const Language language = m_language;
    // A cancelled export is a message, not an error.
    if (result.cancelled) {
        m_prompts.ShowMessage(In(kExportStopped, language));
        return;
    }
    if (result.failure) {
        m_prompts.ShowError(In(kExportFailed, language) + QStringLiteral("\n") +
                            QDir::toNativeSeparators(m_exportPath) + QStringLiteral("\n\n") +
                            QString::fromStdString(*result.failure));
        return;
    }
    QString summary =
        In(result.kind == history::ExportKind::MinuteSummaries ? kSummariesExported : kExported,
           language)
            .arg(Number(result.rows, language), QDir::toNativeSeparators(m_exportPath));
    // Set when part of the range has only minute summaries left.
    if (const auto& gone = result.summaryOnlyPart) {
        const auto moment = [](std::int64_t secs) {
            return QDateTime::fromSecsSinceEpoch(secs).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        };
        summary += QStringLiteral("\n\n") + In(kOnlySummaries, language)
                                                .arg(moment(gone->fromSecs), moment(gone->toSecs),
                                                     Number(gone->readingCount, language));
    }
    m_prompts.ShowMessage(summary);
}

}  // namespace qeb::ui
