#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace mirtolex_console::logger {

enum class Level { Trace, Debug, Info, Warn, Error };

// The log file's stem: the current file is "<stem>.log", rotated ones "<stem>_<stamp>.log".
inline constexpr std::string_view file_stem = "mirtolex-console";

// Configures the two targets (the file "mirtolex-console.log" in `log_folder`, and standard
// output), the global level Warn and `app_level` for "mirtolex_console" and its sub-targets.
// Before init, records go to standard error only.
void init(Level app_level, const std::filesystem::path& log_folder);

// Writes one record to the log targets if its level passes the filter for its target. A record
// the file cannot take (a full disk) is counted, and the count is the file's next record once
// it can take one: "<n> log records were not written (disk full)."
// `target` is a module path such as "mirtolex_console::secure_storage".
void write(Level level, std::string_view target, std::string_view message);

// Outside text made fit for one record: CR and LF become "\r" and "\n", every other control
// character (C0, DEL, C1) "\u00XX", so no message can start a record of its own.
std::string single_line(std::string_view text);

// Pushes what standard output has buffered (the file keeps nothing back).
void flush();

inline void info(std::string_view target, std::string_view message) {
    write(Level::Info, target, message);
}
inline void warn(std::string_view target, std::string_view message) {
    write(Level::Warn, target, message);
}
inline void error(std::string_view target, std::string_view message) {
    write(Level::Error, target, message);
}

}  // namespace mirtolex_console::logger
