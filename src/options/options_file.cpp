#include "options/options_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryFile>
#include <QVariant>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "core/errors.h"

namespace qeb::options {
namespace {

using core::Language;

// Values are shown in warnings so that the user finds the line; a line of garbage is cut.
constexpr qsizetype kShownValueChars = 60;
// The file holds a few dozen short lines; anything this large is not an options file, and
// reading it whole must not take the program's memory.
constexpr qint64 kFileMaxBytes = 1024 * 1024;

enum class TextRule {
    Any,
    NotEmpty,
    HostName,  // not empty, no spaces or control characters
    NoBlanks,  // no spaces or control characters, may be empty
    NoControl,
    TopicLevel,  // an MQTT topic prefix: not empty, no wildcards
};

// One key of the file: where it lives, which field it fills and what it may hold. The
// message is the rule as the Options dialog states it; a warning adds where the bad value was.
struct Field {
    const char* group;
    const char* key;
    bool& (*boolField)(Options&) = nullptr;
    int& (*intField)(Options&) = nullptr;
    QString& (*textField)(Options&) = nullptr;
    int min = 0;
    int max = 0;
    TextRule textRule = TextRule::Any;
    bool secret = false;
    const char* english = "";
    const char* polish = "";
};

constexpr const char* kBoolEnglish = "The value must be true or false";
constexpr const char* kBoolPolish = "Wartość musi być true albo false";

// clang-format off
const Field kFields[] = {
    {"Alarms", "enabled", [](Options& o) -> bool& { return o.alarms.enabled; }, nullptr, nullptr,
     0, 0, TextRule::Any, false, kBoolEnglish, kBoolPolish},
    {"Alarms", "ph_delay_s", nullptr, [](Options& o) -> int& { return o.alarms.phDelaySeconds; },
     nullptr, 0, kPhDelayMaxSeconds, TextRule::Any, false,
     "The pH alarm delay must be a whole number from %1 to %2 s",
     "Opóźnienie alarmu pH musi być liczbą całkowitą od %1 do %2 s"},
    {"Alarms", "range_delay_min", nullptr,
     [](Options& o) -> int& { return o.alarms.rangeDelayMinutes; }, nullptr, 0,
     kRangeDelayMaxMinutes, TextRule::Any, false,
     "The range alarm delay must be a whole number from %1 to %2 min",
     "Opóźnienie alarmu zakresu musi być liczbą całkowitą od %1 do %2 min"},
    {"Alarms", "silent_after_s", nullptr,
     [](Options& o) -> int& { return o.alarms.silentAfterSeconds; }, nullptr,
     kSilentAfterMinSeconds, kSilentAfterMaxSeconds, TextRule::Any, false,
     "The time without data before the silence alarm must be a whole number from %1 to %2 s",
     "Czas bez danych do alarmu milczenia musi być liczbą całkowitą od %1 do %2 s"},
    {"Alarms", "sound", [](Options& o) -> bool& { return o.alarms.sound; }, nullptr, nullptr, 0, 0,
     TextRule::Any, false, kBoolEnglish, kBoolPolish},
    {"Alarms", "notifications", [](Options& o) -> bool& { return o.alarms.notifications; },
     nullptr, nullptr, 0, 0, TextRule::Any, false, kBoolEnglish, kBoolPolish},

    {"History", "enabled", [](Options& o) -> bool& { return o.history.enabled; }, nullptr,
     nullptr, 0, 0, TextRule::Any, false, kBoolEnglish, kBoolPolish},
    {"History", "file", nullptr, nullptr, [](Options& o) -> QString& { return o.history.file; },
     0, 0, TextRule::NotEmpty, false,
     "The history file name must not be empty",
     "Nazwa pliku historii nie może być pusta"},
    {"History", "keep_readings_days", nullptr,
     [](Options& o) -> int& { return o.history.keepReadingsDays; }, nullptr, kKeepReadingsMinDays,
     kKeepReadingsMaxDays, TextRule::Any, false,
     "The days to keep readings must be a whole number from %1 to %2",
     "Liczba dni przechowywania odczytów musi być liczbą całkowitą od %1 do %2"},

    {"Mqtt", "enabled", [](Options& o) -> bool& { return o.mqtt.enabled; }, nullptr, nullptr, 0,
     0, TextRule::Any, false, kBoolEnglish, kBoolPolish},
    {"Mqtt", "host", nullptr, nullptr, [](Options& o) -> QString& { return o.mqtt.host; }, 0, 0,
     TextRule::HostName, false,
     "The MQTT host must be a name or an address, without spaces",
     "Host MQTT musi być nazwą lub adresem, bez spacji"},
    {"Mqtt", "port", nullptr, [](Options& o) -> int& { return o.mqtt.port; }, nullptr, kPortMin,
     kPortMax, TextRule::Any, false,
     "The MQTT port must be a whole number from %1 to %2",
     "Port MQTT musi być liczbą całkowitą od %1 do %2"},
    {"Mqtt", "tls", [](Options& o) -> bool& { return o.mqtt.tls; }, nullptr, nullptr, 0, 0,
     TextRule::Any, false, kBoolEnglish, kBoolPolish},
    {"Mqtt", "ca_file", nullptr, nullptr, [](Options& o) -> QString& { return o.mqtt.caFile; },
     0, 0, TextRule::NoControl, false,
     "The CA file name must not hold control characters",
     "Nazwa pliku CA nie może zawierać znaków sterujących"},
    {"Mqtt", "username", nullptr, nullptr,
     [](Options& o) -> QString& { return o.mqtt.username; }, 0, 0, TextRule::NoControl, false,
     "The MQTT user name must not hold control characters",
     "Nazwa użytkownika MQTT nie może zawierać znaków sterujących"},
    {"Mqtt", "password", nullptr, nullptr,
     [](Options& o) -> QString& { return o.mqtt.password; }, 0, 0, TextRule::Any, true,
     "The MQTT password must be text",
     "Hasło MQTT musi być tekstem"},
    {"Mqtt", "client_id", nullptr, nullptr,
     [](Options& o) -> QString& { return o.mqtt.clientId; }, 0, 0, TextRule::NoBlanks, false,
     "The MQTT client id must not hold spaces or control characters",
     "Identyfikator klienta MQTT nie może zawierać spacji ani znaków sterujących"},
    {"Mqtt", "topic_prefix", nullptr, nullptr,
     [](Options& o) -> QString& { return o.mqtt.topicPrefix; }, 0, 0, TextRule::TopicLevel, false,
     "The MQTT topic prefix must not be empty nor hold + or #",
     "Prefiks tematów MQTT nie może być pusty ani zawierać + lub #"},
    {"Mqtt", "device_name", nullptr, nullptr,
     [](Options& o) -> QString& { return o.mqtt.deviceName; }, 0, 0, TextRule::NotEmpty, false,
     "The device name must not be empty",
     "Nazwa urządzenia nie może być pusta"},
    {"Mqtt", "publish_interval_s", nullptr,
     [](Options& o) -> int& { return o.mqtt.publishIntervalSeconds; }, nullptr, 0,
     kPublishIntervalMaxSeconds, TextRule::Any, false,
     "The publish interval must be a whole number from %1 to %2 s (0: every reading)",
     "Odstęp publikowania musi być liczbą całkowitą od %1 do %2 s (0: każdy odczyt)"},
    {"Mqtt", "discovery", [](Options& o) -> bool& { return o.mqtt.discovery; }, nullptr, nullptr,
     0, 0, TextRule::Any, false, kBoolEnglish, kBoolPolish},
    {"Mqtt", "discovery_prefix", nullptr, nullptr,
     [](Options& o) -> QString& { return o.mqtt.discoveryPrefix; }, 0, 0, TextRule::TopicLevel,
     false,
     "The discovery prefix must not be empty nor hold + or #",
     "Prefiks wykrywania nie może być pusty ani zawierać + lub #"},
};
// clang-format on

QString Pick(Language language, const char* english, const char* polish) {
    return language == Language::Polish ? QString::fromUtf8(polish) : QString::fromUtf8(english);
}

QString RuleText(const Field& field, Language language) {
    QString text = Pick(language, field.english, field.polish);
    if (field.intField != nullptr) {
        text = text.arg(field.min).arg(field.max);
    }
    return text;
}

QString KeyPath(const Field& field) {
    return QStringLiteral("%1/%2").arg(QLatin1String(field.group), QLatin1String(field.key));
}

bool HasControl(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
               c == QChar::ParagraphSeparator;
    });
}

