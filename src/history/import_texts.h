#pragma once

#include <QString>
#include <QStringList>

#include "core/language.h"
#include "history/history_store.h"
#include "trend/log_reader.h"

// What an import says to the keeper, in the keeper's language: the window's message box and the
// headless monitor's report use the same words.
namespace qeb::history {

// Why `path` is not a measurement log, the file named.
QString LogRefusalText(const QString& path, const trend::LogReadError& error,
                       core::Language language);

// No log was found in `paths`.
QString NoLogsText(const QStringList& paths, core::Language language);

// The files taken of `fileCount`, the readings added and already stored, the controller they
// went to (`port`, when any were added), where a stopped import stopped (`stoppedFile`), and each
// refused file with its reason.
QString ImportSummaryText(const ImportReport& report, int fileCount, const QString& port,
                          const QString& stoppedFile, core::Language language);

}  // namespace qeb::history
