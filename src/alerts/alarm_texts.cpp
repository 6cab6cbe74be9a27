/*
 * Renders alarm details and events as English or Polish text: a short line naming the condition, a
 * full line with its duration and what to check, a line per event, a severity word, and an English
 * single-line record for stderr. Numbers are built by hand from hundredths and whole seconds, so
 * no locale setting changes them. The public functions build on one another: EventText uses
 * FullText for a raise and ShortText for an acknowledgement, and the clear texts wrap ShortText
 * whenever a cause other than recovery ended the alarm. FormatAlarmLine puts a date and time from
 * core::ShortDateText and core::LongTimeText in front of these texts.
 */
#include "alerts/alarm_texts.h"

#include <QChar>
#include <algorithm>
#include <cstdlib>

#include "core/clock.h"

namespace qeb::alerts {
namespace {

using core::Language;

constexpr qint64 kSecondsPerMinute = 60;
constexpr qint64 kSecondsPerHour = 3600;

// Every language other than Polish falls back to English.
QString Pick(Language language, const QString& english, const QString& polish) {
    return language == Language::Polish ? polish : english;
}

// Hundredths as the device shows them, with the decimal comma whatever the process locale is.
QString CentsText(long cents) {
    // Sign and magnitude are split so that a negative value keeps its sign even when its whole
    // part is zero. For example, -5 gives whole 0 and fraction 5, so the text is "-0,05"; 650
    // gives "6,50".
    const long whole = std::labs(cents) / 100;
    const long fraction = std::labs(cents) % 100;
    return QStringLiteral("%1%2,%3")
        .arg(cents < 0 ? QStringLiteral("-") : QString())
        .arg(whole)
        .arg(fraction, 2, 10, QLatin1Char('0'));
}

QString PhText(const AlarmDetails& d) {
    // A reading past the device's scale has no meaningful hundredths, so the fixed text is shown
    // in place of phCents.
    return d.phAboveScale ? QStringLiteral(">10") : CentsText(d.phCents);
}

QString SpanText(long lowCents, long highCents) {
    return CentsText(lowCents) + QChar(0x2013) + CentsText(highCents);
}

// The side alone picks the wording. For Side::Above, limitCents is the upper limit, and for
// Side::Below it is the lower limit.
QString PhShort(const AlarmDetails& d, Language language) {
    const QString ph = PhText(d);
    const QString limit = CentsText(d.limitCents);
    if (d.side == Side::Below) {
        return Pick(language, QStringLiteral("pH %1 below the alarm limit %2"),
                    QStringLiteral("pH %1 poniżej progu alarmowego %2"))
            .arg(ph, limit);
    }
    return Pick(language, QStringLiteral("pH %1 above the alarm limit %2"),
                QStringLiteral("pH %1 powyżej progu alarmowego %2"))
        .arg(ph, limit);
}

// Shows the whole range instead of the single limit that was crossed, because the range is a
// target band and not one threshold.
QString RangeShort(const AlarmDetails& d, Language language) {
    const QString ph = PhText(d);
    const QString range = SpanText(d.rangeLowCents, d.rangeHighCents);
    if (d.side == Side::Below) {
        return Pick(language, QStringLiteral("pH %1 below the range %2"),
                    QStringLiteral("pH %1 poniżej zakresu %2"))
            .arg(ph, range);
    }
    return Pick(language, QStringLiteral("pH %1 above the range %2"),
                QStringLiteral("pH %1 powyżej zakresu %2"))
        .arg(ph, range);
}

// Too low a pH is too much CO2 in the water; too high, too little.
QString PhFull(const AlarmDetails& d, Language language) {
    const QString ph = PhText(d);
    const QString limit = CentsText(d.limitCents);
    // The duration is formatted once and used by both sides. DurationText rounds it down to the
    // unit it shows.
    const QString duration = DurationText(d.durationSeconds, language);
    if (d.side == Side::Below) {
        return Pick(language,
                    QStringLiteral("pH %1 below the alarm limit %2 for %3: check the CO2 valve "
                                   "and the aeration now"),
                    QStringLiteral("pH %1 poniżej progu alarmowego %2 od %3: natychmiast sprawdź "
                                   "zawór CO2 i napowietrzanie"))
            .arg(ph, limit, duration);
    }
    return Pick(language,
                QStringLiteral("pH %1 above the alarm limit %2 for %3: check the CO2 supply now"),
                QStringLiteral("pH %1 powyżej progu alarmowego %2 od %3: natychmiast sprawdź "
                               "dopływ CO2"))
        .arg(ph, limit, duration);
}

// Above the range the controller doses CO2 to bring the pH down; below it, O2 aeration drives
// CO2 out to bring it up. Whether that output was on tells where to look.
QString RangeFull(const AlarmDetails& d, Language language) {
    const QString ph = PhText(d);
    const QString duration = DurationText(d.durationSeconds, language);
    QString text;
    // Four texts, chosen by the side and by outputOn, the state of the controller output for that
    // side. Above with dosing on points to the CO2 supply; above with dosing off points to the CO2
    // output itself; the two below cases do the same for aeration.
    if (d.side == Side::Above) {
        text = d.outputOn
                   ? Pick(language,
                          QStringLiteral("pH %1 above the range for %2 while CO2 dosing is on: "
                                         "check the CO2 supply"),
                          QStringLiteral("pH %1 powyżej zakresu od %2 mimo włączonego dozowania "
                                         "CO2: sprawdź zapas CO2"))
                   : Pick(language,
                          QStringLiteral("pH %1 above the range for %2 and CO2 dosing is off: "
                                         "check the controller's CO2 output"),
                          QStringLiteral("pH %1 powyżej zakresu od %2, a dozowanie CO2 jest "
                                         "wyłączone: sprawdź wyjście CO2 sterownika"));
    } else {
        text = d.outputOn
                   ? Pick(language,
                          QStringLiteral("pH %1 below the range for %2 while O2 aeration is on: "
                                         "check the air pump and the CO2 valve"),
                          QStringLiteral("pH %1 poniżej zakresu od %2 mimo włączonego "
                                         "napowietrzania O2: sprawdź pompkę i zawór CO2"))
                   : Pick(language,
                          QStringLiteral("pH %1 below the range for %2 and O2 aeration is off: "
                                         "check the controller's O2 output"),
                          QStringLiteral("pH %1 poniżej zakresu od %2, a napowietrzanie O2 jest "
                                         "wyłączone: sprawdź wyjście O2 sterownika"));
    }
    // Every branch uses %1 for the pH and %2 for the duration, so a single arg call fills
    // whichever text was picked.
    return text.arg(ph, duration);
}

QString ClearedText(const AlarmDetails& d, Language language) {
    // The cause is tested before the kind. A clear forced by the keeper or by the engine repeats
    // the short text of what was active, while a clear by recovery falls through to the per-kind
    // "back again" texts below.
    if (d.clearCause == ClearCause::AlarmsDisabled) {
        return Pick(language, QStringLiteral("Alarms switched off: %1"),
                    QStringLiteral("Alarmy wyłączone: %1"))
            .arg(ShortText(d, language));
    }
    if (d.clearCause == ClearCause::LinkStopped) {
        return Pick(language, QStringLiteral("The link was switched off: %1"),
                    QStringLiteral("Połączenie wyłączone: %1"))
            .arg(ShortText(d, language));
    }
    if (d.clearCause == ClearCause::LoggingStopped) {
        return Pick(language, QStringLiteral("Logging was switched off: %1"),
                    QStringLiteral("Zapis logu wyłączony: %1"))
            .arg(ShortText(d, language));
    }
    switch (d.kind) {
        case AlarmKind::Ph:
            // The limits quoted here are alarmLowCents and alarmHighCents, both ends of the alarm
            // band, and not the limitCents that was crossed.
            return Pick(language, QStringLiteral("pH %1 back within the alarm limits %2"),
                        QStringLiteral("pH %1 znów w granicach alarmowych %2"))
                .arg(PhText(d), SpanText(d.alarmLowCents, d.alarmHighCents));
        case AlarmKind::RangeNotHeld:
            return Pick(language, QStringLiteral("pH %1 back within the range %2"),
                        QStringLiteral("pH %1 znów w zakresie %2"))
                .arg(PhText(d), SpanText(d.rangeLowCents, d.rangeHighCents));
        case AlarmKind::ControllerSilent:
            return Pick(language, QStringLiteral("The controller is sending again"),
                        QStringLiteral("Sterownik znów przysyła dane"));
        case AlarmKind::LogFailing:
            return Pick(language, QStringLiteral("Log rows are written again"),
                        QStringLiteral("Wiersze logu znów są zapisywane"));
    }
    // Reached only for a kind value outside the listed enumerators, which then yields an empty
    // string.
    return {};
}

// Errors come from the system and may hold line breaks; a stderr line must stay one line.
QString OneLine(QString text) {
    // The Unicode control category covers line feed, carriage return and tab. Each of them becomes
    // a space, so the text keeps its length and the stderr line stays one line.
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control) {
            c = QLatin1Char(' ');
        }
    }
    return text;
}

}  // namespace

