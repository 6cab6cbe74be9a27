/*
 * Tests the interface language holder and the day-name lookup. A fresh InterfaceLanguage reports
 * Polish, yet for a three-part phrase its Text gives the designed wording "BRI" rather than the
 * Polish "JAS". After a Choose call, Text gives the chosen language's wording. Changed is emitted
 * on every Choose, even one that repeats the current language. DayName takes Qt's day-of-week
 * number and must give the names from Sunday to Saturday.
 */
#include "ui/language_texts.h"

#include <gtest/gtest.h>

#include <QDate>

namespace qeb::ui {
namespace {

TEST(InterfaceLanguage, ShowsTheDesignedWordsUntilALanguageIsChosen) {
    InterfaceLanguage language;
    // The designed wording "BRI" differs from the Polish "JAS", so this phrase shows whether
    // Polish has really been chosen or is only the default.
    const Phrase designedApart{"JAS", "BRI", "BRI"};
    // Two parts, with no separate designed wording, so before any choice this phrase shows its
    // Polish part.
    const Phrase asPolish{"ZAKRES", "RANGE"};
    // IsPolish already holds here, yet the next line still expects "BRI": Polish by default and
    // Polish chosen must give different wording.
    EXPECT_TRUE(language.IsPolish());
    EXPECT_EQ(language.Text(designedApart), "BRI");
    EXPECT_EQ(language.Text(asPolish), "ZAKRES");

    // The cases run in order on the same object; Polish comes again after English to show that
    // choosing back restores "JAS" and not the designed "BRI".
    const struct {
        Language chosen;
        const char* designedApart;
        const char* asPolish;
    } cases[] = {{Language::Polish, "JAS", "ZAKRES"},
                 {Language::English, "BRI", "RANGE"},
                 {Language::Polish, "JAS", "ZAKRES"}};
    for (const auto& c : cases) {
        language.Choose(c.chosen);
        EXPECT_EQ(language.Current(), c.chosen);
        EXPECT_EQ(language.Text(designedApart), c.designedApart);
        EXPECT_EQ(language.Text(asPolish), c.asPolish);
    }
}

TEST(InterfaceLanguage, EveryChoiceIsSignalledAlsoOfTheCurrentLanguage) {
    InterfaceLanguage language;
    int changed = 0;
    // Each emission of Changed adds one, so the count equals the number of signals sent.
    QObject::connect(&language, &InterfaceLanguage::Changed, [&changed] { ++changed; });
    language.Choose(Language::Polish);
    language.Choose(Language::English);
    // Repeats the current language, and the expected count of 3 for three calls requires it to be
    // signalled as well.
    language.Choose(Language::English);
    EXPECT_EQ(changed, 3);
}

TEST(MomentTexts, DayNamesStartOnSundayInBothLanguages) {
    // 2016-10-02 was a Sunday.
    const QDate sunday(2016, 10, 2);
    const char* polish[] = {"Niedziela", "Poniedziałek", "Wtorek", "Środa",
                            "Czwartek",  "Piątek",       "Sobota"};
    const char* english[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 7; ++i) {
        // Qt numbers Monday as 1 and Sunday as 7, so i = 0 passes 7 and i = 1 passes 1; DayName
        // must map 7 to the first name in each list.
        const int dayOfWeek = sunday.addDays(i).dayOfWeek();
        // fromUtf8 is needed because the Polish literals hold non-ASCII letters; streaming i names
        // the failing index.
        EXPECT_EQ(DayName(dayOfWeek, Language::Polish), QString::fromUtf8(polish[i])) << i;
        EXPECT_EQ(DayName(dayOfWeek, Language::English), QString::fromUtf8(english[i])) << i;
    }
}

}  // namespace
}  // namespace qeb::ui
