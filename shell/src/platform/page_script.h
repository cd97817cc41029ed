#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace mirtolex_console::platform {

// Script lines evaluated in the page. Every outside value is JSON-encoded (ASCII only, so
// no line separator can end the line), never pasted in as text.

// Delivers a shell event to the listeners registered through `window.__MZX__.listen`.
std::string shell_event_script(std::string_view event, const nlohmann::json& payload);

// Dispatches a DOM event ("mzx:new-tab", …) on `window`, with a `detail` when given.
std::string dom_event_script(std::string_view name, const std::optional<nlohmann::json>& detail);

// The script installed before the page's own: `window.__MZX__` with the call, the listener
// registry, the desktop flag and the OS values. `key` is the per-launch invocation key.
std::string bridge_script(std::string_view key, std::string_view platform,
                          std::string_view os_version);

}  // namespace mirtolex_console::platform
