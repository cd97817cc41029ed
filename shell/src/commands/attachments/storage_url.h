#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace mirtolex_console::commands::attachments {

// The object-storage provider's domain: presigned URLs lie on its sub-domains.
std::string_view storage_domain();

// Checks a presigned URL before anything is sent: https, no credentials, a host strictly inside
// the storage domain. Answers the URL as the parser normalised it, which is what gets requested.
std::expected<std::string, std::string> allowed_object_url(std::string_view text);

}  // namespace mirtolex_console::commands::attachments
