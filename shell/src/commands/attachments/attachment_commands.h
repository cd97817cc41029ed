#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "commands/attachments/shared_client.h"
#include "platform/downloads.h"
#include "platform/file_revealer.h"

namespace mirtolex_console::commands {

// Downloads an object from attachment storage and answers it as a "data:" URL.
std::expected<std::string, std::string> attachment_fetch(
    const std::string& url, attachments::SharedClient& client = attachments::client::CLIENT);

// Downloads an object into the user's Downloads folder under a free name derived from `name`,
// then shows it in the file manager.
std::expected<std::nullptr_t, std::string> attachment_save(
    const std::string& url, const std::string& name,
    attachments::SharedClient& client = attachments::client::CLIENT,
    const platform::Downloads& downloads = platform::user_downloads(),
    platform::FileRevealer& revealer = platform::system_file_revealer());

// Uploads the raw request body to the target named by the request header
// "x-mzx-attachment-target". `body` is nothing when the page sent a JSON argument object.
std::expected<std::nullptr_t, std::string> attachment_put(
    std::optional<std::span<const std::uint8_t>> body,
    const std::map<std::string, std::string>& headers,
    attachments::SharedClient& client = attachments::client::CLIENT);

}  // namespace mirtolex_console::commands
