#include "ui/options_dialog.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace qeb::ui {
namespace {

template <typename T>
T* Find(OptionsDialog& dialog, const char* name) {
    T* control = dialog.findChild<T*>(QLatin1String(name));
    EXPECT_NE(control, nullptr) << name;
    return control;
}

TEST(OptionsDialog, ShowsTheCurrentValuesAndGivesBackWhatWasEdited) {
    options::Options current;
    current.alarms.phDelaySeconds = 90;
    current.mqtt.password = QStringLiteral("secret");
    OptionsDialog dialog(current, core::Language::English);
    EXPECT_EQ(Find<QSpinBox>(dialog, "PhDelay")->value(), 90);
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
        Find<QSpinBox>(dialog, "PhDelay")->setValue(5000);
        dialog.accept();
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        auto* problems = Find<QLabel>(dialog, "OptionsProblems");
        EXPECT_FALSE(problems->isHidden());
        EXPECT_TRUE(problems->text().contains(QString::fromUtf8(c.expected)))
            << problems->text().toStdString();
        EXPECT_EQ(problems->textFormat(), Qt::PlainText);

        Find<QSpinBox>(dialog, "PhDelay")->setValue(60);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
}

}  // namespace
}  // namespace qeb::ui
