/*
 * Builds the MQTT discovery configs that announce the controller's sensors and alarms to Home
 * Assistant, plus the status topic and the expiry time they use. DiscoveryMessages walks two
 * constant tables. Each measured value or output becomes a config that reads one field of the
 * shared state topic, and each alarm becomes a binary sensor that reads its own topic. Every
 * config carries the same device block and a unique id built from the device id, and goes out as
 * compact JSON on a topic under the discovery prefix.
 */
#include "publish/home_assistant.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace qeb::publish {
namespace {

constexpr int kExpireAfterIntervals = 3;
constexpr int kMinExpireAfterSeconds = 60;

// One row of the measured table; an empty deviceClass or unit leaves that key out of the config.
struct Entity {
    const char* component;  // "sensor" or "binary_sensor"
    const char* objectId;
    const char* name;
    const char* stateField;  // the state object's field; empty for an alarm
    const char* deviceClass;
    const char* unit;
    // Marks setting-like values, which are sent with entity_category diagnostic.
    bool diagnostic;
};

// pH has a device class of its own without a unit. CO2 here is dissolved in water, in ppm by
// the device's formula from KH and pH: the carbon_dioxide class means CO2 in air, so it and KH
// are plain measurements with their units.
constexpr Entity kMeasured[] = {
    {"sensor", "ph", "pH", "ph", "ph", "", false},
    {"sensor", "co2", "Dissolved CO2", "co2_ppm", "", "ppm", false},
    {"sensor", "kh", "KH", "kh", "", "°dKH", false},
    {"sensor", "range_low", "pH range low", "range_low", "ph", "", true},
    {"sensor", "range_high", "pH range high", "range_high", "ph", "", true},
    {"sensor", "alarm_low", "pH alarm low", "alarm_low", "ph", "", true},
    {"sensor", "alarm_high", "pH alarm high", "alarm_high", "ph", "", true},
    {"sensor", "brightness", "LCD brightness", "brightness", "", "", true},
    {"sensor", "contrast", "LCD contrast", "contrast", "", "", true},
    {"binary_sensor", "o2_output", "O2 output", "o2_output", "running", "", false},
    {"binary_sensor", "co2_output", "CO2 output", "co2_output", "running", "", false},
};

// The key names the alarm's topic through Topics::Alarm and forms its object id with "_alarm":
// "silent" gives "silent_alarm".
struct AlarmEntity {
    std::string_view key;
    const char* name;
};

constexpr AlarmEntity kAlarmEntities[] = {
    {"ph", "pH alarm"},
    {"range", "pH range not held"},
    {"silent", "Controller silent"},
    {"log", "Log failing"},
};
// The build fails unless this table and kAlarmKeys hold the same number of alarms.
static_assert(std::size(kAlarmEntities) == kAlarmKeys.size());

// Shape: prefix/component/device id/object id/config, such as "<prefix>/sensor/<id>/ph/config".
QString ConfigTopic(const DeviceDescription& device, const char* component,
                    const QString& objectId) {
    return device.discoveryPrefix + QLatin1Char('/') + QLatin1String(component) + QLatin1Char('/') +
           device.id + QLatin1Char('/') + objectId + QStringLiteral("/config");
}

// Shared by every config, so all entities group under one device identified by device.id.
QJsonObject DeviceBlock(const DeviceDescription& device) {
    return QJsonObject{
        {QStringLiteral("identifiers"), QJsonArray{device.id}},
        {QStringLiteral("name"), device.name},
        {QStringLiteral("manufacturer"), QStringLiteral("Qeb")},
        {QStringLiteral("model"), QStringLiteral("Qeb-01")},
    };
}

RetainedMessage Config(const DeviceDescription& device, const char* component,
                       const QString& objectId, const QJsonObject& config) {
    return {ConfigTopic(device, component, objectId),
            QJsonDocument(config).toJson(QJsonDocument::Compact)};
}

}  // namespace

