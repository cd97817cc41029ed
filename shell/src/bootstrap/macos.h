#pragma once

#include "platform/user_defaults.h"

namespace mirtolex_console::bootstrap::macos {

// Stores NO under "NSAutoFillHeuristicControllerEnabled" once, when the key has no value; a
// value set by the user or an earlier launch is left alone. Runs before any web view exists.
void disable_macos_autofill_heuristics();

// The same step over a given defaults object (nullptr: nothing to do).
void disable_macos_autofill_heuristics(platform::UserDefaults* defaults);

}  // namespace mirtolex_console::bootstrap::macos
