#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace mirtolex_console::platform {

// The application's own defaults domain: small named values that persist across launches.
class UserDefaults {
  public:
    virtual ~UserDefaults() = default;

    virtual bool has_value(std::string_view key) const = 0;
    // Nothing when the key is missing or holds something other than a boolean.
    virtual std::optional<bool> get_bool(std::string_view key) const = 0;
    virtual std::expected<void, std::string> set_bool(std::string_view key, bool value) = 0;
};

}  // namespace mirtolex_console::platform
