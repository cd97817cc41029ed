#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace mirtolex_console::config {

// Every per-user folder of a build is named by its bundle identifier, so the flavours never
// share logs, settings or the page's storage. Each fails when neither its XDG variable nor
// $HOME gives an absolute folder.

// The folder of the log files: $XDG_STATE_HOME (else $HOME/.local/state), then
// "<bundle identifier>/logs".
std::expected<std::filesystem::path, std::string> application_log_folder(
    std::string_view bundle_identifier);

// The web view's own storage (local storage, databases, caches).
struct WebsiteDataFolders {
    std::filesystem::path data;   // $XDG_DATA_HOME (else $HOME/.local/share), then the identifier
    std::filesystem::path cache;  // $XDG_CACHE_HOME (else $HOME/.cache), then the identifier
};

std::expected<WebsiteDataFolders, std::string> website_data_folders(
    std::string_view bundle_identifier);

}  // namespace mirtolex_console::config
