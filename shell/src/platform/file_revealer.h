#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace mirtolex_console::platform {

// Shows a file in the desktop's file manager: its folder opens with the file selected.
class FileRevealer {
  public:
    virtual ~FileRevealer() = default;
    // The error is the platform's own text.
    virtual std::expected<void, std::string> reveal(const std::filesystem::path& file) = 0;
};

// The platform's file manager, for the life of the process.
FileRevealer& system_file_revealer();

}  // namespace mirtolex_console::platform
