#include "monitor/monitoring_session.h"

#include "core/errors.h"

namespace qeb::monitor {

MonitoringSession::MonitoringSession(const core::Clock& clock, core::Sleeper& sleeper,
                                     QObject* parent)
    : QObject(parent), m_clock(clock), m_supervision(m_port, m_receiver, sleeper), m_log(clock) {
    // The log's syncs finish on a thread of their own; a failure comes back to this thread.
    m_log.SetSyncFailureNotice([this] {
        QMetaObject::invokeMethod(this, &MonitoringSession::ReportSyncFailures,
                                  Qt::QueuedConnection);
    });
}

void MonitoringSession::SetLogWanted(bool wanted) {
    const bool stopped = m_logWanted && !wanted;
    m_logWanted = wanted;
    if (stopped) {
        emit LoggingStopped(m_clock.Now());
    }
}

void MonitoringSession::Connect(bool wireless) {
    m_receiver.ResetReceiveBuffer();
    m_supervision.Connect();
    m_linkOn = true;
    // The readout's icon shows the link type while connected; the cable's lies on top.
    m_readout.wirelessIcon = wireless;
    m_readout.cableIcon = !wireless;
    emit ReadoutChanged(m_readout);
    emit LinkStarted(m_clock.Now());
}

std::optional<QString> MonitoringSession::StartLinkKeepTrying(bool wireless) {
    try {
        Connect(wireless);
        return std::nullopt;
    } catch (const core::SerialError& error) {
        m_linkOn = true;
        emit LinkStarted(m_clock.Now());
        return QString::fromStdString(error.Shown());
    }
}

void MonitoringSession::Disconnect() {
    m_receiver.ResetReceiveBuffer();
    m_supervision.Disconnect();
    HideReadout(m_readout);
    emit ReadoutChanged(m_readout);
    if (m_linkOn) {
        m_linkOn = false;
        emit LinkStopped(m_clock.Now());
    }
}

link::TickResult MonitoringSession::SupervisionTick(const QDateTime& now, bool portTextEmpty,
                                                    bool switchOn) {
    const link::TickResult tick = m_supervision.SupervisionTick(
        core::LongTimeText(now), portTextEmpty, switchOn, m_clock.MonotonicMs());
    if (tick.reconnectError) {
        emit ReconnectFailed(QString::fromStdString(*tick.reconnectError), now);
    }
    if (tick.showZeros) {
        ShowZeros(m_readout);
        emit ReadoutChanged(m_readout);
        emit ZerosShown(now);
    }
    emit Ticked(now);
    return tick;
}

void MonitoringSession::ReadPort(qint64 count) {
    ProcessReceivedText(m_port.ReadText(count));
}

void MonitoringSession::ProcessReceivedText(std::string_view text) {
    if (!m_receiver.Append(text)) {
        return;
    }
    const link::StatusFrame& frame = m_receiver.CurrentStatus();
    try {
        ShowStatus(frame, m_readout);
    } catch (const core::ConversionError&) {
        // A frame whose numbers do not convert ends here, unlogged and heard by nobody but the
        // readout, which shows what the rules before the failing one set; the next frame may be
        // whole.
        emit ReadoutChanged(m_readout);
        return;
    }
    emit ReadoutChanged(m_readout);
    const QDateTime at = m_clock.Now();
    LogFrame(frame, at);
    emit FrameAccepted(frame, m_readout, at);
}

void MonitoringSession::LogFrame(const link::StatusFrame& frame, const QDateTime& at) {
    try {
        if (m_log.LogStep(frame, m_logWanted, m_supervision.CurrentMinute())) {
            emit RowLogged(frame, at);
        }
    } catch (const core::FileError& error) {
        const bool first = m_log.ClaimFailureReport();
        emit LogFailed(QString::fromStdString(error.what()), first, at);
    }
}

void MonitoringSession::ReportSyncFailures() {
    // Counted with the failed writes: once per logging run.
    for (const std::string& message : m_log.TakeSyncFailures()) {
        const bool first = m_log.ClaimFailureReport();
        emit LogFailed(QString::fromStdString(message), first, m_clock.Now());
    }
}

void MonitoringSession::WriteCommand(DeviceCommandKind kind, std::string_view text) {
    m_port.WriteText(text);
    emit CommandSent(kind, QByteArray(text.data(), static_cast<qsizetype>(text.size())),
                     m_clock.Now());
}

}  // namespace qeb::monitor
