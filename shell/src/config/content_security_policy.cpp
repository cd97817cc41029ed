/*
 * Builds the page's content-security policy as one line of text from the deployment's domains and
 * origins. Sources are gathered first, then joined with spaces within a directive and with "; "
 * between directives. csp_with_script_hashes later splits on that same separator to extend
 * script-src, so the two must agree.
 */
#include "config/content_security_policy.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <vector>

namespace mirtolex_console::config {

namespace {
// Two sources in one string, ready to be placed in a space-separated list.
constexpr std::string_view ipc_sources = "ipc: http://ipc.localhost";
}

std::string build_content_security_policy(const Deployment& deployment) {
    std::vector<std::string> connect{"'self'", std::string(ipc_sources)};
    for (const auto label : region_labels) {
        connect.push_back(fmt::format("https://{}.{}", label, deployment.api_domain));
    }
    for (const auto label : region_labels) {
        connect.push_back(fmt::format("wss://{}.{}", label, deployment.sandbox_domain));
    }
    connect.emplace_back(deployment.crash_report_origin);
    connect.emplace_back(deployment.analytics_origin);
    connect.emplace_back(deployment.analytics_assets_origin);

    // A vector keeps the directives in the order written, which a map would not.
    const std::vector<std::pair<std::string_view, std::string>> directives{
        {"default-src", fmt::format("'self' {}", ipc_sources)},
        {"connect-src", fmt::format("{}", fmt::join(connect, " "))},
        {"img-src", "'self' data: blob:"},
        {"font-src", "'self' data:"},
        {"style-src", "'self' 'unsafe-inline'"},
        {"script-src", "'self'"},
        {"object-src", "'none'"},
        {"base-uri", "'none'"},
        {"frame-ancestors", "'none'"},
    };
    std::vector<std::string> parts;
    for (const auto& [name, sources] : directives)
        parts.push_back(fmt::format("{} {}", name, sources));
    return fmt::format("{}", fmt::join(parts, "; "));
}

}  // namespace mirtolex_console::config
