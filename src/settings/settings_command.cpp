/*
 * Checks that every file field of a record is one to three digits before changing anything, then
 * pads each field with leading zeros in place and joins the fields, followed by the command code,
 * into one command string.
 */
#include "settings/settings_command.h"

#include <algorithm>

#include "core/errors.h"
#include "link/device_commands.h"

namespace qeb::settings {
namespace {

bool FitsField(const std::string& field) {
    return !field.empty() && field.size() <= kSettingsFieldDigits &&
           std::all_of(field.begin(), field.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string SettingsCommand(SettingsRecord& record) {
    for (int i = 0; i < SettingsRecord::kFileFieldCount; ++i) {
        const std::string& field = record.Field(i);
        if (!FitsField(field)) {
            throw core::ConversionError("'" + field + "' is not a valid settings value");
        }
    }
    record.CommandCode = kSettingsCommandCode;
    std::string command;
    command.reserve(link::kCommandLengthChars);
    for (int i = 0; i < SettingsRecord::kFileFieldCount; ++i) {
        std::string& field = record.Field(i);
        // The check above keeps the size between one and three, so the unsigned count cannot wrap.
        // For example, "7" gets two zeros and becomes "007", while "120" gets none.
        field.insert(0, kSettingsFieldDigits - field.size(), '0');
        command += field;
    }
    command += record.CommandCode;
    return command;
}

}  // namespace qeb::settings
