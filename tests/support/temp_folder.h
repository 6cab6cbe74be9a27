#pragma once

#include <QString>
#include <QTemporaryDir>

namespace qeb::test {

// A fresh folder that is the working folder while the object lives.
class TempWorkingFolder {
public:
    enum class Medium { Disk, Memory };

    // Memory: a folder on /dev/shm where the machine has it, so that a test about something
    // else does not wait on a disk that other programs keep busy.
    explicit TempWorkingFolder(Medium medium = Medium::Disk);
    ~TempWorkingFolder();
    TempWorkingFolder(const TempWorkingFolder&) = delete;
    TempWorkingFolder& operator=(const TempWorkingFolder&) = delete;

    QString Path() const { return m_dir.path(); }
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

}  // namespace qeb::test
