/*
 * Lists the Claude Code sessions of the current user and compresses one transcript. Both commands
 * look up the user's sessions afresh on each call, and turn a missing home folder, a returned
 * error or an exception into a sentence for the caller.
 */
#include "local_sessions_commands.h"

#include <exception>

#include "local_sessions/claude_sessions.h"

namespace mirtolex_console::commands {
namespace {

using local_sessions::ClaudeSessions;

constexpr const char* no_home_folder =
    "There is no home folder to look for Claude Code sessions in.";
constexpr const char* list_failed = "The sessions could not be listed: ";
constexpr const char* read_failed = "The session could not be read: ";

}  // namespace

std::expected<nlohmann::ordered_json, std::string> local_sessions_list() {
    try {
        const auto sessions = ClaudeSessions::for_current_user();
        if (!sessions) return std::unexpected(no_home_folder);
        auto list = sessions->list();
        if (!list) return std::unexpected(list_failed + list.error().message());
        // Starting from an explicit array makes an empty list come out as [] instead of null.
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (const auto& session : *list) array.push_back(local_sessions::to_json(session));
        return array;
    } catch (const std::exception& failure) {
        return std::unexpected(list_failed + std::string{failure.what()});
    }
}

std::expected<std::vector<std::uint8_t>, std::string> local_session_compress(
    std::string session_id) {
    try {
        const auto sessions = ClaudeSessions::for_current_user();
        if (!sessions) return std::unexpected(no_home_folder);
        auto compressed = sessions->compress(session_id);
        // This error already carries a full sentence, so it gets no prefix, unlike the exceptions
        // below.
        if (!compressed) return std::unexpected(compressed.error().text());
        // The bytes are a member of a local object, which a plain return would copy, so they are
        // moved out explicitly.
        return std::move(compressed->bytes);
    } catch (const std::exception& failure) {
        return std::unexpected(read_failed + std::string{failure.what()});
    }
}

}  // namespace mirtolex_console::commands
