/*
 * Writes the autofill default for the configured bundle identifier only while the key has no
 * value, so a stored true or false survives.
 */
#include "bootstrap/macos.h"

#include "config/flavour.h"
#include "logger/logger.h"
#include "platform/file_user_defaults.h"

namespace mirtolex_console::bootstrap::macos {

namespace {
constexpr std::string_view autofill_key = "NSAutoFillHeuristicControllerEnabled";
}

void disable_macos_autofill_heuristics(platform::UserDefaults* defaults) {
    if (defaults == nullptr || defaults->has_value(autofill_key)) return;
    // A failed store is logged and startup goes on; the key then stays unset for the next launch
    // to try.
    if (auto stored = defaults->set_bool(autofill_key, false); !stored) {
        logger::warn("mirtolex_console::bootstrap", stored.error());
    }
}

void disable_macos_autofill_heuristics() {
    auto path = platform::FileUserDefaults::standard_path(config::flavour().bundle_identifier);
    if (!path) return;
    auto defaults = platform::FileUserDefaults::open(*path);
    disable_macos_autofill_heuristics(defaults.get());
}

}  // namespace mirtolex_console::bootstrap::macos
