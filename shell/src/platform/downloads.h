#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace mirtolex_console::platform {

// Why there is no folder to save a download into.
struct NoDownloadsFolder {
    // Empty when the user has none at all (no home folder); else why it could not be made.
    std::string cause;
};

// Where the user's downloads go.
class Downloads {
  public:
    virtual ~Downloads() = default;
    virtual std::expected<std::filesystem::path, NoDownloadsFolder> folder() const = 0;
};

// The sentence a failed save gives for a missing folder: `save_failed` leads the one for a folder
// that could not be made ("The file could not be saved: ").
inline std::string no_downloads_folder_text(const NoDownloadsFolder& why,
                                            std::string_view save_failed) {
    if (why.cause.empty()) return "There is no downloads folder to save into.";
    return std::string(save_failed) + why.cause;
}

// The platform's downloads folder, for the life of the process.
const Downloads& user_downloads();

}  // namespace mirtolex_console::platform
