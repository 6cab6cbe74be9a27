#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <string>

namespace qeb::test {

// A file or folder made read-only while the object lives, in a way that holds for root too:
// root ignores the permission bits, so it gets the immutable flag instead. Undone at the end so
// the temporary folder can go.
class ReadOnlyPath {
public:
    explicit ReadOnlyPath(const QString& path) : m_path(QFile::encodeName(path).toStdString()) {
        if (::geteuid() != 0) {
            struct stat s {};
            ::stat(m_path.c_str(), &s);
            m_mode = s.st_mode & 07777;
            m_held = ::chmod(m_path.c_str(), m_mode & ~0222) == 0;
            m_chmod = true;
            return;
        }
        m_held = SetImmutable(true);
    }
    ~ReadOnlyPath() {
        if (!m_held) {
            return;
        }
        if (m_chmod) {
            ::chmod(m_path.c_str(), m_mode);
        } else {
            SetImmutable(false);
        }
    }
    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

    // False where the file system has no immutable flag for root to use.
    bool Held() const { return m_held; }

private:
    bool SetImmutable(bool on) {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) {
            return false;
        }
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    std::string m_path;
    bool m_held = false;
    bool m_chmod = false;
    mode_t m_mode = 0;
};

}  // namespace qeb::test
