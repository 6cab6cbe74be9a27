/*
 * Brings measurement files in and data out for the trend window. OpenLog shows one CSV file on its
 * own, without the history store. ChooseAndImport and ImportLogs hand files or a folder to
 * m_transfer for the store. Export hands m_transfer the store and the time span the axis now
 * shows.
 */
#include "ui/trend_window.h"

#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "trend/log_reader.h"
#include "ui/language_texts.h"
#include "ui/trend_window_parts.h"

namespace qeb::ui {

using namespace qeb::trend;
using namespace trend_window_parts;

void TrendWindow::OpenLog() {
    const std::optional<QString> path = m_prompts.ChooseFileToOpen(
        {QDir::currentPath(), In(kLogFilter, m_language), QString(), QStringLiteral("csv")});
    if (!path) {
        return;
    }
    try {
        m_logPoints = ReadMeasurementLog(*path);
    } catch (const LogReadError& error) {
        // What was shown stays shown.
        m_prompts.ShowMessage(LogRefusalText(*path, error, m_language));
        return;
    }
    m_logName = QFileInfo(*path).fileName();
    m_showing = Showing::Log;
    UpdateControls();
    Redraw();
}

void TrendWindow::ChooseAndImport(bool folder) {
    QStringList paths;
    // A chooser set on the window takes the place of both file dialogs.
    if (m_importChooser) {
        paths = m_importChooser(folder);
    } else if (folder) {
        const QString chosen =
            QFileDialog::getExistingDirectory(this, In(kImport, m_language), QDir::currentPath());
        if (!chosen.isEmpty()) {
            paths << chosen;
        }
    } else {
        paths = QFileDialog::getOpenFileNames(this, In(kImport, m_language), QDir::currentPath(),
                                              In(kLogFilter, m_language));
    }
    // A cancelled dialog gives no paths, and then nothing is imported.
    if (!paths.isEmpty()) {
        ImportLogs(paths);
    }
}

void TrendWindow::ImportLogs(const QStringList& paths) {
    if (m_store == nullptr) {
        return;
    }
    // The imported rows are tied to the store's controller when it is known, and otherwise to the
    // current port.
    m_transfer.Import(*m_store, paths, Controller().value_or(CurrentPort()), m_language);
}

void TrendWindow::Export(history::ExportKind kind) {
    if (m_store == nullptr) {
        return;
    }
    // The axis ends are floored to whole seconds; negative times round down too, so −1500 ms
    // becomes −2 s, not −1.
    const history::TimeRange range{FloorSecs(m_timeAxis->min().toMSecsSinceEpoch()),
                                   FloorSecs(m_timeAxis->max().toMSecsSinceEpoch())};
    m_transfer.Export(*m_store, range, kind, Controller(), m_language);
}

}  // namespace qeb::ui
