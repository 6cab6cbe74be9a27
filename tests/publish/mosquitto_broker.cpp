/*
 * Runs a mosquitto broker as a child process for tests and makes throwaway certificates for its
 * TLS listener with openssl. Start picks loopback ports on its first call and writes a config file
 * into the folder from the login and TLS settings recorded earlier. It then launches the broker
 * and waits through the event loop until every listener accepts connections or the process has
 * exited, so RequireLogin and UseTls take effect only when called before Start. Stop asks the
 * broker to terminate and kills it if it lingers, and the destructor calls Stop.
 */
#include "publish/mosquitto_broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "support/event_wait.h"

namespace qeb::test {
namespace {

constexpr int kStartTimeoutMs = 5000;
constexpr int kStopTimeoutMs = 3000;
// Applies to each openssl or mosquitto_passwd run; a tool still running after this long makes Run
// report failure.
constexpr int kToolTimeoutMs = 20000;

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Binds to port 0, reads back the port the kernel assigned and closes the socket so the broker can
// bind it; returns 0 when bind or getsockname fails.
int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof(address);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = Loopback(port);
    const bool open =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return open;
}

// Runs the program with folder as working directory and blocks up to kToolTimeoutMs; a program
// that cannot start, times out, crashes or exits nonzero gives false.
bool Run(const QString& program, const QStringList& arguments, const QString& folder) {
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, arguments);
    return process.waitForFinished(kToolTimeoutMs) &&
           process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool WriteFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    // WriteOnly truncates an existing file; true only when every byte was written, and the file
    // closes when QFile goes out of scope.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

}  // namespace

