/*
 * Drives SerialLink against pseudo-terminals and plain files to fix its open errors, line
 * settings, writes, reads, renaming and handling of a lost device. OpenErrorText turns the outcome
 * of Open() into one string, either the exception's what() or "opened", so each case compares a
 * single value. Received reads the way a consumer does: on each RxChar it pulls exactly the
 * announced count with ReadText. The claim cases show that a link keeps its device reserved across
 * Close() and failed reopens, under every path that leads to the same device, until the link is
 * destroyed or renamed to another device.
 */
#include "link/serial_link.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <memory>
#include <string>

#include "core/errors.h"
#include "support/event_wait.h"
#include "support/pty_pair.h"

namespace qeb::link {
namespace {

using test::PtyPair;
using test::WaitUntil;

// Only SerialError is caught, so any other exception escapes and fails the calling test.
std::string OpenErrorText(SerialLink& link) {
    try {
        link.Open();
    } catch (const core::SerialError& error) {
        return error.what();
    }
    return "opened";
}

// Collects what the link hands over, as the window does.
struct Received {
    // The connection captures this object and the link by reference, so both must stay alive for
    // as long as the link can emit RxChar. In the tests they share a stack frame.
    explicit Received(SerialLink& link) {
        QObject::connect(&link, &SerialLink::RxChar,
                         [this, &link](qint64 count) { text += link.ReadText(count); });
    }
    std::string text;
};

TEST(SerialLinkOpen, MissingDeviceReportsNoSuchFile) {
    QTemporaryDir dir;
    SerialLink link;
    link.SetPortName(dir.filePath(QStringLiteral("no-such-tty")));
    // 2 is ENOENT, the errno that open reports for a missing path. A failed open leaves the link
    // closed.
    EXPECT_EQ(OpenErrorText(link), "Unable to open com port (Error: 2)");
    EXPECT_FALSE(link.IsOpen());
}

TEST(SerialLinkOpen, PortHeldByAnotherOpenReportsBusy) {
    PtyPair pty;
    SerialLink first;
    first.SetPortName(pty.TtyPath());
    first.Open();
    SerialLink second;
    second.SetPortName(pty.TtyPath());
    // 16 is EBUSY: the second open is refused while the first link holds the pty, and the refusal
    // leaves the first link open.
    EXPECT_EQ(OpenErrorText(second), "Unable to open com port (Error: 16)");
    EXPECT_FALSE(second.IsOpen());
    EXPECT_TRUE(first.IsOpen());
}

// The scheduled reopen closes the port for an instant; a second program started then must be
// refused under any name of the device, and the first must get its port back. A link that ends
// (the program exits) gives the device up.
TEST(SerialLinkClaim, EveryNameOfTheDeviceIsRefusedWhileItsPortIsClosedForTheReopen) {
    PtyPair pty;
    QTemporaryDir dir;
    const QString byId = dir.filePath(QStringLiteral("usb-Qeb01-if00"));
    const QString linkToLink = dir.filePath(QStringLiteral("qeb01"));
    // Two levels of symbolic links: byId points at the tty and linkToLink at byId, so the claim
    // must follow links all the way down to the device.
    ASSERT_TRUE(QFile::link(pty.TtyPath(), byId));
    ASSERT_TRUE(QFile::link(byId, linkToLink));
    auto first = std::make_unique<SerialLink>();
    first->SetPortName(byId);
    Received received(*first);
    first->Open();
    const struct {
        const char* name;
        QString path;
    } secondNames[] = {
        {"the device's own path", pty.TtyPath()},
        {"the same link as the first", byId},
        {"a link to that link", linkToLink},
    };
    // Three close-and-reopen rounds. After each Close(), every name of the device must still be
    // refused with EBUSY, and the first link's own reopen must then succeed, so the claim outlasts
    // the gap.
    for (int reopen = 0; reopen < 3; ++reopen) {
        first->Close();
        for (const auto& name : secondNames) {
            SerialLink second;
            second.SetPortName(name.path);
            EXPECT_EQ(OpenErrorText(second), "Unable to open com port (Error: 16)")
                << name.name << ", reopen " << reopen;
            EXPECT_FALSE(second.IsOpen());
        }
        ASSERT_EQ(OpenErrorText(*first), "opened") << "reopen " << reopen;
    }
    // Data written after the last reopen must arrive, which shows the reopened port is the live
    // device.
    pty.Write("7,05\r\n");
    EXPECT_TRUE(WaitUntil([&] { return received.text == "7,05\r\n"; }));

    // Destroying the link releases its claim, so a new link can open the device, even through the
    // double link.
    first.reset();
    SerialLink next;
    next.SetPortName(linkToLink);
    EXPECT_EQ(OpenErrorText(next), "opened");
}

// A device whose name went away is not the first link's to lose: its claim outlives the failed
// reopens, and the port is its own again when the name is back.
TEST(SerialLinkClaim, AFailedReopenKeepsTheDeviceClaimed) {
    PtyPair pty;
    QTemporaryDir dir;
    const QString byId = dir.filePath(QStringLiteral("usb-Qeb01-if00"));
    ASSERT_TRUE(QFile::link(pty.TtyPath(), byId));
    SerialLink first;
    first.SetPortName(byId);
    first.Open();
    first.Close();
    // With its only name removed, the reopen fails with ENOENT, yet the device stays claimed:
    // another link is refused with EBUSY even under the tty path.
    ASSERT_TRUE(QFile::remove(byId));
    EXPECT_EQ(OpenErrorText(first), "Unable to open com port (Error: 2)");

    SerialLink second;
    second.SetPortName(pty.TtyPath());
    EXPECT_EQ(OpenErrorText(second), "Unable to open com port (Error: 16)");

    // Once the name is back, the same link reopens under its old claim.
    ASSERT_TRUE(QFile::link(pty.TtyPath(), byId));
    EXPECT_EQ(OpenErrorText(first), "opened");
}

TEST(SerialLinkOpen, APathThatIsNoTerminalIsNotReportedAsBusy) {
    QTemporaryDir dir;
    QFile notATty(dir.filePath(QStringLiteral("ttyFake")));
    ASSERT_TRUE(notATty.open(QIODevice::WriteOnly));
    notATty.close();
    SerialLink link;
    link.SetPortName(notATty.fileName());
    // A regular file is not refused as busy. The expected text is built from the ENOTTY constant
    // rather than a fixed number.
    EXPECT_EQ(OpenErrorText(link),
              "Unable to open com port (Error: " + std::to_string(ENOTTY) + ")");
    EXPECT_FALSE(link.IsOpen());
}

TEST(SerialLinkOpen, AppliesTheControllersLineSettings) {
    PtyPair pty;
    SerialLink link;
    link.SetPortName(pty.TtyPath());
    link.Open();
    // A separate descriptor reads back the attributes the link set. O_NONBLOCK keeps the open from
    // waiting, and O_NOCTTY keeps the pty from becoming the process's controlling terminal.
    const int fd = ::open(pty.TtyPath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    termios line{};
    ASSERT_EQ(tcgetattr(fd, &line), 0);
    ::close(fd);
    // Expected line settings: 19200 baud in both directions, 8 data bits, no parity, one stop bit,
    // and neither RTS/CTS nor XON/XOFF flow control.
    EXPECT_EQ(cfgetispeed(&line), B19200);
    EXPECT_EQ(cfgetospeed(&line), B19200);
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u);
}

TEST(SerialLinkOpen, NamesWithoutPathAreDevicesUnderDev) {
    // A bare name gets the /dev/ prefix, while a name that already contains a path is kept
    // unchanged.
    EXPECT_EQ(SerialLink::SystemLocation(QStringLiteral("ttyUSB0")),
              QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(SerialLink::SystemLocation(QStringLiteral("/tmp/qeb01-sim")),
              QStringLiteral("/tmp/qeb01-sim"));
}

TEST(SerialLinkWrite, WritingWhileClosedReportsPortNotOpen) {
    SerialLink link;
    try {
        // Writing on a link that was never opened must throw SerialError with the fixed text;
        // FAIL() is reached only if nothing is thrown.
        link.WriteText("x");
        FAIL() << "no error";
    } catch (const core::SerialError& error) {
        EXPECT_STREQ(error.what(), "Port Not Open");
    }
}

TEST(SerialLinkWrite, AllBytesReachTheDevice) {
    PtyPair pty;
    SerialLink link;
    link.SetPortName(pty.TtyPath());
    link.Open();
    // All 32 bytes must reach the pty's other end.
    const std::string command(32, '3');
    link.WriteText(command);
    EXPECT_EQ(pty.Read(command.size(), 2000), command);
}

TEST(SerialLinkRead, NulBytesAreRemoved) {
    PtyPair pty;
    SerialLink link;
    link.SetPortName(pty.TtyPath());
    Received received(link);
    link.Open();
    // Seven bytes with a NUL in the middle. The explicit length stops the std::string constructor
    // from ending at the NUL, and the link must deliver the remaining six bytes without it.
    pty.Write(
        std::string("7,\0"
                    "05\r\n",
                    7));
    EXPECT_TRUE(WaitUntil([&] { return received.text.size() >= 6; }));
    EXPECT_EQ(received.text, "7,05\r\n");
}

TEST(SerialLinkPortName, RenamingAnOpenPortReopensUnderTheNewName) {
    PtyPair oldDevice;
    PtyPair newDevice;
    SerialLink link;
    link.SetPortName(oldDevice.TtyPath());
    Received received(link);
    link.Open();
    // Setting a new name on an open link closes the old port and opens the new one, so the link
    // stays open and only the new device's text reaches the receiver.
    link.SetPortName(newDevice.TtyPath());
    ASSERT_TRUE(link.IsOpen());
    oldDevice.Write("old\r\n");
    newDevice.Write("new\r\n");
    EXPECT_TRUE(WaitUntil([&] { return received.text.find("new") != std::string::npos; }));
    // The event loop runs a further 100 ms, so any late text from the old device would still show
    // up in the comparison.
    test::RunEventLoopFor(100);
    EXPECT_EQ(received.text, "new\r\n");

    // The old device is given up, the new one is held.
    SerialLink other;
    other.SetPortName(newDevice.TtyPath());
    // The new device is now claimed, so another link is refused with EBUSY, while the old device
    // has been released and opens.
    EXPECT_EQ(OpenErrorText(other), "Unable to open com port (Error: 16)");
    other.SetPortName(oldDevice.TtyPath());
    EXPECT_EQ(OpenErrorText(other), "opened");
}

// After the pty's device end closes, the link must emit DeviceLost exactly once, close, and get no
// more RxChar. The check is no extra wake-ups and under 50 ms of CPU during one second of event
// loop.
TEST(SerialLinkDeviceLost, ClosesQuietlyWithoutBusyLoop) {
    PtyPair pty;
    SerialLink link;
    link.SetPortName(pty.TtyPath());
    int lost = 0;
    int wakeUps = 0;
    QObject::connect(&link, &SerialLink::DeviceLost, [&] { ++lost; });
    QObject::connect(&link, &SerialLink::RxChar, [&](qint64 count) {
        ++wakeUps;
        link.ReadText(count);
    });
    link.Open();
    pty.CloseDevice();
    ASSERT_TRUE(WaitUntil([&] { return !link.IsOpen(); }));

    const double cpuBeforeMs = test::ProcessCpuMs();
    const int wakeUpsBefore = wakeUps;
    test::RunEventLoopFor(1000);
    const double cpuUsedMs = test::ProcessCpuMs() - cpuBeforeMs;

    EXPECT_EQ(lost, 1);
    EXPECT_EQ(wakeUps, wakeUpsBefore);
    EXPECT_LT(cpuUsedMs, 50.0) << "the event loop kept waking up for the lost device";
    EXPECT_FALSE(link.IsOpen());
}

}  // namespace
}  // namespace qeb::link
