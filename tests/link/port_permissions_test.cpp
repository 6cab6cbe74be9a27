/*
 * Checks how the port layer finds the group whose members could open a serial device, how that
 * group becomes a one-line hint on an open failure, and how stable by-id links are mapped back to
 * listed devices. The fixture creates plain files in a temporary folder with chosen modes and
 * treats them as device nodes. Cases that must change file ownership or drop privileges skip
 * themselves unless run as root. The error-text cases keep the fixed message returned by what()
 * apart from Shown(), which adds the hint on a line of its own.
 */
#include "link/port_permissions.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "core/errors.h"
#include "link/port_list.h"
#include "link/serial_link.h"
#include "support/pty_pair.h"

namespace qeb::link {
namespace {

// User and group id that the death-test child switches to, so that the kernel applies the tty's
// group permission bits to it instead of granting root's access.
constexpr uid_t kNobody = 65534;

// Looks up the dialout group's id. Where the system has no such entry, a fixed fallback id is
// returned, so the chown calls still get a group.
gid_t DialoutGroup() {
    const group* dialout = ::getgrnam("dialout");
    return dialout != nullptr ? dialout->gr_gid : 20;
}

class PortPermissions : public testing::Test {
protected:
    // Creates an empty file named `name` in the temporary folder and then sets exactly `mode` with
    // chmod, so the umask applied at creation does not change the bits. Failures are recorded with
    // EXPECT, so the path is still returned to the caller.
    QString MakeNode(const char* name, mode_t mode) {
        const QString path = folder.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        EXPECT_EQ(0, ::chmod(path.toLocal8Bit().constData(), mode));
        return path;
    }

    QTemporaryDir folder;
};

TEST_F(PortPermissions, HintNamesTheGroupThatOwnsTheDevice) {
    // Giving a file to a group the process does not belong to needs root, so without it the case
    // is skipped, not failed.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving a file to the dialout group needs root";
    }
    const QString device = MakeNode("ttyUSB0", 0660);
    // Owner root, group dialout, mode 0660: group members may read and write, so joining that
    // group would help and the group's name is returned.
    ASSERT_EQ(0, ::chown(device.toLocal8Bit().constData(), 0, DialoutGroup()));
    EXPECT_EQ(GroupThatMayUse(device), QStringLiteral("dialout"));
    // The hint is built from EACCES, the path and the group. It must quote the group, name the
    // device, give the usermod command and the advice to log in again, all on a single line.
    const QString hint = QString::fromStdString(
        core::SerialError::OpenFailed(EACCES, device.toStdString(), "dialout").Hint());
    EXPECT_TRUE(hint.contains(QStringLiteral("\"dialout\""))) << hint.toStdString();
    EXPECT_TRUE(hint.contains(device));
    EXPECT_TRUE(hint.contains(QStringLiteral("usermod -aG dialout")));
    EXPECT_TRUE(hint.contains(QStringLiteral("log out and in again")));
    EXPECT_FALSE(hint.contains(QLatin1Char('\n'))) << "one line";

