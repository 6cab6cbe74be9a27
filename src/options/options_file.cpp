#include "options/options_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "core/errors.h"
#include "options/ini_text.h"

namespace qeb::options {
namespace {

using core::Language;

// Values are shown in warnings so that the user finds the line; a line of garbage is cut.
constexpr qsizetype kShownValueChars = 60;
// The file holds a few dozen short lines; anything this large is not an options file, and
// reading it whole must not take the program's memory.
constexpr qint64 kFileMaxBytes = 1024 * 1024;
// Each line is kept apart for a save to write back as it was; a mebibyte of empty lines would
// take a hundred times its size.
constexpr qsizetype kFileMaxLineEnds = 10000;

qsizetype LineEnds(const QByteArray& bytes) {
    return bytes.count('\n') + bytes.count('\r');
}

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
    // A refused value leaves kKeepEveryReading rather than the default.
    bool refusalKeepsEverything = false;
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
     "Liczba dni przechowywania odczytów musi być liczbą całkowitą od %1 do %2", true},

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
        // A lone surrogate (an escape such as "\154000" makes one) has no UTF-8 form: the file
        // written back, and the broker, would get another text than the one accepted.
        const QString& text = field.textField(options);
        return text.isValidUtf16() && Obeys(field.textRule, text);
    }
    return true;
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

QString Where(const QString& file, const Field& field) {
    return QStringLiteral("%1, [%2] %3")
        .arg(file, QLatin1String(field.group), QLatin1String(field.key));
}

QString Warning(const QString& file, const Field& field, const QString& value, Language language) {
    const QString shownValue = field.secret ? QString() : QStringLiteral(" = ") + Shown(value);
    const QString instead =
        field.refusalKeepsEverything
            ? Pick(language, "Every reading is kept until the value is mended",
                   "Wszystkie odczyty są przechowywane, dopóki wartość nie zostanie poprawiona")
            : Pick(language, "Using the default", "Użyto wartości domyślnej") + QLatin1Char(' ') +
                  DefaultShown(field);
    return QStringLiteral("%1%2: %3. %4.")
        .arg(Where(file, field), shownValue, RuleText(field, language), instead);
}

// Whether a space may be part of the value, so that leaving one out may change it.
bool MayHoldSpaces(const Field& field) {
    return field.textField != nullptr && field.textRule != TextRule::HostName &&
           field.textRule != TextRule::NoBlanks;
}

