#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace mirtolex_console::auth {

inline constexpr std::size_t kMaxExternalUrlBytes = 2048;

// The test every link passes before it is handed to the system's URL opener: the normalised
// https URL to open, or the sentence that says why it was refused.
std::expected<std::string, std::string> validate_external_url(std::string_view text);

}  // namespace mirtolex_console::auth
