/*
 * Checks from inside running tasks that each way of spawning lands on a thread with the expected
 * name and an alternate signal stack.
 */
#include "dispatch/async_runtime.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <future>
#include <string>

#include "diagnostics/thread_identity.h"

namespace mirtolex_console::dispatch {
namespace {

struct ThreadFacts {
    std::string name;
    bool has_signal_stack;
};

ThreadFacts facts_of_this_thread() {
    stack_t stack{};
    // With a null first argument sigaltstack changes nothing and reports the calling thread's
    // current stack; SS_DISABLE is set when there is none.
    sigaltstack(nullptr, &stack);
    return {std::string(diagnostics::current_thread_name()), (stack.ss_flags & SS_DISABLE) == 0};
}

// Every pool thread is named for crash records and can take a signal on its own stack.
TEST(AsyncRuntime, PoolThreadsAreNamedAndHaveSignalStacks) {
    AsyncRuntime runtime(3, 4);
    struct Case {
        std::string pool;
        void (AsyncRuntime::*spawn)(std::function<void()>);
    };
    // Serial tasks report the blocking name because their strand runs on that pool.
    const Case cases[] = {{"worker", &AsyncRuntime::spawn},
                          {"blocking", &AsyncRuntime::spawn_blocking},
                          {"blocking", &AsyncRuntime::spawn_serial}};
    for (const auto& c : cases) {
        for (int i = 0; i < 8; ++i) {
            std::promise<ThreadFacts> seen;
            (runtime.*c.spawn)([&seen] { seen.set_value(facts_of_this_thread()); });
            // Waiting here keeps the promise alive until the task has used it.
            const ThreadFacts facts = seen.get_future().get();
            EXPECT_EQ(facts.name, c.pool);
            EXPECT_TRUE(facts.has_signal_stack) << c.pool;
        }
    }
}

}  // namespace
}  // namespace mirtolex_console::dispatch
