/*
 * Summarizes a transcript file without loading a large one whole. Up to whole_read_limit the
 * entire file is scanned; above it, one window at the start and one at the end, in that order
 * because Scan depends on line order. Failed system calls come back as error text.
 */
#include "local_sessions/transcript.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "file_descriptor.h"

namespace mirtolex_console::local_sessions {
namespace {

// Call this right after the failing call, before another one can change errno.
std::string errno_text() { return std::strerror(errno); }

// Reads up to `size` bytes at `offset`; fewer only at the end of the file.
std::expected<std::string, std::string> read_at(int fd, std::size_t size, off_t offset) {
    std::string bytes(size, '\0');
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(fd, bytes.data() + done, size - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(errno_text());
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

// Treats a short read as an error, which happens when the file shrank after its size was taken.
std::expected<std::string, std::string> read_exact(int fd, std::size_t size, off_t offset) {
    auto bytes = read_at(fd, size, offset);
    if (bytes && bytes->size() != size) return std::unexpected("failed to fill whole buffer");
    return bytes;
}

}  // namespace

std::expected<std::optional<Summary>, std::string> summarize(const std::filesystem::path& path) {
    const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.get() < 0) return std::unexpected(errno_text());
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return std::unexpected(errno_text());
    const auto length = static_cast<std::size_t>(info.st_size);

    Scan scan;
    if (length <= whole_read_limit) {
        auto bytes = read_at(file.get(), length, 0);
        if (!bytes) return std::unexpected(bytes.error());
        scan.add_lines(*bytes);
        return scan.finish();
    }

    auto head = read_exact(file.get(), window_part_size, 0);
    if (!head) return std::unexpected(head.error());
    // The window may end inside a line, so the part after the last newline is dropped.
    if (const std::size_t last = head->rfind('\n'); last != std::string::npos) {
        scan.add_lines(std::string_view{*head}.substr(0, last));
    }
    // The subtraction relies on whole_read_limit not being smaller than window_part_size.
    auto tail =
        read_exact(file.get(), window_part_size, static_cast<off_t>(length - window_part_size));
    if (!tail) return std::unexpected(tail.error());
    // The window may begin inside a line, so scanning starts after the first newline.
    if (const std::size_t first = tail->find('\n'); first != std::string::npos) {
        scan.add_lines(std::string_view{*tail}.substr(first + 1));
    }
    return scan.finish();
}

}  // namespace mirtolex_console::local_sessions
