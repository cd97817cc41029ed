#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "platform/url_opener.h"

namespace mirtolex_console::commands {

// Opens a link in the system browser once it passes validation; runs synchronously.
std::expected<std::nullptr_t, std::string> open_external_url(
    const std::string& url, platform::UrlOpener& opener = platform::system_url_opener());

}  // namespace mirtolex_console::commands
