/*
 * Runs one import or export on a worker std::thread, each opening its own HistoryStore on the
 * file, and reports back only through queued calls onto this object's thread. Progress is held to
 * one event per 100 ms. The final queued call joins the finished worker before emitting the
 * result, so Busy() turns false just as ImportFinished or ExportFinished arrives. Cancellation is
 * an atomic flag: the import gets it through a callback, and the export's progress callback turns
 * it into an exception.
 */
#include "history/background_transfer.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QSaveFile>
#include <algorithm>
#include <utility>

namespace qeb::history {
namespace {

// Progress reaches the caller's thread at most this often: each one is an event to handle.
constexpr qint64 kProgressIntervalMs = 100;

// Thrown from the export's progress callback to unwind out of the store's loop once cancellation
// is seen.
struct ExportStopped {};

}  // namespace

BackgroundTransfer::BackgroundTransfer(QObject* parent) : QObject(parent) {}

BackgroundTransfer::~BackgroundTransfer() {
    // Setting the flag first lets a running worker stop at its next check, so the join need not
    // wait for a whole transfer.
    m_cancel = true;
    Join();
}

void BackgroundTransfer::Join() {
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

void BackgroundTransfer::StartImport(const QString& historyPath, const QString& program,
                                     int keepReadingsDays, const QStringList& paths,
                                     const QString& port) {
    // Busy stays true until the queued finish call has joined the worker, so a start before then
    // is ignored.
    if (Busy()) {
        return;
    }
    m_cancel = false;
    m_worker = std::thread([this, historyPath, program, keepReadingsDays, paths, port] {
        ImportReport report;
        try {
            const std::unique_ptr<HistoryStore> store = HistoryStore::Open(historyPath, program);
            // With the caller's retention, imported readings older than it feed only the
            // summaries.
            store->SetKeepReadingsDays(keepReadingsDays);
            QElapsedTimer sinceProgress;
            sinceProgress.start();
            report = store->ImportLogs(
                paths, port,
                [&](int done, int count, const QString& file, double share) {
                    // A share of 0 always passes, so the start of each file is reported even
                    // inside the interval; other calls wait until 100 ms have passed since the
                    // last one sent.
                    if (sinceProgress.elapsed() < kProgressIntervalMs && share > 0) {
                        return;
                    }
                    sinceProgress.restart();
                    QMetaObject::invokeMethod(
                        this,
                        [this, done, count, file, share] {
                            emit ImportProgressed(done, count, file, share);
                        },
                        Qt::QueuedConnection);
                },
                [this] { return m_cancel.load(); });
        } catch (const HistoryError& error) {
            // A history that cannot be opened ends the import with one refusal that names the
            // history file itself.
            report.refusals.push_back(error.what());
            report.refusedFiles.push_back({historyPath, std::nullopt});
        }
        QMetaObject::invokeMethod(
            this,
            [this, report = std::move(report)] {
                // The worker has posted its last call and is about to return, so this join waits
                // only for the thread to end.
                Join();
                emit ImportFinished(report);
            },
            Qt::QueuedConnection);
    });
}

void BackgroundTransfer::StartExport(const QString& historyPath, const TimeRange& range,
                                     ExportKind kind, const std::optional<QString>& port,
                                     const QString& outPath) {
    if (Busy()) {
        return;
    }
    m_cancel = false;
    m_worker = std::thread([this, historyPath, range, kind, port, outPath] {
        ExportResult result;
        result.kind = kind;
        // Written aside and renamed into place at the end: a failure leaves no half file.
        QSaveFile file(outPath);
        try {
            const std::unique_ptr<HistoryStore> store = HistoryStore::OpenForReading(historyPath);
            if (!file.open(QIODevice::WriteOnly)) {
                throw core::FileError(file.errorString().toStdString());
            }
            // At least one second, so an empty or reversed range never divides by zero; a range
            // from 0 to 86400 reports share 0.5 at 43200.
            const double span =
                std::max<double>(1, static_cast<double>(range.toSecs - range.fromSecs));
            QElapsedTimer sinceProgress;
            sinceProgress.start();
            const auto progress = [&](std::int64_t upToSecs) {
                if (m_cancel) {
                    throw ExportStopped{};
                }
                if (sinceProgress.elapsed() < kProgressIntervalMs) {
                    return;
                }
                sinceProgress.restart();
                const double share =
                    std::clamp(static_cast<double>(upToSecs - range.fromSecs) / span, 0.0, 1.0);
                QMetaObject::invokeMethod(
                    this, [this, share] { emit ExportProgressed(share); }, Qt::QueuedConnection);
            };
            if (kind == ExportKind::MinuteSummaries) {
                // Each row names its controller's port, so every controller's minutes go out.
                result.rows = store->ExportSummariesCsv(range, file, progress);
            } else {
                result.rows = store->ExportCsv(range, file, port, progress);
                result.summaryOnlyPart = store->SummaryOnlyPart(range);
            }
            // A cancel after the last progress call still leaves no file: commit is skipped and
            // the write is cancelled.
            if (m_cancel) {
                throw ExportStopped{};
            }
            // Commit moves the finished temporary into outPath; a failure there is reported in the
            // result, not thrown.
            if (!file.commit()) {
                result.failure = file.errorString().toStdString();
            }
        } catch (const ExportStopped&) {
            file.cancelWriting();
            result.cancelled = true;
        } catch (const core::FileError& error) {
            file.cancelWriting();
            result.failure = error.what();
        }
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result)] {
                Join();
                emit ExportFinished(result);
            },
            Qt::QueuedConnection);
    });
}

}  // namespace qeb::history
