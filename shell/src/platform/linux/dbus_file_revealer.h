#pragma once

#include <optional>
#include <string>

#include "platform/file_revealer.h"

namespace mirtolex_console::platform {

// The desktop's file manager through the org.freedesktop.FileManager1 "ShowItems" call on the
// session bus (or, for tests, on the bus at `bus_address`).
class DbusFileRevealer final : public FileRevealer {
  public:
    DbusFileRevealer() = default;
    explicit DbusFileRevealer(std::string bus_address) : bus_address_(std::move(bus_address)) {}

    std::expected<void, std::string> reveal(const std::filesystem::path& file) override;

  private:
    std::optional<std::string> bus_address_;
};

}  // namespace mirtolex_console::platform
