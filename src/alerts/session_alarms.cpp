/*
 * Wires the monitoring session's signals into the alarm engine. Each handler pairs the signal's
 * wall-clock time with the session clock's monotonic reading, taken when the handler runs, and
 * calls the matching engine method. Logged rows and log failures both reach OnLogResult, told
 * apart by its first argument.
 */
#include "alerts/session_alarms.h"

#include "monitor/measurement.h"

namespace qeb::alerts {

// The session dates its signals on the wall clock; the engine's delays need the monotonic clock
// too, read here as the signal arrives (signals between them are direct calls).
void ListenToSession(monitor::MonitoringSession& session, AlarmEngine& engine) {
    using monitor::MonitoringSession;
    const core::Clock& clock = session.SessionClock();
    // The clock is held by reference, and its monotonic part is read at delivery, not at the
    // moment the signal was dated.
    const auto at = [&clock](const QDateTime& wall) {
        return core::Instant{wall, clock.MonotonicMs()};
    };
    QObject::connect(&session, &MonitoringSession::FrameAccepted, &engine,
                     [&engine, at](const link::StatusFrame& frame, const monitor::Readout&,
                                   const QDateTime& wall) {
                         // Only the frame's measurement goes on; the readout the signal also
                         // carries is not used.
                         engine.OnFrame(monitor::MeasurementOf(frame), at(wall));
                     });
    QObject::connect(&session, &MonitoringSession::Ticked, &engine,
                     [&engine, at](const QDateTime& wall) { engine.OnTick(at(wall)); });
    QObject::connect(&session, &MonitoringSession::LinkStarted, &engine,
                     [&engine, at](const QDateTime& wall) { engine.OnLinkStarted(at(wall)); });
    QObject::connect(&session, &MonitoringSession::LinkStopped, &engine,
                     [&engine, at](const QDateTime& wall) { engine.OnLinkStopped(at(wall)); });
    QObject::connect(&session, &MonitoringSession::RowLogged, &engine,
                     [&engine, at](const link::StatusFrame&, const QDateTime& wall) {
                         // A logged row counts as success with an empty message, and the row
                         // itself is dropped here.
                         engine.OnLogResult(true, QString(), at(wall));
                     });
    QObject::connect(&session, &MonitoringSession::LogFailed, &engine,
                     [&engine, at](const QString& message, bool, const QDateTime& wall) {
                         // The first-report flag is dropped, so the engine hears of every failure,
                         // not only the first of a logging run.
                         engine.OnLogResult(false, message, at(wall));
                     });
    QObject::connect(&session, &MonitoringSession::LoggingStopped, &engine,
                     [&engine, at](const QDateTime& wall) { engine.OnLoggingStopped(at(wall)); });
}

}  // namespace qeb::alerts
