/*
 * Works out, from the environment alone, where the fallback file may lie, best place first.
 * Nothing here touches the disk, so a returned folder need not exist.
 */
#include "secure_storage/storage_folders.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace mirtolex_console::secure_storage {

namespace {

std::optional<std::filesystem::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    std::filesystem::path path(value);
    if (!path.is_absolute()) return std::nullopt;  // relative XDG values are to be ignored
    return path;
}

std::optional<std::filesystem::path> user_data_folder() {
    if (auto data = absolute_env("XDG_DATA_HOME")) return data;
    // With HOME=/home/u and no usable XDG_DATA_HOME this gives /home/u/.local/share.
    if (auto home = absolute_env("HOME")) return *home / ".local" / "share";
    return std::nullopt;
}

}  // namespace

std::vector<std::filesystem::path> default_storage_folders(std::string_view bundle_identifier) {
    std::vector<std::filesystem::path> folders;
    const auto data = user_data_folder();
    // An empty identifier would append no folder name and yield the shared data folder itself.
    if (data && !bundle_identifier.empty())
        folders.push_back(*data / std::string(bundle_identifier));
    if (data) folders.push_back(*data / "mirtolex-console");
    if (auto home = absolute_env("HOME")) folders.push_back(*home / ".mirtolex-console");
    return folders;
}

}  // namespace mirtolex_console::secure_storage
