#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace qeb::link {

// A link's hold on one serial device from switch-on to switch-off, also while the port itself is
// closed: QSerialPort's lock file goes with every close, so a second program started in the
// instant of the scheduled reopen, or while a vanished device is away, would take the port.
//
// An advisory flock on a file in the system's lock folder named after the device's number, so
// that every name of one device (/dev/ttyUSB0, its /dev/serial/by-id link, a link to a
// pseudo-terminal) meets the same lock, and so does an adapter that udev made anew under its old
// name. The kernel drops the flock when the holder ends, however it ends, so a file left behind
// refuses nobody and is never removed. On Windows a port is exclusive by itself: nothing is
// claimed there.
class PortClaim {
public:
    // A character device's number (st_rdev).
    using Device = quint64;
    enum class Outcome {
        Taken,
        // Another link, in this program or another, holds the device.
        Refused,
        // No lock file could be had (a lock folder this user cannot write): nothing is held, and
        // the port is left to QSerialPort's own lock as before.
        NoLockFile,
    };

    PortClaim() = default;
    ~PortClaim();
    PortClaim(PortClaim&& other) noexcept;
    PortClaim& operator=(PortClaim&& other) noexcept;
    PortClaim(const PortClaim&) = delete;
    PortClaim& operator=(const PortClaim&) = delete;

    // The character device `devicePath` leads to now, following links; none when the path is
    // missing, is no character device, or on a system where ports need no claim.
    static std::optional<Device> DeviceAt(const QString& devicePath);
    // Where the lock of `device` lives: /run/lock/qeb01-port-MAJOR-MINOR.lock, or the first of
    // /var/lock and the temporary folder this user can write when /run/lock is not there or not
    // writable.
    static QString LockFilePath(Device device);

    Outcome Take(Device device);
    void Release();
    bool Holds(Device device) const { return m_fd >= 0 && m_device == device; }
    bool IsHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    Device m_device = 0;
};

}  // namespace qeb::link
