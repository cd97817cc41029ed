/*
 * Builds a base64 "data:" URL from a downloaded body, reducing the server's content type to a bare
 * media type and falling back to a generic one when that is not possible.
 */
#include "commands/attachments/data_url.h"

#include <openssl/evp.h>

#include "commands/attachments/header_text.h"

namespace mirtolex_console::commands::attachments {
namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool kept_in_type(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.' || c == '/';
}

std::string base64(std::span<const std::uint8_t> bytes) {
    // Four characters for each three bytes, rounded up: 4 bytes need 4 * (6 / 3) = 8.
    std::string text(4 * ((bytes.size() + 2) / 3), '\0');
    if (bytes.empty()) return text;
    // EVP_EncodeBlock also writes a closing NUL, which lands on the string's own terminator, and
    // returns the length without it.
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                        static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

}  // namespace

std::string data_url_mime(std::string_view content_type) {
    // Without a semicolon, find gives npos and the whole text is used.
    std::string_view type = content_type.substr(0, content_type.find(';'));
    while (!type.empty() && is_space(type.front())) type.remove_prefix(1);
    while (!type.empty() && is_space(type.back())) type.remove_suffix(1);
    std::string kept;
    // Other characters are dropped, not refused, so the type cannot add a comma or semicolon to
    // the URL.
    for (const char c : type)
        if (kept_in_type(c)) kept.push_back(c);
    // A value such as "png" has no slash and becomes the generic type.
    if (kept.find('/') == std::string::npos) return std::string(kOctetStream);
    return kept;
}

std::string data_url(const std::optional<std::string>& content_type,
                     std::span<const std::uint8_t> body) {
    const std::string type = content_type && is_visible_header_text(*content_type)
                                 ? data_url_mime(*content_type)
                                 : std::string(kOctetStream);
    return "data:" + type + ";base64," + base64(body);
}

}  // namespace mirtolex_console::commands::attachments
