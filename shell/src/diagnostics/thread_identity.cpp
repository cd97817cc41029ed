/*
 * Keeps a name and an alternate signal stack for each thread. prepare_current_thread stores the
 * name in thread-local data and sets up the stack, and current_thread_name reads that data back,
 * falling back on the thread id when no name is set.
 */
#include "diagnostics/thread_identity.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>

namespace mirtolex_console::diagnostics {

namespace {

constexpr std::size_t max_name_bytes = 63;
constexpr std::size_t signal_stack_bytes = 128 * 1024;

// Plain data, so the signal handler reads it without running any initialiser.
struct ThreadName {
    char text[max_name_bytes + 1];
    std::size_t length;
};
constinit thread_local ThreadName thread_name{};

// The thread's signal stack, with a guard page below it; released when the thread ends.
class SignalStack {
  public:
    SignalStack() {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t wanted =
            std::max(signal_stack_bytes, static_cast<std::size_t>(::sysconf(_SC_SIGSTKSZ)));
        // Rounds up to whole pages and adds one for the guard. With 4,096-byte pages and 131,072
        // bytes wanted, this is 135,168.
        size_ = page + (wanted + page - 1) / page * page;
        void* memory = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        // On failure memory_ stays null: the thread runs on without its own signal stack and the
        // destructor has nothing to release.
        if (memory == MAP_FAILED) return;
        ::mprotect(memory, page, PROT_NONE);
        stack_t stack{};
        // Stacks grow downwards, so the guard is the lowest page and the usable part starts just
        // above it.
        stack.ss_sp = static_cast<char*>(memory) + page;
        stack.ss_size = size_ - page;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(memory, size_);
            return;
        }
        memory_ = memory;
    }
    ~SignalStack() {
        if (memory_ == nullptr) return;
        stack_t off{};
        // Switched off before the memory is unmapped, or the kernel could still run a handler on
        // an address that is gone.
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(memory_, size_);
    }
    SignalStack(const SignalStack&) = delete;
    SignalStack& operator=(const SignalStack&) = delete;

  private:
    void* memory_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace

void prepare_current_thread(std::string_view name) {
    const std::size_t length = std::min(name.size(), max_name_bytes);
    std::copy_n(name.data(), length, thread_name.text);
    thread_name.length = length;
    // Constructed when a thread first gets here and destroyed when it ends; a later call on the
    // same thread changes only the name.
    thread_local SignalStack stack;
}

std::string_view current_thread_name() {
    if (thread_name.length > 0) return {thread_name.text, thread_name.length};
    // On Linux the first thread's id equals the process id. A thread prepared with an empty name
    // also ends up here.
    if (::gettid() == ::getpid()) return "main";
    return "<unnamed>";
}

}  // namespace mirtolex_console::diagnostics
