/*
 * Tests ReadOptionsFile, WriteOptionsFile and ValidationErrors against real files in a temporary
 * folder. The fixture writes raw bytes with WriteRaw and lets the code under test read or write
 * them. It then inspects the bytes, the permission bits and the folder listing directly. Across
 * these tests, reading reports every problem as a warning that names the file, group and key, and
 * a rejected value takes its default. An unreadable file or a refused keep_readings_days gives
 * kKeepEveryReading, not a number of days. Writing keeps the user's other lines and sets mode 0600
 * while a password is set. On failure it throws core::FileError and leaves the old file in place.
 */
#include "options/options_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <random>
#include <string>

#include "core/errors.h"
#include "support/read_only_path.h"
#include "support/temp_folder.h"

namespace qeb::options {
namespace {

using core::Language;

class OptionsFile : public testing::Test {
protected:
    // Each test gets a fresh temporary folder. path is where the options file goes in it;
    // AMissingFileGivesTheDefaultsQuietly relies on no file being there at the start.
    test::TempWorkingFolder folder;
    const QString path = folder.FilePath(QString::fromLatin1(kOptionsFileName));

    // Replaces the file's whole content. The length is passed explicitly, so embedded NUL bytes
    // are written too.
    void WriteRaw(const std::string& bytes) const {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    std::string ReadRaw() const {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().toStdString();
    }
    // Keeps only the owner, group and other permission bits, dropping the file type and special
    // bits, so the result compares against 0600 or 0644.
    mode_t Mode() const {
        struct stat s {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &s), 0);
        return s.st_mode & 0777;
    }
    // Lists everything in the folder, hidden names included, so a temporary file left behind by a
    // write would show up.
    QStringList FolderEntries() const {
        return QDir(folder.Path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
};

// True if any character is below 0x20; DEL (0x7f) does not count.
bool HasControl(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
}

// Options with every field moved off its default. Numbers sit at the edges of their ranges, and
// texts hold commas, quotes, semicolons, '#', '@', backslashes and non-ASCII letters. A round trip
// of these options therefore touches every key and every quoting rule.
Options Unusual() {
    Options o;
    o.alarms.enabled = false;
    o.alarms.phDelaySeconds = 0;
    o.alarms.rangeDelayMinutes = kRangeDelayMaxMinutes;
    o.alarms.silentAfterSeconds = kSilentAfterMinSeconds;
    o.alarms.sound = false;
    o.alarms.notifications = false;
    o.history.enabled = false;
    o.history.file = QStringLiteral("/var/lib/qeb, \"history\" ; #1.sqlite");
    o.history.keepReadingsDays = kKeepReadingsMaxDays;
    o.mqtt.enabled = true;
    o.mqtt.host = QStringLiteral("broker.local");
    o.mqtt.port = kPortMax;
    o.mqtt.tls = true;
    o.mqtt.caFile = QStringLiteral("/etc/ssl/ca, 2.pem");
    o.mqtt.username = QStringLiteral("@admin");
    o.mqtt.password = QStringLiteral("p@ss,w=rd;#\\ \"x\" ź");
    o.mqtt.clientId = QStringLiteral("qeb01-kitchen");
    o.mqtt.topicPrefix = QStringLiteral("home/aquarium");
    o.mqtt.deviceName = QStringLiteral("Akwarium w kuchni");
    o.mqtt.publishIntervalSeconds = 0;
    o.mqtt.discovery = false;
    o.mqtt.discoveryPrefix = QStringLiteral("ha");
    return o;
}

TEST_F(OptionsFile, AMissingFileGivesTheDefaultsQuietly) {
    const OptionsRead read = ReadOptionsFile(path, Language::English);
    EXPECT_EQ(read.options, Options{});
    EXPECT_TRUE(read.warnings.isEmpty());
    EXPECT_FALSE(QFile::exists(path)) << "reading creates nothing";
}

TEST_F(OptionsFile, WhatIsWrittenIsReadBackTheSame) {
    // One write and one read must give back Unusual() field for field, with no warnings, and the
    // folder must hold only the options file.
    WriteOptionsFile(path, Unusual());
    const OptionsRead read = ReadOptionsFile(path, Language::English);
    EXPECT_TRUE(read.warnings.isEmpty()) << read.warnings.join('\n').toStdString();
    EXPECT_EQ(read.options, Unusual());
    EXPECT_EQ(FolderEntries(), QStringList{QString::fromLatin1(kOptionsFileName)})
        << "no temporary file is left behind";
}

TEST_F(OptionsFile, HandWrittenFilesUseTheFixedKeys) {
    // Booleans are accepted as no/yes, 0/1, off/on and false/true. A number with spaces around it
    // (" 120 ") is read without a warning, unlike a text value.
    WriteRaw(
        "[Alarms]\nenabled=no\nph_delay_s= 120 \nrange_delay_min=0\nsilent_after_s=3600\n"
        "sound=0\nnotifications=off\n"
        "[History]\nenabled=false\nfile=h.sqlite\nkeep_readings_days=1\n"
        "[Mqtt]\nenabled=yes\nhost=10.0.0.2\nport=8883\ntls=true\nca_file=/ca.pem\n"
        "username=me\npassword=secret\nclient_id=c1\ntopic_prefix=a/b\ndevice_name=Tank\n"
        "publish_interval_s=3600\ndiscovery=1\ndiscovery_prefix=hass\n");
    const OptionsRead read = ReadOptionsFile(path, Language::English);
    EXPECT_TRUE(read.warnings.isEmpty()) << read.warnings.join('\n').toStdString();
    const Options& o = read.options;
    EXPECT_FALSE(o.alarms.enabled);
    EXPECT_EQ(o.alarms.phDelaySeconds, 120);
    EXPECT_EQ(o.alarms.rangeDelayMinutes, 0);
    EXPECT_EQ(o.alarms.silentAfterSeconds, 3600);
    EXPECT_FALSE(o.alarms.sound);
    EXPECT_FALSE(o.alarms.notifications);
    EXPECT_FALSE(o.history.enabled);
    EXPECT_EQ(o.history.file, QStringLiteral("h.sqlite"));
    EXPECT_EQ(o.history.keepReadingsDays, 1);
    EXPECT_TRUE(o.mqtt.enabled);
    EXPECT_EQ(o.mqtt.host, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(o.mqtt.port, 8883);
    EXPECT_TRUE(o.mqtt.tls);
    EXPECT_EQ(o.mqtt.caFile, QStringLiteral("/ca.pem"));
    EXPECT_EQ(o.mqtt.username, QStringLiteral("me"));
    EXPECT_EQ(o.mqtt.password, QStringLiteral("secret"));
    EXPECT_EQ(o.mqtt.clientId, QStringLiteral("c1"));
    EXPECT_EQ(o.mqtt.topicPrefix, QStringLiteral("a/b"));
    EXPECT_EQ(o.mqtt.deviceName, QStringLiteral("Tank"));
    EXPECT_EQ(o.mqtt.publishIntervalSeconds, 3600);
    EXPECT_TRUE(o.mqtt.discovery);
    EXPECT_EQ(o.mqtt.discoveryPrefix, QStringLiteral("hass"));
}

// The README tells users to write values by hand; every character they write must reach the
// program (a password the broker refuses says nothing of why), or a warning names the key.
TEST_F(OptionsFile, AHandWrittenValueReachesTheProgramAsWritten) {
    // Each row is the text written after a key. expected is the value the key must get, and
    // warning is the start of the message, or empty for none. The rows show the rules. A single
    // space on each side of '=' passes quietly, but any other space or tab at the edges is dropped
    // with a warning. Double quotes are removed only when they enclose the whole value. Doubled
    // backslashes, escaped quotes and a leading @@ are decoded with a warning.
    const struct {
        const char* shows;
        const char* afterKey;  // the line's text after the key
        const char* expected;
        const char* warning;  // after "<path>, [group] key"; empty: none
    } cases[] = {
        {"a semicolon", "=se;cret", "se;cret", ""},
        {"a backslash", "=x\\y", "x\\y", ""},
        {"a backslash first", "=\\secret", "\\secret", ""},
        {"a backslash last", "=secret\\", "secret\\", ""},
        {"a comma and a space", "=pass, word", "pass, word", ""},
        {"a double quote inside", "=se\"cret", "se\"cret", ""},
        {"a double quote first only", "=\"secret", "\"secret", ""},
        {"a double quote last only", "=secret\"", "secret\"", ""},
        {"single quotes", "='se cret'", "'se cret'", ""},
        {"an apostrophe", "=it's", "it's", ""},
        {"hashes", "=#se#cret", "#se#cret", ""},
        {"a semicolon first", "=;secret", ";secret", ""},
        {"equals signs", "=a=b==", "a=b==", ""},
        {"spaces in the middle", "=pass  word x", "pass  word x", ""},
        {"non-ASCII letters", "=źdźbło-Ærø-日本", "źdźbło-Ærø-日本", ""},
        {"an at sign", "=@Rect(1 2 3 4)", "@Rect(1 2 3 4)", ""},
        {"brackets", "=[Mqtt]", "[Mqtt]", ""},
        {"key = value", " = se;cret", "se;cret", ""},
        {"double quotes keep the edges", "=\"  se;cret \"", "  se;cret ", ""},
        {"double quotes around quotes", "=\"\"x\"\"", "\"x\"", ""},
        {"a space first", "= secret", "secret", ": the spaces or tabs before or after the value"},
        {"two spaces first", " =  secret", "secret", ": the spaces or tabs before or after"},
        {"a space last", "=secret ", "secret", ": the spaces or tabs before or after the value"},
        {"a tab first", "=\tsecret", "secret", ": the spaces or tabs before or after the value"},
        {"an escape of earlier versions", "=a\\\\b\\\"c", "a\\b\"c",
         ": read in the escaped form earlier versions wrote"},
        {"a doubled @ of earlier versions", "=@@admin", "@admin",
         ": read in the escaped form earlier versions wrote"},
    };
    const struct {
        const char* group;
        const char* key;
        // Reads the field that the key sets, so one loop covers all four text keys.
        const QString& (*get)(const Options&);
    } keys[] = {
        {"Mqtt", "password", [](const Options& o) -> const QString& { return o.mqtt.password; }},
        {"Mqtt", "username", [](const Options& o) -> const QString& { return o.mqtt.username; }},
        {"Mqtt", "device_name",
         [](const Options& o) -> const QString& { return o.mqtt.deviceName; }},
        {"History", "file", [](const Options& o) -> const QString& { return o.history.file; }},
    };
    // Every case is tried under every key, and the file is rewritten each time.
    for (const auto& k : keys) {
        for (const auto& c : cases) {
            WriteRaw(std::string("[") + k.group + "]\n" + k.key + c.afterKey + "\n");
            const OptionsRead read = ReadOptionsFile(path, Language::English);
            const std::string shows = std::string(k.key) + ", " + c.shows;
            EXPECT_EQ(k.get(read.options), QString::fromUtf8(c.expected)) << shows;
            if (*c.warning == '\0') {
                EXPECT_TRUE(read.warnings.isEmpty()) << shows;
                continue;
            }
            // Exactly one warning: the path in native form, the group in brackets and the key,
            // followed by the case's reason.
            ASSERT_EQ(read.warnings.size(), 1) << shows;
            EXPECT_TRUE(read.warnings.front().startsWith(
                QStringLiteral("%1, [%2] %3%4")
                    .arg(QDir::toNativeSeparators(path), QLatin1String(k.group),
                         QLatin1String(k.key), QString::fromUtf8(c.warning))))
                << shows << ": " << read.warnings.front().toStdString();
            EXPECT_FALSE(read.warnings.front().contains(QString::fromUtf8(c.expected)))
                << shows << ": the key is named, never the value";
        }
    }
}

// Numbers and true/false hold no ';' or '#', so those still begin a comment after one, as hand-
// written files have had them.
TEST_F(OptionsFile, ACommentAfterANumberOrAWordIsNoPartOfIt) {
    // ph_delay_s and sound lose their trailing comments, and the quoted port is read without its
    // quotes. The text device_name keeps its ';' and everything after it.
    WriteRaw(
        "[Alarms]\nph_delay_s=120 ; two minutes\nsound = false # at night\n"
        "[Mqtt]\nport=\"8883\"\ndevice_name=Tank ; the big one\n");
    const OptionsRead read = ReadOptionsFile(path, Language::English);
    EXPECT_TRUE(read.warnings.isEmpty()) << read.warnings.join('\n').toStdString();
    EXPECT_EQ(read.options.alarms.phDelaySeconds, 120);
    EXPECT_FALSE(read.options.alarms.sound);
    EXPECT_EQ(read.options.mqtt.port, 8883);
    EXPECT_EQ(read.options.mqtt.deviceName, QStringLiteral("Tank ; the big one"));
}

// A key whose '=' went missing sets nothing; the user is told where, by line number only, as
// the line may be a password.
TEST_F(OptionsFile, ALineThatIsNoGroupKeyOrCommentIsToldByItsNumber) {
    // The ';' comment and the blank line are not counted. The keyless password line is the first
    // one reported, so the password stays empty while host from its good line is read.
    WriteRaw("; mine\n[Mqtt]\nhost=h\n\npassword hunter2\n[\nport 1883\n");
    const OptionsRead read = ReadOptionsFile(path, Language::English);
    EXPECT_EQ(read.warnings,
              QStringList{QDir::toNativeSeparators(path) +
                          QStringLiteral(": 2 line(s) are neither [group], key=value nor a "
                                         "comment, the first at line 5; they are left out")});
    EXPECT_EQ(read.options.mqtt.host, QStringLiteral("h"));
    EXPECT_TRUE(read.options.mqtt.password.isEmpty());
}

TEST_F(OptionsFile, WhatTheDialogWritesReadsBackTheSame) {
    // Texts that stress the writer: quote and comment characters, spaces at the edges, and
    // backslash runs that look like old escapes. Leading @ forms, a combining accent, a NUL,
    // control characters, line breaks and a character beyond the Basic Multilingual Plane are here
    // too.
    const QString texts[] = {
        QStringLiteral("se;cret"),
        QStringLiteral("x\\y"),
        QStringLiteral("pass, word"),
        QStringLiteral("se\"cret"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("\""),
        QStringLiteral("'se cret'"),
        QStringLiteral("#se#cret"),
        QStringLiteral(";secret"),
        QStringLiteral("a=b=="),
        QStringLiteral("  lead"),
        QStringLiteral("trail  "),
        QStringLiteral(" both "),
        QStringLiteral("pass  word"),
        QString::fromUtf8("źdźbło-Ærø-日本-\xF0\x9F\x90\x9F"),
        QStringLiteral("\\"),
        QStringLiteral("\\\\"),
        QStringLiteral("a\\\\b\\\"c"),
        QStringLiteral("\\x41\\101\\t"),
        QStringLiteral("secret\\"),
        QStringLiteral("@"),
        QStringLiteral("@admin"),
        QStringLiteral("@@admin"),
        QStringLiteral("@String(x)"),
        QStringLiteral("@Invalid()"),
        QStringLiteral("[Mqtt]"),
        QStringLiteral("e\u0301"),
        QStringLiteral("\tx\t"),
        QString::fromUtf16(u"a\u0000"
                           u"1b",
                           4),
        QStringLiteral("\x01"
                       "f\x7f"
                       "9"),
        QStringLiteral("line\nbreak\r"),
        QStringLiteral("plain words"),
    };
    for (const QString& text : texts) {
        Options options = Unusual();
        options.mqtt.password = text;
        // The other texts where their rules let them hold it.
        for (QString* field : {&options.mqtt.username, &options.mqtt.deviceName,
                               &options.history.file, &options.mqtt.caFile}) {
            const QString before = *field;
            *field = text;
            if (!ValidationErrors(options, Language::English).isEmpty()) {
                *field = before;
            }
        }
        // The options written are valid, so any difference after reading comes from writing or
        // reading, not from validation.
        ASSERT_TRUE(ValidationErrors(options, Language::English).isEmpty());
        WriteOptionsFile(path, options);
        const OptionsRead read = ReadOptionsFile(path, Language::English);
        EXPECT_TRUE(read.warnings.isEmpty())
            << text.toStdString() << ": " << read.warnings.join('\n').toStdString();
        EXPECT_EQ(read.options, options) << text.toStdString();
        EXPECT_EQ(read.options.mqtt.password, text) << text.toStdString();
        // The password is never empty in this loop, so every write must leave mode 0600.
        EXPECT_EQ(Mode(), 0600u);
    }
    // Nothing needs quotes here, and the file stays as readable as a hand-written one.
    Options plain;
    // A value with no special characters is written bare. The password, with a backslash and '#',
    // is written in double quotes with its backslash doubled.
    plain.mqtt.deviceName = QString::fromUtf8("Akwarium w kuchni");
    plain.mqtt.password = QString::fromUtf8("x\\y#ź");
    WriteOptionsFile(path, plain);
    const std::string raw = ReadRaw();
    EXPECT_NE(raw.find("device_name=Akwarium w kuchni\n"), std::string::npos) << raw;
    EXPECT_NE(raw.find("password=\"x\\\\y#ź\"\n"), std::string::npos) << raw;
}

// Files saved by earlier versions, through QSettings: quotes around a value with ';', ',' or '='
// or spaces at its edges, escapes for '\', '"' and control characters, "@@" for a leading '@'
// and "@String(...)" for a NUL. Each reads back as the text that was saved.
TEST_F(OptionsFile, AFileSavedByAnEarlierVersionReadsBackWhatItMeant) {
    // Values that earlier versions saved in a quoted or escaped form: separators, quotes, spaces
    // at the edges, @ prefixes, a tab, a NUL, a control character, and one text that mixes them
    // all.
    const QString texts[] = {
        QStringLiteral("se;cret"),
        QStringLiteral("x\\y"),
        QStringLiteral("pass, word"),
        QStringLiteral("a\"b"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("a=b"),
        QStringLiteral(" lead"),
        QStringLiteral("trail "),
        QString::fromUtf8("źdźbło"),
        QStringLiteral("@admin"),
        QStringLiteral("@@x"),
        QStringLiteral("tab\there"),
        QString::fromUtf16(u"nul\u0000"
                           u"1x",
                           6),
        QStringLiteral("\x01"
                       "f"),
        QStringLiteral("#x"),
        QStringLiteral("it's"),
        QStringLiteral("\\\\;"),
        QStringLiteral("p@ss,w=rd;#\\ \"x\" ź"),
    };
    for (const QString& text : texts) {
        // Each round starts from no file, so QSettings writes only these keys.
        QFile::remove(path);
        {
            // The inner scope ends the QSettings object before reading, and its destructor writes
            // the file.
            QSettings old(path, QSettings::IniFormat);
            old.setValue(QStringLiteral("Alarms/ph_delay_s"), 75);
            old.setValue(QStringLiteral("Alarms/sound"), false);
            old.setValue(QStringLiteral("Mqtt/password"), text);
            // The device name gets ", " in front of the trimmed text, and it is set only for texts
            // without control characters.
            if (!HasControl(text)) {
                old.setValue(QStringLiteral("Mqtt/device_name"),
                             QStringLiteral("x, ") + text.trimmed());
            }
        }
        const OptionsRead read = ReadOptionsFile(path, Language::English);
        EXPECT_EQ(read.options.mqtt.password, text) << ReadRaw();
        if (!HasControl(text)) {
            EXPECT_EQ(read.options.mqtt.deviceName, QStringLiteral("x, ") + text.trimmed())
                << ReadRaw();
        }
        EXPECT_EQ(read.options.alarms.phDelaySeconds, 75);
        EXPECT_FALSE(read.options.alarms.sound);
        // A warning is allowed only about the escaped form, and none may quote the text.
        for (const QString& warning : read.warnings) {
            EXPECT_TRUE(warning.contains(QStringLiteral("read in the escaped form")))
                << warning.toStdString();
            EXPECT_FALSE(warning.contains(text)) << warning.toStdString();
        }
    }
}

TEST_F(OptionsFile, ABadValueGivesTheDefaultAndOneWarningNamingIt) {
    // Each row writes one bad line. The whole Options must stay at its defaults, and the one
    // warning must start with the row's text after the path. The rows show the rules. A number
    // must be whole and in range, so '1e3', '-1' and twenty digits are refused. Empty text is
    // refused where a value is needed. Unprintable characters appear as \x escapes inside the
    // quoted value, and the password's value is never quoted.
    const struct {
        const char* line;  // in its group
        const char* group;
        const char* warning;  // after "<path>, "
    } cases[] = {
        {"ph_delay_s=abc", "Alarms",
         "[Alarms] ph_delay_s = \"abc\": The pH alarm delay must be a whole number from 0 to "
         "3600 s. Using the default 60."},
        {"ph_delay_s=-1", "Alarms", "[Alarms] ph_delay_s = \"-1\": The pH alarm delay"},
        {"ph_delay_s=3601", "Alarms", "[Alarms] ph_delay_s = \"3601\": The pH alarm delay"},
        {"ph_delay_s=99999999999999999999", "Alarms",
         "[Alarms] ph_delay_s = \"99999999999999999999\": The pH alarm delay"},
        {"ph_delay_s=1e3", "Alarms", "[Alarms] ph_delay_s = \"1e3\""},
        {"range_delay_min=1, 5", "Alarms",
         "[Alarms] range_delay_min = \"1, 5\": The range alarm delay must be a whole number from 0 "
         "to 1440 min. Using the default 30."},
        {"silent_after_s=9", "Alarms",
         "[Alarms] silent_after_s = \"9\": The time without data before the silence alarm must be "
         "a whole number from 10 to 3600 s. Using the default 60."},
        {"enabled=maybe", "Alarms",
         "[Alarms] enabled = \"maybe\": The value must be true or false. Using the default true."},
        {"sound=", "Alarms", "[Alarms] sound = \"\": The value must be true or false."},
        {"file=", "History",
         "[History] file = \"\": The history file name must not be empty. Using the default "
         "\"qeb01-history.sqlite\"."},
        {"host=", "Mqtt",
         "[Mqtt] host = \"\": The MQTT host must be a name or an address, without spaces. Using "
         "the default \"localhost\"."},
        {"host=my broker", "Mqtt", "[Mqtt] host = \"my broker\": The MQTT host"},
        {"port=0", "Mqtt",
         "[Mqtt] port = \"0\": The MQTT port must be a whole number from 1 to 65535. Using the "
         "default 1883."},
        {"port=65536", "Mqtt", "[Mqtt] port = \"65536\""},
        {"topic_prefix=a/+/b", "Mqtt",
         "[Mqtt] topic_prefix = \"a/+/b\": The MQTT topic prefix must not be empty nor hold + or "
         "#. Using the default \"qeb01\"."},
        {"discovery_prefix=#", "Mqtt", "[Mqtt] discovery_prefix = \"#\""},
        {"client_id=two words", "Mqtt", "[Mqtt] client_id = \"two words\""},
        {"publish_interval_s=-5", "Mqtt", "[Mqtt] publish_interval_s = \"-5\""},
        {"device_name=\"\\t\"", "Mqtt", "[Mqtt] device_name = \"\\x09\""},
        // The escape "\154000" in quotes is a lone surrogate, which the file written back would
        // hold as another character.
        {"client_id=\"a\\154000b\"", "Mqtt",
         "[Mqtt] client_id = \"a\\xd800b\": The MQTT client id must not hold spaces"},
        {"password=\"p\\154001\"", "Mqtt", "[Mqtt] password: The MQTT password must be text."},
        {"device_name=\"\xF0\x9F\x90\x9F\\154000\"", "Mqtt",
         "[Mqtt] device_name = \"\xF0\x9F\x90\x9F\\xd800\""},
        {"client_id=a\\xd800", "Mqtt", "[Mqtt] client_id = \"a\\xd800\""},
    };
    for (const auto& c : cases) {
        WriteRaw(std::string("[") + c.group + "]\n" + c.line + "\n");
        const OptionsRead read = ReadOptionsFile(path, Language::English);
        EXPECT_EQ(read.options, Options{}) << c.line;
        ASSERT_EQ(read.warnings.size(), 1) << c.line;
        const std::string warning = read.warnings.front().toStdString();
        const std::string expected =
            QDir::toNativeSeparators(path).toStdString() + ", " + c.warning;
        // Only the start of the warning is compared, so a row may give just enough text to pick
        // out its message.
        EXPECT_EQ(warning.substr(0, expected.size()), expected) << c.line;
    }
}

// Deleting readings is the one destructive option: a value the user did not really give never
// falls back to 90 days.
TEST_F(OptionsFile, ARefusedKeepReadingsDaysKeepsEveryReading) {
    // Out-of-range, non-numeric, empty and quoted values are all refused the same way.
    // ph_delay_s=5 in another group shows that the rest of the file is still read.
    const char* const refused[] = {"0", "5000",    "3651", "-1",   "ninety",
                                   "",  "90 days", "1e3",  "\"\"", "\"5000\""};
    for (const char* value : refused) {
        WriteRaw(std::string("[Alarms]\nph_delay_s=5\n[History]\nkeep_readings_days=") + value +
                 "\n");
        const OptionsRead read = ReadOptionsFile(path, Language::English);
        EXPECT_EQ(read.options.history.keepReadingsDays, kKeepEveryReading) << value;
        EXPECT_EQ(read.options.alarms.phDelaySeconds, 5) << value;
        ASSERT_EQ(read.warnings.size(), 1) << value;
        // The warning quotes the value without the double quotes written around it, so "5000" in
        // quotes is shown as 5000.
        const QString shown = QString::fromUtf8(value).remove(u'"');
        EXPECT_EQ(read.warnings.front(),
                  QDir::toNativeSeparators(path) +
                      QStringLiteral(", [History] keep_readings_days = \"%1\": The days to keep "
                                     "readings must be a whole number from 1 to 3650. Every "
                                     "reading is kept until the value is mended.")
                          .arg(shown));
    }
    // The same refusal, with the message in Polish.
    WriteRaw("[History]\nkeep_readings_days=0\n");
    EXPECT_EQ(ReadOptionsFile(path, Language::Polish).warnings,
              QStringList{QDir::toNativeSeparators(path) +
                          QString::fromUtf8(", [History] keep_readings_days = \"0\": Liczba dni "
                                            "przechowywania odczytów musi być liczbą całkowitą od "
                                            "1 do 3650. Wszystkie odczyty są przechowywane, dopóki "
                                            "wartość nie zostanie poprawiona.")});

    // What the user gave, or nothing at all: the documented default.
    const struct {
        const char* bytes;
        int expected;
    } given[] = {{"[History]\nkeep_readings_days=1\n", 1},
                 {"[History]\nkeep_readings_days = 3650 ; ten years\n", 3650},
                 {"[History]\nenabled=true\n", 90},
                 {"[Alarms]\nkeep_readings_days=5000\n", 90}};
    // An accepted number is read even with a trailing comment. A missing key gives 90 days without
    // a warning, and so does one placed under [Alarms], where it does not belong.
    for (const auto& g : given) {
        WriteRaw(g.bytes);
        const OptionsRead read = ReadOptionsFile(path, Language::English);
        EXPECT_EQ(read.options.history.keepReadingsDays, g.expected) << g.bytes;
        EXPECT_TRUE(read.warnings.isEmpty()) << g.bytes;
    }
}

// Whatever the user meant to keep is unknown when the file cannot be read: the other options
// take their defaults as before, and no reading is deleted on that guess.
TEST_F(OptionsFile, AFileThatCannotBeReadKeepsEveryReading) {
    // Each case makes the path unreadable in its own way. Some of these files hold
    // keep_readings_days=30, which must not be used, because the file is refused whole.
    const struct {
        const char* shows;
        void (*make)(const QString& path);
        const char* reason;
    } cases[] = {
        {"a folder in its place", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); },
         "directory"},
        // Reading a process's memory at address 0 fails with EIO, as a failing disk would.
        {"an input/output error",
         [](const QString& p) { ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), p)); },
         "Input/output error"},
        {"no permission",
         [](const QString& p) {
             QFile file(p);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("[History]\nkeep_readings_days=30\n");
             file.close();
             // Mode 0 leaves only root able to open the file.
             ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0), 0);
         },
         "Permission denied"},
        {"larger than an options file",
         [](const QString& p) {
             QFile file(p);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // 1 << 21 bytes is 2 MiB, over the 1 MiB limit that the warning names.
             file.write("[History]\nkeep_readings_days=30\n" + QByteArray(1 << 21, '#'));
         },
         "larger than 1 MiB"},
        {"more lines than an options file",
         [](const QString& p) {
             QFile file(p);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             // 512 × 1024 newlines keep the file under 1 MiB but far over 10,000 lines.
             file.write("[History]\nkeep_readings_days=30\n" + QByteArray(512 * 1024, '\n'));
         },
         "more than 10,000 lines"},
    };
    for (const auto& c : cases) {
        // A separate folder per case, so the folder, link or file made by one case does not meet
        // the next.
        const test::TempWorkingFolder place;
        const QString file = place.FilePath(QString::fromLatin1(kOptionsFileName));
        c.make(file);
        // make has already run by now. Only the check against the file is skipped for root, which
        // could still read it.
        if (std::string(c.reason) == "Permission denied" && ::geteuid() == 0) {
            continue;  // the owner of everything reads it anyway
        }
        const OptionsRead read = ReadOptionsFile(file, Language::English);
        Options expected;
        // All defaults except keep_readings_days, which must be kKeepEveryReading.
        expected.history.keepReadingsDays = kKeepEveryReading;
        EXPECT_EQ(read.options, expected) << c.shows;
        ASSERT_EQ(read.warnings.size(), 1) << c.shows;
        const QString& warning = read.warnings.front();
        EXPECT_TRUE(warning.startsWith(QDir::toNativeSeparators(file) +
                                       QStringLiteral(" cannot be read (")))
            << warning.toStdString();
        EXPECT_TRUE(warning.contains(QLatin1String(c.reason))) << warning.toStdString();
        EXPECT_TRUE(warning.endsWith(
            QStringLiteral("); every option has its default, and every reading is kept")))
            << warning.toStdString();
    }
}

