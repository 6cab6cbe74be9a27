#pragma once

#include <QProcess>
#include <QString>

namespace qeb::test {

// A real mosquitto broker on a free loopback port with its own config in `folder`, as a user's
// Home Assistant box runs it. Stop and Start again keep the port, like a restarted broker.
class MosquittoBroker {
public:
    explicit MosquittoBroker(QString folder);
    ~MosquittoBroker();
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Only this user with this password may log in (a password file made by mosquitto_passwd).
    bool RequireLogin(const QString& user, const QString& password);
    // A second listener that speaks TLS with this certificate; the first stays plain.
    void UseTls(const QString& certFile, const QString& keyFile);

    bool Start();
    void Stop();

    int Port() const { return m_port; }
    int TlsPort() const { return m_tlsPort; }

private:
    QString m_folder;
    QProcess m_process;
    int m_port = 0;
    int m_tlsPort = 0;
    QString m_passwordFile;
    QString m_certFile;
    QString m_keyFile;
};

// Certificates made with openssl for one test: a CA, a server certificate it signed for
// 127.0.0.1, one that has expired, and one from a foreign CA.
struct TestCertificates {
    QString caFile;
    QString serverCert;
    QString serverKey;
    QString expiredCert;
    QString foreignCert;  // all server certificates share serverKey
};

bool MakeCertificates(const QString& folder, TestCertificates& certificates);

}  // namespace qeb::test
