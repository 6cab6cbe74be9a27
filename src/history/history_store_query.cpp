/*
 * Reads the stored history back for the trend. Each method prepares one statement, binds the time
 * range and, where given, a port, steps through the rows into plain structs and returns them. Any
 * SqlFailure is passed to ReadFailed, which throws it as the file's error. Readings and Summaries
 * set afterGap from the distance to the row before, and queries on steps widen the range start to
 * the start of the step that holds it.
 */
#include <QStringList>
#include <algorithm>
#include <string>
#include <utility>

#include "history/history_store.h"
#include "history/history_store_parts.h"

// The queries the trend draws from: readings, summaries, the settings along them, alarm events.
namespace qeb::history {

// Rows come ordered by time, then by id. A row is afterGap when it lies more than gapSecs after
// the row before it, and the first row never is. With gapSecs 10 and times 100, 105, 120, only the
// reading at 120 is afterGap, because it is 15 seconds on.
std::vector<StoredReading> HistoryStore::Readings(const TimeRange& range, std::int64_t gapSecs,
                                                  const std::optional<QString>& port) try {
    // The two texts differ only in the port filter, so ?3 is bound only when a port is given.
    Statement query(m_db,
                    port ? "SELECT r.t, r.ph, r.range_low, r.range_high, r.alarm_margin, "
                           "r.co2_ppm, r.kh, r.o2_on, r.co2_on, r.brightness, r.contrast, "
                           "s.program, s.port FROM readings r JOIN sources s ON s.id = r.source "
                           "WHERE r.t BETWEEN ?1 AND ?2 AND s.port = ?3 ORDER BY r.t, r.id"
                         : "SELECT r.t, r.ph, r.range_low, r.range_high, r.alarm_margin, "
                           "r.co2_ppm, r.kh, r.o2_on, r.co2_on, r.brightness, r.contrast, "
                           "s.program, s.port FROM readings r JOIN sources s ON s.id = r.source "
                           "WHERE r.t BETWEEN ?1 AND ?2 ORDER BY r.t, r.id");
    query.Bind(1, range.fromSecs).Bind(2, range.toSecs);
    if (port) {
        query.BindText(3, *port);
    }
    std::vector<StoredReading> readings;
    while (query.Step()) {
        StoredReading r;
        r.timeSecs = query.Int(0);
        r.ph = query.Hundredths(1);
        r.rangeLow = query.Hundredths(2);
        r.rangeHigh = query.Hundredths(3);
        r.alarmMargin = query.Hundredths(4);
        // A reading with no CO2 value comes back as NaN, not zero.
        r.co2Ppm = query.IsNull(5) ? kNaN : query.Real(5);
        r.kh = query.WholeOrUnknown(6);
        r.o2On = query.Int(7) != 0;
        r.co2On = query.Int(8) != 0;
        r.brightness = query.WholeOrUnknown(9);
        r.contrast = query.WholeOrUnknown(10);
        r.program = query.QText(11);
        r.port = query.QText(12);
        r.afterGap = !readings.empty() && r.timeSecs - readings.back().timeSecs > gapSecs;
        readings.push_back(std::move(r));
    }
    return readings;
} catch (const SqlFailure& failure) {
    ReadFailed(m_path, failure);
}

// Without a port, several sources' rows can share a start. Their difference is 0, so the second of
// them is never afterGap.
std::vector<Summary> HistoryStore::Summaries(const TimeRange& range, SummaryStep step,
                                             std::int64_t gapSecs,
                                             const std::optional<QString>& port) try {
    // The step that holds the range's start counts, though it starts before it.
    const std::int64_t firstStart = StepStart(range.fromSecs, SummaryStepSecs(step));
    std::string sql = std::string(
                          "SELECT start, readings, first_ph, low_ph, high_ph, last_ph, "
                          "co2_sum, co2_count, o2_on, co2_on FROM ") +
                      SummaryTable(step) + " WHERE start BETWEEN ?1 AND ?2";
    if (port) {
        sql += " AND source IN (SELECT id FROM sources WHERE port = ?3)";
    }
    sql += " ORDER BY start, source";
    Statement query(m_db, sql.c_str());
    query.Bind(1, firstStart).Bind(2, range.toSecs);
    if (port) {
        query.BindText(3, *port);
    }
    std::vector<Summary> summaries;
    while (query.Step()) {
        Summary s;
        s.startSecs = query.Int(0);
        s.readingCount = static_cast<int>(query.Int(1));
        s.firstPh = query.Hundredths(2);
        s.lowestPh = query.Hundredths(3);
        s.highestPh = query.Hundredths(4);
        s.lastPh = query.Hundredths(5);
        const std::int64_t co2Count = query.Int(7);
        // The mean is taken only over readings that had a CO2 value. For example, co2_sum 1200
        // over co2_count 3 gives 400, and a count of 0 gives NaN.
        s.meanCo2Ppm = co2Count > 0 ? query.Real(6) / static_cast<double>(co2Count) : kNaN;
        // Clamping the count to at least 1 keeps the shares from dividing by zero. The shares are
        // the fraction of readings with the output on, so 45 of 60 gives 0.75.
        const double count = std::max(1, s.readingCount);
        s.o2OnShare = static_cast<double>(query.Int(8)) / count;
        s.co2OnShare = static_cast<double>(query.Int(9)) / count;
        s.afterGap = !summaries.empty() && s.startSecs - summaries.back().startSecs > gapSecs;
        summaries.push_back(s);
    }
    return summaries;
} catch (const SqlFailure& failure) {
    ReadFailed(m_path, failure);
}

// Takes each step's range settings from the reading stored at the step's first_t. A step whose
// first reading retention has deleted yields no row. GROUP BY keeps one row per start when several
// sources share the step.
std::vector<StepSettings> HistoryStore::SettingsAlong(const TimeRange& range,
                                                      SummaryStep step) try {
    const std::string sql =
        std::string("SELECT s.start, r.range_low, r.range_high, r.alarm_margin FROM ") +
        SummaryTable(step) +
        " s JOIN readings r ON r.t = s.first_t AND r.source = s.source "
        // Steps older than the oldest kept reading need no lookup.
        "WHERE s.start BETWEEN max(?1, (SELECT min(t) FROM readings) - ?3) AND ?2 "
        "GROUP BY s.start ORDER BY s.start";
    Statement query(m_db, sql.c_str());
    // ?3 is the step length, so the lower bound still admits the step that holds the oldest
    // reading. With no readings at all, min(t) is NULL, SQLite's max() then gives NULL, and no row
    // matches.
    query.Bind(1, StepStart(range.fromSecs, SummaryStepSecs(step)))
        .Bind(2, range.toSecs)
        .Bind(3, SummaryStepSecs(step));
    std::vector<StepSettings> settings;
    while (query.Step()) {
        settings.push_back(
            {query.Int(0), query.Hundredths(1), query.Hundredths(2), query.Hundredths(3)});
    }
    return settings;
} catch (const SqlFailure& failure) {
    ReadFailed(m_path, failure);
}

// Returns the events of every program and kind in the range, with no port filter, in the order
// they were stored.
std::vector<AlarmEvent> HistoryStore::AlarmEvents(const TimeRange& range) try {
    Statement query(m_db,
                    "SELECT t, kind, event, text FROM alarm_events WHERE t BETWEEN ?1 AND ?2 "
                    "ORDER BY t, id");
    query.Bind(1, range.fromSecs).Bind(2, range.toSecs);
    std::vector<AlarmEvent> events;
    while (query.Step()) {
        events.push_back({query.Int(0), query.QText(1), query.QText(2), query.QText(3)});
    }
    return events;
} catch (const SqlFailure& failure) {
    ReadFailed(m_path, failure);
}

// Ports come in the order their first source was made. GROUP BY merges a port that several
// programs recorded under separate source ids.
QStringList HistoryStore::Ports() try {
    Statement query(m_db,
                    // Every reading feeds an hour: the hours name the same sources as the
                    // minutes, in a sixtieth of the rows.
                    "SELECT port FROM sources WHERE id IN (SELECT DISTINCT source FROM hours) "
                    "GROUP BY port ORDER BY min(id)");
    QStringList ports;
    while (query.Step()) {
        ports.push_back(query.QText(0));
    }
    return ports;
} catch (const SqlFailure& failure) {
    ReadFailed(m_path, failure);
}

// An empty hours table gives a NULL min, which is returned as nullopt.
std::optional<std::int64_t> HistoryStore::FirstHourSecs() try {
    Statement query(m_db, "SELECT min(start) FROM hours");
    if (!query.Step() || query.IsNull(0)) {
        return std::nullopt;
    }
    return query.Int(0);
} catch (const SqlFailure& failure) {
    ReadFailed(m_path, failure);
}

}  // namespace qeb::history
