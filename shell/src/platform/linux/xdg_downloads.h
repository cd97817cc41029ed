#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/downloads.h"

namespace mirtolex_console::platform {

// The XDG user directory "XDG_DOWNLOAD_DIR" from "user-dirs.dirs" in the user's configuration
// folder, read on each call so a change made while the program runs is seen. Without one (no
// file, no entry, or the entry switched off) downloads go to "Downloads" in the home folder, as
// on other desktops, made when it is missing.
class XdgDownloads final : public Downloads {
  public:
    XdgDownloads(std::filesystem::path home, std::filesystem::path config_home)
        : home_(std::move(home)), config_home_(std::move(config_home)) {}

    // HOME and XDG_CONFIG_HOME (an absolute path, else "~/.config").
    static XdgDownloads from_environment();

    std::expected<std::filesystem::path, NoDownloadsFolder> folder() const override;

    // The folder that one "user-dirs.dirs" text names, if any.
    static std::optional<std::filesystem::path> parse_user_dirs(std::string_view text,
                                                                const std::filesystem::path& home);

  private:
    std::filesystem::path home_;
    std::filesystem::path config_home_;
};

}  // namespace mirtolex_console::platform
