/*
 * Turns the update endpoint's JSON answer into a Manifest, or into an error text for the first
 * check it fails. A Manifest that comes back has a version that parses as SemVer and an https URL
 * with a host; its signature is only known to be text at this point.
 */
#include "updater/manifest.h"

#include <nlohmann/json.hpp>

#include "auth/url.h"
#include "updater/semver.h"

namespace mirtolex_console::updater {

std::expected<Manifest, std::string> Manifest::parse(std::string_view body) {
    if (body.size() > kMaxBytes) return std::unexpected("the update manifest is too large");
    // With exceptions off, malformed JSON comes back as a discarded value, which the next test
    // turns into an ordinary error.
    const auto json = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.is_object())
        return std::unexpected("the update manifest is not a JSON object");
    Manifest manifest;
    for (auto [key, field] :
         {std::pair{"version", &manifest.version}, std::pair{"url", &manifest.url},
          std::pair{"signature", &manifest.signature}}) {
        auto found = json.find(key);
        if (found == json.end() || !found->is_string())
            return std::unexpected(std::string("the update manifest has no text field \"") + key +
                                   "\"");
        *field = found->get<std::string>();
    }
    if (!SemVer::parse(manifest.version))
        return std::unexpected("the update manifest's version is not a semantic version");
    const auto url = auth::Url::parse(manifest.url);
    if (!url || url->scheme() != "https" || !url->host() || url->host()->empty())
        return std::unexpected("the update manifest's package URL is not an https URL");
    // Keeps the parsed form, so the URL handed on is the one checked above.
    manifest.url = url->href();
    return manifest;
}

}  // namespace mirtolex_console::updater
