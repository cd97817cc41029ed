#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "local_sessions/local_session.h"
#include "local_sessions/read_error.h"

namespace mirtolex_console::local_sessions {

inline constexpr std::size_t max_listed_sessions = 200;

// One transcript file found on disk.
struct Found {
    std::string id;
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::uint64_t modified_ms = 0;  // 0 when unknown or before 1970
};

struct CompressedTranscript {
    std::string id;
    std::string file_name;
    std::vector<std::uint8_t> bytes;
};

// The Claude Code projects folder: one folder per project, one "<session id>.jsonl" per session.
// Only reads; nothing is kept between calls.
class ClaudeSessions {
  public:
    explicit ClaudeSessions(std::filesystem::path root) : root_(std::move(root)) {}

    // `CLAUDE_CONFIG_DIR`/projects when that is set and not empty, else <home>/.claude/projects.
    static std::optional<ClaudeSessions> for_current_user();
    static std::optional<ClaudeSessions> for_environment(const char* claude_config_dir,
                                                         std::optional<std::filesystem::path> home);

    const std::filesystem::path& root() const { return root_; }

    // Every transcript under the root, in the file system's listing order.
    std::expected<std::vector<Found>, std::error_code> find() const;

    // The newest summarisable transcript of each id, newest first, at most 200.
    std::expected<std::vector<LocalSession>, std::error_code> list() const;

    std::expected<CompressedTranscript, ReadError> compress(std::string_view session_id) const;

  private:
    std::filesystem::path root_;
};

}  // namespace mirtolex_console::local_sessions
