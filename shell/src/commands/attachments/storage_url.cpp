/*
 * Decides whether a presigned URL may be requested by parsing it and testing the parsed parts
 * rather than the raw text. The first failed check names the reason, and the host is repeated only
 * in the last one.
 */
#include "commands/attachments/storage_url.h"

#include "auth/url.h"

namespace mirtolex_console::commands::attachments {

std::string_view storage_domain() { return MZX_STORAGE_DOMAIN; }

std::expected<std::string, std::string> allowed_object_url(std::string_view text) {
    const auto url = auth::Url::parse(text);
    if (!url) return std::unexpected("The storage URL is unreadable.");
    if (url->scheme() != "https") return std::unexpected("The storage URL must be https.");
    if (!url->username().empty() || !url->password().empty())
        return std::unexpected("The storage URL must carry no credentials.");
    if (!url->host() || url->host()->empty())
        return std::unexpected("The storage URL names no host.");
    const std::string& host = *url->host();
    const std::string suffix = "." + std::string(storage_domain());
    // The leading dot in the suffix refuses "evilstorage.mirtolex.com", and the size check refuses
    // a host that is nothing but the suffix.
    if (!host.ends_with(suffix) || host.size() == suffix.size())
        return std::unexpected("'" + host + "' is not attachment storage.");
    return url->href();
}

}  // namespace mirtolex_console::commands::attachments
