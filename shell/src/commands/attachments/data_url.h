#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirtolex_console::commands::attachments {

// The bare MIME type of a Content-Type value, reduced to characters that cannot break out of a
// data URL; "application/octet-stream" when nothing type-like is left.
std::string data_url_mime(std::string_view content_type);

// "data:{type};base64,{body}". A missing Content-Type, or one with characters other than
// visible ASCII and tabs, counts as no type.
std::string data_url(const std::optional<std::string>& content_type,
                     std::span<const std::uint8_t> body);

}  // namespace mirtolex_console::commands::attachments
