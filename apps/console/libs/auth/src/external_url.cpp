/*
 * Decides whether a link may be handed to the URL opener. The text is trimmed, measured and parsed
 * once, and the later tests read the parsed parts rather than the raw text. The first test that
 * fails supplies the refusal sentence, so their order decides what the user reads.
 */
#include "auth/external_url.h"

#include <array>
#include <string>

#include "auth/url.h"
#include "auth/white_space.h"

namespace mirtolex_console::auth {
namespace {

// Folds A to Z only, so the result does not depend on the locale.
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A fully qualified "localhost." reaches this machine just as "localhost" does.
bool is_this_machine(std::string_view host) {
    if (host.ends_with('.')) host.remove_suffix(1);
    constexpr std::string_view kLocalhost = "localhost";
    constexpr std::string_view kUnderLocalhost = ".localhost";
    if (equals_ascii_case_insensitive(host, kLocalhost)) return true;
    // The strict size test leaves at least one character before the suffix: "app.localhost" has 13
    // bytes and its last 10 match, while ".localhost" alone does not count.
    return host.size() > kUnderLocalhost.size() &&
           equals_ascii_case_insensitive(host.substr(host.size() - kUnderLocalhost.size()),
                                         kUnderLocalhost);
}

}  // namespace

std::expected<std::string, std::string> validate_external_url(std::string_view text) {
    const auto trimmed = trim_white_space(text);
    // Measured after trimming, so blanks at the ends do not count, and exactly 2048 bytes still
    // pass. The normalised result is not measured again.
    if (trimmed.size() > kMaxExternalUrlBytes)
        return std::unexpected("That link is too long to open (the limit is " +
                               std::to_string(kMaxExternalUrlBytes) + " bytes).");
    const auto url = Url::parse(trimmed);
    if (!url) return std::unexpected("That link is not a valid URL.");
    if (url->scheme() != "https")
        return std::unexpected("Only https links can be opened, and this one is '" + url->scheme() +
                               "'.");
    if (!url->username().empty() || !url->password().empty())
        return std::unexpected("That link carries a username or password, so it was not opened.");
    // Presence counts, not content: a fragment that is present but empty is refused as well.
    if (url->fragment())
        return std::unexpected("That link has a '#' fragment, so it was not opened.");
    if (url->host_kind() == HostKind::Ipv4 || url->host_kind() == HostKind::Ipv6)
        return std::unexpected("That link points at a bare IP address, so it was not opened.");
    if (!url->host() || url->host()->empty()) return std::unexpected("That link has no host.");
    if (is_this_machine(*url->host()))
        return std::unexpected("That link points at this machine, so it was not opened.");
    // Returns the normalised form and not the caller's text, so the opener receives the URL that
    // the tests looked at.
    return url->href();
}

}  // namespace mirtolex_console::auth