QString DurationText(qint64 seconds, Language language) {
    // A negative duration, such as one computed from out-of-order instants, is shown as "0 s" and
    // never with a minus sign.
    seconds = std::max<qint64>(seconds, 0);
    if (seconds < kSecondsPerMinute) {
        return QStringLiteral("%1 s").arg(seconds);
    }
    const QString hourUnit = Pick(language, QStringLiteral("h"), QStringLiteral("godz."));
    // Below one hour the result shows minutes and seconds; from one hour on it shows hours and
    // minutes, and the seconds are dropped. For example, 90 gives "1 min 30 s", 3900 gives "1 h 5
    // min" (Polish "1 godz. 5 min"), and 3630 gives just "1 h".
    const qint64 hours = seconds / kSecondsPerHour;
    const qint64 minutes = seconds % kSecondsPerHour / kSecondsPerMinute;
    const qint64 rest = seconds % kSecondsPerMinute;
    if (hours > 0) {
        return minutes > 0 ? QStringLiteral("%1 %2 %3 min").arg(hours).arg(hourUnit).arg(minutes)
                           : QStringLiteral("%1 %2").arg(hours).arg(hourUnit);
    }
    // Below one hour minutes is at least 1 here, because seconds is at least 60.
    return rest > 0 ? QStringLiteral("%1 min %2 s").arg(minutes).arg(rest)
                    : QStringLiteral("%1 min").arg(minutes);
}

