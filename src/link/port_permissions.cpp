/*
 * Reads a Unix device node's group and mode to name the group that could open it; on other systems
 * the answer is always empty.
 */
#include "link/port_permissions.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/stat.h>
#endif

namespace qeb::link {

QString GroupThatMayUse(const QString& devicePath) {
#ifdef Q_OS_UNIX
    struct stat node {};
    // stat follows a /dev/serial/by-id link to the device itself.
    if (::stat(devicePath.toLocal8Bit().constData(), &node) != 0) {
        return {};
    }
    // Both bits are required, since the port is opened read-write.
    if ((node.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP)) {
        return {};
    }
    const group* owner = ::getgrgid(node.st_gid);
    // A gid without a group entry is returned as its number.
    return owner != nullptr ? QString::fromLocal8Bit(owner->gr_name) : QString::number(node.st_gid);
#else
    Q_UNUSED(devicePath);
    return {};
#endif
}

}  // namespace qeb::link
