#pragma once

#include <expected>
#include <map>
#include <string>
#include <string_view>

namespace mirtolex_console::commands::attachments {

// The request header through which the page names where `attachment_put` uploads.
inline constexpr std::string_view kPutTargetHeader = "x-mzx-attachment-target";

// An upload target: the presigned URL and the headers it was signed with, sorted by name.
struct PutTarget {
    std::string url;
    std::map<std::string, std::string> headers;
};

// Decodes the JSON text of a target. Unknown members are ignored; a missing or repeated `url` or
// `headers`, or a value of another type, is malformed. Nothing of the text is echoed back.
std::expected<PutTarget, std::string> decode_put_target(std::string_view text);

// Headers the HTTP client derives from the URL and the body itself; a target never sets them.
bool is_client_owned_header(std::string_view name);

}  // namespace mirtolex_console::commands::attachments