// A prefix "p" gives "p/status".
QString HomeAssistantStatusTopic(const QString& discoveryPrefix) {
    return discoveryPrefix + QStringLiteral("/status");
}

// A 10 s interval gives max(60, 30) = 60; 30 s gives 90; 0 gives 60.
int ExpireAfterSeconds(int publishIntervalSeconds) {
    return std::max(kMinExpireAfterSeconds, kExpireAfterIntervals * publishIntervalSeconds);
}

std::vector<RetainedMessage> DiscoveryMessages(const DeviceDescription& device,
                                               const Topics& topics) {
    const QJsonObject deviceBlock = DeviceBlock(device);
    std::vector<RetainedMessage> messages;
    // Eleven measured entities and then four alarms, so the vector holds 15 messages in table
    // order.
    for (const Entity& entity : kMeasured) {
        const QString objectId = QLatin1String(entity.objectId);
        const QString field = QLatin1String(entity.stateField);
        const bool binary = QLatin1String(entity.component) == QLatin1String("binary_sensor");
        QJsonObject config{
            {QStringLiteral("name"), QLatin1String(entity.name)},
            {QStringLiteral("unique_id"), device.id + QLatin1Char('_') + objectId},
            {QStringLiteral("device"), deviceBlock},
            {QStringLiteral("state_topic"), topics.state},
            {QStringLiteral("availability_topic"), topics.availability},
            {QStringLiteral("expire_after"), device.expireAfterSeconds},
        };
        // The binary outputs turn any truthy state field into ON or OFF; only the numeric sensors
        // carry state_class measurement.
        if (binary) {
            config.insert(QStringLiteral("value_template"),
                          QStringLiteral("{{ 'ON' if value_json.%1 else 'OFF' }}").arg(field));
        } else {
            config.insert(QStringLiteral("value_template"),
                          QStringLiteral("{{ value_json.%1 }}").arg(field));
            config.insert(QStringLiteral("state_class"), QStringLiteral("measurement"));
        }
        // Tests the first character, since the table uses "" for none.
        if (*entity.deviceClass != '\0') {
            config.insert(QStringLiteral("device_class"), QLatin1String(entity.deviceClass));
        }
        if (*entity.unit != '\0') {
            // fromUtf8 because the unit text holds a degree sign encoded as UTF-8 in the source;
            // QLatin1String would split it into two characters.
            config.insert(QStringLiteral("unit_of_measurement"), QString::fromUtf8(entity.unit));
        }
        if (entity.diagnostic) {
            config.insert(QStringLiteral("entity_category"), QStringLiteral("diagnostic"));
        }
        messages.push_back(Config(device, entity.component, objectId, config));
    }
    // Alarms carry no availability_topic and no expire_after, so they stay available and keep
    // their state while the state topic is quiet.
    for (const AlarmEntity& alarm : kAlarmEntities) {
        const QString objectId =
            QLatin1String(alarm.key.data(), static_cast<qsizetype>(alarm.key.size())) +
            QStringLiteral("_alarm");
        // State and attributes come from this one topic: active sets ON or OFF, while text and
        // raised become attributes.
        const QString topic = topics.Alarm(alarm.key);
        const QJsonObject config{
            {QStringLiteral("name"), QLatin1String(alarm.name)},
            {QStringLiteral("unique_id"), device.id + QLatin1Char('_') + objectId},
            {QStringLiteral("device"), deviceBlock},
            {QStringLiteral("device_class"), QStringLiteral("problem")},
            {QStringLiteral("state_topic"), topic},
            {QStringLiteral("value_template"),
             QStringLiteral("{{ 'ON' if value_json.active else 'OFF' }}")},
            {QStringLiteral("json_attributes_topic"), topic},
            {QStringLiteral("json_attributes_template"),
             QStringLiteral(
                 "{{ {'text': value_json.text, 'raised': value_json.raised} | tojson }}")},
        };
        messages.push_back(Config(device, "binary_sensor", objectId, config));
    }
    return messages;
}

}  // namespace qeb::publish
