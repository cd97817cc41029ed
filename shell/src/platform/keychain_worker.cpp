/*
 * Callers queue jobs under the mutex and one thread takes them out, running each with the mutex
 * released so post() never waits for a job.
 */
#include "platform/keychain_worker.h"

#include <utility>

namespace mirtolex_console::platform {

// thread_ is declared last, so the mutex, queue and flag exist before run() uses them.
KeychainWorker::KeychainWorker() : thread_([this] { run(); }) {}

KeychainWorker::~KeychainWorker() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void KeychainWorker::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void KeychainWorker::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping alone does not end the loop; the queue must be empty too.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace mirtolex_console::platform
