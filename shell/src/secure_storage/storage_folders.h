#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
#include <vector>

namespace mirtolex_console::secure_storage {

// The folders that may hold "secure.json", best first; worked out anew on every access.
using FolderCandidates = std::function<std::vector<std::filesystem::path>()>;

// The application data folder for the bundle identifier, the per-user data folder plus
// "mirtolex-console", and the home folder plus ".mirtolex-console"; each is left out when the
// environment cannot tell it.
std::vector<std::filesystem::path> default_storage_folders(std::string_view bundle_identifier);

}  // namespace mirtolex_console::secure_storage
