#include "dispatch/async_runtime.h"

#include <algorithm>
#include <boost/asio/post.hpp>
#include <thread>

namespace mirtolex_console::dispatch {

AsyncRuntime::AsyncRuntime(std::size_t worker_threads, std::size_t blocking_threads)
    : workers_(worker_threads),
      blocking_(blocking_threads),
      serial_(boost::asio::make_strand(blocking_.get_executor())) {}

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

std::size_t AsyncRuntime::default_worker_threads() {
    return std::max<std::size_t>(2, std::thread::hardware_concurrency());
}

}  // namespace mirtolex_console::dispatch
