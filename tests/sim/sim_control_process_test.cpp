// The simulator program obeys control lines from a pipe on its stdin and from a FIFO, while the
// program's side reads its frames from the pseudo-terminal as the real program would.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <string>

namespace qeb::sim {
namespace {

// Upper bound for each wait on the process, its output and the tty.
constexpr int kWaitMs = 5000;

class SimProcess : public testing::Test {
protected:
    QTemporaryDir dir;
    // The path at which the simulator is told to place its pseudo-terminal. Start opens it the way
    // the program would.
    const QString linkPath = dir.filePath(QStringLiteral("qeb01"));
    QProcess sim;
    // Stays -1 until Start opens the tty, so TearDown closes it only if it was opened.
    int tty = -1;
    std::string received;  // from the tty, not yet looked at

    void TearDown() override {
        if (tty >= 0) {
            ::close(tty);
        }
        // Stops the simulator only if the test left it running; tests that already waited for it
        // to finish skip this.
        if (sim.state() != QProcess::NotRunning) {
            sim.terminate();
            EXPECT_TRUE(sim.waitForFinished(kWaitMs));
        }
    }

    void Start(const QStringList& extra = {}) {
        sim.start(QStringLiteral(QEB_SIM_PROGRAM),
                  QStringList{QStringLiteral("--link"), linkPath, QStringLiteral("--interval-ms"),
                              QStringLiteral("20")} +
                      extra);
        ASSERT_TRUE(sim.waitForStarted(kWaitMs));
        // The simulator prints "device at" once the link exists, and opening the path before that
        // could fail.
        ASSERT_TRUE(WaitForOutput(QProcess::StandardOutput, "device at"));
        // O_NONBLOCK keeps a read from blocking when less than the buffer is waiting. O_NOCTTY
        // keeps the tty from becoming the test's controlling terminal.
        tty = ::open(QFile::encodeName(linkPath).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(tty, 0);
        termios raw{};
        tcgetattr(tty, &raw);
        // Raw mode stops the line discipline from translating CR and LF or buffering by line, so
        // bytes arrive just as the simulator writes them.
        cfmakeraw(&raw);
        tcsetattr(tty, TCSANOW, &raw);
    }

    // QProcess writes from its event loop; the lines must be in the pipe before the test waits
    // on the tty.
    void Send(const char* text) {
        sim.write(text);
        ASSERT_TRUE(sim.waitForBytesWritten(kWaitMs));
    }

    // Everything the channel said so far holds `text`, waiting up to a few seconds for it.
    bool WaitForOutput(QProcess::ProcessChannel channel, const char* text) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kWaitMs) {
            sim.setReadChannel(channel);
            // Each channel keeps its own accumulated text, so a match can span several reads and
            // output seen earlier still counts.
            QByteArray& seen = channel == QProcess::StandardOutput ? stdoutSeen : stderrSeen;
            seen += sim.readAll();
            if (seen.contains(text)) {
                return true;
            }
            // Waits up to 50 ms for more output before checking again.
            sim.waitForReadyRead(50);
        }
        return false;
    }

