#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace mirtolex_console::auth {

// The signed-in session handed to the page and kept by it.
struct StoredAuthSession {
    std::string access_token;
    std::optional<std::string> refresh_token;
    std::uint64_t issued_at = 0;  // seconds since 1970
    std::optional<std::uint64_t> expires_at;

    bool operator==(const StoredAuthSession&) const = default;
};

// Members in the order the page's format has them; absent ones omitted.
void to_json(nlohmann::ordered_json& json, const StoredAuthSession& session);

}  // namespace mirtolex_console::auth
