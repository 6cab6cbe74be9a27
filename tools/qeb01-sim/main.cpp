// qeb01-sim: a PH Controller Qeb-01 on a pseudo-terminal, for trying the program without the
// hardware. It streams status frames, applies the commands it receives and says what it got.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "qeb01-sim/sim_device.h"
#include "qeb01-sim/simulated_port.h"

namespace {

constexpr const char* kDefaultLinkPath = "/tmp/qeb01-sim";
constexpr std::int64_t kDefaultIntervalMs = 1000;
// 19200 baud, 8N1: ten bits on the wire per byte.
constexpr std::int64_t kFullRateBytesPerSecond = 1920;
// While nobody has the tty open the device cannot be written to; look again this often.
constexpr std::int64_t kListenerCheckMs = 50;

// Set by OnStopSignal to the signal's number; any nonzero value ends the loop in Run.
volatile sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int signal) {
    g_stopSignal = signal;
}

// Command-line settings; an empty controlPath means no control FIFO.
struct Options {
    std::string linkPath = kDefaultLinkPath;
    std::int64_t intervalMs = kDefaultIntervalMs;
    bool fullRate = false;
    std::uint32_t seed = 1;
    std::string controlPath;
};

void PrintUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: qeb01-sim [--link PATH] [--interval-ms N] [--full-rate] [--seed N]\n"
                 "                 [--control PATH]\n"
                 "  --link PATH       where the device's tty is linked (default %s)\n"
                 "  --interval-ms N   one status frame every N ms (default %lld)\n"
                 "  --full-rate       frames back to back at 19200 baud (1,920 bytes/s)\n"
                 "  --seed N          the pH drift's seed, for repeatable runs (default 1)\n"
                 "  --control PATH    read control lines from the FIFO at PATH too (made if\n"
                 "                    missing, removed at exit)\n"
                 "\n"
                 "Control lines make the device misbehave, one per line, from standard input\n"
                 "when it is not a terminal (a pipe or a file) and from the --control FIFO:\n"
                 "  ph 7,45      hold the pH at that value (0,00 to 9,99)\n"
                 "  drift        let the pH wander through the range again\n"
                 "  silent       stop sending frames\n"
                 "  resume       send frames again\n"
                 "  co2 stuck    report the CO2 output on while the pH keeps rising, as with an\n"
                 "               empty cylinder\n"
                 "  co2 ok       the CO2 output works again\n"
                 "An unknown line gets a message on stderr and is ignored.\n"
                 "Example: mkfifo /tmp/qeb01-ctl; qeb01-sim --control /tmp/qeb01-ctl &\n"
                 "         echo 'ph 6,40' > /tmp/qeb01-ctl\n",
                 kDefaultLinkPath, static_cast<long long>(kDefaultIntervalMs));
}

// The whole text must be a number of at least minimum: "12x" fails because from_chars stops at the
// x, an out-of-range value fails with result_out_of_range, and any failure leaves value as it was.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value, Number minimum) {
    Number parsed{};
    const auto result = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || parsed < minimum) {
        return false;
    }
    value = parsed;
    return true;
}

// 0 when the options are fine, otherwise the exit code.
int ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--help" || option == "-h") {
            PrintUsage(stdout);
            return -1;
        }
        if (option == "--full-rate") {
            options.fullRate = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "qeb01-sim: %s needs a value\n", argv[i]);
            PrintUsage(stderr);
            return 2;
        }
        // The pre-increment consumes the value, so argv[i - 1] is the option in the messages
        // below.
        const std::string_view value = argv[++i];
        bool ok = false;
        if (option == "--link") {
            options.linkPath = std::string(value);
            ok = !value.empty();
        } else if (option == "--interval-ms") {
            // The minimum of 1 rejects an interval of 0.
            ok = ParseNumber<std::int64_t>(value, options.intervalMs, 1);
        } else if (option == "--seed") {
            ok = ParseNumber<std::uint32_t>(value, options.seed, 0);
        } else if (option == "--control") {
            options.controlPath = std::string(value);
            ok = !value.empty();
        } else {
            std::fprintf(stderr, "qeb01-sim: unknown option %s\n", argv[i - 1]);
            PrintUsage(stderr);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "qeb01-sim: bad value for %s: %s\n", argv[i - 1], argv[i]);
            return 2;
        }
    }
    return 0;
}

// The steady clock only moves forward, so frame pacing is unaffected when the wall clock is set.
std::int64_t NowUs() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

