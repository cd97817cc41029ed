#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace mirtolex_console::dispatch {

using RawBytes = std::vector<std::uint8_t>;

// One call from the page, as the bridge delivers it: named arguments as a JSON object, or raw
// bytes as the body (only `attachment_put` takes those), plus the request headers.
struct InvokeRequest {
    std::string command;
    std::variant<nlohmann::json, RawBytes> payload = nlohmann::json::object();
    std::map<std::string, std::string> headers;
};

}  // namespace mirtolex_console::dispatch
