#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace mirtolex_console::commands::diagnostics {

// The application's log folder, where the panic record and the log files live.
std::expected<std::filesystem::path, std::string> log_dir();

// The record of the last native crash as JSON, or null when there is none.
std::expected<nlohmann::ordered_json, std::string> diagnostics_pending_panic();

// Deletes the record once the page has reported it.
std::expected<std::nullptr_t, std::string> diagnostics_clear_panic();

// The last 4 MiB of the log as raw UTF-8 bytes. Blocking: run on the blocking pool.
std::expected<std::vector<std::uint8_t>, std::string> diagnostics_log_tail();

}  // namespace mirtolex_console::commands::diagnostics
