/*
 * Checks that SaveSettingsFile writes a settings record as ten CRLF-terminated lines, pausing
 * through the sleeper after each, and that LoadSettingsFile reads such a file back into a record
 * and also returns every line it held. Files live in a temporary working folder, and the recording
 * sleeper stores each pause as a number instead of waiting. A file that is refused, for bad
 * content or for its shape or size, must leave the caller's record as it was.
 */
#include "settings/settings_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <string>
#include <vector>

#include "core/errors.h"
#include "support/recording_sleeper.h"
#include "support/temp_folder.h"

namespace qeb::settings {
namespace {

class SettingsFile : public testing::Test {
protected:
    test::TempWorkingFolder folder;
    test::RecordingSleeper sleeper;
    // Each test starts from the factory settings, whose saved form is the ten lines that the save
    // tests expect.
    SettingsRecord record = BuildSettingsRecord(kFactorySettings);

    // Writes raw bytes, so tests can build files that SaveSettingsFile would never produce.
    QString Write(const std::string& bytes, const char* name = "ustawienia.qeb") {
        const QString path = folder.FilePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    }
    static std::string Read(const QString& path) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().toStdString();
    }
};

TEST_F(SettingsFile, SaveWritesTenCrLfLinesWithAPauseEach) {
    const QString path = folder.FilePath(QStringLiteral("a.qeb"));
    SaveSettingsFile(path, record, sleeper);
    // The lines are the record fields without padding, in record order: brightness 100, contrast
    // 14, pH maximum 7 and 10, pH minimum 6 and 90, alarm 20, KH 0 and the two spares. The
    // two-character code is not written.
    EXPECT_EQ(Read(path), "100\r\n14\r\n7\r\n10\r\n6\r\n90\r\n20\r\n0\r\n0\r\n0\r\n");
    // One pause of 1 per line, ten in all.
    EXPECT_EQ(sleeper.waits, std::vector<int>(10, 1));
}

TEST_F(SettingsFile, SaveReplacesAnExistingFile) {
    // The old 2000 bytes are longer than the new text, so a save that did not truncate the file
    // would leave x characters behind.
    const QString path = Write(std::string(2000, 'x'));
    SaveSettingsFile(path, record, sleeper);
    EXPECT_EQ(Read(path), "100\r\n14\r\n7\r\n10\r\n6\r\n90\r\n20\r\n0\r\n0\r\n0\r\n");
}

TEST_F(SettingsFile, SaveIntoAMissingFolderFails) {
    EXPECT_THROW(
        SaveSettingsFile(folder.FilePath(QStringLiteral("no/such/a.qeb")), record, sleeper),
        core::FileError);
}

TEST_F(SettingsFile, LoadGivesBackWhatWasSaved) {
    // The pH minimum 6,05 has hundredths of 5, which the file stores as 5, not 05; loading must
    // turn that back into the same 6.05.
    SettingsRecord saved =
        BuildSettingsRecord({6 + 5.0L / 100, 7 + 10.0L / 100, 35.0L / 100, 4, 55, 20});
    const QString path = folder.FilePath(QStringLiteral("b.qeb"));
    SaveSettingsFile(path, saved, sleeper);
    sleeper.waits.clear();

    // LoadSettingsFile fills the record passed in and returns both the values and the raw lines.
    const LoadedSettings loaded = LoadSettingsFile(path, record);
    EXPECT_EQ(loaded.values, SettingsFromRecord(saved));
    EXPECT_EQ(loaded.values.PHmin, 6 + 5.0L / 100);
    EXPECT_EQ(record.PHminCents, "5");
    EXPECT_EQ(record, saved);
    EXPECT_EQ(loaded.lines,
              (std::vector<std::string>{"55", "20", "7", "10", "6", "5", "35", "4", "0", "0"}));
    EXPECT_TRUE(sleeper.waits.empty()) << "the pauses belong to whoever feeds the lines on";
}

TEST_F(SettingsFile, LinesAfterTheTenthAreOnlyHandedOn) {
    // The file has twelve lines. The first ten fill the record, and the last two show up only in
    // lines, while the code field stays empty.
    const QString path =
        Write("100\r\n14\r\n7\r\n10\r\n6\r\n90\r\n20\r\n0\r\n0\r\n0\r\nextra\r\n-\r\n");
    const LoadedSettings loaded = LoadSettingsFile(path, record);
    EXPECT_EQ(record.Spare2, "0");
    EXPECT_EQ(record.CommandCode, "");
    EXPECT_EQ(loaded.lines, (std::vector<std::string>{"100", "14", "7", "10", "6", "90", "20", "0",
                                                      "0", "0", "extra", "-"}));
}

TEST_F(SettingsFile, EightLinesAreEnoughAndTheSparesStay) {
    record.Spare1 = "000";
    // Eight LF-only lines with no final break. The eighth line is KH, so 3 loads as KH, while the
    // spare fields keep what the record already held.
    const QString path = Write("100\n14\n7\n10\n6\n5\n20\n3");
    const LoadedSettings loaded = LoadSettingsFile(path, record);
    EXPECT_EQ(loaded.values.PHmin, 6 + 5.0L / 100);
    EXPECT_EQ(loaded.values.KH, 3);
    EXPECT_EQ(loaded.lines.size(), 8u) << "a last line without a line end counts";
    EXPECT_EQ(record.Spare1, "000");
}

TEST_F(SettingsFile, RefusedFilesChangeNothing) {
    const struct {
        const char* shows;
        std::string bytes;
        bool conversion;
    } cases[] = {
        {"a word in line 3", "100\r\n14\r\nseven\r\n10\r\n6\r\n90\r\n20\r\n0\r\n0\r\n0\r\n", true},
        {"a decimal in line 6", "100\r\n14\r\n7\r\n10\r\n6\r\n9,5\r\n20\r\n0\r\n0\r\n0\r\n", true},
        {"five lines", "100\r\n14\r\n7\r\n10\r\n6\r\n", false},
        {"seven lines", "100\r\n14\r\n7\r\n10\r\n6\r\n90\r\n20\r\n", false},
        {"an empty file", "", false},
        {"1 MB", std::string(1 << 20, '1'), false},
        {"4097 bytes of short lines",
         [] {
             // Every line is a valid number, so what sets this file apart from the accepted ones
             // is its length.
             std::string text;
             while (text.size() < 4097) {
                 text += "1\n";
             }
             return text.substr(0, 4097);
         }(),
         false},
    };
    for (const auto& c : cases) {
        // A copy taken before each load lets the test check that a refused file changed nothing,
        // even when part of it parsed.
        const SettingsRecord before = record;
        const QString path = Write(c.bytes);
        // Bad content in a file of the right shape throws ConversionError. A file of the wrong
        // shape throws FileError, whose message says it is not a settings file.
        if (c.conversion) {
            EXPECT_THROW(LoadSettingsFile(path, record), core::ConversionError) << c.shows;
        } else {
            try {
                LoadSettingsFile(path, record);
                ADD_FAILURE() << c.shows << " was loaded";
            } catch (const core::FileError& error) {
                EXPECT_NE(std::string(error.what()).find("is not a Qeb-01 settings file"),
                          std::string::npos)
                    << c.shows << ": " << error.what();
            }
        }
        EXPECT_EQ(record, before) << c.shows;
    }
}

TEST_F(SettingsFile, FileOfExactlyTheLimitIsRead) {
    std::string text = "100\r\n14\r\n7\r\n10\r\n6\r\n90\r\n20\r\n0\r\n0\r\n0\r\n";
    // Pads the ten valid lines with one long line of nines, so the total is exactly
    // kSettingsFileLimitBytes; the 2 leaves room for that line's CRLF.
    text += std::string(kSettingsFileLimitBytes - text.size() - 2, '9') + "\r\n";
    ASSERT_EQ(text.size(), static_cast<std::size_t>(kSettingsFileLimitBytes));
    EXPECT_NO_THROW(LoadSettingsFile(Write(text), record));
}

TEST_F(SettingsFile, MissingFileFails) {
    EXPECT_THROW(LoadSettingsFile(folder.FilePath(QStringLiteral("none.qeb")), record),
                 core::FileError);
}

}  // namespace
}  // namespace qeb::settings
