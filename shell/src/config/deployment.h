#pragma once

#include <string_view>

namespace mirtolex_console::config {

// Deployment values shared with the page build (config/deployment.json), fixed at build time;
// what differs between the build flavours is in config/flavour.h.
struct Deployment {
    std::string_view product_name;
    std::string_view version;
    std::string_view api_domain;
    std::string_view sandbox_domain;
    std::string_view crash_report_origin;
    std::string_view analytics_origin;
    std::string_view analytics_assets_origin;
    std::string_view documentation_url;
    std::string_view updater_endpoint;
};

const Deployment& deployment();

}  // namespace mirtolex_console::config
