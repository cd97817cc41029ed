/*
 * Turns a session into a JSON object with the same keys each time: a text the session lacks
 * becomes null instead of leaving its key out.
 */
#include "local_sessions/local_session.h"

namespace mirtolex_console::local_sessions {
namespace {

nlohmann::ordered_json optional_text(const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json to_json(const LocalSession& session) {
    // The ordered object writes keys in the order they are assigned, so moving a line below
    // changes the output text.
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["id"] = session.id;
    json["title"] = session.title;
    json["cwd"] = optional_text(session.cwd);
    json["gitBranch"] = optional_text(session.git_branch);
    json["repository"] = optional_text(session.repository);
    json["claudeCodeVersion"] = optional_text(session.claude_code_version);
    json["startedAt"] = optional_text(session.started_at);
    json["updatedAtMs"] = session.updated_at_ms;
    json["sizeBytes"] = session.size_bytes;
    return json;
}

}  // namespace mirtolex_console::local_sessions