bool Obeys(TextRule rule, const QString& text) {
    switch (rule) {
        case TextRule::Any:
            return true;
        case TextRule::NotEmpty:
            return !text.trimmed().isEmpty() && !HasControl(text);
        case TextRule::HostName:
            return !text.isEmpty() && Obeys(TextRule::NoBlanks, text);
        case TextRule::NoBlanks:
            return std::none_of(text.begin(), text.end(), [](QChar c) {
                return c.isSpace() || c.category() == QChar::Other_Control;
            });
        case TextRule::NoControl:
            return !HasControl(text);
        case TextRule::TopicLevel:
            return !text.isEmpty() && !text.contains(QLatin1Char('+')) &&
                   !text.contains(QLatin1Char('#')) && !HasControl(text);
    }
    return false;
}

bool IsValid(const Field& field, Options& options) {
    if (field.intField != nullptr) {
        const int value = field.intField(options);
        return value >= field.min && value <= field.max;
    }
    if (field.textField != nullptr) {
        // A lone surrogate (QSettings makes one of "\154000") has no UTF-8 form: the file written
        // back, and the broker, would get another text than the one accepted.
        const QString& text = field.textField(options);
        return text.isValidUtf16() && Obeys(field.textRule, text);
    }
    return true;
}

// What INI text QSettings hands over: a plain value, or a value with commas it split into a
// list. "@Variant(...)" can make it any other type, which no key of ours takes.
std::optional<QString> TextOf(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::QString:
            return value.toString();
        case QMetaType::QStringList:
            return value.toStringList().join(QLatin1Char(','));
        case QMetaType::QByteArray:
            return QString::fromUtf8(value.toByteArray());
        default:
            return std::nullopt;
    }
}

