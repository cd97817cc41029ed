#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirtolex_console::local_sessions {

// The members of one transcript line that the summary reads. A text member is set only when it
// is a string with at least one visible character; `message` keeps the raw JSON of the member.
struct Record {
    std::optional<std::string> type;
    std::optional<std::string> cwd;
    std::optional<std::string> git_branch;
    std::optional<std::string> version;
    std::optional<std::string> timestamp;
    bool is_sidechain = false;
    bool is_meta = false;
    std::optional<std::string> message;
    std::optional<std::string> ai_title;
    std::optional<std::string> custom_title;
    std::optional<std::string> summary;

    bool operator==(const Record&) const = default;
};

// Decodes one line. Nothing for a line that is not one JSON object or that repeats a member
// the summary reads.
std::optional<Record> decode_record(std::string_view line);

// The prompt a user record's message gives: its text content with leading tag blocks removed.
std::optional<std::string> prompt_text(std::string_view message_json);

}  // namespace mirtolex_console::local_sessions