// Reading no longer goes through a copy in the temporary folder, whose trouble was blamed on
// the options file.
TEST_F(OptionsFile, TheFileIsReadWhereItIsWhateverTheTemporaryFolder) {
    // TMPDIR will point at a regular file, where no temporary file can be made. Reading the
    // options file must still succeed with no warning.
    WriteRaw("[Alarms]\nph_delay_s=5\n");
    const QByteArray before = qgetenv("TMPDIR");
    // Remembers whether TMPDIR was set at all, so it can be unset again afterwards instead of
    // being left empty.
    const bool had = qEnvironmentVariableIsSet("TMPDIR");
    // A file where the folder should be: nothing can be created in it, not even by root.
    const QString notAFolder = folder.FilePath(QStringLiteral("not-a-folder"));
    QFile(notAFolder).open(QIODevice::WriteOnly);
    qputenv("TMPDIR", QFile::encodeName(notAFolder));
    const OptionsRead read = ReadOptionsFile(path, Language::English);
    // Restored right after the read, before any expectation is checked.
    if (had) {
        qputenv("TMPDIR", before);
    } else {
        qunsetenv("TMPDIR");
    }
    EXPECT_TRUE(read.warnings.isEmpty()) << read.warnings.join('\n').toStdString();
    EXPECT_EQ(read.options.alarms.phDelaySeconds, 5);
}

