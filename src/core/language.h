#pragma once

namespace qeb::core {

// The two languages the program speaks; Polish as designed.
enum class Language { Polish, English };

}  // namespace qeb::core