std::optional<bool> BoolOf(const QString& text) {
    const QString word = text.trimmed().toLower();
    if (word == u"true" || word == u"1" || word == u"yes" || word == u"on") {
        return true;
    }
    if (word == u"false" || word == u"0" || word == u"no" || word == u"off") {
        return false;
    }
    return std::nullopt;
}

std::optional<int> IntOf(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A value as a warning may quote it: cut, with control characters and lone surrogates made
// visible. An unclosed quote makes the value run on over the lines that follow, the password's
// line among them, so nothing past the first line break is quoted.
QString Shown(const QString& text) {
    qsizetype lineEnd = text.size();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' || text[i] == u'\r') {
            lineEnd = i;
            break;
        }
    }
    const qsizetype kept = std::min<qsizetype>(lineEnd, kShownValueChars);
    QString shown;
    const QStringView part = QStringView(text).left(kept);
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part[i];
        const bool paired =
            i + 1 < part.size() && c.isHighSurrogate() && part[i + 1].isLowSurrogate();
        if (paired) {
            shown += c;
            shown += part[++i];
        } else if (c.category() == QChar::Other_Control || c.isSurrogate()) {
            shown += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    if (text.size() > kept) {
        shown += QChar(0x2026);
    }
    return QLatin1Char('"') + shown + QLatin1Char('"');
}

QString DefaultShown(const Field& field) {
    Options defaults;
    if (field.boolField != nullptr) {
        return field.boolField(defaults) ? QStringLiteral("true") : QStringLiteral("false");
    }
    if (field.intField != nullptr) {
        return QString::number(field.intField(defaults));
    }
    return Shown(field.textField(defaults));
}

// A value that is no text at all (QSettings' "@Rect(...)" and the like) is not quoted.
QString Warning(const QString& file, const Field& field, const std::optional<QString>& value,
                Language language) {
    const QString where = QStringLiteral("%1, [%2] %3")
                              .arg(file, QLatin1String(field.group), QLatin1String(field.key));
    const QString shownValue =
        field.secret || !value ? QString() : QStringLiteral(" = ") + Shown(*value);
    return QStringLiteral("%1%2: %3. %4 %5.")
        .arg(where, shownValue, RuleText(field, language),
             Pick(language, "Using the default", "Użyto wartości domyślnej"), DefaultShown(field));
}

// Reads one key into `options`; false when the text is there but of no use.
bool ReadField(const Field& field, const QString& text, Options& options) {
    if (field.boolField != nullptr) {
        const std::optional<bool> value = BoolOf(text);
        if (value) {
            field.boolField(options) = *value;
        }
        return value.has_value();
    }
    if (field.intField != nullptr) {
        const std::optional<int> value = IntOf(text);
        if (!value) {
            return false;
        }
        int& target = field.intField(options);
        const int before = target;
        target = *value;
        if (!IsValid(field, options)) {
            target = before;
            return false;
        }
        return true;
    }
    QString& target = field.textField(options);
    const QString before = target;
    target = text;
    if (!IsValid(field, options)) {
        target = before;
        return false;
    }
    return true;
}

void WriteField(const Field& field, const Options& options, QSettings& settings) {
    Options copy = options;
    const QString key = KeyPath(field);
    if (field.boolField != nullptr) {
        settings.setValue(key, field.boolField(copy));
    } else if (field.intField != nullptr) {
        settings.setValue(key, field.intField(copy));
    } else {
        settings.setValue(key, field.textField(copy));
    }
}

[[noreturn]] void Fail(const QString& path, const QString& reason) {
    throw core::FileError("Unable to save the options file \"" +
                          QDir::toNativeSeparators(path).toStdString() + "\" (" +
                          reason.toStdString() + ")");
}

}  // namespace

