#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/text_buffer.h"

namespace mirtolex_console::diagnostics {

struct Failure {
    std::string_view message;
    std::string_view location;
    std::string_view backtrace;
};

// Writes a failure's Error line to the log file and its record "panic.json" into one log
// folder. The constructor makes ready all it needs (paths and buffers); `write` then takes no
// lock and, unless it may allocate, allocates nothing, so a signal handler can call it.
class FailureRecorder {
  public:
    explicit FailureRecorder(const std::filesystem::path& log_folder);

    // Records `failure` on the calling thread, stamped with its name and the time.
    void write(const Failure& failure, bool may_allocate);

    // Reserved room for the texts a signal handler formats itself.
    TextBuffer message_buffer() { return {message_.data(), message_.size()}; }
    TextBuffer backtrace_buffer() { return {backtrace_.data(), backtrace_.size()}; }

  private:
    int store_record(std::string_view json, std::string_view* failed_step,
                     std::string_view* failed_path);

    std::vector<std::string> folder_chain_;  // each ancestor of the folder, then the folder
    std::string temporary_path_;
    std::string record_path_;
    std::string log_path_;
    std::vector<char> json_;
    std::vector<char> log_line_;
    std::vector<char> backtrace_;
    std::vector<char> message_;
};

// Writes all of `text` to standard error with write(2) alone.
void write_stderr(std::string_view text);

}  // namespace mirtolex_console::diagnostics
