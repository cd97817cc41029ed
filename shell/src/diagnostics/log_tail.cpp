/*
 * Collects the end of a log that may be spread over several files, as text no longer than a byte
 * limit. read_log_tail lists the files oldest first, then walks that list backwards, and read_end
 * takes from each file what is left of a shared byte budget. The pieces are joined again in file
 * order, and cut_tail trims the result to a line start. Text that is not valid UTF-8 is repaired
 * and trimmed a second time. A failure to list or read ends the whole call with its error code
 * instead of a partial tail.
 */
#include "diagnostics/log_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ranges>
#include <vector>

#include "diagnostics/utf8.h"
#include "logger/logger.h"

namespace mirtolex_console::diagnostics {

namespace fs = std::filesystem;

namespace {

// Call it straight after the failed system call, because a later call may overwrite errno.
std::error_code last_error() { return {errno, std::system_category()}; }

// The log files oldest to newest: rotated names sort by age, the current file comes last.
std::expected<std::vector<fs::path>, std::error_code> list_log_files(const fs::path& folder) {
    const std::string current_name = std::string(logger::file_stem) + ".log";
    const std::string rotated_prefix = std::string(logger::file_stem) + "_";
    std::vector<std::string> rotated;
    bool has_current = false;
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error == std::errc::no_such_file_or_directory) return std::vector<fs::path>{};
    if (error) return std::unexpected(error);
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error) return std::unexpected(error);
        const std::string name = entries->path().filename().string();
        if (name == current_name) {
            has_current = true;
        } else if (name.starts_with(rotated_prefix) && name.ends_with(".log")) {
            rotated.push_back(name);
        }
    }
    // A failed increment turns the iterator into the end iterator, so the loop stops as if the
    // folder were finished; without this check a partial list would pass for the whole.
    if (error) return std::unexpected(error);
    std::ranges::sort(rotated);
    std::vector<fs::path> files;
    for (const auto& name : rotated) files.push_back(folder / name);
    if (has_current) files.push_back(folder / current_name);
    return files;
}

// Up to `budget` bytes from the end of the file; nothing when the file has vanished.
std::expected<std::string, std::error_code> read_end(const fs::path& path, std::size_t budget) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::string();
        return std::unexpected(last_error());
    }
    auto fail = [fd] {
        // Taken before close, which may change errno.
        const auto error = last_error();
        ::close(fd);
        return std::unexpected(error);
    };
    struct stat status {};
    if (::fstat(fd, &status) != 0) return fail();
    const auto size = static_cast<std::size_t>(status.st_size);
    // With a size of 10 and a budget of 4, reading starts at offset 6; a file within the budget is
    // read from 0.
    const std::size_t start = size > budget ? size - budget : 0;
    std::string piece(std::min(size, budget), '\0');
    std::size_t filled = 0;
    // pread may deliver fewer bytes than asked for, so the loop goes on from where the last call
    // stopped.
    while (filled < piece.size()) {
        const ssize_t count = ::pread(fd, piece.data() + filled, piece.size() - filled,
                                      static_cast<off_t>(start + filled));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return fail();
        if (count == 0) break;  // shortened since it was measured
        filled += static_cast<std::size_t>(count);
    }
    ::close(fd);
    // Drops the zero bytes left over when the file ended early.
    piece.resize(filled);
    return piece;
}

}  // namespace

std::string_view cut_tail(std::string_view bytes, std::size_t max_bytes) {
    if (bytes.size() <= max_bytes) return bytes;
    const std::size_t start = bytes.size() - max_bytes;
    // For "ab\ncd\n" and a limit of 3, start is 3 and the byte before it is a line feed, so "cd\n"
    // stays whole. With a limit of 2, start is 4, inside that line; the next line feed is the last
    // byte, and the result is empty.
    if (bytes[start - 1] == '\n') return bytes.substr(start);
    const std::size_t line_feed = bytes.find('\n', start);
    if (line_feed == std::string_view::npos) return {};
    return bytes.substr(line_feed + 1);
}

std::expected<std::string, std::error_code> read_log_tail(const fs::path& log_folder,
                                                          std::size_t max_bytes) {
    auto files = list_log_files(log_folder);
    if (!files) return std::unexpected(files.error());
    // One byte more than kept: cut_tail looks at the byte before the part it keeps.
    std::size_t budget = max_bytes + 1;
    std::vector<std::string> pieces;
    for (const auto& path : *files | std::views::reverse) {
        if (budget == 0) break;
        auto piece = read_end(path, budget);
        if (!piece) return std::unexpected(piece.error());
        // Cannot wrap below zero, since read_end returns at most the budget it was given.
        budget -= piece->size();
        pieces.push_back(std::move(*piece));
    }
    std::string tail;
    std::size_t total = 0;
    for (const auto& piece : pieces) total += piece.size();
    tail.reserve(total);
    // The pieces were gathered newest first; going backwards restores the order of the log.
    for (const auto& piece : pieces | std::views::reverse) tail += piece;
    // cut_tail returns an end part of its input or nothing, so the difference in size is the
    // number of bytes to drop from the front.
    tail.erase(0, tail.size() - cut_tail(tail, max_bytes).size());

    if (is_valid_utf8(tail)) return tail;
    // A replacement can make the text longer than the limit: cut once more.
    const std::string repaired = utf8_lossy(tail);
    return std::string(cut_tail(repaired, max_bytes));
}

}  // namespace mirtolex_console::diagnostics
