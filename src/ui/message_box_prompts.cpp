/*
 * Shows the program's prompts as modal Qt dialogs, each titled with kTitle and parented to
 * m_parent. Both file prompts share one helper: opening needs a file that exists, while saving
 * accepts any name. Message boxes draw their text as plain text and report the button pressed.
 * Opening a folder goes through the desktop's URL handler, and opening the date and time settings
 * starts a platform program detached, without waiting or checking the result.
 */
#include "ui/message_box_prompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace qeb::ui {
namespace {

QString Title() {
    return QString::fromLatin1(MessageBoxPrompts::kTitle);
}

std::optional<QString> RunFileDialog(QWidget* parent, const core::FileDialogRequest& request,
                                     QFileDialog::AcceptMode mode) {
    // The request supplies the start folder and the name filter; the title is the common one.
    QFileDialog dialog(parent, Title(), request.startFolder, request.filter);
    dialog.setAcceptMode(mode);
    // Open accepts only a file that exists; save also accepts a new name.
    dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                       : QFileDialog::AnyFile);
    // Qt appends this suffix when the typed name has none.
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.selectFile(request.proposedName);
    // Cancel, or an accepted dialog with no selection, gives no value; otherwise only the first
    // selected file is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

// Texts carry file names and device fields, which a box left to guess would draw as markup.
int RunBox(QWidget* parent, QMessageBox::Icon icon, const QString& text,
           QMessageBox::StandardButtons buttons,
           QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) {
    QMessageBox box(icon, Title(), text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(defaultButton);
    return box.exec();
}

}  // namespace

void MessageBoxPrompts::ShowMessage(const QString& text) {
    RunBox(m_parent, QMessageBox::Information, text, QMessageBox::Ok);
}

void MessageBoxPrompts::ShowError(const QString& text) {
    RunBox(m_parent, QMessageBox::Critical, text, QMessageBox::Ok);
}

// Cancel is the default button, so Enter gives false; only Ok gives true.
bool MessageBoxPrompts::AskOkCancel(const QString& text) {
    return RunBox(m_parent, QMessageBox::Warning, text, QMessageBox::Ok | QMessageBox::Cancel,
                  QMessageBox::Cancel) == QMessageBox::Ok;
}

std::optional<QString> MessageBoxPrompts::ChooseFileToOpen(const core::FileDialogRequest& request) {
    return RunFileDialog(m_parent, request, QFileDialog::AcceptOpen);
}

std::optional<QString> MessageBoxPrompts::ChooseFileToSave(const core::FileDialogRequest& request) {
    return RunFileDialog(m_parent, request, QFileDialog::AcceptSave);
}

void MessageBoxPrompts::OpenFolder(const QString& folder) {
    // The path becomes a file URL; whether it opened is not checked.
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void MessageBoxPrompts::OpenDateTimeSettings() {
#ifdef Q_OS_WIN
    // Starts the Control Panel's date and time page detached.
    QProcess::startDetached(QStringLiteral("control.exe"), {QStringLiteral("timedate.cpl")});
#else
    // Whichever desktop's date and time settings are installed; without one nothing happens.
    const struct {
        const char* program;
        const char* argument;
    } candidates[] = {
        {"gnome-control-center", "datetime"},
        {"systemsettings", "kcm_clock"},
        {"systemsettings5", "clock"},
        {"xfce4-datetime-settings", nullptr},
    };
    // Only the first candidate found on the search path is started; the rest are not tried, even
    // if starting it fails.
    for (const auto& candidate : candidates) {
        const QString program =
            QStandardPaths::findExecutable(QString::fromLatin1(candidate.program));
        if (program.isEmpty()) {
            continue;
        }
        QStringList arguments;
        // A null argument means the program runs with no arguments.
        if (candidate.argument != nullptr) {
            arguments << QString::fromLatin1(candidate.argument);
        }
        QProcess::startDetached(program, arguments);
        return;
    }
#endif
}

}  // namespace qeb::ui
