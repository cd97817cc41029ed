#pragma once

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace mirtolex_console::commands {

// The Claude Code sessions on this computer, newest first, as an array of session objects whose
// keys keep their order. Blocking: run on the blocking pool.
std::expected<nlohmann::ordered_json, std::string> local_sessions_list();

// The gzip-compressed transcript of `session_id`, as raw bytes. Blocking: run on the blocking pool.
std::expected<std::vector<std::uint8_t>, std::string> local_session_compress(
    std::string session_id);

}  // namespace mirtolex_console::commands
