/*
 * Wires a monitoring session and an alarm engine to an MqttPublisher it owns. Each accepted frame
 * becomes a reading stamped with the frame's wall time and the session clock's monotonic time. A
 * stopped link marks the controller offline, and each alarm event updates that alarm and, for the
 * silent controller, the availability. The publisher starts only after every connection is in
 * place, and is stopped in the destructor.
 */
#include "publish/session_publisher.h"

#include "alerts/alarm_texts.h"
#include "monitor/measurement.h"

namespace qeb::publish {

SessionPublisher::SessionPublisher(monitor::MonitoringSession& session, alerts::AlarmEngine& alarms,
                                   const options::MqttOptions& options, QObject* parent)
    : QObject(parent), m_options(options), m_publisher(std::make_unique<MqttPublisher>(options)) {
    // The lambdas hold references to this clock and to the alarm engine, so both must outlive this
    // object.
    const core::Clock& clock = session.SessionClock();
    connect(&session, &monitor::MonitoringSession::FrameAccepted, this,
            [this, &clock](const link::StatusFrame& frame, const monitor::Readout&,
                           const QDateTime& at) {
                m_publisher->PublishReading(frame, monitor::MeasurementOf(frame),
                                            {at, clock.MonotonicMs()});
            });
    connect(&session, &monitor::MonitoringSession::LinkStopped, this,
            [this] { m_publisher->SetControllerOnline(false); });
    connect(&alarms, &alerts::AlarmEngine::EventOccurred, this,
            [this, &alarms](const alerts::AlarmEvent& event) {
                const alerts::AlarmKind kind = event.Kind();
                // Whether the alarm is active is read from the engine, not the event, so the
                // published flag matches the engine's current view.
                const bool active = alarms.IsActive(kind);
                m_publisher->SetAlarm(QLatin1String(alerts::KeyOf(kind)), active,
                                      alerts::FullText(event.details, core::Language::English),
                                      event.time);
                if (kind == alerts::AlarmKind::ControllerSilent) {
                    // Home Assistant greys the sensors out while nothing comes.
                    m_publisher->SetControllerOnline(!active);
                }
            });
    m_publisher->Start();
}

SessionPublisher::~SessionPublisher() {
    m_publisher->Stop();
}

}  // namespace qeb::publish
