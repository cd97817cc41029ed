#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace mirtolex_console::auth {

// One sign-in in flight. Its secrets are overwritten with zeros when it is dropped.
struct PendingAuth {
    std::string state;
    std::string code_verifier;
    std::string client_id;
    // The origin the identity client was built with; absent when it used its default origin.
    std::optional<std::string> origin;

    PendingAuth(std::string state, std::string code_verifier, std::string client_id,
                std::optional<std::string> origin);
    ~PendingAuth();
    PendingAuth(const PendingAuth&) = delete;
    PendingAuth& operator=(const PendingAuth&) = delete;
};

// At most one pending sign-in, for the life of the process. The lock is held only to set, take
// or clear it, never across a network request.
class AuthState {
  public:
    // Replaces (and so wipes) any earlier pending sign-in.
    void set_pending(std::unique_ptr<PendingAuth> pending);
    // Takes the pending sign-in out, leaving none.
    std::unique_ptr<PendingAuth> take_pending();
    void clear();

  private:
    std::mutex mutex_;
    std::unique_ptr<PendingAuth> pending_;
};

}  // namespace mirtolex_console::auth
