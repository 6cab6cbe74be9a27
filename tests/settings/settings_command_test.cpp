/*
 * Checks SettingsCommand, which pads each field of a SettingsRecord to a fixed width, in place,
 * and joins them into a device message of link::kCommandLengthChars characters. It also checks the
 * two fixed messages. RecordKeepsThePaddedValues shows the layout: brightness, contrast, pH
 * maximum whole part and hundredths, pH minimum whole part and hundredths, alarm, KH and two
 * spares, three digits each, then a two-character code.
 */
#include "settings/settings_command.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "link/device_commands.h"

namespace qeb::settings {
namespace {

// The arguments come in BuildSettingsRecord's order, which differs from the field order of the
// padded message.
SettingsRecord Record(long double phMin, long double phMax, long double alarm, long double kh,
                      long double brightness, long double contrast) {
    return BuildSettingsRecord({phMin, phMax, alarm, kh, brightness, contrast});
}

TEST(DeviceCommands, SettingsCommandIsPaddedFieldByField) {
    const struct {
        const char* shows;
        SettingsRecord record;
        std::string command;
    } cases[] = {
        {"the example", Record(6.90L, 7.10L, 0.20L, 0, 100, 14),
         "10001400701000609002000000000011"},
        {"lower bound 4,05", Record(4.05L, 7.10L, 0.20L, 0, 100, 14),
         "10001400701000400502000000000011"},
        {"alarm 2,50, brightness 5, contrast 25", Record(6.90L, 7.10L, 2.50L, 20, 5, 25),
         "00502500701000609025002000000011"},
        {"all at their lowest", Record(4.00L, 4.10L, 0, 0, 0, 0),
         "00000000401000400000000000000011"},
    };
    // Tracing case three: brightness 5 and contrast 25 become 005 and 025 at the front, alarm 2,50
    // becomes 250 and KH 20 becomes 020.
    for (auto c : cases) {
        const std::string command = SettingsCommand(c.record);
        EXPECT_EQ(command, c.command) << c.shows;
        EXPECT_EQ(command.size(), link::kCommandLengthChars) << c.shows;
    }
    SettingsRecord record = Record(4.05L, 7.10L, 2.50L, 0, 5, 25);
    const std::string command = SettingsCommand(record);
    // The offsets follow from the three-digit fields: characters 12 to 17 are the pH minimum's
    // whole part and hundredths, and characters 18 to 20 are the alarm.
    EXPECT_EQ(command.substr(12, 6), "004005");
    EXPECT_EQ(command.substr(18, 3), "250");
}

TEST(DeviceCommands, RecordKeepsThePaddedValues) {
    SettingsRecord record = Record(6.05L, 7.10L, 0.20L, 4, 100, 14);
    // SettingsCommand writes the padded text back into the record it is given, so afterwards the
    // record compares equal to the padded list.
    SettingsCommand(record);
    EXPECT_EQ(record, (SettingsRecord{"100", "014", "007", "010", "006", "005", "020", "004", "000",
                                      "000", "11"}));
    EXPECT_EQ(SettingsCommand(record), "10001400701000600502000400000011")
        << "padding twice changes nothing";
}

TEST(DeviceCommands, FieldThatWouldShiftTheMessageIsRefused) {
    // 1000 needs four digits, and the other texts are empty or not plain digits, so none fits a
    // three-character field. The record must be left exactly as it was when the call throws.
    for (const char* bad : {"1000", "", "-5", "1,5", " 7"}) {
        SettingsRecord record = Record(6.90L, 7.10L, 0.20L, 0, 100, 14);
        record.KH = bad;
        const SettingsRecord before = record;
        EXPECT_THROW(SettingsCommand(record), core::ConversionError) << "'" << bad << "'";
        EXPECT_EQ(record, before) << "'" << bad << "'";
    }
}

TEST(DeviceCommands, FixedMessages) {
    // Factory reset and restart are each 32 repeats of one digit, the same length as a settings
    // message.
    EXPECT_EQ(link::kFactoryResetCommand, std::string(32, '2'));
    EXPECT_EQ(link::kRestartCommand, std::string(32, '3'));
}

}  // namespace
}  // namespace qeb::settings
