#pragma once

#include <chrono>
#include <deque>

namespace mirtolex_console::platform {

// When the engine's page process ends on its own (a crash, memory), the window would stay on a
// dead page: the page is loaded again, unless it has already been lost three times within a
// minute, when loading it again would only loop.
class PageRecovery {
  public:
    using Clock = std::chrono::steady_clock;

    static constexpr int max_reloads = 3;
    static constexpr Clock::duration window = std::chrono::minutes(1);

    // Records the loss at `now`; true when the page should be loaded again.
    bool page_lost(Clock::time_point now);

  private:
    std::deque<Clock::time_point> reloads_;
};

}  // namespace mirtolex_console::platform
