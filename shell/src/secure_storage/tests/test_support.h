#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/keychain.h"
#include "secure_storage/secret_storage.h"

namespace mirtolex_console::secure_storage::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

std::string read_text(const std::filesystem::path& path);
void write_text(const std::filesystem::path& path, const std::string& text, mode_t mode = 0644);
mode_t mode_of(const std::filesystem::path& path);  // without following a link

struct Warnings {
    std::vector<std::string> lines;
    WarnSink sink() {
        return [this](std::string_view line) { lines.emplace_back(line); };
    }
};

// A service name no other test process uses, so tests may share one keyring.
std::string unique_service();

// An in-memory keychain that can refuse to open or to write, and counts what it was asked.
class FakeKeychain final : public platform::Keychain {
  public:
    bool refuse_open = false;
    bool refuse_write = false;
    int opened = 0;
    std::map<std::string, std::string> items;

    std::expected<std::unique_ptr<platform::KeychainItem>, std::string> open(
        std::string_view service, std::string_view account) override;
};

}  // namespace mirtolex_console::secure_storage::testing
