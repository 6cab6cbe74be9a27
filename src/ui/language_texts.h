#pragma once

#include <QObject>
#include <QString>

#include "core/language.h"

namespace qeb::ui {

using Language = core::Language;

// A text the user sees, in both languages. `designed` is what the window shows before any
// language has been applied, where the drawn window differs from its Polish words.
struct Phrase {
    const char* polish;
    const char* english;
    const char* designed = nullptr;
};

QString In(const Phrase& phrase, Language language);

// The window's language. Every panel asks it for its words and listens for a change; the flags
// show it. Polish as designed, until the start-up or a flag chooses one.
class InterfaceLanguage : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    Language Current() const { return m_language; }
    bool IsPolish() const { return m_language == Language::Polish; }
    // Every listener sets its words again, also when `language` is already the current one.
    void Choose(Language language);
    // Before the first choice, the designed words.
    QString Text(const Phrase& phrase) const;

signals:
    void Changed();

private:
    Language m_language = Language::Polish;
    bool m_chosen = false;
};

// Shown when the system lists no serial port at all; Polish in both languages, as designed.
QString NoPortMessage();

// `dayOfWeek` counts as QDate does: 1 Monday .. 7 Sunday.
QString DayName(int dayOfWeek, Language language);

namespace texts {

inline constexpr Phrase kLanguageCode{"PL", "EN"};
inline constexpr Phrase kLanguageName{"polski", "english"};
inline constexpr Phrase kWirelessHint{"Połączenie bezprzewodowe", "Wireless connection"};
inline constexpr Phrase kCableHint{"Połączenie kablowe", "Cable connection"};
inline constexpr Phrase kRestartHint{"Restart urządzenia", "Reset device", "Restart zdalny"};
inline constexpr Phrase kRefreshHint{"Odśwież COM", "Refresh COM"};
inline constexpr Phrase kPortHint{
    "Wybierz port do którego podłączone urządzenie",
    "Choose the port that is connected to device - usually the highest number in the list", ""};
inline constexpr Phrase kDisconnectHint{"Rozłącz ...", "Disconnect ..."};
inline constexpr Phrase kConnectHint{"Połącz ...", "Connect ..."};
inline constexpr Phrase kFetchHint{"Pobierz ustawienia z urządzenia",
                                   "Get settings from the Controller"};
inline constexpr Phrase kFactoryHint{"Przywróć ustawienia domyślne (fabryczne)",
                                     "Restore default settings"};
inline constexpr Phrase kSendHint{"Wyślij ustawienia do urządzenia",
                                  "Send settings to the Controller"};
inline constexpr Phrase kSaveHint{"Zachowaj ustawienia do pliku", "Save settings to file"};
inline constexpr Phrase kLoadHint{"Pobierz ustawienia z pliku", "Get settings from file"};
inline constexpr Phrase kBrightnessHint{"Jasność podświetlenia LCD", "Backlight brightness of LCD"};
inline constexpr Phrase kContrastHint{"Kontrast LCD", "Contrast of LCD"};
inline constexpr Phrase kKhHint{"Twardość węglanowa wody TWW (KH)",
                                "Carbonate Hardness of the Water"};
inline constexpr Phrase kAlarmHint{"Próg alarmu obliczany jako (PHmin-ALARM oraz PHmax+ALARM)",
                                   "Alarm treshold calculated as (PHmin-ALARM and PHmax+ALARM)"};
inline constexpr Phrase kPhMinHint{"PH minimalne zakresu", "Minimum of PH Range"};
inline constexpr Phrase kPhMaxHint{"PH maksymalne zakresu", "Maximum of PH Range"};
inline constexpr Phrase kLogHint{"Zapisz do pliku Excela w formacie CSV",
                                 "Save to Excel file in CSV type"};
inline constexpr Phrase kShowFolderHint{"Pokaż folder z plikiem Excela",
                                        "Show directory with Excel file"};
inline constexpr Phrase kTrendHint{"Wykres pH", "pH chart"};
inline constexpr Phrase kRangeCaption{"ZAKRES", "RANGE"};
inline constexpr Phrase kAlarmCaption{"PRÓG ALARMU", "ALARM PH"};
inline constexpr Phrase kKhCaption{"TWW (KH) WODY", "KH of WATER"};
inline constexpr Phrase kBrightnessCaption{"JAS", "BRI", "BRI"};
inline constexpr Phrase kContrastCaption{"KON", "CON", "CON"};
inline constexpr Phrase kSettingsFileCaption{" Plik z konfiguracją ", " Configuration file "};
inline constexpr Phrase kDayHint{"dziś jest ...", "today is ..."};
inline constexpr Phrase kDateHint{"data ...", "date ..."};
inline constexpr Phrase kTimeHint{"obecna godzina ...", "now its ..."};

inline constexpr Phrase kFactoryResetQuestion{
    "Czy jesteś pewnien, że chcesz przywrócić ustawienia domyślne (fabryczne)?\r\n\r\n"
    "Bieżące ustawienia będą wykasowane ...",
    "Are you sure, You want to restore the default values?\r\n\r\nCurrent settings will be lost "
    "..."};
inline constexpr Phrase kFactoryResetNotice{
    "Po przywróceniu ustawień domyślnych, do poprawnej pracy urządzenia WYMAGANA jest "
    "kalibracja!",
    "After restore the default settings, REQUIRE probe calibration process!"};

}  // namespace texts
}  // namespace qeb::ui
