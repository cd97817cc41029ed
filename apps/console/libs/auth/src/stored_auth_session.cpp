/*
 * Writes a session as a JSON object with its keys in a fixed order, leaving out the refresh token
 * and expiry when unset.
 */
#include "auth/stored_auth_session.h"

namespace mirtolex_console::auth {

void to_json(nlohmann::ordered_json& json, const StoredAuthSession& session) {
    json = nlohmann::ordered_json::object();
    json["accessToken"] = session.access_token;
    if (session.refresh_token) json["refreshToken"] = *session.refresh_token;
    json["issuedAt"] = session.issued_at;
    if (session.expires_at) json["expiresAt"] = *session.expires_at;
}

}  // namespace mirtolex_console::auth
