/*
 * Limits page reloads with a sliding window over the times of earlier ones.
 */
#include "platform/page_recovery.h"

namespace mirtolex_console::platform {

bool PageRecovery::page_lost(Clock::time_point now) {
    while (!reloads_.empty() && now - reloads_.front() >= window) reloads_.pop_front();
    // A refused loss is not recorded: after losses at 0, 10 and 20 seconds, one at 30 is refused,
    // but one at 60 is allowed.
    if (reloads_.size() >= max_reloads) return false;
    reloads_.push_back(now);
    return true;
}

}  // namespace mirtolex_console::platform