// Saving what was read must not turn "keep every reading" into a number of days.
TEST_F(OptionsFile, KeepingEveryReadingIsNeverWrittenAsANumberOfDays) {
    // 5000 is refused, so the options read hold kKeepEveryReading and carry one warning.
    WriteRaw("[History]\n; a typo\nkeep_readings_days=5000\n[Mqtt]\nhost=h\n");
    const OptionsRead read = ReadOptionsFile(path, Language::English);
    ASSERT_EQ(read.options.history.keepReadingsDays, kKeepEveryReading);
    Options chosen = read.options;
    chosen.mqtt.port = 8883;
    // Written back with kKeepEveryReading, the user's line and the comment above it must stay as
    // they were. Reading again gives the same options and the same one warning.
    WriteOptionsFile(path, chosen);
    EXPECT_NE(ReadRaw().find("[History]\n; a typo\nkeep_readings_days=5000\n"), std::string::npos)
        << "the user's own text stays to be mended: " << ReadRaw();
    const OptionsRead again = ReadOptionsFile(path, Language::English);
    EXPECT_EQ(again.options, chosen);
    EXPECT_EQ(again.warnings.size(), 1);

    // With no text of the user's to keep (a new file), one that reads back as refused again.
    QFile::remove(path);
    // With no old file to keep lines from, the writer must still produce something that reads back
    // as kKeepEveryReading.
    WriteOptionsFile(path, chosen);
    EXPECT_EQ(ReadOptionsFile(path, Language::English).options, chosen) << ReadRaw();

    // A real number of days replaces the refused line, and the warning goes away.
    chosen.history.keepReadingsDays = 30;
    WriteOptionsFile(path, chosen);
    const OptionsRead mended = ReadOptionsFile(path, Language::English);
    EXPECT_EQ(mended.options, chosen) << ReadRaw();
    EXPECT_TRUE(mended.warnings.isEmpty()) << ReadRaw();
}

