/*
 * Tests the options dialog on its own. Controls are found by object name and given values, then
 * the dialog is accepted, after which result() and Value() show whether the input passed the
 * dialog's checks and what options it gives back. Refused values keep the dialog from being
 * accepted and are explained in the OptionsProblems label, in the dialog's language. Several tests
 * pass Value() through WriteOptionsFile and ReadOptionsFile to check that what the dialog produces
 * reads back the same, above all the special keep-every-reading value of the history setting.
 */
#include "ui/options_dialog.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <string>

#include "options/options_file.h"
#include "support/temp_folder.h"

namespace qeb::ui {
namespace {

// A missing control is reported by its name as a test failure; the caller still gets the pointer
// back.
template <typename T>
T* Find(OptionsDialog& dialog, const char* name) {
    T* control = dialog.findChild<T*>(QLatin1String(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

TEST(OptionsDialog, ShowsTheCurrentValuesAndGivesBackWhatWasEdited) {
    options::Options current;
    // Only the two fields edited below change, so the expected options are the current ones with
    // just those edits applied.
    current.alarms.phDelaySeconds = 90;
    current.mqtt.password = QStringLiteral("secret");
    OptionsDialog dialog(current, core::Language::English);
    EXPECT_EQ(Find<QSpinBox>(dialog, "PhDelay")->value(), 90);
    // The password field hides what is typed.
    EXPECT_EQ(Find<QLineEdit>(dialog, "MqttPassword")->echoMode(), QLineEdit::Password);

    Find<QSpinBox>(dialog, "SilentAfter")->setValue(120);
    Find<QLineEdit>(dialog, "MqttHost")->setText(QStringLiteral("broker.lan"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    options::Options expected = current;
    expected.alarms.silentAfterSeconds = 120;
    expected.mqtt.host = QStringLiteral("broker.lan");
    EXPECT_EQ(dialog.Value(), expected);
}

TEST(OptionsDialog, AValueOutOfItsRangeKeepsTheDialogOpenWithTheRuleInTheUsersLanguage) {
    const struct {
        core::Language language;
        const char* expected;
    } cases[] = {
        {core::Language::English, "The pH alarm delay must be a whole number from 0 to 3600 s"},
        {core::Language::Polish, "Opóźnienie alarmu pH musi być liczbą całkowitą od 0 do 3600 s"},
    };
    for (const auto& c : cases) {
        OptionsDialog dialog(options::Options{}, c.language);
        // 5000 lies above the 0 to 3600 s range that the message states.
        Find<QSpinBox>(dialog, "PhDelay")->setValue(5000);
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        auto* problems = Find<QLabel>(dialog, "OptionsProblems");
        EXPECT_FALSE(problems->isHidden());
        EXPECT_TRUE(problems->text().contains(QString::fromUtf8(c.expected)))
            << problems->text().toStdString();
        // Plain text, so the rule reaches the screen as written, with no markup read into it.
        EXPECT_EQ(problems->textFormat(), Qt::PlainText);

        // A valid value in the same dialog lets the next accept through, so a refusal leaves the
        // dialog usable.
        Find<QSpinBox>(dialog, "PhDelay")->setValue(60);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

// A refused keep_readings_days (or a file that could not be read) keeps every reading; the
// dialog says so and must never save it as a number of days that deletes.
TEST(OptionsDialog, ShowsThatEveryReadingIsKeptAndSavesItSoWhenLeftAlone) {
    const struct {
        core::Language language;
        const char* shown;
    } cases[] = {
        {core::Language::English, "ever (no valid number of days given)"},
        {core::Language::Polish, "zawsze (nie podano poprawnej liczby dni)"},
    };
    for (const auto& c : cases) {
        const test::TempWorkingFolder folder;
        const QString path = folder.FilePath(QString::fromLatin1(options::kOptionsFileName));
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // The reader refuses 5000 days and falls back to keeping every reading.
            file.write("[History]\nkeep_readings_days=5000\n");
        }
        const options::OptionsRead read = options::ReadOptionsFile(path, c.language);
        ASSERT_EQ(read.options.history.keepReadingsDays, options::kKeepEveryReading);
        OptionsDialog dialog(read.options, c.language);
        auto* days = Find<QSpinBox>(dialog, "KeepReadingsDays");
        // The spin box shows the keep-everything state as text, in the dialog's language, instead
        // of a number.
        EXPECT_EQ(days->text(), QString::fromUtf8(c.shown));

        // An unrelated edit, so the accept and the save happen with the days left alone.
        Find<QLineEdit>(dialog, "MqttHost")->setText(QStringLiteral("broker.lan"));
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted)
            << Find<QLabel>(dialog, "OptionsProblems")->text().toStdString();
        // Written and read back, the keep-everything value survives and is never turned into a
        // count of days.
        options::WriteOptionsFile(path, dialog.Value());
        const options::OptionsRead saved = options::ReadOptionsFile(path, c.language);
        EXPECT_EQ(saved.options.history.keepReadingsDays, options::kKeepEveryReading);
        EXPECT_EQ(saved.options.mqtt.host, QStringLiteral("broker.lan"));

        // Where the file held no text of the user's for the key, neither.
        const QString fresh = folder.FilePath(QStringLiteral("fresh.ini"));
        // A new file with no earlier text for the key gives the same result.
        options::WriteOptionsFile(fresh, dialog.Value());
        EXPECT_EQ(options::ReadOptionsFile(fresh, c.language).options.history.keepReadingsDays,
                  options::kKeepEveryReading);
    }
}

TEST(OptionsDialog, ANumberOfDaysIsSetOnlyByTheUser) {
    options::Options keepEverything;
    keepEverything.history.keepReadingsDays = options::kKeepEveryReading;
    {
        OptionsDialog dialog(keepEverything, core::Language::English);
        auto* days = Find<QSpinBox>(dialog, "KeepReadingsDays");
        // A number set by the user replaces keep-everything, and 30 shows as "30 days".
        days->setValue(30);
        EXPECT_EQ(days->text(), QStringLiteral("30 days"));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Value().history.keepReadingsDays, 30);
    }
    {
        // Back down to where it started: every reading kept again, and that can be saved.
        OptionsDialog dialog(keepEverything, core::Language::English);
        auto* days = Find<QSpinBox>(dialog, "KeepReadingsDays");
        days->setValue(30);
        // Returning to 0 in a dialog that started at keep-everything shows the special text again
        // and gives back kKeepEveryReading.
        days->setValue(0);
        EXPECT_EQ(days->text(), QStringLiteral("ever (no valid number of days given)"));
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.Value().history.keepReadingsDays, options::kKeepEveryReading);
    }
    {
        OptionsDialog dialog(keepEverything, core::Language::English);
        // 5000 is above the 1 to 3650 range and is refused.
        Find<QSpinBox>(dialog, "KeepReadingsDays")->setValue(5000);
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted) << "a number out of range is refused";
    }
    // From a number of days, 0 is no way to keep everything: the rule says what may be set.
    OptionsDialog dialog(options::Options{}, core::Language::English);
    // In a dialog that did not start at keep-everything, 0 is refused, and the message names the 1
    // to 3650 range instead.
    Find<QSpinBox>(dialog, "KeepReadingsDays")->setValue(0);
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(Find<QLabel>(dialog, "OptionsProblems")
                    ->text()
                    .contains(QStringLiteral("The days to keep readings must be a whole number "
                                             "from 1 to 3650")));
}

// What is typed into the dialog is what the next start reads, whatever characters it holds.
TEST(OptionsDialog, WhatIsTypedIsWhatTheFileGivesBack) {
    // Separators, quotes, backslashes, comment and assignment characters, leading, trailing and
    // inner spaces, leading at-signs and non-Latin letters must each come back unchanged and draw
    // no warning from the reader.
    const QString texts[] = {
        QStringLiteral("se;cret"),
        QStringLiteral("x\\y"),
        QStringLiteral("pass, word"),
        QStringLiteral("se\"cret"),
        QStringLiteral("\"quoted\""),
        QStringLiteral("'single'"),
        QStringLiteral("#hash"),
        QStringLiteral("a=b"),
        QStringLiteral("  lead"),
        QStringLiteral("trail  "),
        QStringLiteral("mid  dle"),
        QStringLiteral("@admin"),
        QStringLiteral("@@x"),
        QStringLiteral("a\\\\b\\\""),
        QString::fromUtf8("źdźbło-Ærø-日本"),
    };
    const test::TempWorkingFolder folder;
    const QString path = folder.FilePath(QString::fromLatin1(options::kOptionsFileName));
    // The same file is overwritten for each text, and four text fields carry it at once.
    for (const QString& text : texts) {
        OptionsDialog dialog(options::Options{}, core::Language::English);
        for (const char* name : {"MqttPassword", "MqttUsername", "MqttDeviceName", "HistoryFile"}) {
            Find<QLineEdit>(dialog, name)->setText(text);
        }
        dialog.accept();
        ASSERT_EQ(dialog.result(), QDialog::Accepted) << text.toStdString();
        options::WriteOptionsFile(path, dialog.Value());
        const options::OptionsRead read = options::ReadOptionsFile(path, core::Language::English);
        EXPECT_TRUE(read.warnings.isEmpty()) << text.toStdString();
        EXPECT_EQ(read.options.mqtt.password, text);
        EXPECT_EQ(read.options.mqtt.username, text);
        EXPECT_EQ(read.options.mqtt.deviceName, text);
        EXPECT_EQ(read.options.history.file, text);
    }
}

}  // namespace
}  // namespace qeb::ui
