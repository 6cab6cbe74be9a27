#include "link/port_claim.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif
#include <cerrno>
#endif

namespace qeb::link {
namespace {

#ifdef Q_OS_UNIX
constexpr mode_t kLockFileMode = 0644;
#endif

QString LockFolder() {
    // Every program that may hold the port must pick the same folder; /run/lock is the one that
    // Debian makes writable for all users (with the sticky bit).
    for (const QString& folder :
         {QStringLiteral("/run/lock"), QStringLiteral("/var/lock"), QDir::tempPath()}) {
        const QFileInfo info(folder);
        if (info.isDir() && info.isWritable()) {
            return info.absoluteFilePath();
        }
    }
    return QDir::tempPath();
}

}  // namespace

PortClaim::~PortClaim() {
    Release();
}

PortClaim::PortClaim(PortClaim&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_device(other.m_device) {}

PortClaim& PortClaim::operator=(PortClaim&& other) noexcept {
    if (this != &other) {
        Release();
        m_fd = std::exchange(other.m_fd, -1);
        m_device = other.m_device;
    }
    return *this;
}

std::optional<PortClaim::Device> PortClaim::DeviceAt(const QString& devicePath) {
#ifdef Q_OS_UNIX
    struct stat node {};
    if (::stat(QFile::encodeName(devicePath).constData(), &node) != 0 || !S_ISCHR(node.st_mode)) {
        return std::nullopt;
    }
    return static_cast<Device>(node.st_rdev);
#else
    Q_UNUSED(devicePath);
    return std::nullopt;
#endif
}

QString PortClaim::LockFilePath(Device device) {
#ifdef Q_OS_UNIX
    const auto number = static_cast<dev_t>(device);
    return QStringLiteral("%1/qeb01-port-%2-%3.lock")
        .arg(LockFolder())
        .arg(static_cast<qulonglong>(major(number)))
        .arg(static_cast<qulonglong>(minor(number)));
#else
    return QStringLiteral("%1/qeb01-port-%2.lock").arg(LockFolder()).arg(device);
#endif
}

PortClaim::Outcome PortClaim::Take(Device device) {
    Release();
#ifdef Q_OS_UNIX
    const QByteArray path = QFile::encodeName(LockFilePath(device));
    int fd = -1;
    // Twice, for a file that another program creates between the two opens below.
    for (int round = 0; round < 2 && fd < 0; ++round) {
        // The existing file first, without O_CREAT: with fs.protected_regular on, O_CREAT on
        // another user's file in a sticky folder is refused even though the file is there. Read
        // access is all a flock needs, so another user's file serves as well as our own.
        // O_NONBLOCK: a fifo put there in place of the file must not hold the open up.
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(path.constData(),
                        O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                        kLockFileMode);
            if (fd >= 0) {
                // Readable by every user whatever the umask, so that another user's program
                // meets this lock instead of going without one.
                ::fchmod(fd, kLockFileMode);
            }
        }
    }
    if (fd < 0) {
        return Outcome::NoLockFile;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? Outcome::Refused : Outcome::NoLockFile;
    }
    m_fd = fd;
    m_device = device;
    return Outcome::Taken;
#else
    Q_UNUSED(device);
    return Outcome::NoLockFile;
#endif
}

void PortClaim::Release() {
#ifdef Q_OS_UNIX
    if (m_fd >= 0) {
        // Closing the last descriptor drops the flock. The file stays: removing it while another
        // program has it open would let two programs lock two different files of one name.
        ::close(m_fd);
    }
#endif
    m_fd = -1;
}

}  // namespace qeb::link