OptionsRead ReadOptionsFile(const QString& path, Language language) {
    OptionsRead read;
    const QFileInfo info(path);
    const QString file = QDir::toNativeSeparators(path);
    if (!info.exists()) {
        return read;
    }
    QFile source(path);
    if (!info.isFile() || !source.open(QIODevice::ReadOnly)) {
        read.warnings << Pick(language, "%1 cannot be read; every option has its default",
                              "Nie można odczytać pliku %1; wszystkie opcje mają wartości "
                              "domyślne")
                             .arg(file);
        return read;
    }
    if (source.size() > kFileMaxBytes) {
        read.warnings << Pick(language,
                              "%1 is larger than 1 MiB and cannot be an options file; every "
                              "option has its default",
                              "Plik %1 ma ponad 1 MiB i nie może być plikiem opcji; wszystkie "
                              "opcje mają wartości domyślne")
                             .arg(file);
        return read;
    }
    // QSettings keeps parsed files in a cache that it trusts while size and time stamp stay the
    // same, and a file edited twice within a tick of the file system's clock keeps both. A
    // private copy under a new name is always read afresh.
    QTemporaryFile copy(QDir::tempPath() + QStringLiteral("/qeb01-options-XXXXXX.ini"));
    // What the file holds, and never past the limit should it grow meanwhile; a read of the
    // limit itself would take a mebibyte for a file of a few hundred bytes.
    const QByteArray bytes = source.read(std::min(source.size(), kFileMaxBytes));
    if (!copy.open() || copy.write(bytes) != bytes.size() || !copy.flush()) {
        read.warnings << Pick(language, "%1 cannot be read (%2); every option has its default",
                              "Nie można odczytać pliku %1 (%2); wszystkie opcje mają wartości "
                              "domyślne")
                             .arg(file, copy.errorString());
        return read;
    }
    copy.close();
    QSettings settings(copy.fileName(), QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        read.warnings << Pick(language,
                              "%1 is not entirely in INI format; the lines that could not be "
                              "read are left out",
                              "Plik %1 nie jest w całości w formacie INI; nieczytelne wiersze "
                              "pominięto")
                             .arg(file);
    }
    for (const Field& field : kFields) {
        const QVariant value = settings.value(KeyPath(field));
        if (!value.isValid()) {
            continue;
        }
        const std::optional<QString> text = TextOf(value);
        if (!text || !ReadField(field, *text, read.options)) {
            read.warnings << Warning(file, field, text, language);
        }
    }
    return read;
}

QStringList ValidationErrors(const Options& options, Language language) {
    QStringList errors;
    Options copy = options;
    for (const Field& field : kFields) {
        if (!IsValid(field, copy)) {
            errors << RuleText(field, language);
        }
    }
    return errors;
}

void WriteOptionsFile(const QString& path, const Options& options) {
    const QFileInfo info(path);
    QByteArray kept;
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (info.exists()) {
        // Renaming over a read-only file would succeed; the user made it read-only for a reason.
        if (!info.isFile() || !info.isWritable()) {
            Fail(path, QStringLiteral("the file is read-only or not a file"));
        }
        QFile old(path);
        if (!old.open(QIODevice::ReadOnly)) {
            Fail(path, old.errorString());
        }
        // Something this large is no options file; there is nothing in it worth keeping.
        if (old.size() <= kFileMaxBytes) {
            kept = old.readAll();
        }
        permissions = old.permissions();
    }
    if (!options.mqtt.password.isEmpty()) {
        permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    }

    // Created readable by its owner only, so a password is never readable by others on the
    // way; the keys of other programs and versions come along in the copy.
    QTemporaryFile temp(info.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        Fail(path, temp.errorString());
    }
    if (temp.write(kept) != kept.size() || !temp.flush()) {
        Fail(path, temp.errorString());
    }
    temp.close();
    {
        QSettings settings(temp.fileName(), QSettings::IniFormat);
        for (const Field& field : kFields) {
            WriteField(field, options, settings);
        }
        settings.sync();
        // A format error only says the old file had lines QSettings could not read.
        if (settings.status() == QSettings::AccessError) {
            Fail(path, QStringLiteral("the new file could not be written"));
        }
    }
    if (!QFile::setPermissions(temp.fileName(), permissions)) {
        Fail(path, QStringLiteral("its permissions could not be set"));
    }
    if (std::rename(QFile::encodeName(temp.fileName()).constData(),
                    QFile::encodeName(path).constData()) != 0) {
        Fail(path, QString::fromLocal8Bit(std::strerror(errno)));
    }
    temp.setAutoRemove(false);
}

}  // namespace qeb::options
