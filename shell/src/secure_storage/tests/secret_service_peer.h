#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace mirtolex_console::secure_storage::testing {

// testing/secret-service/secret_service_peer.py on a private session bus of this process's own
// (it becomes the process's session bus): a Secret Service whose collection starts locked and
// whose unlock prompts do what `mode` says ("hold", "dismiss", "accept"). Make the first one
// before the process's first Secret Service call; one at a time.
class SecretServicePeer {
  public:
    explicit SecretServicePeer(std::string_view mode);
    ~SecretServicePeer();
    SecretServicePeer(const SecretServicePeer&) = delete;
    SecretServicePeer& operator=(const SecretServicePeer&) = delete;

    // One line to the peer: "mode <mode>", "unlock" or "lock"; returns once it has taken it.
    void steer(std::string_view line);
    // Waits until the peer has been called with `method` `times` times in all.
    bool called(std::string_view method, int times = 1,
                std::chrono::seconds timeout = std::chrono::seconds(60));

  private:
    bool wait_for_line(std::string_view fragment, int times, std::chrono::seconds timeout);

    GSubprocess* peer_ = nullptr;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable grew_;
    std::vector<std::string> lines_;
};

}  // namespace mirtolex_console::secure_storage::testing
