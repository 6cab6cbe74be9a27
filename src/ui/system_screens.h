#pragma once

#include "app/start_up.h"

namespace qeb::ui {

// The monitors of this desktop, the primary one first.
app::Screens SystemScreens();

}  // namespace qeb::ui