MosquittoBroker::MosquittoBroker(QString folder) : m_folder(std::move(folder)) {
    // The broker's stderr, where the config sends its error log, shows up in the test's own
    // output.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

MosquittoBroker::~MosquittoBroker() {
    // Keeps a broker from outliving the test that made it.
    Stop();
}

bool MosquittoBroker::RequireLogin(const QString& user, const QString& password) {
    // -c creates the file, replacing an earlier one, and -b takes the password from the command
    // line; the stored path switches Start to allow_anonymous false even if the tool fails.
    m_passwordFile = QDir(m_folder).filePath(QStringLiteral("passwords"));
    return Run(QStringLiteral("mosquitto_passwd"),
               {QStringLiteral("-b"), QStringLiteral("-c"), m_passwordFile, user, password},
               m_folder);
}

void MosquittoBroker::UseTls(const QString& certFile, const QString& keyFile) {
    // Only records the paths; a TLS port is chosen only on the first Start, so this has to come
    // before it.
    m_certFile = certFile;
    m_keyFile = keyFile;
}

bool MosquittoBroker::Start() {
    // Ports are chosen once, so a Start after Stop reuses them; a TLS port of 0 means no second
    // listener.
    if (m_port == 0) {
        m_port = FreeLoopbackPort();
        m_tlsPort = m_certFile.isEmpty() ? 0 : FreeLoopbackPort();
    }
    // As root the broker would switch to the "mosquitto" user, who cannot read the test folder.
    const passwd* user = ::getpwuid(::getuid());
    // Without persistence a restarted broker has lost every retained message.
    QByteArray config = "persistence false\nlog_dest stderr\nlog_type error\n";
    config += "user " + QByteArray(user != nullptr ? user->pw_name : "root") + '\n';
    config += m_passwordFile.isEmpty()
                  ? QByteArray("allow_anonymous true\n")
                  : "allow_anonymous false\npassword_file " + m_passwordFile.toUtf8() + '\n';
    config += "listener " + QByteArray::number(m_port) + " 127.0.0.1\n";
    if (m_tlsPort != 0) {
        config += "listener " + QByteArray::number(m_tlsPort) + " 127.0.0.1\n";
        // These lines follow the second listener line, so they apply to it alone and the first
        // listener stays plain.
        config += "certfile " + m_certFile.toUtf8() + "\nkeyfile " + m_keyFile.toUtf8() + '\n';
    }
    const QString configFile = QDir(m_folder).filePath(QStringLiteral("mosquitto.conf"));
    // Rewritten on every Start, so a restart picks up the current settings.
    if (!WriteFile(configFile, config)) {
        return false;
    }
    m_process.start(QStringLiteral("/usr/sbin/mosquitto"), {QStringLiteral("-c"), configFile});
    // Waiting through the event loop: the code under test runs on it meanwhile.
    return WaitUntil(
               [this] {
                   // The wait ends early when the broker exits, e.g. on a bad config or a taken
                   // port, and the state check after it then makes Start return false; a timeout
                   // also gives false.
                   return m_process.state() == QProcess::NotRunning ||
                          (Accepts(m_port) && (m_tlsPort == 0 || Accepts(m_tlsPort)));
               },
               kStartTimeoutMs) &&
           m_process.state() != QProcess::NotRunning;
}

void MosquittoBroker::Stop() {
    // Nothing to do when no broker runs, so Stop followed by the destructor stops only once.
    if (m_process.state() == QProcess::NotRunning) {
        return;
    }
    m_process.terminate();
    if (!WaitUntil([this] { return m_process.state() == QProcess::NotRunning; }, kStopTimeoutMs)) {
        // Falls back to SIGKILL and a blocking wait when the broker has not exited within
        // kStopTimeoutMs of SIGTERM.
        m_process.kill();
        m_process.waitForFinished(kStopTimeoutMs);
    }
}

bool MakeCertificates(const QString& folder, TestCertificates& c) {
    // Paths are filled in before any tool runs, so the caller has them even when a later step
    // fails.
    const QDir dir(folder);
    c.caFile = dir.filePath(QStringLiteral("ca.crt"));
    c.serverCert = dir.filePath(QStringLiteral("server.crt"));
    c.serverKey = dir.filePath(QStringLiteral("server.key"));
    c.expiredCert = dir.filePath(QStringLiteral("expired.crt"));
    c.foreignCert = dir.filePath(QStringLiteral("foreign.crt"));
    const QString openssl = QStringLiteral("openssl");
    // A new P-256 key; -nodes writes it unencrypted so the broker loads it without a passphrase.
    const QStringList ecKey = {
        QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    // Self-signed certificate name.crt with key name.key, valid two days, common name set to the
    // name; relative paths resolve in folder because Run works there.
    auto makeCa = [&](const QString& name) {
        return Run(openssl,
                   QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + ecKey +
                       QStringList{QStringLiteral("-keyout"), name + QStringLiteral(".key"),
                                   QStringLiteral("-out"), name + QStringLiteral(".crt"),
                                   QStringLiteral("-days"), QStringLiteral("2"),
                                   QStringLiteral("-subj"), QStringLiteral("/CN=") + name},
                   folder);
    };
    // -days -1 ends the validity a day before it starts: expired from the first second.
    auto sign = [&](const QString& ca, const QString& out, const QString& days) {
        // Signs server.csr with the given CA; -CAcreateserial makes the serial file on first use
        // and server.ext adds the subject alternative names.
        return Run(openssl,
                   {QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"),
                    QStringLiteral("server.csr"), QStringLiteral("-CA"),
                    ca + QStringLiteral(".crt"), QStringLiteral("-CAkey"),
                    ca + QStringLiteral(".key"), QStringLiteral("-CAcreateserial"),
                    QStringLiteral("-out"), out, QStringLiteral("-days"), days,
                    QStringLiteral("-extfile"), QStringLiteral("server.ext")},
                   folder);
    };
    return makeCa(QStringLiteral("ca")) && makeCa(QStringLiteral("foreign-ca")) &&
           Run(openssl,
               QStringList{QStringLiteral("req"), QStringLiteral("-new")} + ecKey +
                   QStringList{QStringLiteral("-keyout"), c.serverKey, QStringLiteral("-out"),
                               QStringLiteral("server.csr"), QStringLiteral("-subj"),
                               QStringLiteral("/CN=127.0.0.1")},
               folder) &&
           WriteFile(dir.filePath(QStringLiteral("server.ext")),
                     "subjectAltName=IP:127.0.0.1,DNS:localhost\n") &&
           sign(QStringLiteral("ca"), c.serverCert, QStringLiteral("2")) &&
           sign(QStringLiteral("ca"), c.expiredCert, QStringLiteral("-1")) &&
           sign(QStringLiteral("foreign-ca"), c.foreignCert, QStringLiteral("2"));
}

}  // namespace qeb::test
