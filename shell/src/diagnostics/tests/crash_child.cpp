// Installs the panic hook on the folder it is given, then fails as the scenario says:
//
//   mzx_crash_child <log folder> <scenario> [--own-handlers]
//
// With --own-handlers, handlers installed before the hook end the process with known codes
// (42 from a fatal signal, 43 from terminate), so the caller sees that the hook chained to them.
// The executable replaces malloc and friends: once a signal scenario is armed, any allocation
// ends the process with code 77, which shows that the signal path allocated.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "diagnostics/panic_hook.h"
#include "diagnostics/thread_identity.h"
#include "logger/logger.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* memory, std::size_t size);
void __libc_free(void* memory);
}

namespace {

std::atomic<bool> armed{false};

constexpr int allocated_in_handler = 77;
constexpr int own_signal_handler = 42;
constexpr int own_terminate_handler = 43;

void refuse_when_armed() {
    if (armed.load(std::memory_order_relaxed)) ::_exit(allocated_in_handler);
}

}  // namespace

extern "C" void* malloc(std::size_t size) {
    refuse_when_armed();
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    refuse_when_armed();
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* memory, std::size_t size) {
    refuse_when_armed();
    return __libc_realloc(memory, size);
}
extern "C" void free(void* memory) {
    refuse_when_armed();
    __libc_free(memory);
}

namespace {

namespace diagnostics = mirtolex_console::diagnostics;

void arm() { armed.store(true); }

[[gnu::noinline]] void write_through_null() {
    arm();
    *static_cast<volatile int*>(nullptr) = 1;
}

[[gnu::noinline]] void divide_by_zero() {
    // Both operands unknown to the compiler, so a real division runs (1 / x is a comparison).
    volatile int seven = 7;
    volatile int zero = 0;
    arm();
    volatile int quotient = seven / zero;
    (void)quotient;
}

// Deeper than any stack: the limit only keeps the compiler from calling the recursion endless.
volatile int recursion_limit = 1 << 30;

[[gnu::noinline]] int recurse(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth >= recursion_limit) return frame[0];
    return recurse(depth + 1) + frame[0];
}

[[gnu::noinline]] void throw_in_named_thread() {
    std::thread([] {
        diagnostics::prepare_current_thread("worker-7");
        throw std::runtime_error("the disk is on fire");
    }).join();
}

void read_truncated_mapping() {
    char name[] = "/tmp/mzx-crash-child-XXXXXX";
    const int fd = ::mkstemp(name);
    ::unlink(name);
    if (fd < 0 || ::ftruncate(fd, 4096) != 0) std::exit(2);
    auto* page = static_cast<volatile char*>(::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0));
    if (::ftruncate(fd, 0) != 0) std::exit(2);
    arm();
    (void)page[0];
}

void overflow_the_stack() {
    std::thread([] {
        diagnostics::prepare_current_thread("deep");
        arm();
        std::printf("%d\n", recurse(0));
    }).join();
}

void crash_inside_the_logger() {
    // The logger formats under its lock; a message that cannot be read faults right there.
    const auto* unreadable = reinterpret_cast<const char*>(std::uintptr_t{16});
    mirtolex_console::logger::error("mirtolex_console", std::string_view(unreadable, 64));
}

// Two named threads fail at the same moment, each in its own way.
void fail_together(const std::function<void(std::string_view)>& first,
                   const std::function<void(std::string_view)>& second) {
    std::barrier meeting(2);
    auto run = [&meeting](std::string_view name,
                          const std::function<void(std::string_view)>& fail) {
        diagnostics::prepare_current_thread(name);
        meeting.arrive_and_wait();
        fail(name);
    };
    std::thread a(run, "racer-a", first);
    std::thread b(run, "racer-b", second);
    a.join();
    b.join();
}

void panic_named(std::string_view name) { diagnostics::panic("failure on " + std::string(name)); }

void segfault_named(std::string_view) { *static_cast<volatile int*>(nullptr) = 1; }

void install_own_handlers() {
    std::set_terminate([] { ::_exit(own_terminate_handler); });
    for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        struct sigaction action {};
        action.sa_handler = [](int) { ::_exit(own_signal_handler); };
        action.sa_flags = SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(number, &action, nullptr);
    }
}

void* volatile kept = nullptr;

const std::map<std::string_view, std::function<void()>> scenarios = {
    // The tripwire itself: an armed allocation outside any handler.
    {"armed-allocation",
     [] {
         arm();
         kept = std::malloc(16);
     }},
    {"throw", throw_in_named_thread},
    {"throw-not-exception", [] { throw 42; }},
    {"terminate", [] { std::terminate(); }},
    {"panic",
     [] {
         const auto here = std::source_location::current();
         std::printf("%s:%u:%u\n", here.file_name(), here.line(), here.column());
         std::fflush(stdout);
         diagnostics::panic("the menu bar could not be built", here);
     }},
    {"null", write_through_null},
    {"divide", divide_by_zero},
    {"illegal",
     [] {
         arm();
         __builtin_trap();
     }},
    {"bus", read_truncated_mapping},
    {"abort",
     [] {
         arm();
         std::abort();
     }},
    {"overflow", overflow_the_stack},
    {"logger-lock", crash_inside_the_logger},
    {"race-panic", [] { fail_together(panic_named, panic_named); }},
    {"race-signal", [] { fail_together(segfault_named, segfault_named); }},
    {"race-mixed", [] { fail_together(panic_named, segfault_named); }},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string folder = argv[1];
    const auto scenario = scenarios.find(argv[2]);
    if (scenario == scenarios.end()) return 2;
    if (argc > 3 && std::strcmp(argv[3], "--own-handlers") == 0) install_own_handlers();
    diagnostics::prepare_current_thread("main");
    if (scenario->first == "logger-lock") {
        mirtolex_console::logger::init(mirtolex_console::logger::Level::Info, folder);
    }
    diagnostics::install_panic_hook(folder);
    scenario->second();
    return 0;
}