TEST_F(OptionsFile, WarningsFollowTheLanguage) {
    // An unconvertible ph_delay_s read with Language::Polish. The message follows the language;
    // only the path, key and quoted value stay as written.
    WriteRaw("[Alarms]\nph_delay_s=abc\n");
    const OptionsRead read = ReadOptionsFile(path, Language::Polish);
    ASSERT_EQ(read.warnings.size(), 1);
    EXPECT_EQ(read.warnings.front(),
              QDir::toNativeSeparators(path) +
                  QString::fromUtf8(", [Alarms] ph_delay_s = \"abc\": Opóźnienie alarmu pH musi "
                                    "być liczbą całkowitą od 0 do 3600 s. Użyto wartości "
                                    "domyślnej 60."));
}

TEST_F(OptionsFile, GoodValuesBesideBadOnesAreKept) {
    // Two bad values give two warnings and their defaults, 60 and 1883. The good keys in the same
    // groups are kept.
    WriteRaw("[Alarms]\nph_delay_s=abc\nrange_delay_min=45\n[Mqtt]\nport=x\nhost=h\n");
    const OptionsRead read = ReadOptionsFile(path, Language::English);
    EXPECT_EQ(read.warnings.size(), 2);
    EXPECT_EQ(read.options.alarms.phDelaySeconds, 60);
    EXPECT_EQ(read.options.alarms.rangeDelayMinutes, 45);
    EXPECT_EQ(read.options.mqtt.port, 1883);
    EXPECT_EQ(read.options.mqtt.host, QStringLiteral("h"));
}

