#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace mirtolex_console::diagnostics {

// What problem reports attach: the last 4 MiB of the log.
inline constexpr std::size_t log_tail_max_bytes = 4'194'304;

// The last at most `max_bytes` bytes of the log files in `log_folder`, as UTF-8 text that starts
// at a line start. Reads at most `max_bytes` + 1 bytes, newest file first, seeking past the
// older part of each file. A missing folder gives an empty text; a file that vanishes after the
// listing is skipped.
std::expected<std::string, std::error_code> read_log_tail(const std::filesystem::path& log_folder,
                                                          std::size_t max_bytes);

// At most `max_bytes` bytes from the end of `bytes`, starting at a line start: the whole input
// when it fits; otherwise the last `max_bytes` bytes when a line feed comes just before them,
// else what follows the first line feed among them (empty when there is none).
std::string_view cut_tail(std::string_view bytes, std::size_t max_bytes);

}  // namespace mirtolex_console::diagnostics
