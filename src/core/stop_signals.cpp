/*
 * Turns the process's stop signals into a Qt signal. The constructor opens a socket pair and
 * installs a handler that writes each signal's number into one end. A notifier on the other end
 * wakes the event loop, which reads the byte and emits StopRequested.
 */
#include "core/stop_signals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace qeb::core {

#ifdef Q_OS_UNIX
namespace {

// A signal handler may do almost nothing; it hands the signal's number to the event loop
// through this pair of sockets.
int g_signalPipe[2] = {-1, -1};

constexpr int kStopSignalNumbers[] = {SIGTERM, SIGINT, SIGHUP};

extern "C" void OnStopSignal(int signalNumber) {
    // Only async-signal-safe calls are made here; errno is saved because the write may change it
    // under the interrupted code.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &number, 1);
    errno = savedErrno;
}

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) {
        // Without the sockets no handler is installed and m_notifier stays null, so the signals
        // keep their default action and the destructor does nothing.
        return;
    }
    ::fcntl(g_signalPipe[0], F_SETFL, O_NONBLOCK);
    m_notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::OnReadable);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kStopSignalNumbers) {
        ::sigaction(number, &action, nullptr);
    }
}

StopSignals::~StopSignals() {
    if (m_notifier == nullptr) {
        return;
    }
    struct sigaction action {};
    // Defaults go back before the sockets close, so a late signal never writes to a closed
    // descriptor.
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : kStopSignalNumbers) {
        ::sigaction(number, &action, nullptr);
    }
    delete m_notifier;
    ::close(g_signalPipe[0]);
    ::close(g_signalPipe[1]);
    g_signalPipe[0] = g_signalPipe[1] = -1;
}

void StopSignals::OnReadable() {
    unsigned char number = 0;
    if (::read(g_signalPipe[1], &number, 1) == 1) {
        emit StopRequested(number);
    }
}

#else

// Elsewhere the platform ends the process its own way; nothing to hand over.
StopSignals::StopSignals(QObject* parent) : QObject(parent) {}
StopSignals::~StopSignals() = default;
void StopSignals::OnReadable() {}

#endif

}  // namespace qeb::core
