/*
 * Checks the JSON that StatePayload and AlarmPayload build from a status frame, and the client
 * ids, device ids, topics and time text the publisher derives. Each field case starts from the
 * default test frame text with at most one change. It turns that into a payload at a fixed time
 * and looks for an exact fragment of the raw JSON, because number spelling and key order are what
 * a reader on the broker sees. The other tests parse a payload and look at single keys, or call
 * the id, topic and time helpers directly.
 */
#include "publish/state_payload.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include "support/frames.h"

namespace qeb::publish {
namespace {

// Copies the text fields in the order StatusFrame's members are initialised. Both sides hold text,
// so swapping two entries here would still compile and would move a value under the wrong JSON
// key.
link::StatusFrame FrameOf(const test::FrameText& t) {
    return {t.PH,    t.PHmin,  t.PHmax,      t.PPM,      t.KH,    t.Alarm,
            t.OutO2, t.OutCO2, t.Brightness, t.Contrast, t.Blank, t.Marker};
}

QByteArray PayloadFor(const test::FrameText& text, const Alarms& alarms = {}) {
    const link::StatusFrame frame = FrameOf(text);
    // The fixed time is two hours ahead of UTC, and the time_with_offset case expects it spelled
    // with +02:00 rather than converted to UTC.
    const QDateTime time(QDate(2024, 5, 1), QTime(12, 30, 5), QTimeZone(2 * 3600));
    return StatePayload(frame, monitor::MeasurementOf(frame), time, alarms);
}

struct FieldCase {
    const char* what;
    test::FrameText frame;
    const char* expectedFragment;  // as the raw JSON must spell it
};

// Starts from the default frame text and applies one change, so each case differs from the
// baseline only in the fields it names.
test::FrameText With(void (*change)(test::FrameText&)) {
    test::FrameText frame;
    change(frame);
    return frame;
}

class StatePayloadFields : public testing::TestWithParam<FieldCase> {};

TEST_P(StatePayloadFields, SpellsTheValueAsJson) {
    const QByteArray payload = PayloadFor(GetParam().frame);
    QJsonParseError error;
    // The payload is parsed first so that invalid JSON fails with the payload printed. The
    // fragments include the following comma or key, so they also pin what comes next.
    QJsonDocument::fromJson(payload, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << payload.constData();
    EXPECT_TRUE(payload.contains(GetParam().expectedFragment)) << payload.constData();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StatePayloadFields,
    testing::Values(
        FieldCase{"ph_with_point", {}, "\"ph\":7.05,"},
        FieldCase{"whole_ph_keeps_decimals", With([](test::FrameText& f) { f.PH = "7,00"; }),
                  "\"ph\":7.00,"},
        FieldCase{"range_keeps_hundredths", {}, "\"range_low\":6.90,\"range_high\":7.10"},
        FieldCase{
            "alarm_limits_without_binary_noise", {}, "\"alarm_low\":6.70,\"alarm_high\":7.30"},
        FieldCase{"co2_in_tenths", {}, "\"co2_ppm\":25.3,"},
        FieldCase{"co2_whole_has_point", With([](test::FrameText& f) { f.PPM = "100"; }),
                  "\"co2_ppm\":100.0,"},
        FieldCase{"no_co2_without_kh", With([](test::FrameText& f) { f.KH = "0"; }),
                  "\"co2_ppm\":null,\"kh\":0,"},
        FieldCase{"above_scale", With([](test::FrameText& f) {
                      // The test expects 9,99 with the CO2 output off to be reported as 10.00,
                      // with the text ">10" and the above-scale flag set.
                      f.PH = "9,99";
                      f.OutCO2 = "0";
                  }),
                  "\"ph\":10.00,\"ph_text\":\">10\",\"ph_above_scale\":true"},
        FieldCase{"outputs_as_booleans", {}, "\"o2_output\":true,\"co2_output\":false"},
        FieldCase{"unreadable_brightness_is_null",
                  With([](test::FrameText& f) { f.Brightness = "x"; }),
                  "\"brightness\":null,\"contrast\":14"},
        FieldCase{"time_with_offset", {}, "\"time\":\"2024-05-01T12:30:05+02:00\""}),
    [](const testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.what); });

// Only the alarm named silent is raised, yet the alarms object must still list all four alarms,
// with ph present as false.
TEST(StatePayload, CarriesWhichAlarmsAreActive) {
    Alarms alarms;
    alarms[*AlarmIndex(QStringLiteral("silent"))].active = true;
    const QJsonObject state = QJsonDocument::fromJson(PayloadFor({}, alarms)).object();
    const QJsonObject active = state.value(QStringLiteral("alarms")).toObject();
    EXPECT_TRUE(active.value(QStringLiteral("silent")).toBool());
    EXPECT_FALSE(active.value(QStringLiteral("ph")).toBool());
    EXPECT_EQ(active.size(), 4);
}

// A UTC time ends in Z rather than +00:00.
TEST(StatePayload, TimeInUtcSaysSo) {
    const QDateTime time(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    EXPECT_EQ(IsoTimeWithOffset(time), QStringLiteral("2024-01-02T03:04:05Z"));
}

TEST(StatePayload, LocalTimeNamesItsOffset) {
    const QDateTime time = QDateTime::currentDateTime();
    // Whatever zone the test machine runs in, the current local time must parse back to the same
    // second and end in either an explicit offset or Z.
    EXPECT_EQ(QDateTime::fromString(IsoTimeWithOffset(time), Qt::ISODate).toSecsSinceEpoch(),
              time.toSecsSinceEpoch());
    EXPECT_TRUE(IsoTimeWithOffset(time).contains(QRegularExpression("([+-]\\d\\d:\\d\\d|Z)$")));
}

TEST(AlarmPayload, ActiveAlarmHasTextAndTimeInactiveHasNoTime) {
    const QDateTime raised(QDate(2024, 5, 1), QTime(8, 0), QTimeZone(3600));
    const QJsonObject active =
        QJsonDocument::fromJson(
            AlarmPayload({true, QStringLiteral("pH 6,50 \"below\" 6,70"), raised}))
            .object();
    EXPECT_TRUE(active.value(QStringLiteral("active")).toBool());
    EXPECT_EQ(active.value(QStringLiteral("text")).toString(),
              QStringLiteral("pH 6,50 \"below\" 6,70"));
    // The raised time keeps its own one-hour offset instead of being moved to another zone.
    EXPECT_EQ(active.value(QStringLiteral("raised")).toString(),
              QStringLiteral("2024-05-01T08:00:00+01:00"));
    const QJsonObject cleared = QJsonDocument::fromJson(AlarmPayload({})).object();
    // toBool(true) returns true when the key is missing or not a boolean, so false here proves
    // that active is written as an explicit false.
    EXPECT_FALSE(cleared.value(QStringLiteral("active")).toBool(true));
    // A missing key would give an undefined value, which is not null, so this proves raised is
    // present as a JSON null.
    EXPECT_TRUE(cleared.value(QStringLiteral("raised")).isNull());
}

struct IdCase {
    const char* clientId;
    const char* host;
    const char* expectedId;
};

class DeviceIds : public testing::TestWithParam<IdCase> {};

TEST_P(DeviceIds, StayOneTopicLevelWithoutWildcards) {
    const IdCase& c = GetParam();
    // ClientIdFor falls back to qeb01- plus the host when the client id is empty or only spaces.
    // DeviceIdFor then lowercases the result and, as the cases show, puts _ in place of spaces,
    // dots, slashes, plus, hash and non-ASCII letters, while hyphens stay.
    EXPECT_EQ(DeviceIdFor(ClientIdFor(QString::fromUtf8(c.clientId), QString::fromUtf8(c.host))),
              QString::fromUtf8(c.expectedId));
}

// Worked cases: in Living/Room+#1 the slash, the plus and the hash each become _, giving
// living_room__1. żółw has three non-ASCII letters, and each becomes a single _, not one per UTF-8
// byte.
INSTANTIATE_TEST_SUITE_P(Cases, DeviceIds,
                         testing::Values(IdCase{"", "aquarium", "qeb01-aquarium"},
                                         IdCase{"  ", "Fish Tank.local", "qeb01-fish_tank_local"},
                                         IdCase{"Living/Room+#1", "x", "living_room__1"},
                                         IdCase{"żółw", "x", "___w"}));

TEST(Topics, PrefixTrailingSlashDoesNotMakeAnEmptyLevel) {
    // The prefix already ends in a slash, and TopicsFor must not add a second one, which would
    // make an empty level between qeb01 and tank.
    const Topics topics = TopicsFor(QStringLiteral("home/qeb01/"), QStringLiteral("tank"));
    EXPECT_EQ(topics.state, QStringLiteral("home/qeb01/tank/state"));
    EXPECT_EQ(topics.availability, QStringLiteral("home/qeb01/tank/availability"));
    EXPECT_EQ(topics.Alarm("ph"), QStringLiteral("home/qeb01/tank/alarm/ph"));
}

}  // namespace
}  // namespace qeb::publish
