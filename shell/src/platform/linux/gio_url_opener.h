#pragma once

#include "platform/url_opener.h"

namespace mirtolex_console::platform {

// The desktop's default handler for the URL's scheme, through GIO.
class GioUrlOpener final : public UrlOpener {
  public:
    std::expected<void, std::string> open(const std::string& url) override;
};

}  // namespace mirtolex_console::platform
