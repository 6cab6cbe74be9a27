/*
 * Builds what an import tells the user, in Polish or English. Each message is kept as a pair of
 * UTF-8 strings and picked by language, and counts are formatted with that language's locale.
 * LogRefusalText says why one file was refused. NoLogsText names the places where no log was
 * found. ImportSummaryText joins the counts, the port the readings went to, where a stopped import
 * stopped, and each refused file, using LogRefusalText again for files that are not logs.
 */
#include "history/import_texts.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace qeb::history {
namespace {

using core::Language;

// One message in both languages, as UTF-8 literals.
struct Words {
    const char* polish;
    const char* english;
};

// Only Polish picks the Polish text; any other language gets the English one.
QString In(const Words& words, Language language) {
    return QString::fromUtf8(language == Language::Polish ? words.polish : words.english);
}

constexpr Words kNotALog{"Ten plik nie jest plikiem pomiarów programu Qeb-01:",
                         "This file is not a measurement log of Qeb-01:"};
constexpr Words kCannotOpen{"Nie można otworzyć pliku:", "The file cannot be opened:"};
constexpr Words kNoLogs{"Nie znaleziono plików pomiarów (*.csv):",
                        "No measurement logs (*.csv) were found in:"};
// %1 and %2 are files imported and files offered; %3 and %4 are readings added and readings
// already stored.
constexpr Words kImported{
    "Zaimportowane pliki: %1 z %2.\nDodane pomiary: %3; już zapisane "
    "w historii: %4.",
    "Files imported: %1 of %2.\nReadings added: %3; already in the "
    "history: %4."};
constexpr Words kImportedAs{"Zapisano je jako pomiary sterownika na porcie %1.",
                            "They were stored as the readings of the controller on %1."};
constexpr Words kImportStopped{
    "Import przerwany: plik %1 nie dodał niczego, a następnych nie "
    "czytano.",
    "Import stopped: nothing of %1 was added and the files after it "
    "were not read."};

// Digits are grouped as the chosen locale groups them, so 12345 reads as "12,345" in English.
QString Number(qlonglong value, Language language) {
    return QLocale(language == Language::Polish ? QLocale::Polish : QLocale::English)
        .toString(value);
}

}  // namespace

QString LogRefusalText(const QString& path, const trend::LogReadError& error, Language language) {
    using R = trend::LogReadError::Reason;
    const QString name = QFileInfo(path).fileName();
    // A file that cannot be opened may still be a log, so it gets its own heading rather than "not
    // a log", followed by the error's own message.
    if (error.reason() == R::CannotOpen) {
        return In(kCannotOpen, language) + QStringLiteral("\n") + name + QStringLiteral("\n\n") +
               QString::fromStdString(error.what());
    }
    QString reason;
    switch (error.reason()) {
        case R::NotLogName:
            reason = In(Words{"Nazwa pliku nie ma postaci „2016-10-01 "
                              "{183005}.csv”, jaką program nadaje plikom pomiarów.",
                              "Its name is not of the form \"2016-10-01 "
                              "{183005}.csv\" that the program gives its logs."},
                        language);
            break;
        case R::TooLarge:
            reason = In(Words{"Plik jest o wiele większy niż jakikolwiek plik "
                              "pomiarów.",
                              "It is far larger than any measurement log."},
                        language);
            break;
        case R::NoHeader:
            reason = In(Words{"Pierwszy wiersz nie jest nagłówkiem pliku pomiarów "
                              "(Time;PH;PHmin;...).",
                              "Its first line is not the header of a measurement "
                              "log (Time;PH;PHmin;...)."},
                        language);
            break;
        case R::BadRow:
            reason = (In(Words{"Wiersz %1 nie jest wierszem pomiaru.",
                               "Line %1 is not a row of readings."},
                         language))
                         .arg(error.line());
            break;
        // This case is already answered above; it is listed so the switch names every reason.
        case R::CannotOpen:
            break;
    }
    // The result is the heading, the bare file name without its folder, a blank line, then the
    // reason.
    return In(kNotALog, language) + QStringLiteral("\n") + name + QStringLiteral("\n\n") + reason;
}

QString NoLogsText(const QStringList& paths, Language language) {
    // The paths go one per line, with the platform's own separators.
    return In(kNoLogs, language) + QStringLiteral("\n") +
           QDir::toNativeSeparators(paths.join(QStringLiteral("\n")));
}

QString ImportSummaryText(const ImportReport& report, int fileCount, const QString& port,
                          const QString& stoppedFile, Language language) {
    // Example: 3 of 5 files taken, 120 readings added and 8 already stored gives "Files imported:
    // 3 of 5." and "Readings added: 120; already in the history: 8."
    QString summary = In(kImported, language)
                          .arg(Number(report.filesImported, language), Number(fileCount, language),
                               Number(report.readingsAdded, language),
                               Number(report.readingsAlreadyStored, language));
    // The port line is added only when something was stored and a port name was given, since it
    // says where those readings went.
    if (report.readingsAdded > 0 && !port.isEmpty()) {
        summary += QStringLiteral("\n") + In(kImportedAs, language).arg(port);
    }
    if (report.cancelled) {
        // `stoppedFile` is used only when the report says the import was cancelled.
        summary += QStringLiteral("\n\n") + In(kImportStopped, language).arg(stoppedFile);
    }
    // `refusals` and `refusedFiles` are matched by index. Where `refusedFiles` is shorter, or the
    // entry has no `notALog`, the store's own text is shown.
    for (std::size_t i = 0; i < report.refusals.size(); ++i) {
        const RefusedLog* refused =
            i < report.refusedFiles.size() ? &report.refusedFiles[i] : nullptr;
        // The store says why in English; a file that is no log is said in the user's
        // language, a file the history could not take as the store put it.
        summary += QStringLiteral("\n\n") +
                   (refused != nullptr && refused->notALog
                        ? LogRefusalText(refused->file, *refused->notALog, language)
                        : QString::fromStdString(report.refusals[i]));
    }
    return summary;
}

}  // namespace qeb::history
