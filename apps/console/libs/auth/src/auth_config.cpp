/*
 * Fills the sign-in configuration from either JSON shape the page may pass, an object or a
 * two-element array, with a null authUrl read as absent in both.
 */
#include "auth/auth_config.h"

#include <nlohmann/json.hpp>

namespace mirtolex_console::auth {
namespace {

std::optional<std::string> optional_text(const nlohmann::json& value) {
    if (value.is_null()) return std::nullopt;
    return value.get<std::string>();
}

}  // namespace

void from_json(const nlohmann::json& json, AuthConfig& config) {
    if (json.is_array()) {
        // The array form has no optional tail: ["id"] throws, and a caller without an origin
        // passes ["id", null].
        if (json.size() != 2)
            throw nlohmann::json::other_error::create(501, "expected clientId and authUrl", &json);
        config.client_id = json.at(0).get<std::string>();
        config.auth_url = optional_text(json.at(1));
        return;
    }
    config.client_id = json.at("clientId").get<std::string>();
    const auto auth_url = json.find("authUrl");
    config.auth_url = auth_url == json.end() ? std::nullopt : optional_text(*auth_url);
}

}  // namespace mirtolex_console::auth