// What the user should know about a value that was used, though perhaps not as meant; never
// the value itself, which may be the password.
std::optional<QString> Note(const QString& file, const Field& field, const IniValue& value,
                            Language language) {
    if (value.olderForm) {
        return Where(file, field) +
               Pick(language,
                    ": read in the escaped form earlier versions wrote (\\\\ as \\, \\\" as \", a "
                    "leading @@ as @). In double quotes the value means the same without this "
                    "warning; to keep a backslash as typed, write it twice inside them.",
                    ": odczytano w postaci ze znakami ucieczki, jaką zapisywały wcześniejsze "
                    "wersje (\\\\ jako \\, \\\" jako \", początkowe @@ jako @). Ujęta w cudzysłów "
                    "wartość znaczy to samo bez tego ostrzeżenia; aby zachować ukośnik wsteczny "
                    "tak, jak go wpisano, wpisz go w cudzysłowie dwukrotnie.");
    }
    if (value.spacesDropped && MayHoldSpaces(field)) {
        return Where(file, field) +
               Pick(language,
                    ": the spaces or tabs before or after the value are left out; to keep them, "
                    "write the value in double quotes.",
                    ": spacje i tabulatory przed wartością i po niej pominięto; aby je zachować, "
                    "ujmij wartość w cudzysłów.");
    }
    return std::nullopt;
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

QByteArray ValueText(const Field& field, Options& options) {
    if (field.boolField != nullptr) {
        return field.boolField(options) ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    }
    if (field.intField != nullptr) {
        return QByteArray::number(field.intField(options));
    }
    return WriteIniValue(field.textField(options));
}

// The field a line sets, if any.
const Field* FieldOf(const IniLine& line) {
    if (!line.key) {
        return nullptr;
    }
    for (const Field& field : kFields) {
        if (line.group == QLatin1String(field.group) && *line.key == QLatin1String(field.key)) {
            return &field;
        }
    }
    return nullptr;
}

// The old file with this program's keys set: every other line stays as it was, comments and
// the keys of other programs and versions included.
QByteArray Composed(const QByteArray& old, const Options& options) {
    Options copy = options;
    const std::vector<IniLine> lines = SplitIniLines(old);
    constexpr std::size_t kFieldCount = std::size(kFields);
    std::vector<std::size_t> fieldOfLine(lines.size(), kFieldCount);
    std::vector<std::vector<std::size_t>> linesOfField(kFieldCount);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const Field* field = FieldOf(lines[i])) {
            fieldOfLine[i] = static_cast<std::size_t>(field - kFields);
            linesOfField[fieldOfLine[i]].push_back(i);
        }
    }
    std::vector<std::optional<QByteArray>> replaced(lines.size());
    std::vector<bool> dropped(lines.size(), false);
    // The lines a group gains where the file does not have them yet, after the group's last
    // header or key line, or in a new section at the end.
    struct Added {
        QString group;
        QByteArrayList texts;
        std::optional<std::size_t> after;
    };
    std::vector<Added> added;
    for (std::size_t f = 0; f < kFieldCount; ++f) {
        const Field& field = kFields[f];
        const std::vector<std::size_t>& found = linesOfField[f];
        // The user's own text stays until they mend it. Where there is none, an empty value reads
        // back as refused again, never as the default that deletes.
        const bool keepEverything =
            field.refusalKeepsEverything && field.intField(copy) == kKeepEveryReading;
        if (keepEverything && !found.empty()) {
            continue;
        }
        const QByteArray text =
            QByteArray(field.key) + '=' + (keepEverything ? QByteArray() : ValueText(field, copy));
        if (!found.empty()) {
            // Only the last of a key counts when read; the others would mislead whoever edits.
            for (std::size_t k = 0; k + 1 < found.size(); ++k) {
                dropped[found[k]] = true;
            }
            replaced[found.back()] = text;
            continue;
        }
        const QString group = QLatin1String(field.group);
        auto it = std::find_if(added.begin(), added.end(),
                               [&](const Added& entry) { return entry.group == group; });
        if (it == added.end()) {
            added.push_back(Added{group, {}, std::nullopt});
            it = added.end() - 1;
        }
        it->texts << text;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if ((lines[i].section || lines[i].key) && !dropped[i]) {
            for (Added& entry : added) {
                if (lines[i].group == entry.group) {
                    entry.after = i;
                }
            }
        }
    }

    QByteArray result;
    result.reserve(old.size() + 1024);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (dropped[i]) {
            continue;
        }
        result += replaced[i] ? *replaced[i] : lines[i].raw;
        result += '\n';
        for (const Added& entry : added) {
            if (entry.after == i) {
                result += entry.texts.join('\n') + '\n';
            }
        }
    }
    for (const Added& entry : added) {
        if (entry.after) {
            continue;
        }
        if (!result.isEmpty() && !result.endsWith("\n\n")) {
            result += '\n';
        }
        result += '[' + entry.group.toUtf8() + "]\n" + entry.texts.join('\n') + '\n';
    }
    return result;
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
    // Whatever the user meant to keep is unknown: nothing is deleted on a guess.
    const auto unreadable = [&](const QString& reason) {
        read.options = Options{};
        read.options.history.keepReadingsDays = kKeepEveryReading;
        read.warnings = QStringList{
            Pick(language,
                 "%1 cannot be read (%2); every option has its default, and every reading is kept",
                 "Nie można odczytać pliku %1 (%2); wszystkie opcje mają wartości domyślne, a "
                 "wszystkie odczyty są przechowywane")
                .arg(file, reason)};
        return read;
    };
    QFile source(path);
    // Checked first: opening a pipe put in its place would wait for a writer.
    if (!info.isFile() && !info.isDir()) {
        return unreadable(Pick(language, "not a file", "to nie jest plik"));
    }
    if (!source.open(QIODevice::ReadOnly)) {
        return unreadable(source.errorString());
    }
    // Read to its end rather than to the size it states, which some files do not know; never
    // past the limit should it grow meanwhile.
    QByteArray bytes;
    char chunk[16 * 1024];
    for (;;) {
        const qint64 got = source.read(chunk, sizeof chunk);
        if (got < 0) {
            return unreadable(source.errorString());
        }
        if (got == 0) {
            break;
        }
        bytes.append(chunk, got);
        if (bytes.size() > kFileMaxBytes) {
            return unreadable(Pick(language, "larger than 1 MiB, so no options file",
                                   "ponad 1 MiB, więc to nie plik opcji"));
        }
    }

    if (LineEnds(bytes) > kFileMaxLineEnds) {
        return unreadable(Pick(language, "more than 10,000 lines, so no options file",
                               "ponad 10 000 wierszy, więc to nie plik opcji"));
    }

    const std::vector<IniLine> lines = SplitIniLines(bytes);
    QHash<QString, const IniLine*> last;
    qsizetype strayLines = 0;
    qsizetype firstStray = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const IniLine& line = lines[i];
        if (line.key) {
            last.insert(line.group + QLatin1Char('\n') + *line.key, &line);
            continue;
        }
        const QString text = QString::fromUtf8(line.raw).trimmed();
        if (!line.section && !text.isEmpty() && !text.startsWith(u';') && !text.startsWith(u'#') &&
            !(i == 0 && text == QChar(0xFEFF))) {
            if (strayLines++ == 0) {
                firstStray = static_cast<qsizetype>(i) + 1;
            }
        }
    }
    if (strayLines > 0) {
        // By number only: the line may be a password that lost its key.
        read.warnings << Pick(language,
                              "%1: %2 line(s) are neither [group], key=value nor a comment, the "
                              "first at line %3; they are left out",
                              "%1: wierszy niebędących [grupą], klucz=wartość ani komentarzem: "
                              "%2, pierwszy w wierszu %3; pominięto je")
                             .arg(file)
                             .arg(strayLines)
                             .arg(firstStray);
    }
    for (const Field& field : kFields) {
        const IniLine* line =
            last.value(QLatin1String(field.group) + QLatin1Char('\n') + QLatin1String(field.key));
        if (line == nullptr) {
            continue;
        }
        const IniValue value =
            ReadIniValue(*line, field.textField != nullptr ? ValueKind::Text : ValueKind::Word);
        if (!ReadField(field, value.text, read.options)) {
            if (field.refusalKeepsEverything) {
                field.intField(read.options) = kKeepEveryReading;
            }
            read.warnings << Warning(file, field, value.text, language);
        } else if (const std::optional<QString> note = Note(file, field, value, language)) {
            read.warnings << *note;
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
        if (LineEnds(kept) > kFileMaxLineEnds) {
            kept.clear();
        }
        permissions = old.permissions();
    }
    if (!options.mqtt.password.isEmpty()) {
        permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    }

    // Created readable by its owner only, so a password is never readable by others on the
    // way.
    QTemporaryFile temp(info.absoluteFilePath() + QStringLiteral(".XXXXXX"));
    if (!temp.open()) {
        Fail(path, temp.errorString());
    }
    const QByteArray text = Composed(kept, options);
    if (temp.write(text) != text.size() || !temp.flush()) {
        Fail(path, temp.errorString());
    }
    temp.close();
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
