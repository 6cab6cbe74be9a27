#pragma once

#include <QString>
#include <cstddef>
#include <string>
#include <vector>

#include "core/sleeper.h"
#include "settings/settings_record.h"

namespace qeb::settings {

// A real settings file is about 30 bytes; anything much larger is not one, and its lines would
// each cost a pause.
inline constexpr qint64 kSettingsFileLimitBytes = 4096;
// The editors need fields 1-8.
inline constexpr int kSettingsFileMinLines = 8;
// The pause after each line written, and after each loaded line handed to the receive buffer, as
// the controller's own tools did.
inline constexpr int kSettingsLinePauseMs = 1;

// Writes fields 1-10 of `record`, one per CR LF line, replacing the file. Throws core::FileError.
void SaveSettingsFile(const QString& path, const SettingsRecord& record, core::Sleeper& sleeper);

struct LoadedSettings {
    SettingsValues values;  // for the editors
    // Every line of the file, without line ends, for the receive buffer.
    std::vector<std::string> lines;
};

// Reads and checks the whole file: a file that cannot be read, is larger than
// kSettingsFileLimitBytes, has fewer than kSettingsFileMinLines lines or holds a line the editors
// need that is not a whole number is refused with core::FileError or core::ConversionError, and
// `record` is unchanged. Otherwise fields 1-10 of `record` get the first ten lines.
LoadedSettings LoadSettingsFile(const QString& path, SettingsRecord& record);

}  // namespace qeb::settings
