#pragma once

#include <QString>
#include <QStringList>

#include "core/language.h"
#include "options/options.h"

namespace qeb::options {

// The sensible bounds of the numbers; a value outside them is a typo or a misunderstanding.
inline constexpr int kPhDelayMaxSeconds = 3600;
inline constexpr int kRangeDelayMaxMinutes = 24 * 60;
// The device sends a frame every second or two; less than this would call one late frame a
// silence.
inline constexpr int kSilentAfterMinSeconds = 10;
inline constexpr int kSilentAfterMaxSeconds = 3600;
inline constexpr int kKeepReadingsMinDays = 1;
inline constexpr int kKeepReadingsMaxDays = 3650;
inline constexpr int kPortMin = 1;
inline constexpr int kPortMax = 65535;
inline constexpr int kPublishIntervalMaxSeconds = 3600;

struct OptionsRead {
    Options options;
    // One text per value that could not be used, naming the file, [group] key and the value
    // (never a password), and per value used though perhaps not as meant (naming the key only);
    // empty when everything was fine or the file does not exist.
    QStringList warnings;
};

// Never throws and never fails: whatever could not be read is the default, with a warning. A
// refused keep_readings_days, or a file that exists but cannot be read, gives kKeepEveryReading.
OptionsRead ReadOptionsFile(const QString& path, core::Language language);

// The problems the Options dialog shows before it saves, one text each; empty when the value
// can be saved.
QStringList ValidationErrors(const Options& options, core::Language language);

// Replaces the file in one step, keeping every line it does not set (other groups and keys,
// comments). kKeepEveryReading leaves keep_readings_days as the file has it, or empty, so that
// it never reads back as a number of days. A file with a password is readable by its owner only.
// Throws core::FileError and leaves the old file as it was.
void WriteOptionsFile(const QString& path, const Options& options);

}  // namespace qeb::options
