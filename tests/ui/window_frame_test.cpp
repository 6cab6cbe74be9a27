/*
 * Tests pin the main window's look as designed and its switch between Polish and English. They
 * cover the title, size, font and palette, the position, tooltip and visibility of named children,
 * and the clock labels. kLanguageTexts lists, for each control, the Polish and English value of a
 * caption, a tooltip or a left edge, and ExpectLanguageOnWindow walks it after a switch. The flags
 * come in pale and bright pairs that share one place. Clicking the pale flag switches the
 * language, and clicking the bright flag of the current language does nothing. ShowClock draws one
 * given moment, and the day name is in whichever language is current when it is called.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include "support/window_test.h"
#include "ui/qeb_main_form.h"

namespace qeb::ui {
namespace {

// Which property a kLanguageTexts row checks: the "text" property, the tooltip, or the x position.
enum class Shows { Caption, Hint, LeftEdge };

// One row: a child's object name, the property to check, and the UTF-8 value expected in each
// language.
struct LanguageText {
    const char* control;
    Shows property;
    const char* polish;
    const char* english;
};

// Every text that follows the language, as the user must see it; the switch's hint is pinned
// apart because it also follows the switch.
const LanguageText kLanguageTexts[] = {
    {"Label1", Shows::Caption, "PL", "EN"},
    {"Label1", Shows::Hint, "polski", "english"},
    {"Label1", Shows::LeftEdge, "39", "38"},
    {"SpeedButton9", Shows::Hint, "Połączenie bezprzewodowe", "Wireless connection"},
    {"SpeedButton8", Shows::Hint, "Połączenie kablowe", "Cable connection"},
    {"SpeedButton7", Shows::Hint, "Restart urządzenia", "Reset device"},
    {"SpeedButton5", Shows::Hint, "Odśwież COM", "Refresh COM"},
    {"ComboBox1", Shows::Hint, "Wybierz port do którego podłączone urządzenie",
     "Choose the port that is connected to device - usually the highest number in the list"},
    {"SpeedButton4", Shows::Hint, "Pobierz ustawienia z urządzenia",
     "Get settings from the Controller"},
    {"SpeedButton6", Shows::Hint, "Przywróć ustawienia domyślne (fabryczne)",
     "Restore default settings"},
    {"SpeedButton3", Shows::Hint, "Wyślij ustawienia do urządzenia",
     "Send settings to the Controller"},
    {"SpeedButton2", Shows::Hint, "Zachowaj ustawienia do pliku", "Save settings to file"},
    {"SpeedButton1", Shows::Hint, "Pobierz ustawienia z pliku", "Get settings from file"},
    {"RxSpinEdit9", Shows::Hint, "Jasność podświetlenia LCD", "Backlight brightness of LCD"},
    {"RxSpinEdit10", Shows::Hint, "Kontrast LCD", "Contrast of LCD"},
    {"RxSpinEdit12", Shows::Hint, "Twardość węglanowa wody TWW (KH)",
     "Carbonate Hardness of the Water"},
    {"RxSpinEdit11", Shows::Hint, "Próg alarmu obliczany jako (PHmin-ALARM oraz PHmax+ALARM)",
     "Alarm treshold calculated as (PHmin-ALARM and PHmax+ALARM)"},
    {"RxSpinEdit7", Shows::Hint, "PH minimalne zakresu", "Minimum of PH Range"},
    {"RxSpinEdit8", Shows::Hint, "PH maksymalne zakresu", "Maximum of PH Range"},
    {"CheckBox1", Shows::Hint, "Zapisz do pliku Excela w formacie CSV",
     "Save to Excel file in CSV type"},
    {"Image6", Shows::Hint, "Pokaż folder z plikiem Excela", "Show directory with Excel file"},
    {"TrendButton", Shows::Hint, "Wykres pH", "pH chart"},
    {"Label13", Shows::Caption, "ZAKRES", "RANGE"},
    {"Label14", Shows::Caption, "PRÓG ALARMU", "ALARM PH"},
    {"Label19", Shows::Caption, "TWW (KH) WODY", "KH of WATER"},
    {"Label2", Shows::Caption, "JAS", "BRI"},
    {"Label28", Shows::Caption, "KON", "CON"},
    {"Label327", Shows::Caption, " Plik z konfiguracją ", " Configuration file "},
    {"Label3", Shows::Hint, "dziś jest ...", "today is ..."},
    {"Label4", Shows::Hint, "data ...", "date ..."},
    {"Label5", Shows::Hint, "obecna godzina ...", "now its ..."},
};

class WindowFrame : public test::WindowTest<> {
protected:
    // For each row the helper finds the child by name, picks the column for `polish` and compares
    // by kind. A failed ASSERT inside this void helper ends only the helper, not the calling test.
    void ExpectLanguageOnWindow(bool polish) {
        for (const LanguageText& row : kLanguageTexts) {
            auto* control = window.findChild<QWidget*>(QString::fromLatin1(row.control));
            ASSERT_NE(control, nullptr) << row.control;
            const QString expected = QString::fromUtf8(polish ? row.polish : row.english);
            switch (row.property) {
                case Shows::Caption:
                    // Reading the "text" property covers labels and buttons alike, without a cast.
                    EXPECT_EQ(control->property("text").toString(), expected) << row.control;
                    break;
                case Shows::Hint:
                    EXPECT_EQ(control->toolTip(), expected) << row.control;
                    break;
                case Shows::LeftEdge:
                    // Positions are kept as strings in the table, so x is turned into a string to
                    // compare; Label1 moves from 39 to 38 in English.
                    EXPECT_EQ(QString::number(control->x()), expected) << row.control;
                    break;
            }
        }
        // Checked apart from the table, in the wording expected while the switch has not been
        // pressed.
        EXPECT_EQ(Find("RxSwitch1")->toolTip(), polish ? "Połącz ..." : "Connect ...");
    }
};

TEST_F(WindowFrame, CaptionSizeFontAndBackground) {
    // The title is fixed text followed by the QebMainForm::kMakerAddress constant.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("PH Controller Qeb-01 - ") +
                                        QLatin1String(QebMainForm::kMakerAddress));
    // 345x623 is exactly what Image3 fills: 345 wide, and 118 + 505 = 623 tall.
    EXPECT_EQ(window.size(), QSize(345, 623));
    EXPECT_EQ(window.font().pixelSize(), 11);
    EXPECT_TRUE(window.font().bold());
    EXPECT_EQ(window.palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(window.palette().color(QPalette::Inactive, QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(window.palette().color(QPalette::Window), QColor(0xB4, 0xB4, 0xB4));
}

TEST_F(WindowFrame, FrontPanelLiesBehindEverything) {
    QWidget* image3 = Find("Image3");
    ASSERT_NE(image3, nullptr);
    EXPECT_EQ(image3->geometry(), QRect(0, 118, 345, 505));
    EXPECT_EQ(image3->parentWidget(), &window);
    // Siblings are stacked in child order, the first one lowest.
    for (QObject* child : window.children()) {
        if (child->isWidgetType()) {
            EXPECT_EQ(child, image3) << "lowest is " << child->objectName().toStdString();
            break;
        }
    }
}

TEST_F(WindowFrame, LanguageSelectorControlsSitAsDesigned) {
    QWidget* group = Find("GroupBox2");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->geometry(), QRect(2, 0, 88, 44));
    // Two lines, Polish then English, separated by \r\n.
    EXPECT_EQ(group->toolTip(), QString::fromUtf8("   Wybór języka \r\nChoose language"));
    const struct {
        const char* name;
        QRect geometry;
        bool shown;
        const char* hint;
    } flags[] = {{"Image12", {13, 13, 24, 24}, false, "Język polski"},
                 {"Image13", {13, 13, 24, 24}, true, "Język polski"},
                 {"Image14", {53, 12, 24, 24}, false, "English language"},
                 {"Image15", {53, 12, 24, 24}, true, "English language"}};
    for (const auto& f : flags) {
        QWidget* flag = Find(f.name);
        ASSERT_NE(flag, nullptr) << f.name;
        EXPECT_EQ(flag->parentWidget(), group) << f.name;
        EXPECT_EQ(flag->geometry(), f.geometry) << f.name;
        // isHidden reads only the widget's own flag, so this holds whether or not the window is on
        // screen.
        EXPECT_EQ(!flag->isHidden(), f.shown) << f.name;
        EXPECT_EQ(flag->toolTip(), QString::fromUtf8(f.hint)) << f.name;
    }
    auto* label1 = Find<QLabel>("Label1");
    ASSERT_NE(label1, nullptr);
    EXPECT_EQ(label1->parentWidget(), group);
    EXPECT_EQ(label1->pos(), QPoint(39, 23));
    EXPECT_EQ(label1->text(), "PL");
    EXPECT_EQ(label1->toolTip(), "polski");
    // A first run starts in Polish.
    EXPECT_TRUE(window.IsPolish());
}

TEST_F(WindowFrame, ClockLabelsSitAsDesigned) {
    const struct {
        const char* name;
        QPoint at;
        const char* text;
        const char* hint;
    } labels[] = {{"Label4", {24, 110}, "2016-10-01", "data ..."},
                  {"Label3", {105, 110}, "Poniedzialek", "dziś jest ..."},
                  {"Label5", {265, 110}, "18:00:00", "obecna godzina ..."}};
    for (const auto& l : labels) {
        auto* label = Find<QLabel>(l.name);
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->parentWidget(), &window) << l.name;
        EXPECT_EQ(label->pos(), l.at) << l.name;
        EXPECT_EQ(label->text(), QString::fromUtf8(l.text)) << l.name;
        EXPECT_EQ(label->toolTip(), QString::fromUtf8(l.hint)) << l.name;
        EXPECT_EQ(label->font().pixelSize(), 13) << l.name;
        EXPECT_TRUE(label->font().bold()) << l.name;
        EXPECT_EQ(label->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::black))
            << l.name;
        // Disabled at design, and drawn so.
        EXPECT_NE(label->palette().color(QPalette::Disabled, QPalette::WindowText),
                  QColor(Qt::black))
            << l.name;
        EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor) << l.name;
        EXPECT_FALSE(label->isEnabled()) << l.name;
        // Clicks go to the date settings only once the label is enabled.
        Click(l.name);
        EXPECT_EQ(prompts.dateTimeSettingsOpened, 0) << l.name;
        label->setEnabled(true);
        Click(l.name);
        EXPECT_EQ(prompts.dateTimeSettingsOpened, 1) << l.name;
        prompts.dateTimeSettingsOpened = 0;
    }
}

TEST_F(WindowFrame, LinkTypeButtonsSitHiddenAtTheSamePlace) {
    const struct {
        const char* name;
        const char* hint;
    } buttons[] = {{"SpeedButton8", "Połączenie kablowe"},
                   {"SpeedButton9", "Połączenie bezprzewodowe"}};
    for (const auto& b : buttons) {
        auto* button = Find<QToolButton>(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        // Both buttons sit at (3, 82) and are hidden as designed, with the link type at 0.
        EXPECT_EQ(button->pos(), QPoint(3, 82)) << b.name;
        EXPECT_TRUE(button->isHidden()) << b.name;
        EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.hint)) << b.name;
        EXPECT_FALSE(button->icon().isNull()) << b.name;
    }
    EXPECT_EQ(window.WirelessLink(), 0);
}

TEST_F(WindowFrame, EachLinkTypeButtonSelectsTheOtherType) {
    // Link 0 shows the cable button (SpeedButton8). Clicking the shown button picks the other type
    // and swaps which button is shown.
    window.SetWirelessLink(0);
    EXPECT_TRUE(Shown("SpeedButton8"));
    EXPECT_FALSE(Shown("SpeedButton9"));

    Find<QToolButton>("SpeedButton8")->click();
    EXPECT_EQ(window.WirelessLink(), 1);
    EXPECT_FALSE(Shown("SpeedButton8"));
    EXPECT_TRUE(Shown("SpeedButton9"));

    Find<QToolButton>("SpeedButton9")->click();
    EXPECT_EQ(window.WirelessLink(), 0);
    EXPECT_TRUE(Shown("SpeedButton8"));
    EXPECT_FALSE(Shown("SpeedButton9"));

    window.SetWirelessLink(1);
    EXPECT_EQ(window.WirelessLink(), 1);
    EXPECT_FALSE(Shown("SpeedButton8"));
    EXPECT_TRUE(Shown("SpeedButton9"));
}

TEST_F(WindowFrame, PaleFlagsSwitchTheLanguageBothWays) {
    // Clicking the pale English flag must change every table text, Label1's position and the shown
    // flags together.
    Click("Image15");
    EXPECT_FALSE(window.IsPolish());
    EXPECT_TRUE(Shown("Image12"));
    EXPECT_FALSE(Shown("Image13"));
    EXPECT_TRUE(Shown("Image14"));
    EXPECT_FALSE(Shown("Image15"));
    EXPECT_EQ(Text("Label1"), "EN");
    EXPECT_EQ(Find("Label1")->pos(), QPoint(38, 23));
    EXPECT_EQ(Find("Label5")->toolTip(), "now its ...");
    ExpectLanguageOnWindow(false);

    Click("Image12");
    EXPECT_TRUE(window.IsPolish());
    EXPECT_FALSE(Shown("Image12"));
    EXPECT_TRUE(Shown("Image13"));
    EXPECT_FALSE(Shown("Image14"));
    EXPECT_TRUE(Shown("Image15"));
    EXPECT_EQ(Text("Label1"), "PL");
    EXPECT_EQ(Find("Label1")->pos(), QPoint(39, 23));
    ExpectLanguageOnWindow(true);
}

TEST_F(WindowFrame, BrightFlagOfTheCurrentLanguageDoesNothing) {
    // Design texts that the Polish column would overwrite show whether anything was applied.
    Find("SpeedButton8")->setToolTip(QStringLiteral("untouched"));
    Click("Image13");
    EXPECT_TRUE(window.IsPolish());
    EXPECT_TRUE(Shown("Image13"));
    EXPECT_TRUE(Shown("Image15"));
    EXPECT_EQ(Find("SpeedButton8")->toolTip(), "untouched");

    // Switching to English rewrites the tooltip, so it is set to "untouched" again before the
    // bright English flag is clicked.
    window.Image15Click();
    Find("SpeedButton8")->setToolTip(QStringLiteral("untouched"));
    Click("Image14");
    EXPECT_FALSE(window.IsPolish());
    EXPECT_TRUE(Shown("Image14"));
    EXPECT_TRUE(Shown("Image12"));
    EXPECT_EQ(Find("SpeedButton8")->toolTip(), "untouched");
}

TEST_F(WindowFrame, ClockShowsOneMomentAndTheDayChangesAtMidnight) {
    // One second before midnight: time, date and day all come from the single moment passed in, so
    // all three roll over together one second later.
    clock.Set(QDateTime(QDate(2016, 10, 1), QTime(23, 59, 59)));  // a Saturday
    window.ShowClock(clock.Now());
    EXPECT_EQ(Text("Label5"), "23:59:59");
    EXPECT_EQ(Text("Label4"), "2016-10-01");
    EXPECT_EQ(Text("Label3"), "Sobota");

    clock.AdvanceSeconds(1);
    window.ShowClock(clock.Now());
    EXPECT_EQ(Text("Label5"), "00:00:00");
    EXPECT_EQ(Text("Label4"), "2016-10-02");
    EXPECT_EQ(Text("Label3"), "Niedziela");
}

TEST_F(WindowFrame, DayNameFollowsTheLanguageFromTheNextTick) {
    clock.Set(QDateTime(QDate(2016, 10, 5), QTime(12, 0, 0)));  // a Wednesday
    window.ShowClock(clock.Now());
    EXPECT_EQ(Text("Label3"), QString::fromUtf8("Środa"));
    window.Image15Click();
    // Switching the language leaves the shown day name alone until the next ShowClock call redraws
    // it.
    EXPECT_EQ(Text("Label3"), QString::fromUtf8("Środa"));
    window.ShowClock(clock.Now());
    EXPECT_EQ(Text("Label3"), "Wednesday");
    window.Image12Click();
    window.ShowClock(clock.Now());
    EXPECT_EQ(Text("Label3"), QString::fromUtf8("Środa"));
}

}  // namespace
}  // namespace qeb::ui
