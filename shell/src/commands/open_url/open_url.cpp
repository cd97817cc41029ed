/*
 * Validates a link and hands its normalised form, not the caller's text, to the opener. A
 * validation error is returned as it stands, while an opener error gets a prefix.
 */
#include "commands/open_url/open_url.h"

#include "auth/external_url.h"

namespace mirtolex_console::commands {

std::expected<std::nullptr_t, std::string> open_external_url(const std::string& url,
                                                             platform::UrlOpener& opener) {
    const auto normalised = auth::validate_external_url(url);
    if (!normalised) return std::unexpected(normalised.error());
    if (auto opened = opener.open(*normalised); !opened)
        return std::unexpected("Could not open the link: " + opened.error());
    return nullptr;
}

}  // namespace mirtolex_console::commands
