#pragma once

#include <string_view>

namespace mirtolex_console::config {

// What tells the production, staging and development builds apart (config/flavours.json). Each
// program links the definition of one flavour; nothing else names an identifier or a scheme.
struct Flavour {
    std::string_view name;  // "production", "staging" or "development"
    // Also the keychain item's service and the name of every per-user folder.
    std::string_view bundle_identifier;
    std::string_view deep_link_scheme;
    // Empty: no package can be verified, so a check of a self-updating build fails.
    std::string_view updater_public_key;
};

const Flavour& flavour();

}  // namespace mirtolex_console::config
