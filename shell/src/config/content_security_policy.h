#pragma once

#include <string>

#include "config/deployment.h"

namespace mirtolex_console::config {

// Region labels of the API and attach origins, in policy order.
inline constexpr std::string_view region_labels[] = {"us",         "in",     "us-staging",
                                                     "in-staging", "us-dev", "in-dev"};

// The page's policy: nine directives; the page may reach its own assets, the shell's IPC, the
// API and attach origins of every region and environment, crash reports and analytics.
std::string build_content_security_policy(const Deployment& deployment);

}  // namespace mirtolex_console::config
