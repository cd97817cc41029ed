#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirtolex_console::auth::base64url {

// Without padding.
std::string encode(std::span<const unsigned char> bytes);

// Nothing for padding or any character outside the URL-safe alphabet, or an impossible length.
std::optional<std::string> decode(std::string_view text);

}  // namespace mirtolex_console::auth::base64url
