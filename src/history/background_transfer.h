#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

#include "history/history_store.h"
#include "history/time_range.h"

namespace qeb::history {

// Imports and exports on a thread of their own, each through its own connection to the history
// file (the file takes several writers; a reader is never held up by a writer), so that a year
// of logs never holds up the thread that reads the device. What happens reaches the caller's
// thread only as queued calls: progress every few hundred rows and one result at the end. One
// transfer at a time.
class BackgroundTransfer : public QObject {
    Q_OBJECT
public:
    struct ExportResult {
        std::int64_t rows = 0;
        std::optional<std::string> failure;  // the file's or the history's error, for the user
        bool cancelled = false;
        ExportKind kind = ExportKind::Readings;
        // Of a readings export: the part of the range whose single readings retention took.
        std::optional<SummaryOnlySpan> summaryOnlyPart;
    };

    explicit BackgroundTransfer(QObject* parent = nullptr);
    // Stops a transfer still running (the file it was in adds nothing) and waits for it.
    ~BackgroundTransfer() override;
    BackgroundTransfer(const BackgroundTransfer&) = delete;
    BackgroundTransfer& operator=(const BackgroundTransfer&) = delete;

    bool Busy() const { return m_worker.joinable(); }

    // The logs at `paths` into the history at `historyPath`, opened for `program` and keeping
    // single readings `keepReadingsDays` as the caller's store does, as the readings of the
    // controller on `port`. Nothing happens when a transfer is running.
    void StartImport(const QString& historyPath, const QString& program, int keepReadingsDays,
                     const QStringList& paths, const QString& port);
    // The readings of `range` (of the controller on `port`; none: all), or its minute summaries,
    // as CSV into `outPath`, which appears whole or not at all. The history is only read.
    void StartExport(const QString& historyPath, const TimeRange& range, ExportKind kind,
                     const std::optional<QString>& port, const QString& outPath);
    // The file being imported adds nothing; an export leaves no file.
    void Cancel() { m_cancel = true; }

signals:
    // files done, file count, the file being read and the share of it read.
    void ImportProgressed(int filesDone, int fileCount, const QString& file, double fileShare);
    void ImportFinished(const qeb::history::ImportReport& report);
    void ExportProgressed(double share);
    void ExportFinished(const qeb::history::BackgroundTransfer::ExportResult& result);

private:
    void Join();

    std::thread m_worker;
    std::atomic<bool> m_cancel{false};
};

}  // namespace qeb::history
