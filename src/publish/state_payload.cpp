/*
 * Builds the names and JSON payloads the MQTT publisher uses: client and device ids, topics, the
 * state object and each alarm's object. The JSON is assembled by hand as bytes so that pH values
 * keep exactly the device's two decimals; Qt is used only to escape strings. A value the device
 * did not give becomes null.
 */
#include "publish/state_payload.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdlib>

namespace qeb::publish {
namespace {

constexpr int kCo2Decimals = 1;  // the device reports tenths of a ppm

QByteArray JsonString(const QString& text) {
    // A one-element array is the shortest way to let Qt do the escaping.
    QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Strips the brackets and keeps the quotes, so the array ["a\"b"] yields "a\"b".
    return array.mid(1, array.size() - 2);
}

// From the device's own hundredths, so that 6,90 - 0,20 reads 6.70 and not 6.699999.
QByteArray PhNumber(long cents) {
    if (cents == monitor::Measurement::kUnknownCents) {
        return "null";
    }
    // The sign is written separately because the whole part of -5 cents is 0: -5 gives "-0.05",
    // and 690 gives "6.90".
    const long whole = std::labs(cents) / 100;
    const long fraction = std::labs(cents) % 100;
    QByteArray text = cents < 0 ? "-" : "";
    text += QByteArray::number(static_cast<qlonglong>(whole)) + '.';
    if (fraction < 10) {
        text += '0';
    }
    return text + QByteArray::number(static_cast<qlonglong>(fraction));
}

QByteArray Decimal(double value, int decimals) {
    // JSON has no NaN or infinity, so those become null.
    return std::isfinite(value) ? QByteArray::number(value, 'f', decimals) : "null";
}

QByteArray Whole(int value) {
    // A negative value marks an unknown one.
    return value < 0 ? "null" : QByteArray::number(value);
}

QByteArray Bool(bool value) {
    return value ? "true" : "false";
}

QByteArray Time(const QDateTime& time) {
    return time.isValid() ? JsonString(IsoTimeWithOffset(time)) : "null";
}

}  // namespace

std::optional<std::size_t> AlarmIndex(const QString& key) {
    for (std::size_t i = 0; i < kAlarmKeys.size(); ++i) {
        if (key ==
            QLatin1String(kAlarmKeys[i].data(), static_cast<qsizetype>(kAlarmKeys[i].size()))) {
            return i;
        }
    }
    return std::nullopt;
}

QString ClientIdFor(const QString& configuredClientId, const QString& hostName) {
    const QString trimmed = configuredClientId.trimmed();
    // A blank or all-space setting with host "tank" gives "qeb01-tank".
    return trimmed.isEmpty() ? QStringLiteral("qeb01-") + hostName : trimmed;
}

QString DeviceIdFor(const QString& clientId) {
    QString id;
    id.reserve(clientId.size());
    // "Tank PC#1" becomes "tank_pc_1". Letters outside a to z, such as accented ones, also become
    // "_".
    for (const QChar c : clientId.toLower()) {
        const bool plain =
            (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        id += plain ? c : QChar(u'_');
    }
    return id.isEmpty() ? QStringLiteral("qeb01") : id;
}

QString Topics::Alarm(std::string_view key) const {
    return alarmsBase + QLatin1Char('/') +
           QLatin1String(key.data(), static_cast<qsizetype>(key.size()));
}

Topics TopicsFor(const QString& topicPrefix, const QString& deviceId) {
    QString prefix = topicPrefix.trimmed();
    // " home/aq// " becomes "home/aq", giving "home/aq/<device id>/state". An empty prefix makes
    // the topics start at the device id.
    while (prefix.endsWith(QLatin1Char('/'))) {
        prefix.chop(1);
    }
    const QString base = prefix.isEmpty() ? deviceId : prefix + QLatin1Char('/') + deviceId;
    return {base + QStringLiteral("/state"), base + QStringLiteral("/availability"),
            base + QStringLiteral("/alarm")};
}

QString IsoTimeWithOffset(const QDateTime& time) {
    // Qt leaves the offset out of a local time's ISO form; a fixed offset keeps it.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

QByteArray StatePayload(const link::StatusFrame& frame, const monitor::Measurement& m,
                        const QDateTime& time, const Alarms& alarms) {
    QByteArray json = "{";
    auto field = [&json](const char* name, const QByteArray& value) {
        // A size above 1 means a field already follows the "{", so every field but the first gets
        // a leading comma.
        if (json.size() > 1) {
            json += ',';
        }
        json += '"';
        json += name;
        json += "\":";
        json += value;
    };
    field("ph", PhNumber(m.phCents));
    field("ph_text", JsonString(QString::fromStdString(monitor::ShownPh(frame))));
    field("ph_above_scale", Bool(m.phAboveScale));
    field("range_low", PhNumber(m.rangeLowCents));
    field("range_high", PhNumber(m.rangeHighCents));
    field("alarm_low", PhNumber(m.alarmLowCents));
    field("alarm_high", PhNumber(m.alarmHighCents));
    field("co2_ppm", Decimal(m.co2Ppm, kCo2Decimals));
    field("kh", Whole(m.kh));
    field("o2_output", Bool(m.o2On));
    field("co2_output", Bool(m.co2On));
    field("brightness", Whole(m.brightness));
    field("contrast", Whole(m.contrast));
    QByteArray active = "{";
    for (std::size_t i = 0; i < kAlarmKeys.size(); ++i) {
        if (i > 0) {
            active += ',';
        }
        // Every alarm key is always present, as true or false, in kAlarmKeys order.
        active += '"' +
                  QByteArray(kAlarmKeys[i].data(), static_cast<qsizetype>(kAlarmKeys[i].size())) +
                  "\":" + Bool(alarms[i].active);
    }
    field("alarms", active + '}');
    field("time", Time(time));
    return json + '}';
}

QByteArray AlarmPayload(const AlarmState& alarm) {
    // The raised time is null whenever the alarm is inactive, and the text is always a JSON
    // string, even when empty.
    return "{\"active\":" + Bool(alarm.active) + ",\"text\":" + JsonString(alarm.text) +
           ",\"raised\":" + (alarm.active ? Time(alarm.raised) : QByteArray("null")) + '}';
}

}  // namespace qeb::publish
