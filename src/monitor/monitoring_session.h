#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "core/sleeper.h"
#include "link/frame_receiver.h"
#include "link/serial_link.h"
#include "link/status_frame.h"
#include "link/supervision.h"
#include "monitor/measurement_log.h"
#include "monitor/readout.h"

namespace qeb::monitor {

// What the program told the controller.
enum class DeviceCommandKind { Settings, FactoryReset, Restart };

// The road of a reading: the port's bytes through the frame receiver, the readout rules and the
// measurement log, with the supervision that keeps the link open. Knows no widget; the window and
// the headless monitor host it, and everyone who needs a reading listens to its signals.
class MonitoringSession : public QObject {
    Q_OBJECT
public:
    MonitoringSession(const core::Clock& clock, core::Sleeper& sleeper, QObject* parent = nullptr);

    link::SerialLink& Port() { return m_port; }
    // The receiver takes the lines of a loaded settings file and the settings just sent.
    link::FrameReceiver& Receiver() { return m_receiver; }
    const link::StatusFrame& Status() const { return m_receiver.CurrentStatus(); }
    const Readout& CurrentReadout() const { return m_readout; }
    MeasurementLog& Log() { return m_log; }
    const link::Supervision& LinkSupervision() const { return m_supervision; }

    // Whether accepted frames are logged, read at every frame as the log box is. Switching it off
    // is news to listeners: no row is missed from then on.
    void SetLogWanted(bool wanted);
    // Both clocks: listeners measure durations on its monotonic clock.
    const core::Clock& SessionClock() const { return m_clock; }

    // Opens the port and gives the device time to start talking; the readout's icon shows the
    // link type. Throws core::SerialError and leaves the link off.
    void Connect(bool wireless);
    void Disconnect();
    // The headless monitor's start: the link is on whether or not the port opens now, and the
    // reconnect seconds keep trying (a service may start before the adapter is plugged in).
    // The open error, if there was one.
    std::optional<QString> StartLinkKeepTrying(bool wireless);

    // The supervision of one tick at `now` of the wall clock (the session's clock gives the
    // monotonic time); `switchOn` is whether the link should be open.
    link::TickResult SupervisionTick(const QDateTime& now, bool portTextEmpty, bool switchOn);

    // The received-characters event: `count` bytes are waiting on the port. The host connects
    // the port's RxChar here, through its own handler where it has one.
    void ReadPort(qint64 count);
    // Text as the port delivered it.
    void ProcessReceivedText(std::string_view text);

    // Writes one of the controller's commands; throws core::SerialError.
    void WriteCommand(DeviceCommandKind kind, std::string_view text);

signals:
    // An accepted frame whose readout was completed; `readout` is what it shows now.
    void FrameAccepted(const link::StatusFrame& frame, const monitor::Readout& readout,
                       const QDateTime& at);
    // The readout changed: a frame, the zeros of a silent device, the link switched off.
    void ReadoutChanged(const monitor::Readout& readout);
    // The device has been silent since the last reconnect.
    void ZerosShown(const QDateTime& at);
    void LinkStarted(const QDateTime& at);
    void LinkStopped(const QDateTime& at);
    // A scheduled reopen failed; the port stays closed until the next reconnect second.
    void ReconnectFailed(const QString& message, const QDateTime& at);
    void RowLogged(const link::StatusFrame& frame, const QDateTime& at);
    // `firstReport` is true once per logging run, so that a full disk is not reported every
    // minute.
    void LogFailed(const QString& message, bool firstReport, const QDateTime& at);
    // Logging was on and has been switched off.
    void LoggingStopped(const QDateTime& at);
    void CommandSent(monitor::DeviceCommandKind kind, const QByteArray& text, const QDateTime& at);
    void Ticked(const QDateTime& now);

private:
    void LogFrame(const link::StatusFrame& frame, const QDateTime& at);
    void ReportSyncFailures();

    const core::Clock& m_clock;
    link::SerialLink m_port;
    link::FrameReceiver m_receiver;
    link::Supervision m_supervision;
    Readout m_readout;
    MeasurementLog m_log;
    bool m_logWanted = false;
    // The link is switched on: frames are expected, and a switch-off is news to listeners.
    bool m_linkOn = false;
};

}  // namespace qeb::monitor
