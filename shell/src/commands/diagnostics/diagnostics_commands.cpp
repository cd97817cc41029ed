/*
 * Answers requests about the last crash record and the log, turning failures into sentences that
 * can be shown. The three diagnostics commands first resolve the folder through log_dir and pass
 * its error on unchanged, then call the matching core function and put a fixed prefix before its
 * error message.
 */
#include "commands/diagnostics/diagnostics_commands.h"

#include <exception>

#include "config/app_paths.h"
#include "config/flavour.h"
#include "diagnostics/log_tail.h"
#include "diagnostics/panic_report.h"
#include "logger/logger.h"

namespace mirtolex_console::commands::diagnostics {

namespace {

namespace core = mirtolex_console::diagnostics;

constexpr const char* no_log_folder = "There is no log folder: ";
constexpr const char* record_unreadable = "The panic record could not be read: ";
constexpr const char* record_not_deleted = "The panic record could not be deleted: ";
constexpr const char* log_unreadable = "The log could not be read: ";

}  // namespace

std::expected<std::filesystem::path, std::string> log_dir() {
    auto folder = config::application_log_folder(config::flavour().bundle_identifier);
    if (!folder) return std::unexpected(no_log_folder + folder.error());
    return folder;
}

std::expected<nlohmann::ordered_json, std::string> diagnostics_pending_panic() {
    const auto folder = log_dir();
    if (!folder) return std::unexpected(folder.error());
    const auto report = core::read_panic_report(*folder);
    if (!report) return std::unexpected(record_unreadable + report.error().message());
    // Two layers are unwrapped: the expected holds a read failure, the optional inside it says
    // whether a record exists. No record is a success and becomes JSON null.
    if (!*report) return nullptr;
    return core::to_json(**report);
}

std::expected<std::nullptr_t, std::string> diagnostics_clear_panic() {
    const auto folder = log_dir();
    if (!folder) return std::unexpected(folder.error());
    if (auto cleared = core::clear_panic_report(*folder); !cleared) {
        return std::unexpected(record_not_deleted + cleared.error().message());
    }
    return nullptr;
}

std::expected<std::vector<std::uint8_t>, std::string> diagnostics_log_tail() {
    const auto folder = log_dir();
    if (!folder) return std::unexpected(folder.error());
    try {
        // Flushing first puts lines still buffered in the logger into the file, so the tail
        // includes the latest ones.
        logger::flush();
        auto tail = core::read_log_tail(*folder, core::log_tail_max_bytes);
        if (!tail) return std::unexpected(log_unreadable + tail.error().message());
        return std::vector<std::uint8_t>(tail->begin(), tail->end());
    } catch (const std::exception& failure) {
        // Exceptions from flushing, reading or copying get the same prefix as a returned error, so
        // callers handle one kind of failure.
        return std::unexpected(log_unreadable + std::string(failure.what()));
    }
}

}  // namespace mirtolex_console::commands::diagnostics