TEST_F(OptionsFile, ThePasswordNeverAppearsInAWarning) {
    const struct {
        const char* line;
        const char* warning;  // after "<path>, "
    } cases[] = {
        {"password=\"hunter2\\154001\"", "[Mqtt] password: The MQTT password must be text."},
        {"password=hunter2\\\\x", "[Mqtt] password: read in the escaped form"},
        {"password=\t hunter2 ", "[Mqtt] password: the spaces or tabs before or after"},
    };
    for (const auto& c : cases) {
        // host and port carry the password text as their values and are refused with those values
        // quoted, which gives the two expected occurrences. The password's own warning must add
        // none.
        WriteRaw(std::string("[Mqtt]\nhost=hunter2 x\nport=hunter2\n") + c.line + "\n");
        const OptionsRead read = ReadOptionsFile(path, Language::English);
        const QString all = read.warnings.join('\n');
        EXPECT_EQ(read.warnings.size(), 3) << all.toStdString();
        // Exactly one warning begins with the case's expected text.
        EXPECT_EQ(read.warnings
                      .filter(QDir::toNativeSeparators(path) + QStringLiteral(", ") +
                              QString::fromUtf8(c.warning))
                      .size(),
                  1)
            << all.toStdString();
        EXPECT_EQ(all.count(QStringLiteral("hunter2")), 2)
            << "only the host and the port are quoted: " << all.toStdString();
    }
}

