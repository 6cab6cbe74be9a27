// An options file's bytes through the reader the window and the headless monitor use. Whatever
// the file holds, every value read is one the dialog would accept, each warning names the file,
// and what was read comes back the same after the dialog writes it.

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
    QEB_FUZZ_CHECK(
        qeb::options::ValidationErrors(read.options, qeb::core::Language::English).isEmpty());
    for (const QString& warning : read.warnings) {
        QEB_FUZZ_CHECK(warning.contains(path));
    }

    // A password is never repeated back, whatever else the file held. The input's own password
    // may be "se", which "false" contains, so the check uses a password of its own that no
    // warning text could hold unless the password was quoted.
    static constexpr std::string_view kSecret = "Zq8-never-echoed-7Kp";
    if (bytes.find(kSecret) == std::string_view::npos) {
        std::string withSecret(bytes);
        withSecret += "\n[Mqtt]\npassword=";
        withSecret += kSecret;
        withSecret += '\n';
        const QString secretPath =
            files.Write(QStringLiteral("secret.ini"), std::string_view(withSecret));
        const qeb::options::OptionsRead secretRead =
            qeb::options::ReadOptionsFile(secretPath, qeb::core::Language::English);
        const QString secret = QString::fromLatin1(kSecret.data(), kSecret.size());
        for (const QString& warning : secretRead.warnings) {
            QEB_FUZZ_CHECK(!warning.contains(secret));
        }
    }

    const QString again = files.Path(QStringLiteral("again.ini"));
    qeb::options::WriteOptionsFile(again, read.options);
    const qeb::options::OptionsRead reread =
        qeb::options::ReadOptionsFile(again, qeb::core::Language::English);
    QEB_FUZZ_CHECK(reread.warnings.isEmpty());
    QEB_FUZZ_CHECK(reread.options == read.options);
    return 0;
}
