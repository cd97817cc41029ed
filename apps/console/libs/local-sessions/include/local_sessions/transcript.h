#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "local_sessions/scan.h"

namespace mirtolex_console::local_sessions {

// A file up to this size is read whole; a larger one only through its head and its tail.
inline constexpr std::size_t whole_read_limit = 524'288;
inline constexpr std::size_t window_part_size = 262'144;

// Summarises one transcript: nothing when it holds no user or assistant record, or the I/O
// error of opening, measuring, reading or positioning in it.
std::expected<std::optional<Summary>, std::string> summarize(const std::filesystem::path& path);

}  // namespace mirtolex_console::local_sessions
