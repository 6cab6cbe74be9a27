/*
 * Builds the serial-port error texts shared by every front end from the operation and the system's
 * error number. Only an open failure can carry a hint, and only when a group name is given.
 */
#include "core/errors.h"

namespace qeb::core {

SerialError SerialError::OpenFailed(int errorNumber, const std::string& devicePath,
                                    const std::string& group) {
    std::string hint;
    // An empty group leaves the hint empty, so Shown() is the message alone.
    if (!group.empty()) {
        hint = "Only members of the group \"" + group + "\" may use " + devicePath +
               ": add yourself to it (sudo usermod -aG " + group +
               " $USER), then log out and in again.";
    }
    return SerialError("Unable to open com port (Error: " + std::to_string(errorNumber) + ")",
                       hint);
}

SerialError SerialError::WriteFailed(int errorNumber) {
    return SerialError("WriteFile function failed (Error: " + std::to_string(errorNumber) + ")");
}

SerialError SerialError::NotOpen() {
    return SerialError("Port Not Open");
}

}  // namespace qeb::core
