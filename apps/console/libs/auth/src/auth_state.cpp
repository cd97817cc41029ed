/*
 * Keeps the one pending sign-in behind a mutex and passes it on by swapping the owning pointer, so
 * a record leaves the slot in the same step that hands it over. Dropping the record runs its
 * destructor, which zeroes the state and the verifier.
 */
#include "auth/auth_state.h"

#include <openssl/crypto.h>

#include <utility>

namespace mirtolex_console::auth {
namespace {

// OPENSSL_cleanse, because a compiler may drop a plain memset on memory that is about to be freed.
void wipe(std::string& secret) {
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
}

}  // namespace

PendingAuth::PendingAuth(std::string state, std::string code_verifier, std::string client_id,
                         std::optional<std::string> origin)
    : state(std::move(state)),
      code_verifier(std::move(code_verifier)),
      client_id(std::move(client_id)),
      origin(std::move(origin)) {}

PendingAuth::~PendingAuth() {
    wipe(state);
    wipe(code_verifier);
}

void AuthState::set_pending(std::unique_ptr<PendingAuth> pending) {
    // Declared outside the locked block, so the replaced record is wiped and freed after the mutex
    // is released.
    std::unique_ptr<PendingAuth> earlier;
    {
        std::lock_guard lock(mutex_);
        earlier = std::exchange(pending_, std::move(pending));
    }
}

std::unique_ptr<PendingAuth> AuthState::take_pending() {
    std::lock_guard lock(mutex_);
    return std::exchange(pending_, nullptr);
}

void AuthState::clear() { take_pending().reset(); }

}  // namespace mirtolex_console::auth
