/*
 * Checks the wording of the alarm texts: the short and full texts for each alarm kind in English
 * and Polish, the duration format, the texts for raised, acknowledged and cleared events with each
 * clear cause, and the one-line log format. Every case starts from one pH-below-limit baseline,
 * copied and altered through With, so each case differs from it only in the fields it sets. The
 * expected strings fix the decimal comma, the en dash between two bounds and the Polish hour word,
 * so any wording change in the texts must be mirrored here. One test swaps the process default
 * QLocale to show that numbers do not follow it.
 */
#include "alerts/alarm_texts.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QLocale>
#include <string>

namespace qeb::alerts {
namespace {

using core::Language;

// The baseline holds pH values in hundredths, so 650 prints as "6,50". Its alarm limits are
// 6,70–7,30 and its range is 6,90–7,10, and the 90 s duration prints as "1 min 30 s".
AlarmDetails PhBelow() {
    AlarmDetails d;
    d.kind = AlarmKind::Ph;
    d.phCents = 650;
    d.side = Side::Below;
    d.limitCents = 670;
    d.rangeLowCents = 690;
    d.rangeHighCents = 710;
    d.alarmLowCents = 670;
    d.alarmHighCents = 730;
    d.durationSeconds = 90;
    return d;
}

// The details are taken by value, so the change is made on a copy and the baseline stays as it
// was; a lambda without captures converts to this function pointer.
AlarmDetails With(AlarmDetails d, void (*change)(AlarmDetails&)) {
    change(d);
    return d;
}

TEST(AlarmTexts, ShortAndFullTextsInBothLanguages) {
    // With phAboveScale set, the reading prints as ">10" although phCents holds 1000, and 3900 s,
    // which is 65 min, prints as "1 h 5 min".
    const AlarmDetails aboveScale = With(PhBelow(), [](AlarmDetails& d) {
        d.phAboveScale = true;
        d.phCents = 1000;
        d.side = Side::Above;
        d.limitCents = 730;
        d.durationSeconds = 3900;
    });
    // RangeNotHeld is worded against the range 6,90–7,10 rather than the alarm limits. Its full
    // text drops the bounds and, because outputOn is set, says that dosing is on; 1800 s prints as
    // "30 min".
    const AlarmDetails range = With(PhBelow(), [](AlarmDetails& d) {
        d.kind = AlarmKind::RangeNotHeld;
        d.phCents = 725;
        d.side = Side::Above;
        d.limitCents = 710;
        d.outputOn = true;
        d.durationSeconds = 1800;
    });
    // This case keeps the baseline's pH fields, but its texts use only the 45 s duration.
    const AlarmDetails silent = With(PhBelow(), [](AlarmDetails& d) {
        d.kind = AlarmKind::ControllerSilent;
        d.durationSeconds = 45;
    });
    // The error string is added verbatim and is not translated in either language.
    const AlarmDetails log = With(PhBelow(), [](AlarmDetails& d) {
        d.kind = AlarmKind::LogFailing;
        d.logError = QStringLiteral("Disk full");
    });
    const struct {
        AlarmDetails details;
        const char* shortEnglish;
        const char* shortPolish;
        const char* fullEnglish;
        const char* fullPolish;
    } cases[] = {
        {PhBelow(), "pH 6,50 below the alarm limit 6,70", "pH 6,50 poniżej progu alarmowego 6,70",
         "pH 6,50 below the alarm limit 6,70 for 1 min 30 s: check the CO2 valve and the aeration "
         "now",
         "pH 6,50 poniżej progu alarmowego 6,70 od 1 min 30 s: natychmiast sprawdź zawór CO2 i "
         "napowietrzanie"},
        {aboveScale, "pH >10 above the alarm limit 7,30", "pH >10 powyżej progu alarmowego 7,30",
         "pH >10 above the alarm limit 7,30 for 1 h 5 min: check the CO2 supply now",
         "pH >10 powyżej progu alarmowego 7,30 od 1 godz. 5 min: natychmiast sprawdź dopływ CO2"},
        {range, "pH 7,25 above the range 6,90\u20137,10", "pH 7,25 powyżej zakresu 6,90\u20137,10",
         "pH 7,25 above the range for 30 min while CO2 dosing is on: check the CO2 supply",
         "pH 7,25 powyżej zakresu od 30 min mimo włączonego dozowania CO2: sprawdź zapas CO2"},
        {silent, "No data from the controller for 45 s", "Brak danych ze sterownika od 45 s",
         "The controller has sent no status for 45 s although the link is on: check the cable or "
         "the transmitter and the controller's power",
         "Sterownik nie przysłał stanu od 45 s, choć połączenie jest włączone: sprawdź kabel lub "
         "nadajnik i zasilanie sterownika"},
        {log, "The log is not being written", "Log nie jest zapisywany",
         "A log row could not be written: Disk full",
         "Nie udało się zapisać wiersza logu: Disk full"},
    };
    // The short text begins the full text only for the pH-limit cases, which is why both texts are
    // spelled out for every case.
    for (const auto& c : cases) {
        EXPECT_EQ(ShortText(c.details, Language::English).toStdString(), c.shortEnglish);
        EXPECT_EQ(ShortText(c.details, Language::Polish).toStdString(), c.shortPolish);
        EXPECT_EQ(FullText(c.details, Language::English).toStdString(), c.fullEnglish);
        EXPECT_EQ(FullText(c.details, Language::Polish).toStdString(), c.fullPolish);
    }
}

// The default locale is shared by the whole process, so it is put back before the checks and later
// tests see the original.
TEST(AlarmTexts, NumbersKeepTheDecimalCommaWhateverTheLocale) {
    // A default-constructed QLocale copies the current default, which is kept here to restore
    // afterwards.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    AlarmDetails d = PhBelow();
    // 12345 s is 3 h 25 min 45 s. The expected "3 h 25 min" shows that seconds are dropped once
    // hours appear, and German and American defaults giving the same text shows that the comma is
    // fixed.
    d.durationSeconds = 12345;
    const QString german = FullText(d, Language::English);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString american = FullText(d, Language::English);
    QLocale::setDefault(before);
    EXPECT_EQ(german, american);
    EXPECT_TRUE(
        american.startsWith(QStringLiteral("pH 6,50 below the alarm limit 6,70 for 3 h 25 min")))
        << american.toStdString();
}

// Below a minute only seconds show. Below an hour minutes and seconds show, with a zero part
// dropped, so 60 prints as "1 min". From an hour on, hours and minutes show: 90061 s is 25 h 1 min
// 1 s and prints as "25 h 1 min", with no roll-over into days. Only the hour word differs in
// Polish.
TEST(AlarmTexts, Durations) {
    const struct {
        qint64 seconds;
        const char* english;
        const char* polish;
    } cases[] = {
        {0, "0 s", "0 s"},
        {59, "59 s", "59 s"},
        {60, "1 min", "1 min"},
        {61, "1 min 1 s", "1 min 1 s"},
        {3599, "59 min 59 s", "59 min 59 s"},
        {3600, "1 h", "1 godz."},
        {3660, "1 h 1 min", "1 godz. 1 min"},
        {90061, "25 h 1 min", "25 godz. 1 min"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DurationText(c.seconds, Language::English), QString::fromUtf8(c.english));
        EXPECT_EQ(DurationText(c.seconds, Language::Polish), QString::fromUtf8(c.polish));
    }
}

// EventText words an event in either language, while FormatAlarmLine is English only and adds the
// timestamp, the event type and the severity. A raise reads as the full text, an acknowledgement
// prefixes the short text, and a cause prefixes the clear's short text.
TEST(AlarmTexts, AnEventIsWordedAgainInTheOtherLanguage) {
    const QDateTime time(QDate(2016, 10, 1), QTime(18, 1, 30));
    // Only the pH changes; with no clearCause, a Ph clear reports the reading as back within the
    // alarm limits 6,70–7,30.
    AlarmDetails cleared = PhBelow();
    cleared.phCents = 700;
    // 75 s prints as "1 min 15 s"; the LinkStopped cause comes before the short text.
    AlarmDetails silenceStopped = PhBelow();
    silenceStopped.kind = AlarmKind::ControllerSilent;
    silenceStopped.durationSeconds = 75;
    silenceStopped.clearCause = ClearCause::LinkStopped;
    // LogFailing lines show "(warning)", while the Ph and ControllerSilent lines show
    // "(critical)".
    AlarmDetails disabled = PhBelow();
    disabled.kind = AlarmKind::LogFailing;
    disabled.clearCause = ClearCause::AlarmsDisabled;
    // This copy differs from disabled only in its cause.
    AlarmDetails logStopped = disabled;
    logStopped.clearCause = ClearCause::LoggingStopped;
    const struct {
        AlarmEvent event;
        const char* english;
        const char* polish;
        const char* line;
    } cases[] = {
        {{AlarmEvent::Type::Raised, time, PhBelow()},
         "pH 6,50 below the alarm limit 6,70 for 1 min 30 s: check the CO2 valve and the aeration "
         "now",
         "pH 6,50 poniżej progu alarmowego 6,70 od 1 min 30 s: natychmiast sprawdź zawór CO2 i "
         "napowietrzanie",
         "2016-10-01 18:01:30 alarm raised (critical): pH 6,50 below the alarm limit 6,70 for 1 "
         "min 30 s: check the CO2 valve and the aeration now"},
        {{AlarmEvent::Type::Acknowledged, time, PhBelow()},
         "Acknowledged: pH 6,50 below the alarm limit 6,70",
         "Potwierdzono: pH 6,50 poniżej progu alarmowego 6,70",
         "2016-10-01 18:01:30 alarm acknowledged (critical): pH 6,50 below the alarm limit 6,70"},
        {{AlarmEvent::Type::Cleared, time, cleared},
         "pH 7,00 back within the alarm limits 6,70\u20137,30",
         "pH 7,00 znów w granicach alarmowych 6,70\u20137,30",
         "2016-10-01 18:01:30 alarm cleared (critical): pH 7,00 back within the alarm limits "
         "6,70\u20137,30"},
        {{AlarmEvent::Type::Cleared, time, silenceStopped},
         "The link was switched off: No data from the controller for 1 min 15 s",
         "Połączenie wyłączone: Brak danych ze sterownika od 1 min 15 s",
         "2016-10-01 18:01:30 alarm cleared (critical): The link was switched off: No data from "
         "the controller for 1 min 15 s"},
        {{AlarmEvent::Type::Cleared, time, disabled},
         "Alarms switched off: The log is not being written",
         "Alarmy wyłączone: Log nie jest zapisywany",
         "2016-10-01 18:01:30 alarm cleared (warning): Alarms switched off: The log is not being "
         "written"},
        {{AlarmEvent::Type::Cleared, time, logStopped},
         "Logging was switched off: The log is not being written",
         "Zapis logu wyłączony: Log nie jest zapisywany",
         "2016-10-01 18:01:30 alarm cleared (warning): Logging was switched off: The log is not "
         "being written"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EventText(c.event, Language::English), QString::fromUtf8(c.english));
        EXPECT_EQ(EventText(c.event, Language::Polish), QString::fromUtf8(c.polish));
        EXPECT_EQ(FormatAlarmLine(c.event), QString::fromUtf8(c.line));
    }
}

// Every other field keeps its default. Each control character in the error becomes one space, so
// "\r\t" turns into two spaces and the record stays on one line.
TEST(AlarmTexts, AnAlarmLineStaysOneLine) {
    AlarmDetails d;
    d.kind = AlarmKind::LogFailing;
    d.logError = QStringLiteral("first\nsecond\r\tthird");
    const QString line = FormatAlarmLine(
        {AlarmEvent::Type::Raised, QDateTime(QDate(2016, 10, 1), QTime(18, 0, 0)), d});
    EXPECT_EQ(line, QStringLiteral("2016-10-01 18:00:00 alarm raised (warning): A log row could "
                                   "not be written: first second  third"));
}

}  // namespace
}  // namespace qeb::alerts
