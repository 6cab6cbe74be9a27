#pragma once

#include "alerts/alarm_engine.h"
#include "monitor/monitoring_session.h"

namespace qeb::alerts {

// The alarm engine as a listener of the session: every accepted frame, tick, switch of the
// link and log result reaches it. The window and the headless monitor wire it the same way.
void ListenToSession(monitor::MonitoringSession& session, AlarmEngine& engine);

}  // namespace qeb::alerts
