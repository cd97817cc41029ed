#include <fstream>
#include <sstream>
#include <system_error>

#include "local_sessions/git.h"
#include "local_sessions/text.h"

namespace mirtolex_console::local_sessions::git {
namespace {

namespace fs = std::filesystem;

std::optional<std::string> read_text(const fs::path& path) {
    std::ifstream in{path, std::ios::binary};
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    // These files are text; bytes that are not UTF-8 make the file unreadable as such.
    std::string contents = std::move(out).str();
    if (!text::is_valid_utf8(contents)) return std::nullopt;
    return contents;
}

std::optional<std::string_view> gitdir_line(std::string_view contents) {
    while (!contents.empty()) {
        const std::size_t end = contents.find('\n');
        std::string_view line = contents.substr(0, end);
        contents.remove_prefix(end == std::string_view::npos ? contents.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with("gitdir:")) return text::trim(line.substr(7));
    }
    return std::nullopt;
}

// The configuration file of the repository a ".git" file points to.
std::optional<fs::path> config_of_linked(const fs::path& dot_git) {
    const auto contents = read_text(dot_git);
    if (!contents) return std::nullopt;
    const auto gitdir_text = gitdir_line(*contents);
    if (!gitdir_text) return std::nullopt;
    const fs::path git_folder = dot_git.parent_path() / fs::path{std::string{*gitdir_text}};
    if (const auto common = read_text(git_folder / "commondir")) {
        return git_folder / fs::path{std::string{text::trim(*common)}} / "config";
    }
    return git_folder / "config";
}

// The git configuration file for `folder` or one of its parents; nothing when there is none
// or a ".git" file on the way cannot be followed.
std::optional<fs::path> find_config(fs::path folder) {
    folder = folder.lexically_normal();
    if (folder.has_relative_path() && !folder.has_filename()) folder = folder.parent_path();
    for (int searched = 0; searched < max_folders_searched; ++searched) {
        const fs::path dot_git = folder / ".git";
        std::error_code error;
        const fs::file_status status = fs::status(dot_git, error);
        if (!error && fs::exists(status)) {
            if (fs::is_directory(status)) return dot_git / "config";
            return config_of_linked(dot_git);
        }
        const fs::path parent = folder.parent_path();
        if (parent == folder || parent.empty()) break;
        folder = parent;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> github_repository(const std::filesystem::path& folder) {
    const auto config = find_config(folder);
    if (!config) return std::nullopt;
    const auto config_text = read_text(*config);
    if (!config_text) return std::nullopt;
    const auto url = remote_url(*config_text);
    if (!url) return std::nullopt;
    return github_owner_and_name(*url);
}

}  // namespace mirtolex_console::local_sessions::git
