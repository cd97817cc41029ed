/*
 * Picks a remote's URL out of git configuration text and reduces a GitHub URL to "owner/name".
 * Both functions work on text alone and touch no files. They narrow views into the caller's text
 * step by step and copy into a string only for the result.
 */
#include <algorithm>

#include "local_sessions/git.h"
#include "local_sessions/text.h"

namespace mirtolex_console::local_sessions::git {
namespace {

// Folds only A to Z, so the result does not depend on the locale: 'G' (71) becomes 'g' (103).
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        const auto lower = [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        };
        return lower(x) == lower(y);
    });
}

std::string_view trim_quotes(std::string_view value) {
    while (!value.empty() && value.front() == '"') value.remove_prefix(1);
    while (!value.empty() && value.back() == '"') value.remove_suffix(1);
    return value;
}

bool is_name_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '_' || c == '-';
}

bool is_valid_name(std::string_view name) {
    return !name.empty() && std::ranges::all_of(name, is_name_character);
}

bool is_github_host(std::string_view host) {
    return equals_ignoring_ascii_case(host, "github.com") ||
           equals_ignoring_ascii_case(host, "www.github.com");
}

}  // namespace

std::optional<std::string> remote_url(std::string_view config_text) {
    std::optional<std::string> first_other;
    std::string_view section;
    while (!config_text.empty()) {
        const std::size_t end = config_text.find('\n');
        std::string_view line = config_text.substr(0, end);
        // A last line without a line feed takes all the remaining text, which empties the view and
        // ends the loop.
        config_text.remove_prefix(end == std::string_view::npos ? config_text.size() : end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = text::trim(line);

        if (line.starts_with('[')) {
            section = line;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        if (!equals_ignoring_ascii_case(text::trim(line.substr(0, equals)), "url")) continue;
        // Any named remote passes, while a "url" key in another kind of section, such as a
        // submodule, is ignored.
        if (!section.starts_with("[remote ")) continue;
        const std::string_view value = trim_quotes(text::trim(line.substr(equals + 1)));
        // "origin" wins wherever it stands; another remote's URL is kept only as a fallback until
        // the text ends.
        if (section == "[remote \"origin\"]") return std::string{value};
        if (!first_other) first_other = std::string{value};
    }
    return first_other;
}

std::optional<std::string> github_owner_and_name(std::string_view url) {
    std::string_view authority;
    std::string_view path;
    if (const std::size_t scheme_end = url.find("://"); scheme_end != std::string_view::npos) {
        const std::string_view rest = url.substr(scheme_end + 3);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        authority = rest.substr(0, slash);
        path = rest.substr(slash + 1);
    } else {
        const std::size_t colon = url.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        authority = url.substr(0, colon);
        path = url.substr(colon + 1);
    }

    std::string_view host = authority;
    // The last "@" ends the user part, even if that part contains one itself.
    if (const std::size_t at = host.rfind('@'); at != std::string_view::npos)
        host = host.substr(at + 1);
    // Drops a port, so "github.com:22" becomes "github.com"; without a colon the whole host stays.
    host = host.substr(0, host.find(':'));
    if (!is_github_host(host)) return std::nullopt;

    while (path.starts_with('/')) path.remove_prefix(1);
    while (path.ends_with('/')) path.remove_suffix(1);
    // Comes after the trailing slashes are gone, so "owner/name.git/" also gives "owner/name".
    if (path.ends_with(".git")) path.remove_suffix(4);

    const std::size_t slash = path.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const std::string_view owner = path.substr(0, slash);
    const std::string_view name = path.substr(slash + 1);
    // A slash is not a name character, so a deeper path such as "owner/name/tree" is refused here,
    // as is an empty part.
    if (!is_valid_name(owner) || !is_valid_name(name)) return std::nullopt;
    return std::string{owner} + "/" + std::string{name};
}

}  // namespace mirtolex_console::local_sessions::git
