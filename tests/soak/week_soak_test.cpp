// A week of the headless monitor in a few minutes: the controller on a real pseudo-terminal,
// the CSV log, the alarms, the SQLite history and a real MQTT broker, under a test clock that
// jumps from second to second. Every minute, alarm and byte of the week is predicted from the
// scenario alone and compared at the end; memory must not grow from the first day to the last.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/headless_monitor.h"
#include "faults/process_memory.h"
#include "publish/ha_listener.h"
#include "publish/mosquitto_broker.h"
#include "publish/state_payload.h"
#include "soak/sqlite_size.h"
#include "soak/week_scenario.h"
#include "support/event_wait.h"
#include "support/pty_pair.h"
#include "support/recording_sleeper.h"
#include "support/temp_folder.h"
#include "support/test_clock.h"

namespace qeb::soak {
namespace {

// In UTC, so that the week has seven days of 24 hours in every time zone.
const QDateTime kWeekStart(QDate(2026, 6, 8), QTime(0, 0), QTimeZone::utc());

// Under AddressSanitizer the run plays the first four days of the same week, both silences and
// both broker outages among them, to stay well inside the time limit of a busy machine (set
// QEB_SOAK_DAYS to choose).
#if defined(__SANITIZE_ADDRESS__)
constexpr int kDefaultDays = 4;
#else
constexpr int kDefaultDays = kWeekDays;
#endif
constexpr const char* kDaysVariable = "QEB_SOAK_DAYS";

constexpr const char* kClientId = "soak";
constexpr const char* kHistoryFile = "qeb01-history.sqlite";
// A frame's bytes reach the program within microseconds; this long means they never will.
constexpr int kFrameTimeoutMs = 5000;
// The publisher waits 1 s, 2 s, 4 s ... between tries; a restarted broker hears from it in
// well under this.
constexpr int kBrokerPictureTimeoutMs = 60000;
// Heap and resident memory at the end of the last day against the end of the first.
constexpr double kMemoryGrowthLimit = 0.02;
constexpr double kDatabaseSizeTolerance = 0.02;

int Days() {
    const char* text = std::getenv(kDaysVariable);
    const int days = text != nullptr ? std::atoi(text) : kDefaultDays;
    return std::clamp(days, 1, kWeekDays);
}

std::string When(std::int64_t s) {
    return kWeekStart.addSecs(s).toString(QStringLiteral("ddd HH:mm:ss")).toStdString();
}

// Where the real time goes: the scheduled reconnects open the port again (QSerialPort makes
// and syncs a lock file each time), the other ticks commit the history, the frames cross the
// pseudo-terminal.
struct Spent {
    qint64 reconnectTicksNs = 0;
    qint64 otherTicksNs = 0;
    qint64 framesNs = 0;
};

struct MemorySample {
    long long heapBytes = 0;
    long long residentKiB = 0;
};

// What a subscriber finds on the broker: the retained picture of the controller.
struct BrokerPicture {
    QByteArray availability;
    std::array<bool, 4> alarmActive{};
    QJsonObject state;
};

// Subscribes as Home Assistant would and waits for the availability, the four alarms and the
// state; a broker that has just come back has them only once the publisher found it again.
std::optional<BrokerPicture> ReadBroker(int port, const publish::Topics& topics) {
    test::HaListener listener(port);
    BrokerPicture picture;
    const bool complete = test::WaitUntil(
        [&] {
            if (!listener.Last(topics.availability) || !listener.Last(topics.state)) {
                return false;
            }
            for (std::string_view key : publish::kAlarmKeys) {
                if (!listener.Last(topics.Alarm(key))) {
                    return false;
                }
            }
            return true;
        },
        kBrokerPictureTimeoutMs);
    if (!complete) {
        return std::nullopt;
    }
    picture.availability = *listener.Last(topics.availability);
    for (std::size_t i = 0; i < publish::kAlarmKeys.size(); ++i) {
        const QByteArray payload = *listener.Last(topics.Alarm(publish::kAlarmKeys[i]));
        picture.alarmActive[i] = QJsonDocument::fromJson(payload).object()["active"].toBool();
    }
    picture.state = QJsonDocument::fromJson(*listener.Last(topics.state)).object();
    return picture;
}

// The alarms active just before second `s`, by kAlarmKeys.
std::array<bool, 4> ActiveBefore(const std::vector<AlarmEventAt>& alarms, std::int64_t s) {
    std::array<bool, 4> active{};
    for (const AlarmEventAt& event : alarms) {
        if (event.s >= s) {
            break;
        }
        const std::optional<std::size_t> index =
            publish::AlarmIndex(QString::fromStdString(event.kind));
        active[*index] = event.event == "raised";
    }
    return active;
}

// The broker at the end of second `s` holds what the controller did: its availability, the
// alarms active and a state no older than the publishing interval since the last reading
// (`lastFrame`), with that reading's pH.
void ExpectCurrentPicture(const BrokerPicture& picture, const WeekScenario& week,
                          const std::vector<AlarmEventAt>& alarms, std::int64_t s,
                          std::int64_t lastFrame) {
    constexpr std::int64_t kPublishIntervalSeconds = 10;
    EXPECT_EQ(picture.availability, "online") << When(s);
    EXPECT_EQ(picture.alarmActive, ActiveBefore(alarms, s + 1)) << When(s);
    const QDateTime stateTime =
        QDateTime::fromString(picture.state["time"].toString(), Qt::ISODate);
    const std::int64_t stateSecond = kWeekStart.secsTo(stateTime);
    EXPECT_GT(stateSecond, lastFrame - kPublishIntervalSeconds) << When(s);
    EXPECT_LE(stateSecond, lastFrame) << When(s);
    EXPECT_DOUBLE_EQ(picture.state["ph"].toDouble(), week.PhCentsAt(stateSecond) / 100.0)
        << When(s);
}

// The predicted content of the history file, b-tree by b-tree, and the pages it needs.
std::vector<Btree> PredictedBtrees(const WeekScenario& week, const Prediction& p,
                                   std::int64_t alarmTextBytes, const QString& port) {
    // Rows appended in key order: SQLite starts a new rightmost table page with the one cell
    // that did not fit, so a page lacks half a cell on average (about 50 of 4,088 bytes). An
    // index shares the cells of an overflowing rightmost page with its neighbours and keeps
    // about an eighth of its pages free; the summaries are rewritten at every flush and grow.
    // Those two fills were measured with SQLite 3.40 (Debian 12) and are kept as found.
    constexpr double kAppendedTableFill = 0.99;
    constexpr double kAppendedIndexFill = 0.87;
    constexpr double kRewrittenFill = 0.90;

    Btree readings{"readings", true};
    Btree byTime{"readings_by_time", false};
    Btree minutes{"minutes", false};
    Btree hours{"hours", false};
    Btree events{"alarm_events", true};
    Btree eventsByTime{"alarm_events_by_time", false};
    Btree sources{"sources", true};
    Btree sourcesUnique{"sqlite_autoindex_sources_1", false};
    Btree commands{"device_commands", true};
    Btree commandsByTime{"device_commands_by_time", false};
    readings.fill = kAppendedTableFill;
    byTime.fill = kAppendedIndexFill;
    minutes.fill = kRewrittenFill;
    hours.fill = kRewrittenFill;

    const std::int64_t epoch = kWeekStart.toSecsSinceEpoch();
    const auto ppm = [](int phCents) {
        const std::string frame = DeviceFrame(phCents);
        std::size_t at = 0;
        for (int line = 0; line < 3; ++line) {
            at = frame.find("\r\n", at) + 2;
        }
        return frame.substr(at, frame.find("\r\n", at) - at);
    };
    const auto ppmValue = [](const std::string& text) {
        std::string dotted = text;
        std::replace(dotted.begin(), dotted.end(), ',', '.');
        return std::stod(dotted);
    };
    std::int64_t rowid = 0;
    for (std::int64_t s : p.acceptedFrames) {
        const int ph = week.PhCentsAt(s);
        const std::string ppmText = ppm(ph);
        RecordSize row;
        row.Null()  // id, the rowid
            .Integer(epoch + s)
            .Integer(1)  // source
            .Integer(ph)
            .Integer(kRangeLowCents)
            .Integer(kRangeHighCents)
            .Integer(kAlarmMarginCents)
            .Real(ppmValue(ppmText))
            .Integer(kKh)
            .Integer(ph < kRangeLowCents ? 1 : 0)
            .Integer(ph > kRangeHighCents ? 1 : 0)
            .Integer(100)
            .Integer(14)
            .Text(4)  // "7,05"
            .Text(4)
            .Text(4)
            .Text(ppmText.size())
            .Text(1)  // "4"
            .Text(2)  // "20"
            .Text(1)
            .Text(1)
            .Text(3)   // "100"
            .Text(2);  // "14"
        readings.AddRow(++rowid, row.Bytes());
        byTime.AddIndexEntry(RecordSize().Integer(epoch + s).Integer(rowid).Bytes());
    }

    // A summary: start, source, readings, first_t, first_ph, low_ph, high_ph, last_t, last_ph,
    // co2_sum, co2_count, o2_on, co2_on.
    struct Step {
        std::int64_t firstT = -1;
        std::int64_t lastT = 0;
        int readings = 0;
        int firstPh = 0;
        int lowPh = 0;
        int highPh = 0;
        int lastPh = 0;
        double co2Sum = 0;
        int o2On = 0;
        int co2On = 0;
    };
    const auto summarise = [&](std::int64_t stepSecs, Btree& tree) {
        std::map<std::int64_t, Step> steps;
        for (std::int64_t s : p.acceptedFrames) {
            const int ph = week.PhCentsAt(s);
            Step& step = steps[(epoch + s) / stepSecs * stepSecs];
            if (step.readings == 0) {
                step.firstT = epoch + s;
                step.firstPh = ph;
                step.lowPh = ph;
                step.highPh = ph;
            }
            step.lowPh = std::min(step.lowPh, ph);
            step.highPh = std::max(step.highPh, ph);
            step.lastT = epoch + s;
            step.lastPh = ph;
            step.co2Sum += ppmValue(ppm(ph));
            step.o2On += ph < kRangeLowCents ? 1 : 0;
            step.co2On += ph > kRangeHighCents ? 1 : 0;
            ++step.readings;
        }
        for (const auto& [start, step] : steps) {
            tree.AddIndexEntry(RecordSize()
                                   .Integer(start)
                                   .Integer(1)
                                   .Integer(step.readings)
                                   .Integer(step.firstT)
                                   .Integer(step.firstPh)
                                   .Integer(step.lowPh)
                                   .Integer(step.highPh)
                                   .Integer(step.lastT)
                                   .Integer(step.lastPh)
                                   .Real(step.co2Sum)
                                   .Integer(step.readings)
                                   .Integer(step.o2On)
                                   .Integer(step.co2On)
                                   .Bytes());
        }
    };
    summarise(kSecondsPerMinute, minutes);
    summarise(60 * kSecondsPerMinute, hours);

    // Alarm texts come in the program's words; their total length is read back, everything
    // else about the rows is known.
    const auto program = std::string("qeb01-monitor").size();
    std::int64_t eventId = 0;
    for (const AlarmEventAt& event : p.alarms) {
        const std::size_t textBytes =
            static_cast<std::size_t>(alarmTextBytes / static_cast<std::int64_t>(p.alarms.size()));
        events.AddRow(++eventId, RecordSize()
                                     .Null()
                                     .Integer(epoch + event.s)
                                     .Text(program)
                                     .Text(event.kind.size())
                                     .Text(event.event.size())
                                     .Text(textBytes)
                                     .Bytes());
        eventsByTime.AddIndexEntry(RecordSize().Integer(epoch + event.s).Integer(eventId).Bytes());
    }
    const auto portBytes = static_cast<std::size_t>(port.toUtf8().size());
    sources.AddRow(1, RecordSize().Null().Text(program).Text(portBytes).Bytes());
    sourcesUnique.AddIndexEntry(RecordSize().Text(program).Text(portBytes).Integer(1).Bytes());
    return {readings,     byTime,  minutes,       hours,    events,
            eventsByTime, sources, sourcesUnique, commands, commandsByTime};
}

// Rows of a query as text, for the checks below.
std::vector<std::vector<std::string>> Rows(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    std::vector<std::vector<std::string>> rows;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << path.toStdString();
        return rows;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    } else {
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                row.emplace_back(text != nullptr ? reinterpret_cast<const char*>(text) : "NULL");
            }
            rows.push_back(std::move(row));
        }
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

std::vector<std::string> FileLines(const QString& path) {
    QFile file(path);
    std::vector<std::string> lines;
    if (!file.open(QIODevice::ReadOnly)) {
        return lines;
    }
    while (!file.atEnd()) {
        lines.push_back(file.readLine().toStdString());
    }
    return lines;
}

TEST(WeekSoak, AWeekOfFramesKeepsEveryMinuteAlarmAndByteAsPredictedInFlatMemory) {
    const WeekScenario week = TheWeek(Days());
    const AlarmDelays delays;  // the options' defaults: 60 s, 30 min, 60 s
    // The run needs only the alarms and the last frame of each day; the whole prediction
    // (megabytes of it) is worked out again after the run, so that the memory figures are the
    // program's own.
    std::vector<AlarmEventAt> predictedAlarms;
    std::vector<std::int64_t> lastFrameOfDay;
    {
        const Prediction whole = Predict(week, delays);
        predictedAlarms = whole.alarms;
        for (std::int64_t s : whole.acceptedFrames) {
            lastFrameOfDay.resize(static_cast<std::size_t>(s / kSecondsPerDay) + 1);
            lastFrameOfDay.back() = s;
        }
    }
    const auto lastFrameBy = [&lastFrameOfDay](std::int64_t s) {
        return lastFrameOfDay[static_cast<std::size_t>(s / kSecondsPerDay)];
    };

    test::TempWorkingFolder folder;
    ASSERT_TRUE(QDir(folder.Path()).mkdir(QStringLiteral("broker")));
    test::MosquittoBroker broker(folder.FilePath(QStringLiteral("broker")));
    ASSERT_TRUE(broker.Start());
    const publish::Topics topics = publish::TopicsFor(
        QStringLiteral("qeb01"), publish::DeviceIdFor(QString::fromLatin1(kClientId)));

    // Everything else as a user leaves it; readings kept for ten years, since the store's
    // retention counts days on the wall clock and this week is not this week.
    {
        QFile options(folder.FilePath(QStringLiteral("qeb01-options.ini")));
        ASSERT_TRUE(options.open(QIODevice::WriteOnly));
        options.write(
            "[History]\nkeep_readings_days=3650\n[Mqtt]\nenabled=true\nhost=127.0.0.1\n"
            "port=" +
            QByteArray::number(broker.Port()) + "\nclient_id=" + kClientId + "\n");
    }
    using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
    File out(std::fopen(QFile::encodeName(folder.FilePath("monitor.out")), "w"), &std::fclose);
    File err(std::fopen(QFile::encodeName(folder.FilePath("monitor.err")), "w"), &std::fclose);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(err, nullptr);

    test::PtyPair device;
    test::TestClock clock(kWeekStart);
    test::RecordingSleeper sleeper;
    std::vector<MemorySample> memory;
    memory.reserve(kWeekDays);
    QElapsedTimer elapsed;
    elapsed.start();
    std::int64_t bytesSent = 0;
    std::int64_t bytesRead = 0;
    std::map<int, std::string> frames;  // by pH: the device says the same at the same pH
    Spent spent;
    {
        app::HeadlessMonitor monitor(clock, sleeper, out.get(), err.get());
        QObject::connect(&monitor.Session().Port(), &link::SerialLink::RxChar,
                         [&bytesRead](qint64 count) { bytesRead += count; });
        app::MonitorArguments arguments;
        arguments.port = device.TtyPath();
        arguments.folder = folder.Path();
        ASSERT_EQ(monitor.Start(arguments), 0);

        for (std::int64_t s = 0; s < week.Seconds(); ++s) {
            for (const Stretch& outage : week.brokerOutages) {
                if (s == outage.start) {
                    broker.Stop();
                }
                if (s == outage.End()) {
                    ASSERT_TRUE(broker.Start());
                    // The restarted broker knows nothing until the publisher finds it again.
                    const std::optional<BrokerPicture> picture = ReadBroker(broker.Port(), topics);
                    ASSERT_TRUE(picture) << "no picture on the broker after " << When(s);
                    EXPECT_EQ(picture->alarmActive, ActiveBefore(predictedAlarms, s)) << When(s);
                    EXPECT_EQ(picture->availability, week.Silent(s) ? "offline" : "online")
                        << When(s);
                }
            }
            const QDateTime now = kWeekStart.addSecs(s);
            clock.Set(now);
            QElapsedTimer step;
            step.start();
            // The monitor's own tick, at the start of every second.
            monitor.Session().SupervisionTick(now, false, true);
            (IsReconnectSecond(s) ? spent.reconnectTicksNs : spent.otherTicksNs) +=
                step.nsecsElapsed();
            step.restart();
            if (!week.Silent(s)) {
                const int ph = week.PhCentsAt(s);
                auto frame = frames.find(ph);
                if (frame == frames.end()) {
                    frame = frames.emplace(ph, DeviceFrame(ph)).first;
                }
                device.Write(frame->second);
                bytesSent += static_cast<std::int64_t>(frame->second.size());
            }
            QElapsedTimer waited;
            waited.start();
            QCoreApplication::processEvents();
            while (bytesRead < bytesSent) {
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                ASSERT_LT(waited.elapsed(), kFrameTimeoutMs) << "the frame of " << When(s);
            }
            spent.framesNs += step.nsecsElapsed();
            if ((s + 1) % kSecondsPerDay == 0) {
                // Every evening the broker holds the day's last state; asking it also makes the
                // subscriber's one-time start-up part of the first day's memory, not growth.
                const std::optional<BrokerPicture> picture = ReadBroker(broker.Port(), topics);
                ASSERT_TRUE(picture) << When(s);
                ExpectCurrentPicture(*picture, week, predictedAlarms, s, lastFrameBy(s));
                memory.push_back({faults::HeapInUseBytes(), faults::ResidentKiB()});
                std::printf(
                    "day %lld after %.1f s (reconnect ticks %.1f s, other ticks %.1f s, "
                    "frames through the pty %.1f s): heap %lld bytes, resident %lld KiB\n",
                    static_cast<long long>((s + 1) / kSecondsPerDay),
                    static_cast<double>(elapsed.elapsed()) / 1e3,
                    static_cast<double>(spent.reconnectTicksNs) / 1e9,
                    static_cast<double>(spent.otherTicksNs) / 1e9,
                    static_cast<double>(spent.framesNs) / 1e9, memory.back().heapBytes,
                    memory.back().residentKiB);
                std::fflush(stdout);
            }
        }

        // The last evening's picture was the week's end; the stop says "offline".
        ASSERT_EQ(monitor.Stop(), 0);
    }
    out.reset();
    err.reset();
    const Prediction p = Predict(week, delays);
    const double seconds = static_cast<double>(elapsed.elapsed()) / 1000.0;

    // The CSV log: one file, renamed at the stop, with a row for every minute that had a frame.
    const QStringList logs = QDir(folder.Path()).entryList({QStringLiteral("*.csv")});
    ASSERT_EQ(logs.size(), 1) << logs.join(QLatin1Char(' ')).toStdString();
    // Named after the first accepted frame, the second one the device sent.
    EXPECT_TRUE(logs[0].startsWith(QStringLiteral("2026-06-08 {000001}    ")))
        << logs[0].toStdString();
    const std::vector<std::string> logLines = FileLines(folder.FilePath(logs[0]));
    ASSERT_FALSE(logLines.empty());
    EXPECT_EQ(logLines[0], "Time;PH;PHmin;PHmax;PPM;KH;Alarm;OUT O2;OUT CO2\r\n");
    ASSERT_EQ(logLines.size() - 1, p.logRows.size());
    for (std::size_t i = 0; i < p.logRows.size(); ++i) {
        ASSERT_EQ(logLines[i + 1], p.logRows[i]) << "row " << i + 1;
    }

    // The status lines on stdout, one per logged row; on stderr every alarm event and one line
    // per change of the broker connection, never one per retry.
    EXPECT_EQ(FileLines(folder.FilePath("monitor.out")).size(), p.logRows.size());
    std::vector<std::string> mqttLines;
    std::size_t alarmLines = 0;
    for (const std::string& line : FileLines(folder.FilePath("monitor.err"))) {
        if (line.starts_with("qeb01-monitor: MQTT: ")) {
            mqttLines.push_back(line.substr(21, line.find(" the MQTT broker") - 21));
        } else if (line.find(" alarm raised ") != std::string::npos ||
                   line.find(" alarm cleared ") != std::string::npos) {
            ++alarmLines;
        } else {
            ADD_FAILURE() << "unexpected on stderr: " << line;
        }
    }
    std::vector<std::string> expectedMqtt = {"Connected to"};
    for (std::size_t i = 0; i < week.brokerOutages.size(); ++i) {
        expectedMqtt.insert(expectedMqtt.end(), {"Lost", "Connected to"});
    }
    expectedMqtt.push_back("Disconnected from");
    EXPECT_EQ(mqttLines, expectedMqtt);
    EXPECT_EQ(alarmLines, p.alarms.size());

    // The history: every reading, every minute and hour summary, every alarm event.
    const QString database = folder.FilePath(QLatin1String(kHistoryFile));
    EXPECT_FALSE(QFile::exists(database + QStringLiteral("-wal"))) << "checkpointed at close";
    const std::int64_t epoch = kWeekStart.toSecsSinceEpoch();
    EXPECT_EQ(Rows(database, "SELECT count(*) FROM readings")[0][0],
              std::to_string(p.acceptedFrames.size()));
    std::map<std::int64_t, MinuteSummary> storedMinutes;
    for (const auto& row : Rows(database,
                                "SELECT start, readings, first_ph, low_ph, high_ph, last_ph, "
                                "o2_on, co2_on FROM minutes ORDER BY start")) {
        storedMinutes[(std::stoll(row[0]) - epoch) / kSecondsPerMinute] = {
            std::stoi(row[1]), std::stoi(row[2]), std::stoi(row[3]), std::stoi(row[4]),
            std::stoi(row[5]), std::stoi(row[6]), std::stoi(row[7])};
    }
    EXPECT_EQ(storedMinutes.size(), p.minutes.size());
    for (const auto& [minute, summary] : p.minutes) {
        const auto stored = storedMinutes.find(minute);
        ASSERT_NE(stored, storedMinutes.end()) << "no summary for " << When(minute * 60);
        ASSERT_EQ(stored->second, summary) << When(minute * 60);
    }
    // Every minute of the week is there but those the controller was silent through.
    const std::int64_t weekMinutes = week.Seconds() / kSecondsPerMinute;
    for (std::int64_t minute = 0; minute < weekMinutes; ++minute) {
        bool silentThrough = true;
        for (std::int64_t s = minute * 60; s < minute * 60 + 60; ++s) {
            silentThrough = silentThrough && week.Silent(s);
        }
        EXPECT_EQ(storedMinutes.contains(minute), !silentThrough) << When(minute * 60);
    }
    std::set<std::int64_t> hours;
    for (std::int64_t s : p.acceptedFrames) {
        hours.insert(s / 3600);
    }
    EXPECT_EQ(Rows(database, "SELECT count(*) FROM hours")[0][0], std::to_string(hours.size()));

    std::vector<AlarmEventAt> storedAlarms;
    for (const auto& row : Rows(database, "SELECT t, kind, event FROM alarm_events")) {
        storedAlarms.push_back({std::stoll(row[0]) - epoch, row[1], row[2]});
    }
    std::sort(storedAlarms.begin(), storedAlarms.end());
    std::sort(predictedAlarms.begin(), predictedAlarms.end());
    EXPECT_EQ(storedAlarms, predictedAlarms);
    // What the scenario set out to do, and did: each cause raised and cleared once.
    std::map<std::string, int> raised;
    std::map<std::string, int> cleared;
    for (const AlarmEventAt& event : p.alarms) {
        ++(event.event == "raised" ? raised : cleared)[event.kind];
    }
    int meantPh = 0;
    int meantRange = 0;
    for (const Excursion& excursion : week.excursions) {
        meantPh += excursion.meantToRaisePh ? 1 : 0;
        meantRange += excursion.meantToRaiseRange ? 1 : 0;
    }
    EXPECT_EQ(raised["ph"], meantPh);
    EXPECT_EQ(cleared["ph"], meantPh);
    EXPECT_EQ(raised["range"], meantRange);
    EXPECT_EQ(cleared["range"], meantRange);
    EXPECT_EQ(raised["silent"], static_cast<int>(week.silences.size()));
    EXPECT_EQ(cleared["silent"], static_cast<int>(week.silences.size()));

    // The file's size from what it holds: pages = 1 (the schema) + for every b-tree its leaf
    // bytes / (4088 x fill) and the interior levels above them; size = pages x 4096.
    const std::int64_t alarmTextBytes =
        std::stoll(Rows(database, "SELECT total(length(text)) FROM alarm_events")[0][0]);
    std::int64_t predictedPages = 1;
    for (const Btree& tree : PredictedBtrees(week, p, alarmTextBytes, device.TtyPath())) {
        predictedPages += PagesOf(tree);
        std::printf(
            "  %-28s %7lld cells, %6lld pages predicted, %6s in the file\n", tree.name.c_str(),
            static_cast<long long>(tree.cells), static_cast<long long>(PagesOf(tree)),
            Rows(database,
                 ("SELECT count(*) FROM dbstat WHERE name = '" + tree.name + "'").c_str())[0][0]
                .c_str());
    }
    const std::int64_t predictedBytes = predictedPages * kPageBytes;
    const std::int64_t actualBytes = QFileInfo(database).size();

    std::printf(
        "%d days in %.1f s; %zu frames accepted; log rows %zu; database %lld bytes, "
        "predicted %lld; alarms ph %d/%d range %d/%d silent %d/%d\n",
        week.days, seconds, p.acceptedFrames.size(), p.logRows.size(),
        static_cast<long long>(actualBytes), static_cast<long long>(predictedBytes), raised["ph"],
        cleared["ph"], raised["range"], cleared["range"], raised["silent"], cleared["silent"]);
    EXPECT_NEAR(static_cast<double>(actualBytes), static_cast<double>(predictedBytes),
                kDatabaseSizeTolerance * static_cast<double>(predictedBytes));

    // Memory: flat from the end of the first day to the end of the last.
    if (!faults::kMemoryFiguresMeanSomething) {
        std::printf(
            "memory figures under AddressSanitizer are its own; its leak check runs at "
            "exit\n");
        return;
    }
    if (memory.size() < 2) {
        std::printf("memory needs two days to compare\n");
        return;
    }
    const MemorySample& first = memory.front();
    const MemorySample& last = memory.back();
    EXPECT_LE(static_cast<double>(last.heapBytes),
              static_cast<double>(first.heapBytes) * (1 + kMemoryGrowthLimit));
    EXPECT_LE(static_cast<double>(last.residentKiB),
              static_cast<double>(first.residentKiB) * (1 + kMemoryGrowthLimit));
}

}  // namespace
}  // namespace qeb::soak
