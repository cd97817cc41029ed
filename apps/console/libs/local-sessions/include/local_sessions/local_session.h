#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace mirtolex_console::local_sessions {

// One local session as the page receives it.
struct LocalSession {
    std::string id;
    std::string title;
    std::optional<std::string> cwd;
    std::optional<std::string> git_branch;
    std::optional<std::string> repository;
    std::optional<std::string> claude_code_version;
    std::optional<std::string> started_at;
    std::uint64_t updated_at_ms = 0;
    std::uint64_t size_bytes = 0;
};

// Every key present, in the page's order; an absent value is null.
nlohmann::ordered_json to_json(const LocalSession& session);

}  // namespace mirtolex_console::local_sessions
