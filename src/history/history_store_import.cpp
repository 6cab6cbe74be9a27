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

ImportReport HistoryStore::ImportLogs(const QStringList& paths, const ImportProgress& progress) {
    if (m_readOnly) {
        return {0, 0, 0, {"The history file " + Quoted(m_path) + " was opened only to be read"}};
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
        if (progress) {
            progress(i, count, files[i]);
        }
        if (ImportFile(files[i], report)) {
            ++report.filesImported;
        }
    }
    if (progress) {
        progress(count, count, {});
    }
    return report;
}

bool HistoryStore::ImportFile(const QString& file, ImportReport& report) {
    std::vector<LoggedReading> rows;
    try {
        rows = ReadLoggedReadings(file);
    } catch (const trend::LogReadError& error) {
        report.refusals.push_back(Quoted(file) +
                                  " is not a measurement log of this program: " + error.what());
        return false;
    }
    int added = 0;
    int held = 0;
    try {
        m_statements->begin.Run();
        std::vector<PendingReading> one(1);
        for (LoggedReading& row : rows) {
            const std::int64_t minuteSecs = StepStart(row.timeSecs, kSecondsPerMinute);
            Statement& minuteHeld = m_statements->minuteHeld;
            minuteHeld.Bind(1, minuteSecs);
            if (minuteHeld.Step()) {
                minuteHeld.Reset();
                ++held;
                continue;
            }
            one[0] = {row.timeSecs, QString(), std::move(row.frame)};
            WriteReadings(one);
            ++added;
        }
        m_statements->commit.Run();
    } catch (const SqlFailure& failure) {
        if (sqlite3_get_autocommit(m_db) == 0) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        m_sourceIds.clear();
        report.refusals.push_back("Unable to import " + Quoted(file) + " into the history file " +
                                  Quoted(m_path) + " (" + failure.message + ")");
        return false;
    }
    report.readingsAdded += added;
    report.readingsAlreadyStored += held;
    return true;
}

}  // namespace qeb::history
