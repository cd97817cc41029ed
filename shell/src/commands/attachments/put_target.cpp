/*
 * Turns the JSON text of an upload target into a PutTarget, or into the same fixed error text
 * whichever check fails. Repeated keys are gathered during the parse, since the finished object no
 * longer shows them, and the shape and member types are checked afterwards. Decoding does not
 * consult the client-owned header check, so a target that names host still decodes.
 */
#include "commands/attachments/put_target.h"

#include <array>
#include <nlohmann/json.hpp>
#include <set>

#include "commands/attachments/header_text.h"

namespace mirtolex_console::commands::attachments {
namespace {

constexpr std::string_view kMalformed = "The upload target is malformed.";
constexpr std::array<std::string_view, 2> kClientOwned = {"content-length", "host"};

}  // namespace

std::expected<PutTarget, std::string> decode_put_target(std::string_view text) {
    // The parser keeps the last of repeated keys, so repeats are caught while parsing.
    std::multiset<std::string> top_level_keys;
    const nlohmann::json::parser_callback_t note_keys =
        [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& value) {
            // Depth 1 means the root object's own keys: a url key inside headers arrives at depth
            // 2 and is not counted.
            if (event == nlohmann::json::parse_event_t::key && depth == 1)
                top_level_keys.insert(value.get<std::string>());
            return true;
        };
    // With exceptions off, bad syntax or trailing text yields a discarded value, which the next
    // line tests.
    const auto json = nlohmann::json::parse(text, note_keys, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object()) return std::unexpected(std::string(kMalformed));
    if (top_level_keys.count("url") != 1 || top_level_keys.count("headers") != 1)
        return std::unexpected(std::string(kMalformed));

    const auto& url = json.at("url");
    const auto& headers = json.at("headers");
    if (!url.is_string() || !headers.is_object()) return std::unexpected(std::string(kMalformed));
    PutTarget target{url.get<std::string>(), {}};
    for (const auto& [name, value] : headers.items()) {
        if (!value.is_string()) return std::unexpected(std::string(kMalformed));
        target.headers[name] = value.get<std::string>();
    }
    return target;
}

bool is_client_owned_header(std::string_view name) {
    for (const auto owned : kClientOwned)
        if (same_header_name(name, owned)) return true;
    return false;
}

}  // namespace mirtolex_console::commands::attachments
