#include "dispatch/async_runtime.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <future>
#include <latch>
#include <memory>
#include <string_view>
#include <thread>

#include "diagnostics/thread_identity.h"

namespace mirtolex_console::dispatch {

namespace {

// Runs one task on each of the pool's threads before any other: each holds its thread until
// all have started, so no thread takes two.
void prepare_threads(boost::asio::thread_pool& pool, std::size_t threads, std::string_view name) {
    // Shared: a thread may still be leaving the latch after this function has returned.
    auto started = std::make_shared<std::latch>(static_cast<std::ptrdiff_t>(threads));
    for (std::size_t i = 0; i < threads; ++i) {
        boost::asio::post(pool, [started, name] {
            diagnostics::prepare_current_thread(name);
            started->arrive_and_wait();
        });
    }
    started->wait();
}

}  // namespace

AsyncRuntime::AsyncRuntime(std::size_t worker_threads, std::size_t blocking_threads)
    : workers_(worker_threads),
      blocking_(blocking_threads),
      serial_(boost::asio::make_strand(blocking_.get_executor())) {
    prepare_threads(workers_, worker_threads, "worker");
    prepare_threads(blocking_, blocking_threads, "blocking");
}

AsyncRuntime::~AsyncRuntime() {
    workers_.join();
    blocking_.join();
}

void AsyncRuntime::spawn(std::function<void()> task) {
    boost::asio::post(workers_, std::move(task));
}

void AsyncRuntime::spawn_blocking(std::function<void()> task) {
    boost::asio::post(blocking_, std::move(task));
}

void AsyncRuntime::spawn_serial(std::function<void()> task) {
    boost::asio::post(serial_, std::move(task));
}

void AsyncRuntime::drain_serial() {
    // The strand runs in order, so this one ends after all those before it.
    std::promise<void> drained;
    auto done = drained.get_future();
    boost::asio::post(serial_, [&drained] { drained.set_value(); });
    done.wait();
}

std::size_t AsyncRuntime::default_worker_threads() {
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

}  // namespace mirtolex_console::dispatch
