#include "alerts/session_alarms.h"

#include "monitor/measurement.h"

namespace qeb::alerts {

void ListenToSession(monitor::MonitoringSession& session, AlarmEngine& engine) {
    using monitor::MonitoringSession;
    QObject::connect(
        &session, &MonitoringSession::FrameAccepted, &engine,
        [&engine](const link::StatusFrame& frame, const monitor::Readout&, const QDateTime& at) {
            engine.OnFrame(monitor::MeasurementOf(frame), at);
        });
    QObject::connect(&session, &MonitoringSession::Ticked, &engine, &AlarmEngine::OnTick);
    QObject::connect(&session, &MonitoringSession::LinkStarted, &engine,
                     &AlarmEngine::OnLinkStarted);
    QObject::connect(&session, &MonitoringSession::LinkStopped, &engine,
                     &AlarmEngine::OnLinkStopped);
    QObject::connect(&session, &MonitoringSession::RowLogged, &engine,
                     [&engine](const link::StatusFrame&, const QDateTime& at) {
                         engine.OnLogResult(true, QString(), at);
                     });
    QObject::connect(&session, &MonitoringSession::LogFailed, &engine,
                     [&engine](const QString& message, bool, const QDateTime& at) {
                         engine.OnLogResult(false, message, at);
                     });
}

}  // namespace qeb::alerts
