#pragma once

#include <expected>
#include <string>

namespace mirtolex_console::platform {

// Hands a URL to the desktop, which opens it in the user's chosen application (for https, the
// default browser).
class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    // The error is the platform's own text.
    virtual std::expected<void, std::string> open(const std::string& url) = 0;
};

// The platform's opener, for the life of the process.
UrlOpener& system_url_opener();

}  // namespace mirtolex_console::platform
