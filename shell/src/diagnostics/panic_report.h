#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "diagnostics/text_buffer.h"

namespace mirtolex_console::diagnostics {

// The native package's own version, not the product's.
inline constexpr std::string_view panic_record_version = "0.0.1";
inline constexpr std::string_view panic_record_name = "panic.json";
// Applied to the record's name while it is being written.
inline constexpr std::string_view temporary_name_suffix = ".tmp";
inline constexpr std::size_t max_backtrace_bytes = 65'536;

// The record of the last native crash, as "panic.json" holds it.
struct PanicReport {
    std::string version;
    std::uint64_t occurred_at_ms = 0;
    std::string thread;
    std::string message;
    std::string location;
    std::string backtrace;

    bool operator==(const PanicReport&) const = default;
};

// The same fields as views, for the failing thread, which must not allocate.
struct PanicRecordView {
    std::string_view version;
    std::uint64_t occurred_at_ms = 0;
    std::string_view thread;
    std::string_view message;
    std::string_view location;
    std::string_view backtrace;
};

// Compact JSON, keys in the record's order. Allocates nothing.
void write_panic_json(TextBuffer& out, const PanicRecordView& record);

// The record as the command answers it, keys in the record's order.
nlohmann::ordered_json to_json(const PanicReport& report);

// A record needs all six keys, each once and of its type; other keys are ignored.
std::optional<PanicReport> parse_panic_report(std::string_view text);

// The record in `log_folder`: nothing when there is none or it is unreadable (an unreadable one
// is deleted), else the error that kept it from being read or deleted.
std::expected<std::optional<PanicReport>, std::error_code> read_panic_report(
    const std::filesystem::path& log_folder);

// Deletes the record; a missing one counts as deleted.
std::expected<void, std::error_code> clear_panic_report(const std::filesystem::path& log_folder);

}  // namespace mirtolex_console::diagnostics
