/*
 * Matches the origin as a case-sensitive prefix, then lets the single character after it decide;
 * nothing is parsed or normalised.
 */
#include "platform/app_origin.h"

namespace mirtolex_console::platform {

bool is_app_origin(std::string_view uri) {
    if (!uri.starts_with(app_origin)) return false;
    std::string_view rest = uri.substr(app_origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace mirtolex_console::platform
