#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "auth/url.h"

namespace mirtolex_console::auth::url_host {

struct ParsedHost {
    std::string text;  // serialised
    HostKind kind;
};

// The host of an authority. `opaque` hosts (of schemes other than the special ones) are only
// checked and percent-encoded; the others are decoded, mapped through IDNA and may turn out to
// be IPv4 numbers. Nothing on failure.
std::optional<ParsedHost> parse(std::string_view input, bool opaque);

}  // namespace mirtolex_console::auth::url_host