    // A stable name is a link: the group is read from the device it leads to.
    const QString link = folder.filePath(QStringLiteral("usb-FTDI_FT232R_A1-if00-port0"));
    ASSERT_TRUE(QFile::link(device, link));
    EXPECT_EQ(GroupThatMayUse(link), QStringLiteral("dialout"));
}

TEST_F(PortPermissions, NoHintWhereJoiningTheGroupWouldNotHelp) {
    // Mode 0600 grants the group nothing and 0640 only reading, so joining would not help and no
    // group is returned. A path that does not exist also gives an empty result.
    EXPECT_TRUE(GroupThatMayUse(MakeNode("owner-only", 0600)).isEmpty());
    EXPECT_TRUE(GroupThatMayUse(MakeNode("group-reads-only", 0640)).isEmpty());
    EXPECT_TRUE(GroupThatMayUse(folder.filePath(QStringLiteral("gone"))).isEmpty());
}

TEST(SerialErrorText, HintGoesOnALineBelowTheFixedMessage) {
    EXPECT_STREQ(core::SerialError::OpenFailed(16).what(), "Unable to open com port (Error: 16)");
    // An open failure that carries a path but no group gives an empty hint.
    EXPECT_TRUE(core::SerialError::OpenFailed(13, "/dev/ttyUSB0").Hint().empty())
        << "no group, no hint";
    EXPECT_STREQ(core::SerialError::WriteFailed(5).what(), "WriteFile function failed (Error: 5)");
    EXPECT_STREQ(core::SerialError::NotOpen().what(), "Port Not Open");
    const core::SerialError plain("Unable to open com port (Error: 2)");
    // Shown() equals the fixed text when there is no hint, and joins text and hint with one
    // newline when there is.
    EXPECT_EQ("Unable to open com port (Error: 2)", plain.Shown());
    const core::SerialError hinted("Unable to open com port (Error: 13)", "Join the group.");
    EXPECT_STREQ("Unable to open com port (Error: 13)", hinted.what());
    EXPECT_EQ("Unable to open com port (Error: 13)\nJoin the group.", hinted.Shown());
}

// A user outside the group the tty belongs to opens it: the message stays the fixed text and
// the hint follows. Root may open anything, so the open runs in a child that has become nobody.
TEST(SerialErrorText, PermissionDeniedOpenCarriesTheGroupHint) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to hand the tty to the dialout group and become nobody";
    }
    test::PtyPair device;
    const QByteArray tty = device.TtyPath().toLocal8Bit();
    ASSERT_EQ(0, ::chown(tty.constData(), 0, DialoutGroup()));
    ASSERT_EQ(0, ::chmod(tty.constData(), 0660));
    // EXPECT_EXIT runs the block in a forked child. The child drops supplementary groups, then the
    // gid, then the uid, in that order, because after setuid it could no longer change its groups.
    // Exit codes tell the parent what happened: 3 means the ids could not be dropped, 2 means the
    // open succeeded, 1 means the text was wrong, 0 means every check held.
    EXPECT_EXIT(
        {
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                std::_Exit(3);
            }
            SerialLink port;
            port.SetPortName(device.TtyPath());
            try {
                port.Open();
            } catch (const core::SerialError& error) {
                const std::string shown = error.Shown();
                // rfind from position 0 matches only at the start, so Shown() must begin with the
                // fixed text followed directly by the newline.
                const bool ok =
                    std::string(error.what()) == "Unable to open com port (Error: 13)" &&
                    shown.rfind("Unable to open com port (Error: 13)\n", 0) == 0 &&
                    shown.find("\"dialout\"") != std::string::npos;
                std::_Exit(ok ? 0 : 1);
            }
            std::_Exit(2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(StablePortNames, LinksThatLeadToListedDevicesInDeviceOrder) {
    QTemporaryDir dev;
    QTemporaryDir byId;
    // Device files go in one temporary folder and the links to them in another, mirroring a dev
    // folder and its by-id folder.
    auto node = [&](const char* name) {
        const QString path = dev.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    };
    const QString usb0 = node("ttyUSB0");
    const QString acm0 = node("ttyACM0");
    const QString unlisted = node("ttyUSB7");
    auto link = [&](const QString& target, const char* name) {
        const QString path = byId.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(QFile::link(target, path));
        return path;
    };
    const QString arduino = link(acm0, "usb-Arduino_Uno_7543-if00");
    const QString ftdi = link(usb0, "usb-FTDI_FT232R_A1-if00-port0");
    // A link to an existing device that is not in the list, and a dangling link to a device that
    // does not exist, must both be left out.
    link(unlisted, "usb-Prolific_PL2303-if00-port0");
    link(dev.filePath(QStringLiteral("ttyUSB9")), "usb-gone-if00-port0");
    // A regular file in the by-id folder is not a link and must be ignored.
    QFile plain(byId.filePath(QStringLiteral("not-a-link")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));

    // One link is returned per listed device, in the order of the device list (ttyUSB0 before
    // ttyACM0 here), not in the order of the link names. A by-id folder that does not exist gives
    // an empty list.
    EXPECT_EQ((QStringList{ftdi, arduino}), StableNames({usb0, acm0}, byId.path()));
    EXPECT_TRUE(StableNames({usb0}, dev.filePath(QStringLiteral("no-by-id"))).isEmpty());
}

TEST(StablePortNames, ToolTipOfAnUnknownPortIsEmpty) {
    // Neither a bare device name nor a by-id path that matches nothing yields any tooltip text.
    EXPECT_TRUE(PortToolTip(QStringLiteral("ttyQEB99")).isEmpty());
    EXPECT_TRUE(PortToolTip(QStringLiteral("/dev/serial/by-id/none")).isEmpty());
}

}  // namespace
}  // namespace qeb::link
