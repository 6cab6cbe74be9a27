/*
 * Picks a Phrase's words for a language and holds the window's language; Text gives the designed
 * words until Choose is first called, then those of the chosen language.
 */
#include "ui/language_texts.h"

#include <array>

namespace qeb::ui {

QString In(const Phrase& phrase, Language language) {
    // Any language other than Polish takes the English words.
    return QString::fromUtf8(language == Language::Polish ? phrase.polish : phrase.english);
}

void InterfaceLanguage::Choose(Language language) {
    m_language = language;
    // m_chosen never goes back to false, so designed words are not shown again.
    m_chosen = true;
    emit Changed();
}

QString InterfaceLanguage::Text(const Phrase& phrase) const {
    // A phrase without designed words gives the Polish ones before the first choice.
    if (!m_chosen && phrase.designed != nullptr) {
        return QString::fromUtf8(phrase.designed);
    }
    return In(phrase, m_language);
}

QString NoPortMessage() {
    // The first line is indented by 34 spaces.
    return QString(34, QLatin1Char(' ')) +
           QStringLiteral(
               "Brak zainstalowanych portów COM!\r\n\r\n"
               "1. Podłącz bezprzewodowy nadajnik do dowolnego USB tego komputera\r\n"
               "2. Sprawdź w Menadżeże Urządzeń, czy się poprawnie zainstalował COM");
}

QString DayName(int dayOfWeek, Language language) {
    // Both lists start on Sunday.
    static constexpr std::array<const char*, 7> kPolish{
        "Niedziela", "Poniedziałek", "Wtorek", "Środa", "Czwartek", "Piątek", "Sobota"};
    static constexpr std::array<const char*, 7> kEnglish{
        "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    const auto& names = language == Language::Polish ? kPolish : kEnglish;
    // % 7 maps QDate's 7 (Sunday) to index 0, while 1 (Monday) stays 1.
    return QString::fromUtf8(names.at(static_cast<std::size_t>(dayOfWeek % 7)));
}

}  // namespace qeb::ui
