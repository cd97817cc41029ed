#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace mirtolex_console::local_sessions::git {

// A folder and its parents up to this many are searched for a repository.
inline constexpr int max_folders_searched = 32;

// The URL of the "origin" remote in a git configuration file's text, else the first remote URL
// in file order.
std::optional<std::string> remote_url(std::string_view config_text);

// "owner/name" of a GitHub remote URL, in the scheme form or the short "user@host:path" form.
std::optional<std::string> github_owner_and_name(std::string_view url);

// "owner/name" of the GitHub repository that holds `folder`. Reads the repository's files
// directly, so it answers for any owner of the files and for linked worktrees.
std::optional<std::string> github_repository(const std::filesystem::path& folder);

}  // namespace mirtolex_console::local_sessions::git
