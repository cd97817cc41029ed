#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace mirtolex_console::commands::attachments {

// A name that stays inside the folder it is saved into: no separators or NULs, no leading dots,
// no surrounding white space; "attachment" when nothing is left.
std::string safe_file_name(std::string_view name);

// The candidates for `name` in `folder`, in the order they are tried: the name itself, then
// "{stem} ({n}){extension}" for n = 2..999, then the same with the process id.
std::filesystem::path candidate_path(const std::filesystem::path& folder, std::string_view name,
                                     int attempt);
inline constexpr int kCandidateCount = 1 + 998 + 1;

// Creates a new file under the first free candidate name and writes `bytes` into it. A name that
// exists in any form (a dangling link included) is never opened, so nothing is overwritten and
// no link is followed. The error is the system's text.
std::expected<std::filesystem::path, std::string> write_new_file(
    const std::filesystem::path& folder, std::string_view name,
    std::span<const std::uint8_t> bytes);

}  // namespace mirtolex_console::commands::attachments
