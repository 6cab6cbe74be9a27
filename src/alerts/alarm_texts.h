#pragma once

#include <QString>

#include "alerts/alarm.h"
#include "core/language.h"

namespace qeb::alerts {

// For a window title or a tray tooltip: "pH 6,50 below the alarm limit 6,70".
QString ShortText(const AlarmDetails& details, core::Language language);
// For a notification: what is wrong, for how long, and what to look at.
QString FullText(const AlarmDetails& details, core::Language language);
// One entry of the event list: a raise in full, an acknowledgement and a clear in short.
QString EventText(const AlarmEvent& event, core::Language language);
QString SeverityText(Severity severity, core::Language language);
// "45 s", "30 min", "1 h 5 min"; Polish "1 godz. 5 min".
QString DurationText(qint64 seconds, core::Language language);

// The headless monitor's stderr line for an event, in English, with date and time:
// "2016-10-01 18:01:00 alarm raised (critical): pH 6,50 below the alarm limit 6,70 for 1 min: ..."
QString FormatAlarmLine(const AlarmEvent& event);

}  // namespace qeb::alerts
