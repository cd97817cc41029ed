#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace mirtolex_console::config {

// The folder of the log files: $XDG_STATE_HOME (else $HOME/.local/state), then
// "<bundle identifier>/logs". Fails when neither gives an absolute folder.
std::expected<std::filesystem::path, std::string> application_log_folder(
    std::string_view bundle_identifier);

}  // namespace mirtolex_console::config