// Flushes only when something was printed, so each message reaches a pipe at once.
void Report(const std::vector<qeb::sim::ReceivedCommand>& commands) {
    for (const auto& command : commands) {
        std::printf("qeb01-sim: %s\n", command.Describe().c_str());
    }
    if (!commands.empty()) {
        std::fflush(stdout);
    }
}

// Where control lines come from: a pipe or file on stdin, or a FIFO. The FIFO is opened for
// writing too, so that it never reads as ended when one writer is done and the next comes.
class ControlSource {
public:
    // owned decides whether the destructor and the end of input close fd; Run passes false for
    // both stdin and the FIFO's descriptor.
    ControlSource(int fd, bool owned) : m_fd(fd), m_owned(owned) {}
    ~ControlSource() {
        if (m_owned && m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // Copies would share the descriptor and could close it twice.
    ControlSource(const ControlSource&) = delete;
    ControlSource& operator=(const ControlSource&) = delete;

    int Fd() const { return m_fd; }
    bool IsOpen() const { return m_fd >= 0; }

    // The lines that are complete now; at the end of the input the source closes.
    std::vector<std::string> ReadLines() {
        char buffer[512];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            if (m_owned) {
                ::close(m_fd);
            }
            m_fd = -1;
            return m_lines.Append("\n");
        }
        return n > 0 ? m_lines.Append(std::string_view(buffer, static_cast<std::size_t>(n)))
                     : std::vector<std::string>{};
    }

private:
    int m_fd;
    bool m_owned;
    // Holds a partial line from one read to the next.
    qeb::sim::ControlLines m_lines;
};

// The FIFO of --control, made when missing and then removed again at exit.
class ControlFifo {
public:
    explicit ControlFifo(std::string path) : m_path(std::move(path)) {
        // A missing path is made as a FIFO readable and writable only by the owner; an existing
        // one must already be a FIFO.
        struct stat s {};
        if (::stat(m_path.c_str(), &s) != 0) {
            if (::mkfifo(m_path.c_str(), 0600) != 0) {
                throw std::runtime_error("cannot make the control FIFO " + m_path + ": " +
                                         std::strerror(errno));
            }
            m_made = true;
        } else if (!S_ISFIFO(s.st_mode)) {
            throw std::runtime_error("the control path " + m_path + " is not a FIFO");
        }
        // O_NONBLOCK makes a read with nothing pending fail with EAGAIN, which ReadLines treats as
        // no lines.
        m_fd = ::open(m_path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0) {
            // The reason is taken before Remove, whose unlink may change errno.
            const std::string reason = std::strerror(errno);
            Remove();
            throw std::runtime_error("cannot open the control FIFO " + m_path + ": " + reason);
        }
    }
    // A FIFO that existed before is left in place; only one made here is unlinked.
    ~ControlFifo() { Remove(); }
    ControlFifo(const ControlFifo&) = delete;
    ControlFifo& operator=(const ControlFifo&) = delete;

    int Fd() const { return m_fd; }

private:
    void Remove() {
        if (m_made) {
            ::unlink(m_path.c_str());
            // Cleared so that a second call does nothing.
            m_made = false;
        }
    }

    std::string m_path;
    bool m_made = false;
    int m_fd = -1;
};

// Lines not understood go to stderr; other messages go to stdout with a flush, and a blank line,
// understood with an empty message, prints nothing.
void Obey(qeb::sim::SimDevice& device, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const qeb::sim::ControlResult result = device.Control(line);
        if (!result.understood) {
            std::fprintf(stderr, "qeb01-sim: %s\n", result.message.c_str());
        } else if (!result.message.empty()) {
            std::printf("qeb01-sim: %s\n", result.message.c_str());
            std::fflush(stdout);
        }
    }
}

