#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mirtolex_console::auth {

enum class HostKind { Domain, Ipv4, Ipv6, Opaque, Empty };

// An absolute URL parsed by the rules browser engines apply, so that what we check is exactly
// what the page's engine (and the browser we hand links to) would see. No base URL: relative
// references are refused.
class Url {
  public:
    // Nothing when the text is not a valid absolute URL.
    static std::optional<Url> parse(std::string_view input);

    const std::string& scheme() const { return scheme_; }
    const std::string& username() const { return username_; }
    const std::string& password() const { return password_; }
    // The serialised host (IPv6 in brackets); nothing when the URL has no authority.
    const std::optional<std::string>& host() const { return host_; }
    std::optional<HostKind> host_kind() const { return host_kind_; }
    // Absent when none was written or it equals the scheme's default port.
    std::optional<std::uint16_t> port() const { return port_; }
    const std::string& path() const { return path_; }
    const std::optional<std::string>& query() const { return query_; }
    const std::optional<std::string>& fragment() const { return fragment_; }
    bool is_special() const;

    // The normalised text.
    std::string href() const;

  private:
    friend class UrlParser;

    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;
    std::optional<HostKind> host_kind_;
    std::optional<std::uint16_t> port_;
    bool opaque_ = false;
    std::string path_;  // serialised: "/a/b" for list paths, the text itself for opaque ones
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

}  // namespace mirtolex_console::auth
