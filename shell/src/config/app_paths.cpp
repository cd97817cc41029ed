/*
 * Works out the per-user folders for logs and for the web view's data and cache. The public
 * functions share one helper, which picks a base folder from the environment and appends the
 * bundle identifier. These functions only compute paths and create nothing on disk.
 */
#include "config/app_paths.h"

#include <cstdlib>

namespace mirtolex_console::config {

namespace {

// Relative values are ignored, as the XDG base-directory rules ask.
std::filesystem::path absolute_from_environment(const char* name) {
    const char* value = std::getenv(name);
    // An empty variable starts with the terminating zero, so it counts as unset, just like a
    // relative value.
    if (!value || value[0] != '/') return {};
    return value;
}

// `variable`, else `fallback` under the home folder; then the bundle identifier.
std::expected<std::filesystem::path, std::string> user_folder(const char* variable,
                                                              std::string_view fallback,
                                                              std::string_view bundle_identifier,
                                                              std::string_view what) {
    auto base = absolute_from_environment(variable);
    // HOME is read only when the XDG variable gave nothing, so a missing home folder does no harm
    // while that variable is absolute.
    if (base.empty()) {
        const auto home = absolute_from_environment("HOME");
        if (home.empty())
            return std::unexpected("unable to resolve the " + std::string(what) +
                                   ": no home folder");
        base = home / fallback;
    }
    // With XDG_STATE_HOME=/s and identifier a.b this gives /s/a.b; with just HOME=/h it gives
    // /h/.local/state/a.b.
    return base / bundle_identifier;
}

}  // namespace

std::expected<std::filesystem::path, std::string> application_log_folder(
    std::string_view bundle_identifier) {
    auto state = user_folder("XDG_STATE_HOME", ".local/state", bundle_identifier, "log folder");
    if (!state) return state;
    return *state / "logs";
}

std::expected<WebsiteDataFolders, std::string> website_data_folders(
    std::string_view bundle_identifier) {
    auto data =
        user_folder("XDG_DATA_HOME", ".local/share", bundle_identifier, "website data folder");
    // The error is wrapped again because the two results hold different value types. If one of the
    // folders can't be resolved, neither is returned.
    if (!data) return std::unexpected(data.error());
    auto cache = user_folder("XDG_CACHE_HOME", ".cache", bundle_identifier, "website cache folder");
    if (!cache) return std::unexpected(cache.error());
    return WebsiteDataFolders{std::move(*data), std::move(*cache)};
}

}  // namespace mirtolex_console::config
