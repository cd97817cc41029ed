#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace mirtolex_console::platform {

// Runs keychain work one job at a time, in the order posted, on a thread of its own, so that a
// keychain waiting on an unlock prompt never blocks the thread that asked (the window's thread).
// Jobs still pending at destruction run before the thread ends.
class KeychainWorker {
  public:
    KeychainWorker();
    ~KeychainWorker();
    KeychainWorker(const KeychainWorker&) = delete;
    KeychainWorker& operator=(const KeychainWorker&) = delete;

    void post(std::function<void()> job);

  private:
    void run();

    std::mutex mutex_;  // guards jobs_ and stopping_
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace mirtolex_console::platform