// A quote left open once made the value run on over the lines that follow, the password's line
// among them; a value ends at its line's end, and a warning never quotes past one.
TEST_F(OptionsFile, AnUnclosedQuoteNeverTakesInThePasswordLine) {
    // port=99"99 holds a single quote. The lines after it must still be read as keys of their own,
    // so topic_prefix and password keep their values.
    WriteRaw(
        "[Mqtt]\nport=99\"99\ntopic_prefix=a\npassword=hunter2\ndevice_name=\"a\\nhunter2\"\n");
    const OptionsRead read = ReadOptionsFile(path, Language::English);
    // Two warnings, the first about the port, quoted only up to its line's end. Neither may show
    // the password text, though the device name holds it after an escaped line break.
    ASSERT_EQ(read.warnings.size(), 2) << read.warnings.join('\n').toStdString();
    EXPECT_FALSE(read.warnings.join('\n').contains(QStringLiteral("hunter2")))
        << read.warnings.join('\n').toStdString();
    EXPECT_TRUE(read.warnings.front().contains(QStringLiteral("[Mqtt] port = \"99\"99\"")))
        << read.warnings.front().toStdString();
    EXPECT_EQ(read.options.mqtt.password, QStringLiteral("hunter2"));
    EXPECT_EQ(read.options.mqtt.topicPrefix, QStringLiteral("a"));
}

