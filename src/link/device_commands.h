#pragma once

#include <cstddef>
#include <string_view>

namespace qeb::link {

// Everything the program tells the controller is one of these 32 digits, with no line end and no
// reply; the device answers only through its later status frames. The settings command is built
// from the settings record (settings/settings_command.h).
inline constexpr std::size_t kCommandLengthChars = 32;
inline constexpr std::string_view kFactoryResetCommand = "22222222222222222222222222222222";
inline constexpr std::string_view kRestartCommand = "33333333333333333333333333333333";

}  // namespace qeb::link
