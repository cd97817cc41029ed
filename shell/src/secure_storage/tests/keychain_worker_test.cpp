#include "platform/keychain_worker.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace mirtolex_console::platform {
namespace {

TEST(KeychainWorker, RunsJobsOneAtATimeInOrderOffTheCallersThread) {
    std::mutex mutex;
    std::vector<int> order;
    std::set<std::thread::id> threads;
    int running = 0;
    int most_running = 0;
    {
        KeychainWorker worker;
        std::promise<void> release;
        auto gate = release.get_future().share();
        for (int i = 0; i < 20; ++i) {
            worker.post([&, i, gate] {
                if (i == 0) gate.wait();  // the first job blocks, as an unlock prompt would
                std::lock_guard lock(mutex);
                most_running = std::max(most_running, ++running);
                order.push_back(i);
                threads.insert(std::this_thread::get_id());
                --running;
            });
        }
        release.set_value();  // posting never waited for the blocked job
    }                         // destruction runs what is still pending
    std::vector<int> expected(20);
    for (int i = 0; i < 20; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
    EXPECT_EQ(most_running, 1);
    ASSERT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
}

}  // namespace
}  // namespace mirtolex_console::platform
