#include "diagnostics/panic_hook.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>

#include "diagnostics/backtrace_text.h"
#include "diagnostics/failure_record.h"
#include "diagnostics/thread_identity.h"

namespace mirtolex_console::diagnostics {

namespace {

constexpr std::string_view not_text_message = "the failure carries no text message";
// Only `panic` knows where it was raised; the other failures share this location.
constexpr std::string_view unknown_location = "<unknown>:0:0";
// How long a second failing thread waits for the first record before it goes on anyway.
constexpr int wait_steps = 10'000;
constexpr long wait_step_ns = 1'000'000;

struct FatalSignal {
    int number;
    std::string_view name;
    std::string_view meaning;
    bool has_address;
};

constexpr std::array<FatalSignal, 5> fatal_signals{{
    {SIGSEGV, "SIGSEGV", "invalid memory access", true},
    {SIGBUS, "SIGBUS", "bus error", true},
    {SIGFPE, "SIGFPE", "arithmetic error", true},
    {SIGILL, "SIGILL", "illegal instruction", true},
    {SIGABRT, "SIGABRT", "abort", false},
}};

// The installed hook: its recorder and the handlers it chains to. Never freed.
struct Hook {
    explicit Hook(const std::filesystem::path& log_folder) : recorder(log_folder) {}
    FailureRecorder recorder;
    std::terminate_handler previous_terminate = nullptr;
    std::array<struct sigaction, fatal_signals.size()> previous_actions{};
};

std::atomic<Hook*> installed{nullptr};

enum RecordState : int { Idle, Writing, Written };
std::atomic<int> record_state{Idle};
std::atomic<pid_t> recording_thread{0};

// The first failure of the process claims the record; any later one only waits for it.
bool claim_record() {
    int expected = Idle;
    if (!record_state.compare_exchange_strong(expected, Writing)) return false;
    recording_thread.store(::gettid());
    return true;
}

void finish_record() { record_state.store(Written); }

void wait_for_record() {
    // The recording thread failing again inside its own handler must not wait for itself.
    if (recording_thread.load() == ::gettid()) return;
    const timespec step{0, wait_step_ns};
    for (int i = 0; i < wait_steps && record_state.load() != Written; ++i) {
        ::nanosleep(&step, nullptr);
    }
}

std::string exception_text() {
    if (const auto current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& failure) {
            return failure.what();
        } catch (...) {
        }
    }
    return std::string(not_text_message);
}

// The terminate and panic paths may allocate; if even that fails, the addresses remain.
std::string backtrace_for_record(Hook& hook) {
    try {
        return symbolized_backtrace();
    } catch (...) {
        TextBuffer out = hook.recorder.backtrace_buffer();
        write_backtrace_addresses(out);
        return std::string(out.view());
    }
}

void on_terminate() {
    Hook& hook = *installed.load();
    if (claim_record()) {
        std::string message;
        try {
            message = exception_text();
        } catch (...) {
            message = not_text_message;
        }
        const std::string backtrace = backtrace_for_record(hook);
        hook.recorder.write({message, unknown_location, backtrace}, true);
        finish_record();
    } else {
        wait_for_record();
    }
    if (hook.previous_terminate != nullptr) hook.previous_terminate();
    std::abort();
}

// Allocates nothing and takes no lock.
void on_fatal_signal(int number, siginfo_t* info, void*) {
    const int saved_errno = errno;
    Hook& hook = *installed.load();
    std::size_t index = 0;
    while (index + 1 < fatal_signals.size() && fatal_signals[index].number != number) ++index;
    const FatalSignal& signal = fatal_signals[index];
    if (claim_record()) {
        TextBuffer message = hook.recorder.message_buffer();
        message.text("fatal signal ").text(signal.name).text(" (").text(signal.meaning);
        message.character(')');
        // Only a signal the kernel raised for a fault carries its address.
        if (signal.has_address && info != nullptr && info->si_code > 0) {
            message.text(" at address ");
            message.hexadecimal(reinterpret_cast<std::uintptr_t>(info->si_addr), 16);
        }
        TextBuffer backtrace = hook.recorder.backtrace_buffer();
        write_backtrace_addresses(backtrace);
        hook.recorder.write({message.view(), unknown_location, backtrace.view()}, false);
        finish_record();
    } else {
        wait_for_record();
    }
    // The handler from before takes over: at once for a raised signal, and for a fault also
    // when the failing instruction runs again.
    ::sigaction(number, &hook.previous_actions[index], nullptr);
    ::raise(number);
    errno = saved_errno;
}

}  // namespace

void install_panic_hook(const std::filesystem::path& log_folder) {
    if (installed.load() != nullptr) return;
    auto* hook = new Hook(log_folder);
    prime_backtrace();
    installed.store(hook);

    hook->previous_terminate = std::set_terminate(on_terminate);
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
        struct sigaction action {};
        action.sa_sigaction = on_fatal_signal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(fatal_signals[i].number, &action, &hook->previous_actions[i]);
    }
}

[[noreturn]] void panic(std::string_view message, std::source_location location) {
    const std::string where = std::string(location.file_name()) + ":" +
                              std::to_string(location.line()) + ":" +
                              std::to_string(location.column());
    if (Hook* hook = installed.load()) {
        if (claim_record()) {
            const std::string backtrace = backtrace_for_record(*hook);
            hook->recorder.write({message, where, backtrace}, true);
            finish_record();
        } else {
            wait_for_record();
        }
    }
    write_stderr("panic on thread '" + std::string(current_thread_name()) + "' at " + where + ": " +
                 std::string(message) + "\n");
    std::abort();
}

}  // namespace mirtolex_console::diagnostics