QString ShortText(const AlarmDetails& d, Language language) {
    switch (d.kind) {
        case AlarmKind::Ph:
            return PhShort(d, language);
        case AlarmKind::RangeNotHeld:
            return RangeShort(d, language);
        case AlarmKind::ControllerSilent:
            return Pick(language, QStringLiteral("No data from the controller for %1"),
                        QStringLiteral("Brak danych ze sterownika od %1"))
                .arg(DurationText(d.durationSeconds, language));
        case AlarmKind::LogFailing:
            return Pick(language, QStringLiteral("The log is not being written"),
                        QStringLiteral("Log nie jest zapisywany"));
    }
    return {};
}

QString FullText(const AlarmDetails& d, Language language) {
    switch (d.kind) {
        case AlarmKind::Ph:
            return PhFull(d, language);
        case AlarmKind::RangeNotHeld:
            return RangeFull(d, language);
        case AlarmKind::ControllerSilent:
            return Pick(language,
                        QStringLiteral("The controller has sent no status for %1 although the "
                                       "link is on: check the cable or the transmitter and the "
                                       "controller's power"),
                        QStringLiteral("Sterownik nie przysłał stanu od %1, choć połączenie jest "
                                       "włączone: sprawdź kabel lub nadajnik i zasilanie "
                                       "sterownika"))
                .arg(DurationText(d.durationSeconds, language));
        // The braces give the local variable its own scope inside the case. The system's error
        // message is appended only when there is one.
        case AlarmKind::LogFailing: {
            const QString text = Pick(language, QStringLiteral("A log row could not be written"),
                                      QStringLiteral("Nie udało się zapisać wiersza logu"));
            return d.logError.isEmpty() ? text : text + QStringLiteral(": ") + d.logError;
        }
    }
    return {};
}

QString EventText(const AlarmEvent& event, Language language) {
    switch (event.type) {
        case AlarmEvent::Type::Raised:
            return FullText(event.details, language);
        case AlarmEvent::Type::Acknowledged:
            return Pick(language, QStringLiteral("Acknowledged: %1"),
                        QStringLiteral("Potwierdzono: %1"))
                .arg(ShortText(event.details, language));
        case AlarmEvent::Type::Cleared:
            return ClearedText(event.details, language);
    }
    return {};
}

QString SeverityText(Severity severity, Language language) {
    switch (severity) {
        case Severity::None:
            return Pick(language, QStringLiteral("none"), QStringLiteral("brak"));
        case Severity::Warning:
            return Pick(language, QStringLiteral("warning"), QStringLiteral("ostrzeżenie"));
        case Severity::Critical:
            return Pick(language, QStringLiteral("critical"), QStringLiteral("krytyczny"));
    }
    return {};
}

QString FormatAlarmLine(const AlarmEvent& event) {
    // Indexed by the numeric value of event.type, so the array must follow the order of the
    // AlarmEvent::Type enumerators.
    static const char* const kVerbs[] = {"raised", "acknowledged", "cleared"};
    const QString when = QString::fromStdString(core::ShortDateText(event.time)) +
                         QLatin1Char(' ') + QString::fromStdString(core::LongTimeText(event.time));
    // The severity comes from the alarm kind, not from the event type, so an acknowledgement or a
    // clear of a critical alarm is still tagged critical.
    return QStringLiteral("%1 alarm %2 (%3): %4")
        .arg(when, QLatin1String(kVerbs[static_cast<int>(event.type)]),
             SeverityText(SeverityOf(event.Kind()), Language::English),
             OneLine(event.type == AlarmEvent::Type::Acknowledged
                         ? ShortText(event.details, Language::English)
                         : EventText(event, Language::English)));
}

}  // namespace qeb::alerts
