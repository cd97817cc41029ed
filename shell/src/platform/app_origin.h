#pragma once

#include <string_view>

namespace mirtolex_console::platform {

// The page's own origin, served from the app's URI scheme.
inline constexpr std::string_view app_scheme = "mzx";
inline constexpr std::string_view app_origin = "mzx://localhost";
// Calls with a byte body, and byte replies, go to this path of the app origin.
inline constexpr std::string_view ipc_path_prefix = "/__mzx/ipc/";

// True when `uri` is on the app's origin exactly: "mzx://localhost" followed by nothing, a
// path, a query or a fragment (so no "mzx://localhost.evil" or "mzx://localhost:1").
bool is_app_origin(std::string_view uri);

}  // namespace mirtolex_console::platform
