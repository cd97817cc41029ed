#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mirtolex_console::auth::testing_support {

// A throw-away certificate authority made with the openssl command, and one server certificate
// it signed for the given names (DNS names, or IP addresses written as "IP:…").
class TestCa {
  public:
    explicit TestCa(const std::vector<std::string>& server_names);
    ~TestCa();
    TestCa(const TestCa&) = delete;
    TestCa& operator=(const TestCa&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path ca_file() const { return folder_ / "ca.pem"; }
    std::filesystem::path certificate_file() const { return folder_ / "server.pem"; }
    std::filesystem::path key_file() const { return folder_ / "server.key"; }
    std::string ca_pem() const;

  private:
    std::filesystem::path folder_;
};

}  // namespace mirtolex_console::auth::testing_support