TEST_F(OptionsFile, NastyFilesNeverCrashAndGiveValidOptions) {
    // A fixed seed makes the garbage the same on every run.
    std::mt19937 random(5);
    std::string garbage(64 * 1024, '\0');
    for (char& c : garbage) {
        c = static_cast<char>(random());
    }
    std::string sprinkled = "[Alarms]\n";
    for (int i = 0; i < 2000; ++i) {
        // Two thousand ph_delay_s lines, each with one random character and followed by a
        // one-character group.
        sprinkled += "ph_delay_s=" + std::string(1, static_cast<char>(random())) + "\n[";
        sprinkled += static_cast<char>(random());
        sprinkled += "]\n";
    }
    // Inputs: random bytes, garbage after a good section and a huge value. Also a file over the
    // size limit, duplicate keys and groups, and NUL bytes kept by the length-taking string
    // constructor. Then come QSettings-style @ types, empty groups and keys, and open quotes with
    // stray escapes.
    const struct {
        const char* shows;
        std::string bytes;
    } cases[] = {
        {"binary garbage", garbage},
        {"garbage after good lines", "[Alarms]\nph_delay_s=30\n" + garbage},
        {"a huge value", "[Mqtt]\nhost=" + std::string(512 * 1024, 'h') +
                             "\nport=" + std::string(100000, '9') + "\n"},
        {"larger than any options file", "[Alarms]\nph_delay_s=5\n" + std::string(1 << 21, '#')},
        {"duplicate keys", "[Alarms]\nph_delay_s=10\nph_delay_s=20\n[Alarms]\nph_delay_s=x\n"},
        {"NUL bytes in a value", std::string("[Mqtt]\nhost=a\0b\ntopic_prefix=\0\n", 30)},
        {"serialised variants",
         "[Alarms]\nph_delay_s=@Variant(\\0\\0\\0\\x7f\\xff\\xff)\n"
         "sound=@ByteArray(yes)\n[Mqtt]\nhost=@Size(1 2)\n"},
        {"groups and keys of nothing", "[\n]\n=\n==\n[[Alarms]]\n[Alarms\nph_delay_s\n"},
        {"random sprinkles", sprinkled},
        {"escapes and quotes", "[Mqtt]\nhost=\"unterminated\ndevice_name=\\x\\u\\0\\\n"},
    };
    for (const auto& c : cases) {
        WriteRaw(c.bytes);
        const OptionsRead read = ReadOptionsFile(path, Language::English);
        // Keeping every reading is no value to save, but what a refused or unread one gives.
        Options checked = read.options;
        // kKeepEveryReading fails ValidationErrors, so it is swapped for the minimum number of
        // days before checking. It must also come with a warning saying every reading is kept.
        if (checked.history.keepReadingsDays == kKeepEveryReading) {
            EXPECT_FALSE(
                read.warnings.filter(QStringLiteral("every reading is kept"), Qt::CaseInsensitive)
                    .isEmpty())
                << c.shows;
            checked.history.keepReadingsDays = kKeepReadingsMinDays;
        }
        EXPECT_TRUE(ValidationErrors(checked, Language::English).isEmpty()) << c.shows;
        for (const QString& warning : read.warnings) {
            // Warnings stay under 400 characters, even for a port of 100,000 digits.
            EXPECT_LT(warning.size(), 400) << c.shows << ": a warning quotes a line, not a file";
        }
        // Writing over it works and keeps a file that reads back without complaint.
        WriteOptionsFile(path, read.options);
        // What was read is written over the garbage and must read back unchanged.
        const OptionsRead again = ReadOptionsFile(path, Language::English);
        EXPECT_EQ(again.options, read.options) << c.shows;
    }
}

