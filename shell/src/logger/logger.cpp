/*
 * Formats log records, filters them by level and target, and sends those that pass to a rotating
 * file and to standard output. The filter, the file and the count of failed file writes sit in one
 * process-wide object behind one mutex, so records from several threads do not mix. Until init()
 * sets the filter, write() sends Warn and above to standard error instead. If init() cannot open
 * the file, standard output is the only target left. single_line() uses none of this state, and
 * write() does not call it, so callers apply it to outside text themselves.
 */
#include "logger/logger.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>

#include "logger/level_filter.h"
#include "logger/rotating_file.h"

namespace mirtolex_console::logger {

namespace {

constexpr std::uintmax_t max_file_bytes = 1'000'000;
constexpr std::size_t max_rotated_files = 5;

std::string_view level_name(Level level) {
    switch (level) {
        case Level::Trace:
            return "TRACE";
        case Level::Debug:
            return "DEBUG";
        case Level::Info:
            return "INFO";
        case Level::Warn:
            return "WARN";
        case Level::Error:
            return "ERROR";
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer.
    return "?";
}

std::string format_record(Level level, std::string_view target, std::string_view message) {
    const auto now =
        std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    // Both times are floored, so their difference is the millisecond part, 0 to 999: a time ending
    // in 05.042 seconds leaves 42, padded to "042".
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
    const std::time_t whole = std::chrono::system_clock::to_time_t(seconds);
    std::tm utc{};
    gmtime_r(&whole, &utc);
    return fmt::format("[{:04}-{:02}-{:02}][{:02}:{:02}:{:02}.{:03}][{}][{}] {}\n",
                       utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                       utc.tm_sec, (now - seconds).count(), target, level_name(level), message);
}

constexpr std::string_view own_target = "mirtolex_console::logger";

struct Logger {
    std::mutex mutex;
    std::optional<LevelFilter> filter;  // unset until init: Warn and above to standard error
    std::optional<RotatingFile> file;
    // Records the file could not take since it last could; told in the file once it can.
    std::uint64_t lost = 0;
};

// Writes one record to the file, after the notice of those lost before it. Notice and record go
// in one write, so the notice is only there once a record follows it.
void write_to_file(Logger& state, const std::string& record) {
    std::string text;
    if (state.lost > 0) {
        text =
            format_record(Level::Warn, own_target,
                          fmt::format("{} log records were not written (disk full).", state.lost));
    }
    text += record;
    if (auto written = state.file->write(text); !written) {
        // Only the first failure of a run goes to standard error, while the increment counts each
        // one; otherwise a full disk would repeat the message for every record.
        if (state.lost++ == 0) {
            std::fprintf(stderr, "log file write failed: %s\n", written.error().c_str());
        }
        return;
    }
    state.lost = 0;
}

Logger& logger() {
    // Built on first use, which the language makes thread-safe, so write() can be called before
    // init().
    static Logger instance;
    return instance;
}

}  // namespace

std::string single_line(std::string_view text) {
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a plain char may be negative: bytes from 0x80 up would then count as
        // below 0x20 and UTF-8 text would be escaped.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == '\n') {
            line += "\\n";
        } else if (byte == '\r') {
            line += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            line += fmt::format("\\u{:04x}", byte);
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // U+0080..U+009F, NEL among them, in UTF-8.
            line += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[++i]));
        } else {
            line += static_cast<char>(byte);
        }
    }
    return line;
}

void init(Level app_level, const std::filesystem::path& log_folder) {
    auto opened = RotatingFile::open({.folder = log_folder,
                                      .stem = std::string(file_stem),
                                      .max_bytes = max_file_bytes,
                                      .max_rotated = max_rotated_files,
                                      .clock = {}});
    // The file is already open when the lock is taken, so other threads are not held up by the
    // disk work in between.
    auto& state = logger();
    std::lock_guard lock(state.mutex);
    state.filter.emplace(app_level);
    if (opened) {
        state.file.emplace(std::move(*opened));
        state.lost = 0;
    } else {
        // Also closes a file left from an earlier init(), so records stop going to the old folder.
        state.file.reset();
        std::fprintf(stderr, "log file unavailable: %s\n", opened.error().c_str());
    }
}

void write(Level level, std::string_view target, std::string_view message) {
    auto& state = logger();
    std::lock_guard lock(state.mutex);
    if (!state.filter) {
        if (level < LevelFilter::global_level) return;
        const auto record = format_record(level, target, message);
        std::fwrite(record.data(), 1, record.size(), stderr);
        return;
    }
    if (!state.filter->passes(level, target)) return;
    // Formatted under the lock, so records reach both targets in the order their times were read.
    const auto record = format_record(level, target, message);
    // A file failure is dealt with inside this call, so standard output gets the record either
    // way.
    if (state.file) write_to_file(state, record);
    std::fwrite(record.data(), 1, record.size(), stdout);
    std::fflush(stdout);
}

void flush() {
    auto& state = logger();
    std::lock_guard lock(state.mutex);
    std::fflush(stdout);  // the file has nothing buffered: each record is one write
}

}  // namespace mirtolex_console::logger