    std::string ReadTty(int ms) {
        std::string got;
        QElapsedTimer timer;
        timer.start();
        // Always runs for the full ms and returns everything read, which lets a caller check that
        // a stretch of time brought no bytes at all.
        while (timer.elapsed() < ms) {
            pollfd p{tty, POLLIN, 0};
            if (::poll(&p, 1, 10) > 0) {
                char buffer[512];
                const ssize_t n = ::read(tty, buffer, sizeof buffer);
                if (n > 0) {
                    got.append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
        return got;
    }

    // Reads until a frame whose pH line is `ph` arrived.
    bool WaitForPh(const std::string& ph) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < kWaitMs) {
            received += ReadTty(50);
            // Requiring the pH line right after a "-" line keeps the same digits elsewhere in a
            // frame from counting as a match.
            if (received.find("-\r\n" + ph + "\r\n") != std::string::npos) {
                // Clearing means the next wait needs a new frame, not one already seen.
                received.clear();
                return true;
            }
        }
        return false;
    }

    QByteArray stdoutSeen;
    QByteArray stderrSeen;
};

TEST_F(SimProcess, PipedLinesHoldSilenceAndResumeTheDevice) {
    Start();
    Send("ph 7,45\n");
    ASSERT_TRUE(WaitForOutput(QProcess::StandardOutput, "qeb01-sim: pH held at 7,45"));
    ASSERT_TRUE(WaitForPh("7,45"));

    // The control word is split across two writes, so the simulator has to join the pieces of a
    // line.
    Send("sil");
    Send("ent\n");
    ASSERT_TRUE(WaitForOutput(QProcess::StandardOutput, "silent: no frames"));
    // Drops frames that were sent before silent took effect.
    ReadTty(50);  // what was on its way already
    // At one frame every 20 ms, 300 ms is 15 frames' time.
    EXPECT_EQ(ReadTty(300), "") << "15 frames' time without a byte";

    Send("resume\nph 6,20\n");
    ASSERT_TRUE(WaitForPh("6,20"));

    // A known line and an unknown one arrive together. The unknown line is reported on stderr, and
    // the known one still takes effect.
    Send("co2 stuck\nfly away\n");
    ASSERT_TRUE(
        WaitForOutput(QProcess::StandardError, "qeb01-sim: unknown control line \"fly away\""));
    ASSERT_TRUE(WaitForOutput(QProcess::StandardOutput, "CO2 output stuck on"));
    EXPECT_TRUE(WaitForPh("6,20")) << "an unknown line changes nothing";
    EXPECT_EQ(sim.state(), QProcess::Running);
}

TEST_F(SimProcess, TheEndOfStdinLeavesTheDeviceRunning) {
    Start();
    Send("ph 5,55");  // the last line needs no line break
    // Closing stdin ends the piped control input, and the simulator must keep sending frames
    // afterwards.
    sim.closeWriteChannel();
    ASSERT_TRUE(WaitForPh("5,55"));
    const std::string later = ReadTty(200);
    EXPECT_NE(later.find("5,55\r\n"), std::string::npos) << "frames go on";
    EXPECT_EQ(sim.state(), QProcess::Running);
}

TEST_F(SimProcess, AFifoTakesLinesFromOneWriterAfterAnother) {
    const QString fifo = dir.filePath(QStringLiteral("control"));
    Start({QStringLiteral("--control"), fifo});
    struct stat s {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &s), 0);
    // The path did not exist before Start, so the simulator created the FIFO itself.
    EXPECT_TRUE(S_ISFIFO(s.st_mode)) << "made when missing";
    for (const char* ph : {"6,66", "7,77"}) {
        // Opening a FIFO for writing with O_NONBLOCK fails when no reader has it open. Success on
        // the second round shows the simulator opened it again after the first writer closed.
        const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        ASSERT_GE(writer, 0);
        const std::string line = std::string("ph ") + ph + "\n";
        ASSERT_EQ(::write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ::close(writer);
        EXPECT_TRUE(WaitForPh(ph)) << ph;
    }
    // Terminating must give exit code 0 and remove the FIFO that the simulator made.
    sim.terminate();
    ASSERT_TRUE(sim.waitForFinished(kWaitMs));
    EXPECT_EQ(sim.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(fifo)) << "the FIFO it made goes with it";
}

TEST_F(SimProcess, AControlPathThatIsNoFifoIsRefused) {
    const QString file = dir.filePath(QStringLiteral("plain"));
    // A plain file at the control path must make the simulator exit with 1 and leave the file in
    // place.
    QFile(file).open(QIODevice::WriteOnly);
    sim.start(QStringLiteral(QEB_SIM_PROGRAM),
              {QStringLiteral("--link"), linkPath, QStringLiteral("--control"), file});
    ASSERT_TRUE(sim.waitForFinished(kWaitMs));
    EXPECT_EQ(sim.exitCode(), 1);
    EXPECT_TRUE(sim.readAllStandardError().contains("is not a FIFO"));
    EXPECT_TRUE(QFileInfo::exists(file)) << "someone else's file stays";
}

TEST(SimHelp, DocumentsTheControlLines) {
    QProcess sim;
    sim.start(QStringLiteral(QEB_SIM_PROGRAM), {QStringLiteral("--help")});
    ASSERT_TRUE(sim.waitForFinished(kWaitMs));
    const QByteArray help = sim.readAllStandardOutput();
    // The help text must name each control line and the --control option.
    for (const char* text :
         {"--control PATH", "ph 7,45", "drift", "silent", "resume", "co2 stuck", "co2 ok"}) {
        EXPECT_TRUE(help.contains(text)) << text;
    }
}

}  // namespace
}  // namespace qeb::sim
