#include "ui/history_transfer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProgressDialog>
#include <QSaveFile>
#include <QWidget>
#include <memory>

#include "trend/log_reader.h"
#include "ui/language_texts.h"

namespace qeb::ui {
namespace {

using core::Language;

constexpr Phrase kNotALog{"Ten plik nie jest plikiem pomiarów programu Qeb-01:",
                          "This file is not a measurement log of Qeb-01:"};
constexpr Phrase kCannotOpen{"Nie można otworzyć pliku:", "The file cannot be opened:"};
constexpr Phrase kImporting{"Import plików pomiarów…", "Importing measurement logs…"};
constexpr Phrase kExporting{"Eksport historii…", "Exporting the history…"};
constexpr Phrase kNoLogs{"Nie znaleziono plików pomiarów (*.csv):",
                         "No measurement logs (*.csv) were found in:"};
constexpr Phrase kImported{
    "Zaimportowane pliki: %1 z %2.\nDodane pomiary: %3; już zapisane "
    "w historii: %4.",
    "Files imported: %1 of %2.\nReadings added: %3; already in the "
    "history: %4."};
constexpr Phrase kCsvFilter{"Plik CSV (*.csv)", "CSV file (*.csv)"};
constexpr Phrase kExportFailed{"Nie można zapisać eksportu historii do pliku:",
                               "The history export cannot be written to the file:"};
constexpr Phrase kExported{"Wyeksportowane pomiary: %1\ndo pliku:\n%2",
                           "Readings exported: %1\nto the file:\n%2"};
constexpr Phrase kSummariesExported{"Wyeksportowane podsumowania minutowe: %1\ndo pliku:\n%2",
                                    "Minute summaries exported: %1\nto the file:\n%2"};
constexpr Phrase kOnlySummaries{
    "Od %1 do %2 historia nie ma już pojedynczych pomiarów (było ich %3): są usuwane po "
    "keep_readings_days dniach, a ich podsumowania minutowe zostają. Można je wyeksportować: "
    "Eksportuj… › Podsumowania minutowe…",
    "From %1 to %2 the history keeps no single readings any more (there were %3): they leave "
    "it after keep_readings_days, and their minute summaries stay. Those can be exported: "
    "Export… › Minute summaries…"};

// A progress bar over the window that shows only when the work takes longer than a moment.
// Between steps the window repaints and timers run (the session goes on reading the device),
// but no click or key reaches any window: the work holds the history store.
class Progress {
public:
    Progress(QWidget& window, const QString& label, int maximum, int delayMs)
        : m_dialog(label, QString(), 0, maximum, &window) {
        m_dialog.setWindowModality(Qt::ApplicationModal);
        m_dialog.setMinimumDuration(delayMs);
        m_dialog.setAutoClose(true);
        m_dialog.setValue(0);
    }
    void Set(int value, const QString& text = {}) {
        if (!text.isEmpty()) {
            m_dialog.setLabelText(text);
        }
        m_dialog.setValue(value);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    ~Progress() { m_dialog.setValue(m_dialog.maximum()); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

private:
    QProgressDialog m_dialog;
};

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

QString Number(qlonglong value, Language language) {
    return QLocale(language == Language::Polish ? QLocale::Polish : QLocale::English)
        .toString(value);
}

}  // namespace

QString LogRefusalText(const QString& path, const trend::LogReadError& error, Language language) {
    using R = trend::LogReadError::Reason;
    const QString name = QFileInfo(path).fileName();
    if (error.reason() == R::CannotOpen) {
        return In(kCannotOpen, language) + QStringLiteral("\n") + name + QStringLiteral("\n\n") +
               QString::fromStdString(error.what());
    }
    QString reason;
    switch (error.reason()) {
        case R::NotLogName:
            reason = In(Phrase{"Nazwa pliku nie ma postaci „2016-10-01 "
                               "{183005}.csv”, jaką program nadaje plikom pomiarów.",
                               "Its name is not of the form \"2016-10-01 "
                               "{183005}.csv\" that the program gives its logs."},
                        language);
            break;
        case R::TooLarge:
            reason = In(Phrase{"Plik jest o wiele większy niż jakikolwiek plik "
                               "pomiarów.",
                               "It is far larger than any measurement log."},
                        language);
            break;
        case R::NoHeader:
            reason = In(Phrase{"Pierwszy wiersz nie jest nagłówkiem pliku pomiarów "
                               "(Time;PH;PHmin;...).",
                               "Its first line is not the header of a measurement "
                               "log (Time;PH;PHmin;...)."},
                        language);
            break;
        case R::BadRow:
            reason = (In(Phrase{"Wiersz %1 nie jest wierszem pomiaru.",
                                "Line %1 is not a row of readings."},
                         language))
                         .arg(error.line());
            break;
        case R::CannotOpen:
            break;
    }
    return In(kNotALog, language) + QStringLiteral("\n") + name + QStringLiteral("\n\n") + reason;
}

int HistoryTransfer::Import(history::HistoryStore& store, const QStringList& paths,
                            Language language) {
    const QStringList files = LogFilesOf(paths);
    if (files.isEmpty()) {
        m_prompts.ShowMessage(In(kNoLogs, language) + QStringLiteral("\n") +
                              QDir::toNativeSeparators(paths.join(QStringLiteral("\n"))));
        return 0;
    }
    const auto count = static_cast<int>(files.size());
    m_lastProgressMaximum = count;
    int imported = 0;
    int added = 0;
    int held = 0;
    QStringList refusals;
    {
        Progress progress(m_window, In(kImporting, language), count, m_progressDelayMs);
        for (int i = 0; i < count; ++i) {
            progress.Set(i, In(kImporting, language) + QStringLiteral("\n") +
                                QFileInfo(files[i]).fileName());
            const history::ImportReport report = store.ImportLogs({files[i]});
            imported += report.filesImported;
            added += report.readingsAdded;
            held += report.readingsAlreadyStored;
            if (report.refusals.empty()) {
                continue;
            }
            // The store says why in English; a file that is no log is said in the user's
            // language, a file the history could not take as the store put it.
            try {
                trend::ReadMeasurementLogRows(files[i]);
                refusals << QString::fromStdString(report.refusals.front());
            } catch (const trend::LogReadError& error) {
                refusals << LogRefusalText(files[i], error, language);
            }
        }
    }
    QString summary = In(kImported, language)
                          .arg(Number(imported, language), Number(count, language),
                               Number(added, language), Number(held, language));
    for (const QString& refusal : refusals) {
        summary += QStringLiteral("\n\n") + refusal;
    }
    m_prompts.ShowMessage(summary);
    return added;
}

void HistoryTransfer::Export(history::HistoryStore& store, const history::TimeRange& range,
                             history::ExportKind kind, Language language) {
    const bool summaries = kind == history::ExportKind::MinuteSummaries;
    const QString proposed =
        (summaries ? QStringLiteral("qeb01-minutes %1 - %2")
                   : QStringLiteral("qeb01-history %1 - %2"))
            .arg(
                QDateTime::fromSecsSinceEpoch(range.fromSecs)
                    .toString(QStringLiteral("yyyy-MM-dd")),
                QDateTime::fromSecsSinceEpoch(range.toSecs).toString(QStringLiteral("yyyy-MM-dd")));
    const std::optional<QString> path = m_prompts.ChooseFileToSave(
        {QDir::currentPath(), In(kCsvFilter, language), proposed, QStringLiteral("csv")});
    if (!path) {
        return;
    }
    const auto fail = [&](const QString& why) {
        m_prompts.ShowError(In(kExportFailed, language) + QStringLiteral("\n") +
                            QDir::toNativeSeparators(*path) + QStringLiteral("\n\n") + why);
    };
    // Written aside and renamed into place at the end: a failure leaves no half file.
    QSaveFile file(*path);
    if (!file.open(QIODevice::WriteOnly)) {
        fail(file.errorString());
        return;
    }
    constexpr int kSteps = 1000;
    m_lastProgressMaximum = kSteps;
    std::int64_t rows = 0;
    std::optional<history::SummaryOnlySpan> gone;
    try {
        Progress progress(m_window, In(kExporting, language), kSteps, m_progressDelayMs);
        const double span = std::max<double>(1, static_cast<double>(range.toSecs - range.fromSecs));
        const auto step = [&](std::int64_t upToSecs) {
            progress.Set(static_cast<int>(
                std::clamp(static_cast<double>(upToSecs - range.fromSecs) / span, 0.0, 1.0) *
                (kSteps - 1)));
        };
        rows = summaries ? store.ExportSummariesCsv(range, file, step)
                         : store.ExportCsv(range, file, step);
        if (!summaries) {
            gone = store.SummaryOnlyPart(range);
        }
    } catch (const core::FileError& error) {
        file.cancelWriting();
        fail(QString::fromStdString(error.what()));
        return;
    }
    if (!file.commit()) {
        fail(file.errorString());
        return;
    }
    QString summary = In(summaries ? kSummariesExported : kExported, language)
                          .arg(Number(rows, language), QDir::toNativeSeparators(*path));
    if (gone) {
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
