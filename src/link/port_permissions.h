#pragma once

#include <QString>

namespace qeb::link {

// The group whose members may open `devicePath` (read from the device node, usually "dialout"),
// for a user who may not. Empty where joining it would not help: the node is gone, or its
// group has no read and write access.
QString GroupThatMayUse(const QString& devicePath);

}  // namespace qeb::link
