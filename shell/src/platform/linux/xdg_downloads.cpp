/*
 * Finds the folder downloads go to. `from_environment` fixes the home and configuration folders
 * once; each `folder` call then reads the user's settings text afresh, passes it to
 * `parse_user_dirs`, and falls back to a folder in the home when that yields nothing. Lines that
 * cannot be understood are skipped, so they never cause an error.
 */
#include "platform/linux/xdg_downloads.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mirtolex_console::platform {
namespace {

constexpr std::string_view kKey = "XDG_DOWNLOAD_DIR";
constexpr std::string_view kHomePrefix = "$HOME";
constexpr std::string_view kUsualFolder = "Downloads";

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    // A carriage return is stripped as well, because `getline` removes only the line feed of a
    // CRLF ending.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// The quoted value of a line: backslash escapes the next character.
std::optional<std::string> quoted(std::string_view text) {
    if (text.size() < 2 || text.front() != '"') return std::nullopt;
    std::string value;
    for (std::size_t i = 1; i < text.size(); ++i) {
        // Only blanks may follow the closing quote, so `"a" b` is refused, as is a value that is
        // never closed.
        if (text[i] == '"')
            return trim(text.substr(i + 1)).empty() ? std::optional(value) : std::nullopt;
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        value.push_back(text[i]);
    }
    return std::nullopt;
}

std::string without_trailing_slash(const std::filesystem::path& path) {
    // Normalizing first makes `/home/u/.` and `/home/u/` compare equal to `/home/u`; a lone `/` is
    // kept.
    std::string text = path.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

std::filesystem::path home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return {};
}

}  // namespace

XdgDownloads XdgDownloads::from_environment() {
    auto home = home_folder();
    std::filesystem::path config;
    if (const char* value = std::getenv("XDG_CONFIG_HOME"); value && *value == '/')
        config = value;
    else
        config = home / ".config";
    // Without a home, `config` may be the relative `.config`, but `folder` gives up on an empty
    // home before it opens anything.
    return XdgDownloads(std::move(home), std::move(config));
}

std::optional<std::filesystem::path> XdgDownloads::parse_user_dirs(
    std::string_view text, const std::filesystem::path& home) {
    std::optional<std::filesystem::path> folder;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        std::string_view entry = trim(line);
        if (!entry.starts_with(kKey)) continue;
        entry = trim(entry.substr(kKey.size()));
        // Requiring the equals sign right after the key rejects longer names that merely begin
        // with it.
        if (!entry.starts_with('=')) continue;
        const auto value = quoted(trim(entry.substr(1)));
        if (!value) continue;
        std::filesystem::path path;
        if (std::string_view(*value).starts_with(kHomePrefix)) {
            std::string_view rest = std::string_view(*value).substr(kHomePrefix.size());
            // `$HOME/Files` leaves `/Files` and passes, while `$HOMEX` leaves `X` and names
            // something else.
            if (!rest.empty() && rest.front() != '/') continue;
            while (rest.starts_with('/')) rest.remove_prefix(1);
            // `rest` must have lost its leading slashes by now, since joining an absolute path
            // would replace `home` altogether.
            path = rest.empty() ? home : home / rest;
        } else if (value->starts_with('/')) {
            path = *value;
        } else {
            continue;
        }
        folder = path;  // the last valid line wins
    }
    // A user directory set to the home folder itself is switched off.
    if (folder && without_trailing_slash(*folder) == without_trailing_slash(home))
        return std::nullopt;
    return folder;
}

std::expected<std::filesystem::path, NoDownloadsFolder> XdgDownloads::folder() const {
    if (home_.empty()) return std::unexpected(NoDownloadsFolder{});
    if (std::ifstream file(config_home_ / "user-dirs.dirs"); file) {
        std::stringstream text;
        text << file.rdbuf();
        // A configured folder is returned as written, without being created or checked for
        // existence.
        if (auto configured = parse_user_dirs(text.str(), home_)) return *configured;
    }
    const std::filesystem::path usual = home_ / kUsualFolder;
    std::error_code error;
    // A folder that already exists is not an error. Only the last path component is made, so a
    // missing home is reported below.
    std::filesystem::create_directory(usual, error);
    if (error) {
        return std::unexpected(NoDownloadsFolder{"the folder " + usual.string() +
                                                 " could not be made: " + error.message()});
    }
    return usual;
}

const Downloads& user_downloads() {
    // The environment is read on the first call only; later changes to HOME or XDG_CONFIG_HOME are
    // not seen.
    static const XdgDownloads downloads = XdgDownloads::from_environment();
    return downloads;
}

}  // namespace mirtolex_console::platform
