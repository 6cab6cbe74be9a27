#pragma once

#include "preferences/start_up.h"

namespace qeb::ui {

// The monitors of this desktop, the primary one first.
preferences::Screens SystemScreens();

}  // namespace qeb::ui
