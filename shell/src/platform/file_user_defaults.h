#pragma once

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

#include "platform/user_defaults.h"

namespace mirtolex_console::platform {

// User defaults kept as one JSON object in a file of the application's config folder.
class FileUserDefaults final : public UserDefaults {
  public:
    // Nothing when the file exists but cannot be read as a JSON object: writing over it would
    // lose the values it holds.
    static std::unique_ptr<FileUserDefaults> open(std::filesystem::path file);

    // "$XDG_CONFIG_HOME/<bundle identifier>/defaults.json" (else under "$HOME/.config"); nothing
    // without either folder.
    static std::optional<std::filesystem::path> standard_path(std::string_view bundle_identifier);

    bool has_value(std::string_view key) const override;
    std::optional<bool> get_bool(std::string_view key) const override;
    std::expected<void, std::string> set_bool(std::string_view key, bool value) override;

  private:
    FileUserDefaults(std::filesystem::path file, nlohmann::json values)
        : file_(std::move(file)), values_(std::move(values)) {}

    std::filesystem::path file_;
    nlohmann::json values_;
};

}  // namespace mirtolex_console::platform
