/*
 * Makes a temporary folder, on /dev/shm when Memory is asked for and that path is a writable
 * directory, otherwise under the system temp folder; the constructor makes it current and the
 * destructor restores the previous folder before the member removes it.
 */
#include "support/temp_folder.h"

#include <QDir>
#include <QFileInfo>

namespace qeb::test {

namespace {

QString TemplateOn(TempWorkingFolder::Medium medium) {
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    if (medium == TempWorkingFolder::Medium::Memory && shm.isDir() && shm.isWritable()) {
        return QStringLiteral("/dev/shm/qeb01-test-XXXXXX");
    }
    return QDir::temp().filePath(QStringLiteral("qeb01-test-XXXXXX"));
}

}  // namespace

TempWorkingFolder::TempWorkingFolder(Medium medium)
    : m_dir(TemplateOn(medium)), m_previous(QDir::currentPath()) {
    QDir::setCurrent(m_dir.path());
}

TempWorkingFolder::~TempWorkingFolder() {
    QDir::setCurrent(m_previous);
}

}  // namespace qeb::test
