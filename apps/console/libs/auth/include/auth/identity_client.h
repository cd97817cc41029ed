#pragma once

#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "auth/hardened_transport.h"

namespace mirtolex_console::auth {

// An error answer of the identity service.
struct IdentityApiError {
    long status = 0;
    std::optional<std::string> code;
    std::optional<std::string> request_id;
};

struct IdentityError {
    // The service's error answer, or the client's own text (transport or decoding).
    std::variant<IdentityApiError, std::string> detail;
};

struct PkceAuthorization {
    std::string url;
    std::string state;
    std::string code_verifier;
};

struct AuthenticationResponse {
    std::string access_token;
    std::string refresh_token;
};

// A public client (no secret) of the identity service's user-management API: the PKCE
// authorisation URL and the two token exchanges. It makes no retries.
class IdentityClient {
  public:
    // `base_url` absent: `default_origin`.
    static std::expected<IdentityClient, std::string> build(std::optional<std::string> base_url,
                                                            std::string default_origin,
                                                            std::string client_id,
                                                            HardenedTransport transport);

    const std::string& client_id() const { return client_id_; }
    const std::string& base_url() const { return base_url_; }
    bool uses_default_origin() const { return uses_default_origin_; }

    // A fresh random state and code verifier, with the S256 challenge in the URL.
    std::expected<PkceAuthorization, IdentityError> pkce_authorization_url(
        const std::string& redirect_uri, const std::string& provider) const;

    std::expected<AuthenticationResponse, IdentityError> authenticate_with_code(
        const std::string& code, const std::string& code_verifier) const;

    std::expected<AuthenticationResponse, IdentityError> authenticate_with_refresh_token(
        const std::string& refresh_token, const std::optional<std::string>& organization_id) const;

  private:
    IdentityClient(std::string base_url, bool uses_default_origin, std::string client_id,
                   HardenedTransport transport)
        : base_url_(std::move(base_url)),
          uses_default_origin_(uses_default_origin),
          client_id_(std::move(client_id)),
          transport_(std::move(transport)) {}

    std::expected<AuthenticationResponse, IdentityError> authenticate(std::string body) const;

    std::string base_url_;
    bool uses_default_origin_;
    std::string client_id_;
    HardenedTransport transport_;
};

}  // namespace mirtolex_console::auth
