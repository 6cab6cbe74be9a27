/*
 * Exercises the seven-line preferences file end to end: WritePreferences and ReadPreferences run
 * against a real file in a temporary folder made fresh for each test, and ReadPreferences is
 * checked for the outcome it reports on missing, short, long and malformed files. Two pure
 * placement helpers are tested as well: one decides where the window goes on first run, the other
 * whether a saved window still overlaps any present screen.
 */
#include "preferences/preferences.h"

#include <gtest/gtest.h>

#include <QFile>

#include "core/errors.h"
#include "support/temp_folder.h"

namespace qeb::preferences {
namespace {

// Each call truncates and rewrites the file, since WriteOnly replaces the content. ASSERT_TRUE
// needs this helper to return void; a failed open marks the test failed and leaves only this
// helper.
void WriteRaw(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// Yields an empty array when the file cannot be opened, so a missing file compares unequal to any
// expected content instead of stopping the test here.
QByteArray ReadRaw(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// folder is declared before path, so it already exists when PreferencesPath reads its location;
// each test gets a fresh folder and so starts with no preferences file.
class PreferencesFile : public testing::Test {
protected:
    test::TempWorkingFolder folder;
    QString path = PreferencesPath(folder.Path());
};

TEST_F(PreferencesFile, WritesSevenCrLfLinesAndReadsThemBack) {
    const Preferences saved{QStringLiteral("ttyUSB0"), 582, 155, 361, 661, QStringLiteral("EN"),
                            QStringLiteral("WIFI")};
    WritePreferences(path, saved);
    // The order is port, left, top, width, height, language, link, with CRLF after every line
    // including the last.
    EXPECT_EQ(ReadRaw(path), QByteArray("ttyUSB0\r\n582\r\n155\r\n361\r\n661\r\nEN\r\nWIFI\r\n"));

    const PreferencesReading reading = ReadPreferences(path);
    ASSERT_EQ(reading.outcome, PreferencesReading::Outcome::Loaded);
    EXPECT_EQ(reading.preferences.portText, saved.portText);
    EXPECT_EQ(reading.preferences.left, 582);
    EXPECT_EQ(reading.preferences.top, 155);
    EXPECT_EQ(reading.preferences.width, 361);
    EXPECT_EQ(reading.preferences.height, 661);
    EXPECT_EQ(reading.preferences.language, QStringLiteral("EN"));
    EXPECT_EQ(reading.preferences.linkType, QStringLiteral("WIFI"));
}

TEST_F(PreferencesFile, OnlyExactlySevenLinesCount) {
    // Nothing has been written yet, so a file that does not exist is Missing, unlike the empty
    // file below, which is Ignored.
    EXPECT_EQ(ReadPreferences(path).outcome, PreferencesReading::Outcome::Missing);
    const struct {
        const char* what;
        QByteArray content;
        PreferencesReading::Outcome outcome;
    } cases[] = {
        {"six lines", "COM3\r\n1\r\n2\r\n3\r\n4\r\nPL\r\n", PreferencesReading::Outcome::Ignored},
        {"eight lines", "COM3\r\n1\r\n2\r\n3\r\n4\r\nPL\r\nUSB\r\nx\r\n",
         PreferencesReading::Outcome::Ignored},
        {"empty", "", PreferencesReading::Outcome::Ignored},
        {"last line without a break", "COM3\r\n1\r\n2\r\n3\r\n4\r\nPL\r\nUSB",
         PreferencesReading::Outcome::Loaded},
        {"LF only", "COM3\n1\n2\n3\n4\nPL\nUSB\n", PreferencesReading::Outcome::Loaded},
        {"an empty port line still counts", "\r\n1\r\n2\r\n3\r\n4\r\nPL\r\nUSB\r\n",
         PreferencesReading::Outcome::Loaded},
    };
    // Every case rewrites the same path, so each reading sees only that case's content. A last
    // line without a break and bare LF endings still make seven lines, and an empty line counts as
    // a line.
    for (const auto& c : cases) {
        WriteRaw(path, c.content);
        EXPECT_EQ(ReadPreferences(path).outcome, c.outcome) << c.what;
    }
}

TEST_F(PreferencesFile, ABadNumberStopsAtItsLineAndNamesTheText) {
    WriteRaw(path, "COM3\r\n100\r\nabc\r\n361\r\n661\r\nEN\r\nWIFI\r\n");
    const PreferencesReading reading = ReadPreferences(path);
    // Reading stops at the first line that is not an integer. validLines 2 means port and left
    // were taken and top held 'abc'; fields after it, such as language, stay at their defaults.
    ASSERT_EQ(reading.outcome, PreferencesReading::Outcome::BadNumber);
    EXPECT_EQ(reading.validLines, 2);
    EXPECT_EQ(reading.preferences.portText, QStringLiteral("COM3"));
    EXPECT_EQ(reading.preferences.left, 100);
    EXPECT_TRUE(reading.error.contains(QStringLiteral("'abc'"))) << reading.error.toStdString();
    EXPECT_TRUE(reading.preferences.language.isEmpty());

    // A value past the int range is also reported as BadNumber.
    WriteRaw(path, "COM3\r\n99999999999\r\n1\r\n361\r\n661\r\nEN\r\nWIFI\r\n");
    EXPECT_EQ(ReadPreferences(path).outcome, PreferencesReading::Outcome::BadNumber);
}

TEST_F(PreferencesFile, AnUnwritableFolderIsAnErrorNotSilence) {
    // The subfolder gone is never created, so the write has no directory to land in and must throw
    // rather than return quietly.
    const QString missing = folder.FilePath(QStringLiteral("gone/qeb01.ini"));
    EXPECT_THROW(WritePreferences(missing, Preferences{}), core::FileError);
    // A folder in the way of the file's own name.
    WriteRaw(folder.FilePath(QStringLiteral("file")), "x");
    EXPECT_THROW(WritePreferences(folder.FilePath(QStringLiteral("file/qeb01.ini")), Preferences{}),
                 core::FileError);
}

TEST(WindowPlacement, FirstRunCentresTheDrawnWindowOnTheScreen) {
    // Only the top-left corner is compared; on a screen shorter than the window the top goes
    // negative, as the -27 shows.
    EXPECT_EQ(FirstRunPlacement(QRect(0, 0, 800, 600)).topLeft(), QPoint(223, -27));
    EXPECT_EQ(FirstRunPlacement(QRect(0, 0, 1920, 1080)).topLeft(), QPoint(783, 212));
    // Odd differences truncate toward zero on both sides of zero.
    EXPECT_EQ(FirstRunPlacement(QRect(0, 0, 355, 654)).topLeft(), QPoint(0, 0));
}

TEST(WindowPlacement, ASavedWindowMustTouchAScreenThatIsThere) {
    const QList<QRect> screens = {QRect(0, 0, 1920, 1080)};
    // A rectangle counts if any part overlaps a listed screen. The second case reaches in only by
    // its top-left corner, while the fourth ends at y -239, wholly above the screen.
    EXPECT_TRUE(TouchesAnyScreen(QRect(582, 155, 361, 661), screens));
    EXPECT_TRUE(TouchesAnyScreen(QRect(1900, 1000, 361, 661), screens));
    EXPECT_FALSE(TouchesAnyScreen(QRect(2000, 155, 361, 661), screens));  // monitor unplugged
    EXPECT_FALSE(TouchesAnyScreen(QRect(-500, -900, 361, 661), screens));
    // The second monitor spans x 1920 to 3199, so the window at x 2000 is back on a screen.
    EXPECT_TRUE(TouchesAnyScreen(QRect(2000, 155, 361, 661),
                                 {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)}));
}

}  // namespace
}  // namespace qeb::preferences
