#include "config/app_paths.h"

#include <cstdlib>

namespace mirtolex_console::config {

namespace {

// Relative values are ignored, as the XDG base-directory rules ask.
std::filesystem::path absolute_from_environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || value[0] != '/') return {};
    return value;
}

}  // namespace

std::expected<std::filesystem::path, std::string> application_log_folder(
    std::string_view bundle_identifier) {
    auto state = absolute_from_environment("XDG_STATE_HOME");
    if (state.empty()) {
        const auto home = absolute_from_environment("HOME");
        if (home.empty())
            return std::unexpected("unable to resolve the log folder: no home folder");
        state = home / ".local" / "state";
    }
    return state / bundle_identifier / "logs";
}

}  // namespace mirtolex_console::config
