#pragma once

#include <filesystem>
#include <optional>

namespace mirtolex_console::platform {

// Where the user's downloads go.
class Downloads {
  public:
    virtual ~Downloads() = default;
    // Nothing when the user has no downloads folder configured.
    virtual std::optional<std::filesystem::path> folder() const = 0;
};

// The platform's downloads folder, for the life of the process.
const Downloads& user_downloads();

}  // namespace mirtolex_console::platform