TEST_F(OptionsFile, WritingKeepsWhatItDoesNotKnow) {
    const std::string handWritten =
        "; the tank in the kitchen\n[Window]\ngeometry=1,2,3\n# odd = \"spacing\" ;x\n";
    // Unknown groups, unknown keys in known groups and comments sit before and among the known
    // keys.
    WriteRaw(handWritten +
             "[Alarms]\nph_delay_s=5\nlouder=very\n"
             "[Mqtt]\nretain=true\n");
    Options options;
    options.alarms.phDelaySeconds = 90;
    // Only ph_delay_s differs from the defaults.
    WriteOptionsFile(path, options);
    // QSettings reads the result on its own. The unknown keys survive, the new value is present,
    // and defaults the old file lacked, such as discovery_prefix, are added.
    QSettings raw(path, QSettings::IniFormat);
    EXPECT_EQ(raw.value(QStringLiteral("Window/geometry")).toStringList(),
              (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(raw.value(QStringLiteral("Alarms/louder")).toString(), QStringLiteral("very"));
    EXPECT_EQ(raw.value(QStringLiteral("Mqtt/retain")).toString(), QStringLiteral("true"));
    EXPECT_EQ(raw.value(QStringLiteral("Alarms/ph_delay_s")).toString(), QStringLiteral("90"));
    EXPECT_EQ(raw.value(QStringLiteral("Mqtt/discovery_prefix")).toString(),
              QStringLiteral("homeassistant"));
    EXPECT_EQ(ReadRaw().substr(0, handWritten.size()), handWritten)
        << "comments and other lines stay as they were written";
}

TEST_F(OptionsFile, AFileWithAPasswordIsTheOwnersAlone) {
    WriteOptionsFile(path, Options{});
    // With no password the file gets 0644.
    EXPECT_EQ(Mode(), 0644u) << "no password: readable as any settings file";
    Options options;
    options.mqtt.password = QStringLiteral("hunter2");
    WriteOptionsFile(path, options);
    EXPECT_EQ(Mode(), 0600u);
    // A looser mode set by hand is narrowed to 0600 on the next write with a password, but kept
    // when the password is empty.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    WriteOptionsFile(path, options);
    EXPECT_EQ(Mode(), 0600u) << "a looser mode is tightened while a password is in it";
    options.mqtt.password.clear();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    WriteOptionsFile(path, options);
    EXPECT_EQ(Mode(), 0640u) << "without a password the owner's choice stays";
}

TEST_F(OptionsFile, AFailedWriteIsReportedAndLeavesTheOldFile) {
    Options options;
    options.mqtt.password = QStringLiteral("hunter2");
    const std::string old = "[Alarms]\nph_delay_s=5\n";
    const struct {
        const char* shows;
        bool folder;
    } cases[] = {{"read-only file", false}, {"read-only folder", true}};
    for (const auto& c : cases) {
        WriteRaw(old);
        // ReadOnlyPath makes the file or the folder read-only for this case. Where the file system
        // cannot do that, the test is skipped.
        const test::ReadOnlyPath readOnly(c.folder ? folder.Path() : path);
        if (!readOnly.Held()) {
            GTEST_SKIP() << "this file system cannot make " << c.shows;
        }
        try {
            // Must throw core::FileError whose message names the path and not the password.
            WriteOptionsFile(path, options);
            ADD_FAILURE() << c.shows << ": no error";
        } catch (const core::FileError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(QDir::toNativeSeparators(path).toStdString()), std::string::npos)
                << message;
            EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
        }
        // The old content is intact, and no temporary file is left in the folder.
        EXPECT_EQ(ReadRaw(), old) << c.shows;
        EXPECT_EQ(FolderEntries(), QStringList{QString::fromLatin1(kOptionsFileName)}) << c.shows;
    }
}

TEST_F(OptionsFile, AFolderThatIsAFileIsReported) {
    // The parent of blocked becomes a regular file named "file", made by renaming the options
    // file.
    const QString blocked = folder.FilePath(QStringLiteral("file/qeb01-options.ini"));
    WriteRaw("x");
    ASSERT_TRUE(QFile::rename(path, folder.FilePath(QStringLiteral("file"))));
    // Writing throws FileError, and reading the same path gives the defaults.
    EXPECT_THROW(WriteOptionsFile(blocked, Options{}), core::FileError);
    const OptionsRead read = ReadOptionsFile(blocked, Language::English);
    EXPECT_EQ(read.options, Options{});
}

TEST(OptionsValidation, TheDialogsMessagesInBothLanguages) {
    // Both the defaults and Unusual() validate. So Unusual()'s edge values are inside their
    // ranges: 0 s pH delay, the maximum range delay and days, the minimum silence time, the
    // maximum port and a 0 s publish interval.
    EXPECT_TRUE(ValidationErrors(Options{}, Language::English).isEmpty());
    EXPECT_TRUE(ValidationErrors(Unusual(), Language::Polish).isEmpty());
    const struct {
        void (*change)(Options&);
        const char* english;
        const char* polish;
    } cases[] = {
        {[](Options& o) { o.alarms.phDelaySeconds = 3601; },
         "The pH alarm delay must be a whole number from 0 to 3600 s",
         "Opóźnienie alarmu pH musi być liczbą całkowitą od 0 do 3600 s"},
        {[](Options& o) { o.alarms.rangeDelayMinutes = -1; },
         "The range alarm delay must be a whole number from 0 to 1440 min",
         "Opóźnienie alarmu zakresu musi być liczbą całkowitą od 0 do 1440 min"},
        {[](Options& o) { o.alarms.silentAfterSeconds = 9; },
         "The time without data before the silence alarm must be a whole number from 10 to 3600 "
         "s",
         "Czas bez danych do alarmu milczenia musi być liczbą całkowitą od 10 do 3600 s"},
        {[](Options& o) { o.history.file = QStringLiteral("  "); },
         "The history file name must not be empty", "Nazwa pliku historii nie może być pusta"},
        {[](Options& o) { o.history.keepReadingsDays = 0; },
         "The days to keep readings must be a whole number from 1 to 3650",
         "Liczba dni przechowywania odczytów musi być liczbą całkowitą od 1 do 3650"},
        {[](Options& o) { o.mqtt.host.clear(); },
         "The MQTT host must be a name or an address, without spaces",
         "Host MQTT musi być nazwą lub adresem, bez spacji"},
        {[](Options& o) { o.mqtt.port = 0; },
         "The MQTT port must be a whole number from 1 to 65535",
         "Port MQTT musi być liczbą całkowitą od 1 do 65535"},
        {[](Options& o) { o.mqtt.username = QStringLiteral("a\nb"); },
         "The MQTT user name must not hold control characters",
         "Nazwa użytkownika MQTT nie może zawierać znaków sterujących"},
        {[](Options& o) { o.mqtt.topicPrefix = QStringLiteral("a/#"); },
         "The MQTT topic prefix must not be empty nor hold + or #",
         "Prefiks tematów MQTT nie może być pusty ani zawierać + lub #"},
        {[](Options& o) { o.mqtt.deviceName.clear(); }, "The device name must not be empty",
         "Nazwa urządzenia nie może być pusta"},
        {[](Options& o) { o.mqtt.publishIntervalSeconds = 3601; },
         "The publish interval must be a whole number from 0 to 3600 s (0: every reading)",
         "Odstęp publikowania musi być liczbą całkowitą od 0 do 3600 s (0: każdy odczyt)"},
    };
    // Each case breaks one field of the defaults and expects exactly that one message, in each
    // language.
    for (const auto& c : cases) {
        Options options;
        c.change(options);
        EXPECT_EQ(ValidationErrors(options, Language::English),
                  QStringList{QString::fromUtf8(c.english)});
        EXPECT_EQ(ValidationErrors(options, Language::Polish),
                  QStringList{QString::fromUtf8(c.polish)});
    }
}

}  // namespace
}  // namespace qeb::options
