/*
 * Makes a file name harmless to its folder, derives numbered alternatives from it, and creates a
 * new file under the first one that is free. The writer takes the name as given, so a name from
 * outside has to go through the cleaning function first. Errors travel as errno values and become
 * text just before they are returned.
 */
#include "commands/attachments/saved_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "auth/white_space.h"

namespace mirtolex_console::commands::attachments {
namespace {

std::string trimmed(std::string_view text) { return std::string(auth::trim_white_space(text)); }

std::string clean_once(std::string_view name) {
    std::string kept;
    for (const char c : name)
        if (c != '\0' && c != '/' && c != '\\') kept.push_back(c);
    std::string text = trimmed(kept);
    // For a text of dots alone the search gives npos, and erasing npos characters empties it.
    text.erase(0, text.find_first_not_of('.'));
    return trimmed(text);
}

struct NameParts {
    std::string_view stem;
    std::string_view extension;  // with its dot, or empty
};

NameParts split_extension(std::string_view name) {
    const auto dot = name.rfind('.');
    // A dot in first place starts a hidden name, not an extension, so ".env" is all stem.
    if (dot == std::string_view::npos || dot == 0) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

std::string system_text(int error) { return std::strerror(error); }

// write may take fewer bytes than asked, so the span shrinks by what was taken until it is empty.
// An interrupted call is repeated with the same bytes.
std::expected<void, int> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace

std::string safe_file_name(std::string_view name) {
    // One pass can uncover more to remove (" . . " leaves "."), so repeat until nothing changes.
    std::string current(name);
    // Each pass can only remove characters, so the loop ends. For ". .." the first pass gives
    // "..", the second an empty text, and the third changes nothing.
    for (std::string next = clean_once(current); next != current; next = clean_once(current))
        current = std::move(next);
    return current.empty() ? "attachment" : current;
}

std::filesystem::path candidate_path(const std::filesystem::path& folder, std::string_view name,
                                     int attempt) {
    if (attempt == 0) return folder / std::string(name);
    const auto [stem, extension] = split_extension(name);
    // Attempt 1 gives 2 and attempt 998 gives 999; the last attempt, 999, uses the process id.
    const std::string number =
        attempt < kCandidateCount - 1 ? std::to_string(attempt + 1) : std::to_string(::getpid());
    return folder / (std::string(stem) + " (" + number + ")" + std::string(extension));
}

std::expected<std::filesystem::path, std::string> write_new_file(
    const std::filesystem::path& folder, std::string_view name,
    std::span<const std::uint8_t> bytes) {
    // Reported as it stands when lstat finds every candidate taken and open is never reached.
    int last_error = EEXIST;
    for (int attempt = 0; attempt < kCandidateCount; ++attempt) {
        const auto path = candidate_path(folder, name, attempt);
        struct stat status {};
        // lstat does not follow links, so a dangling link counts as taken.
        if (::lstat(path.c_str(), &status) == 0) continue;
        // O_EXCL also refuses a name created since the check, and any link.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            last_error = errno;
            if (last_error == EEXIST) continue;
            return std::unexpected(system_text(last_error));
        }
        auto written = write_all(fd, bytes);
        // close can report a late write error; an earlier error from write_all is kept in
        // preference.
        if (::close(fd) != 0 && written) written = std::unexpected(errno);
        if (!written) {
            // A part-written file would pass for the attachment.
            ::unlink(path.c_str());
            return std::unexpected(system_text(written.error()));
        }
        return path;
    }
    return std::unexpected(system_text(last_error));
}

}  // namespace mirtolex_console::commands::attachments