int Run(const Options& options) {
    // The stop signals are only let through while waiting, so none is lost between a check of
    // the flag and the wait.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigset_t waitMask;
    // Blocks both signals for the whole run and saves the previous mask in waitMask, the mask
    // ppoll installs while it waits.
    sigprocmask(SIG_BLOCK, &stopSignals, &waitMask);
    struct sigaction action {};
    // No SA_RESTART flag, so a signal makes ppoll return -1 with EINTR and the loop sees the flag
    // at once.
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A program that closes its end mid-write must not kill the device.
    signal(SIGPIPE, SIG_IGN);

    qeb::sim::SimulatedPort port(options.linkPath);
    qeb::sim::SimDevice device(options.seed);
    // A terminal on stdin is left alone: a simulator started in the background of an
    // interactive shell would be stopped for reading it.
    std::vector<std::unique_ptr<ControlSource>> controls;
    // The fcntl check skips a stdin that is closed.
    if (::isatty(STDIN_FILENO) == 0 && ::fcntl(STDIN_FILENO, F_GETFD) >= 0) {
        controls.push_back(std::make_unique<ControlSource>(STDIN_FILENO, false));
    }
    std::unique_ptr<ControlFifo> fifo;
    if (!options.controlPath.empty()) {
        fifo = std::make_unique<ControlFifo>(options.controlPath);
        // The source does not own the FIFO's descriptor.
        controls.push_back(std::make_unique<ControlSource>(fifo->Fd(), false));
    }
    std::printf("qeb01-sim: device at %s (%s)\n", port.LinkPath().c_str(), port.TtyPath().c_str());
    std::fflush(stdout);

    const std::int64_t intervalUs = options.intervalMs * 1000;
    // The first frame is due at once.
    std::int64_t nextFrameUs = NowUs();
    while (g_stopSignal == 0) {
        const std::int64_t nowUs = NowUs();
        if (nowUs >= nextFrameUs) {
            const std::string frame = device.NextFrame(nowUs / 1000);
            port.Write(frame);
            // At full rate the next frame follows when this one would have left the wire: a
            // 49-byte frame takes 49,000,000 / 1920 = 25,520 us.
            if (options.fullRate && !frame.empty()) {
                nextFrameUs +=
                    static_cast<std::int64_t>(frame.size()) * 1'000'000 / kFullRateBytesPerSecond;
            } else {
                // An empty frame, from a silent or restarting device, is retried after 50 ms at
                // full rate instead of at once.
                nextFrameUs += options.fullRate ? kListenerCheckMs * 1000 : intervalUs;
            }
            // After a stall (a suspended process) the device does not race to catch up.
            nextFrameUs = std::max(nextFrameUs, nowUs - intervalUs);
            continue;
        }

        // Without a listener the controller side is not polled, and the wait is capped so that a
        // newly opened tty is noticed within 50 ms.
        const bool listening = port.HasListener();
        std::int64_t waitUs = nextFrameUs - nowUs;
        if (!listening) {
            // A hang-up is reported at once by poll; waiting on it would spin.
            waitUs = std::min(waitUs, kListenerCheckMs * 1000);
        }
        // The controller's descriptor, when present, comes first, so the control sources start at
        // index 1 then and at 0 otherwise.
        std::vector<pollfd> fds;
        if (listening) {
            fds.push_back({port.ControllerFd(), POLLIN, 0});
        }
        for (const auto& control : controls) {
            fds.push_back({control->Fd(), POLLIN, 0});
        }
        // waitUs is positive here because the frame is not due yet; 1,250,000 us becomes 1 s and
        // 250,000,000 ns.
        const timespec timeout{static_cast<time_t>(waitUs / 1'000'000),
                               static_cast<long>(waitUs % 1'000'000) * 1000};
        const int ready = ppoll(fds.data(), fds.size(), &timeout, &waitMask);
        const std::int64_t nowMs = NowUs() / 1000;
        // Bytes from the program go to the device; when none came, partial digits are still
        // dropped once they have waited kCommandGapMs.
        if (ready > 0 && listening && (fds.front().revents & POLLIN) != 0) {
            Report(device.Receive(port.ReadAvailable(), nowMs));
        } else {
            Report(device.DropStalePartial(nowMs));
        }
        if (ready > 0) {
            const std::size_t firstControl = listening ? 1 : 0;
            for (std::size_t i = 0; i < controls.size(); ++i) {
                // A hang-up or error also triggers a read, so that ReadLines sees the end and
                // closes the source.
                if ((fds[firstControl + i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                    Obey(device, controls[i]->ReadLines());
                }
            }
            // Ended sources are removed, so a finished stdin pipe no longer makes poll return at
            // once.
            std::erase_if(controls, [](const auto& control) { return !control->IsOpen(); });
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int code = ParseOptions(argc, argv, options); code != 0) {
        return code < 0 ? 0 : code;
    }
    // Exceptions escaping Run, such as a control path that cannot be made or opened, are printed
    // and end with exit code 1.
    try {
        return Run(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qeb01-sim: %s\n", error.what());
        return 1;
    }
}
