// An options file's bytes through the reader the window and the headless monitor use. Whatever
// the file holds, every value read is one the dialog would accept (or every reading is kept, with
// a warning that says so), each warning names the file, and what was read comes back the same
// after the dialog writes it over the file.

#include <QString>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "options/options_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qeb::fuzz::InputFile files;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString path = files.Write(QString::fromLatin1(qeb::options::kOptionsFileName), bytes);

    const qeb::options::OptionsRead read =
        qeb::options::ReadOptionsFile(path, qeb::core::Language::English);
    for (const QString& warning : read.warnings) {
        QEB_FUZZ_CHECK(warning.contains(path));
    }
    // Keeping every reading is no value the dialog saves, but what a refused one gives; it is
    // never silent.
    qeb::options::Options checked = read.options;
    const bool keepsEverything =
        read.options.history.keepReadingsDays == qeb::options::kKeepEveryReading;
    if (keepsEverything) {
        QEB_FUZZ_CHECK(
            !read.warnings.filter(QStringLiteral("every reading is kept"), Qt::CaseInsensitive)
                 .isEmpty());
        checked.history.keepReadingsDays = qeb::options::kKeepReadingsMinDays;
    }
    QEB_FUZZ_CHECK(qeb::options::ValidationErrors(checked, qeb::core::Language::English).isEmpty());

    // A password is never repeated back, whatever else the file held. The file's own text may
    // spell the password this check appends (a value in quotes has its escapes undone), so a
    // warning that holds it counts as a leak only when the same file with another password does
    // not hold it as often.
    const auto warningsWithPassword = [&](std::string_view password) {
        std::string withSecret(bytes);
        withSecret += "\n[Mqtt]\npassword=";
        withSecret += password;
        withSecret += '\n';
        const QString secretPath =
            files.Write(QStringLiteral("secret.ini"), std::string_view(withSecret));
        return qeb::options::ReadOptionsFile(secretPath, qeb::core::Language::English)
            .warnings.join(QLatin1Char('\n'));
    };
    static constexpr std::string_view kSecret = "Zq8-never-echoed-7Kp";
    static constexpr std::string_view kOtherSecret = "Wm3-not-this-one-5Tx";
    const QString secret = QString::fromLatin1(kSecret.data(), kSecret.size());
    const QString shown = warningsWithPassword(kSecret);
    if (shown.contains(secret)) {
        QEB_FUZZ_CHECK(shown.count(secret) <= warningsWithPassword(kOtherSecret).count(secret));
    }

    // Over the file it was read from, as the dialog saves. What the writer sets reads back
    // without a word; only a kept "keep every reading" and lines that are neither a group, a
    // key nor a comment, left as the user wrote them, still have theirs.
    qeb::options::WriteOptionsFile(path, read.options);
    const qeb::options::OptionsRead reread =
        qeb::options::ReadOptionsFile(path, qeb::core::Language::English);
    QEB_FUZZ_CHECK(reread.options == read.options);
    for (const QString& warning : reread.warnings) {
        const bool keptEverything =
            keepsEverything && warning.contains(QStringLiteral("[History] keep_readings_days = "));
        const bool strayLines = warning.contains(QStringLiteral("line(s) are neither"));
        QEB_FUZZ_CHECK(keptEverything || strayLines);
    }
    return 0;
}
