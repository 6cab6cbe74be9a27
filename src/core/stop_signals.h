#pragma once

#include <QObject>

class QSocketNotifier;

namespace qeb::core {

// SIGTERM, SIGINT and SIGHUP (a shutdown, a logout, Ctrl-C, systemd stopping a service) as a
// Qt signal on the event loop, so that the program ends in order: the log gets its final name,
// the port is closed. One object per process.
class StopSignals : public QObject {
    Q_OBJECT
public:
    explicit StopSignals(QObject* parent = nullptr);
    ~StopSignals() override;

signals:
    void StopRequested(int signalNumber);

private:
    void OnReadable();

    QSocketNotifier* m_notifier = nullptr;
};

}  // namespace qeb::core
