#pragma once

#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <cstddef>
#include <functional>

namespace mirtolex_console::dispatch {

// The asynchronous runtime: a worker pool for tasks and a separate blocking pool for file
// work, so a slow disk never holds up the workers. Both drain and join on destruction.
class AsyncRuntime {
  public:
    AsyncRuntime(std::size_t worker_threads, std::size_t blocking_threads);
    ~AsyncRuntime();
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    void spawn(std::function<void()> task);
    void spawn_blocking(std::function<void()> task);
    // On the blocking pool, one at a time, in the order spawned.
    void spawn_serial(std::function<void()> task);
    // Waits until every serial task spawned so far has ended.
    void drain_serial();

    boost::asio::thread_pool::executor_type executor() { return workers_.get_executor(); }

    // Sized for this machine: the worker pool by the cores, the blocking pool larger.
    static std::size_t default_worker_threads();
    static constexpr std::size_t default_blocking_threads = 16;

  private:
    boost::asio::thread_pool workers_;
    boost::asio::thread_pool blocking_;
    boost::asio::strand<boost::asio::thread_pool::executor_type> serial_;
};

}  // namespace mirtolex_console::dispatch
