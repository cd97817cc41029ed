/*
 * Picks the threshold a record must reach from its target: the configured level for the
 * application's own targets, the fixed global level for others.
 */
#include "logger/level_filter.h"

namespace mirtolex_console::logger {

namespace {
constexpr std::string_view application_root = "mirtolex_console";
}

bool is_application_target(std::string_view target) {
    if (!target.starts_with(application_root)) return false;
    const auto rest = target.substr(application_root.size());
    // What follows the root must be empty or start a sub-target: "mirtolex_console_x" leaves "_x"
    // and is refused.
    return rest.empty() || rest.starts_with("::");
}

bool LevelFilter::passes(Level level, std::string_view target) const {
    const Level threshold = is_application_target(target) ? app_level_ : global_level;
    return level >= threshold;
}

}  // namespace mirtolex_console::logger
