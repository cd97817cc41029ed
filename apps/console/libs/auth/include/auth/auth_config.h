#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace mirtolex_console::auth {

// The sign-in configuration the page passes: its client id and, optionally, the https origin of
// the sign-in service.
struct AuthConfig {
    std::string client_id;
    std::optional<std::string> auth_url;
};

// From {"clientId": …, "authUrl": …} (other members ignored) or [clientId, authUrl]; a missing
// or non-text clientId throws nlohmann::json::exception.
void from_json(const nlohmann::json& json, AuthConfig& config);

}  // namespace mirtolex_console::auth
