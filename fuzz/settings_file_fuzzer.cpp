// A settings file's bytes through the loader, and its lines on into the receive buffer as the
// window hands them. A file is either taken whole or refused with one of the program's own
// errors, leaving the record exactly as it was.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/decimal_comma.h"
#include "core/errors.h"
#include "fuzz_check.h"
#include "link/frame_receiver.h"
#include "settings/settings_file.h"
#include "settings/settings_record.h"

namespace {

using qeb::settings::SettingsRecord;

// The receive buffer after a load: every line of the file ended by CR LF, after the reset text.
// A lone LF ends a line as CR LF does, and a last line without a line end still counts.
std::string ExpectedReceiveBuffer(std::string_view bytes) {
    std::string text(qeb::link::FrameReceiver::kResetText);
    std::size_t lineStart = text.size();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n') {
            text += bytes[i];
            continue;
        }
        if (text.size() == lineStart || text.back() != '\r') {
            text += '\r';
        }
        text += '\n';
        lineStart = text.size();
    }
    if (text.size() != lineStart) {
        if (text.back() != '\r') {
            text += '\r';
        }
        text += '\n';
    }
    return text;
}

bool IsWholeNumber(const std::string& text) {
    try {
        qeb::core::ParseInteger(text);
        return true;
    } catch (const qeb::core::ConversionError&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const qeb::fuzz::InputFile files;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const QString path = files.Write(QStringLiteral("ustawienia.qeb"), bytes);

    // The state a loaded file meets: the record of an earlier send, half a frame received.
    SettingsRecord record = qeb::settings::BuildSettingsRecord(qeb::settings::kFactorySettings);
    record.CommandCode = "1";
    const SettingsRecord recordBefore = record;

    qeb::settings::LoadedSettings loaded;
    try {
        loaded = qeb::settings::LoadSettingsFile(path, record);
    } catch (const qeb::core::QebError& error) {
        QEB_FUZZ_CHECK(std::string_view(error.what()).size() > 0);
        QEB_FUZZ_CHECK(record == recordBefore);
        return 0;
    }
    const qeb::settings::SettingsValues& values = loaded.values;

    QEB_FUZZ_CHECK(size <= static_cast<std::size_t>(qeb::settings::kSettingsFileLimitBytes));
    qeb::link::FrameReceiver receiver;
    receiver.Append("-\r\n7,05\r\n6,9");
    receiver.ResetReceiveBuffer();
    for (const std::string& line : loaded.lines) {
        receiver.AppendLine(line);
    }
    QEB_FUZZ_CHECK(receiver.ReceiveBuffer() == ExpectedReceiveBuffer(bytes));
    const int lines = receiver.LineCount() - 1;
    QEB_FUZZ_CHECK(lines == static_cast<int>(loaded.lines.size()));
    QEB_FUZZ_CHECK(lines >= qeb::settings::kSettingsFileMinLines);
    QEB_FUZZ_CHECK(record.CommandCode == recordBefore.CommandCode);
    for (int i = 0; i < qeb::settings::kSettingsFileMinLines; ++i) {
        QEB_FUZZ_CHECK(IsWholeNumber(record.Field(i)));
    }
    if (lines < SettingsRecord::kFileFieldCount) {
        for (int i = lines; i < SettingsRecord::kFileFieldCount; ++i) {
            QEB_FUZZ_CHECK(record.Field(i) == recordBefore.Field(i));
        }
    }
    for (long double value : {values.PHmin, values.PHmax, values.Alarm, values.KH,
                              values.Brightness, values.Contrast}) {
        QEB_FUZZ_CHECK(std::isfinite(value));
    }
    QEB_FUZZ_CHECK(values.Brightness ==
                   static_cast<long double>(qeb::core::ParseInteger(record.Brightness)));
    QEB_FUZZ_CHECK(values.KH == static_cast<long double>(qeb::core::ParseInteger(record.KH)));
    return 0;
}
