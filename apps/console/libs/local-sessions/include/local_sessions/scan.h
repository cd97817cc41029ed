#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "local_sessions/record.h"

namespace mirtolex_console::local_sessions {

// The few facts a transcript yields, with a title that is never empty.
struct Summary {
    std::string title;
    std::optional<std::string> cwd;
    std::optional<std::string> git_branch;
    std::optional<std::string> version;
    std::optional<std::string> started_at;

    bool operator==(const Summary&) const = default;
};

// Gathers the facts of a transcript over its records, in file order.
class Scan {
  public:
    // Scans every line of `bytes` (split at line feeds; the piece after the last is a line too).
    void add_lines(std::string_view bytes);
    void add(const Record& record);

    // Nothing when no user or assistant record was counted.
    std::optional<Summary> finish() const;

  private:
    std::uint64_t count_ = 0;
    std::optional<std::string> cwd_;
    std::optional<std::string> started_at_;
    std::optional<std::string> first_prompt_;
    std::optional<std::string> git_branch_;
    std::optional<std::string> version_;
    std::optional<std::string> custom_title_;
    std::optional<std::string> ai_title_;
    std::optional<std::string> summary_;
};

}  // namespace mirtolex_console::local_sessions
