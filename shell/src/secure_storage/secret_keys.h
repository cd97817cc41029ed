#pragma once

#include <string_view>

namespace mirtolex_console::secure_storage {

// The one secret the page may keep: its signed-in session.
inline constexpr std::string_view kSessionSecretKey = "console.auth.session.v1";

// Byte for byte: another letter case or a trailing blank is another key.
constexpr bool is_permitted_secret_key(std::string_view key) {
    return key.size() == kSessionSecretKey.size() && key == kSessionSecretKey;
}

}  // namespace mirtolex_console::secure_storage
