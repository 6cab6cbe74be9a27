#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <utility>

#include "history/history_store.h"
#include "history/history_store_parts.h"
#include "history/logged_readings.h"
#include "trend/log_reader.h"

// Importing measurement logs into the history.
namespace qeb::history {
namespace {

// Rows written together: their hour summaries merge into one row update, and the memory held
// stays a few hundred kilobytes whatever the file's size.
constexpr std::size_t kImportBatchRows = 1000;
// How often the caller hears of progress and may stop the import.
constexpr int kImportCheckRows = 256;

// Thrown inside a file's transaction when the caller stops the import.
struct ImportStopped {};

}  // namespace

ImportReport HistoryStore::ImportLogs(const QStringList& paths, const QString& port,
                                      const ImportProgress& progress,
                                      const ImportCancelled& cancelled) {
    if (m_readOnly) {
        ImportReport refused;
        refused.refusals.push_back("The history file " + Quoted(m_path) +
                                   " was opened only to be read");
        return refused;
    }
    // What this store was given before is written first, so the duplicate rule sees it.
    Flush();
    QStringList files;
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir()) {
            QStringList inFolder =
                QDir(path).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
            for (const QString& name : inFolder) {
                files.push_back(QDir(path).filePath(name));
            }
        } else {
            files.push_back(path);
        }
    }
    ImportReport report;
    const auto count = static_cast<int>(files.size());
    for (int i = 0; i < count; ++i) {
        const auto fileProgress = [&](double share) {
            if (progress) {
                progress(i, count, files[i], share);
            }
        };
        fileProgress(0);
        const ImportOutcome outcome = ImportFile(files[i], port, report, fileProgress, cancelled);
        if (outcome == ImportOutcome::Cancelled) {
            report.cancelled = true;
            return report;
        }
        if (outcome == ImportOutcome::Imported) {
            ++report.filesImported;
        }
    }
    if (progress) {
        progress(count, count, {}, 1);
    }
    return report;
}

bool HistoryStore::Holds(std::int64_t minuteSecs, const link::StatusFrame& frame) {
    // Most rows of an old log fall in minutes that hold nothing: one look at the index.
    Statement& anything = m_statements->minuteHeld;
    anything.Bind(1, minuteSecs);
    if (!anything.Step()) {
        return false;
    }
    anything.Reset();
    Statement& same = m_statements->sameReading;
    same.Bind(1, minuteSecs)
        .BindText(2, frame.PH)
        .BindText(3, frame.PHmin)
        .BindText(4, frame.PHmax)
        .BindText(5, frame.PPM)
        .BindText(6, frame.KH)
        .BindText(7, frame.Alarm)
        .BindText(8, frame.OutO2)
        .BindText(9, frame.OutCO2);
    if (same.Step()) {
        same.Reset();
        return true;
    }
    Statement& firstPh = m_statements->sameFirstPh;
    firstPh.Bind(1, minuteSecs)
        .BindWhole(2, MeasurementOfStored(frame).phCents, monitor::Measurement::kUnknownCents);
    if (firstPh.Step()) {
        firstPh.Reset();
        return true;
    }
    return false;
}

HistoryStore::ImportOutcome HistoryStore::ImportFile(const QString& file, const QString& port,
                                                     ImportReport& report,
                                                     const std::function<void(double)>& progress,
                                                     const ImportCancelled& cancelled) {
    const auto notALog = [&](const trend::LogReadError& error) {
        report.refusals.push_back(Quoted(file) +
                                  " is not a measurement log of this program: " + error.what());
        report.refusedFiles.push_back({file, error});
        return ImportOutcome::Refused;
    };
    std::unique_ptr<trend::MeasurementLogStream> log;
    try {
        log = std::make_unique<trend::MeasurementLogStream>(file);
    } catch (const trend::LogReadError& error) {
        return notALog(error);
    }
    int added = 0;
    int held = 0;
    const auto rollBack = [this] {
        if (sqlite3_get_autocommit(m_db) == 0) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        // Source ids found or made in the rolled-back transaction may not exist.
        m_sourceIds.clear();
    };
    try {
        // One transaction per file: a file stopped or refused half way adds nothing.
        m_statements->begin.Run();
        std::vector<PendingReading> batch;
        batch.reserve(kImportBatchRows);
        // Rows come in time order, so a minute already taken by this file is the last one.
        std::optional<std::int64_t> lastAddedMinute;
        int sinceCheck = 0;
        while (std::optional<trend::LogRow> row = log->Next()) {
            if (++sinceCheck == kImportCheckRows) {
                sinceCheck = 0;
                if (cancelled && cancelled()) {
                    throw ImportStopped{};
                }
                progress(log->FileBytes() > 0 ? static_cast<double>(log->BytesRead()) /
                                                    static_cast<double>(log->FileBytes())
                                              : 1.0);
            }
            LoggedReading reading = LoggedReadingOf(std::move(*row));
            const std::int64_t minuteSecs = StepStart(reading.timeSecs, kSecondsPerMinute);
            if (lastAddedMinute == minuteSecs) {
                ++held;
                continue;
            }
            if (Holds(minuteSecs, reading.frame)) {
                ++held;
                continue;
            }
            lastAddedMinute = minuteSecs;
            batch.push_back({reading.timeSecs, port, std::move(reading.frame)});
            ++added;
            if (batch.size() == kImportBatchRows) {
                WriteReadings(batch);
                batch.clear();
            }
        }
        WriteReadings(batch);
        if (cancelled && cancelled()) {
            throw ImportStopped{};
        }
        m_statements->commit.Run();
    } catch (const ImportStopped&) {
        rollBack();
        return ImportOutcome::Cancelled;
    } catch (const trend::LogReadError& error) {
        rollBack();
        return notALog(error);
    } catch (const SqlFailure& failure) {
        rollBack();
        report.refusals.push_back("Unable to import " + Quoted(file) + " into the history file " +
                                  Quoted(m_path) + " (" + failure.message + ")");
        report.refusedFiles.push_back({file, std::nullopt});
        return ImportOutcome::Refused;
    }
    report.readingsAdded += added;
    report.readingsAlreadyStored += held;
    return ImportOutcome::Imported;
}

}  // namespace qeb::history
