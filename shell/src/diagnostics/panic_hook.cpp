#include "diagnostics/panic_hook.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "diagnostics/backtrace_text.h"
#include "diagnostics/panic_report.h"
#include "diagnostics/text_buffer.h"
#include "diagnostics/thread_identity.h"
#include "diagnostics/utf8.h"
#include "logger/logger.h"

namespace mirtolex_console::diagnostics {

namespace {

constexpr std::string_view not_text_message = "the failure carries no text message";
// Only `panic` knows where it was raised; the other failures share this location.
constexpr std::string_view unknown_location = "<unknown>:0:0";
constexpr std::string_view log_target = "mirtolex_console::diagnostics";
constexpr std::size_t reserved_bytes = 256 * 1024;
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

struct ErrorText {
    int number;
    std::string_view text;
};

// strerror may allocate or lock: the failing thread reads this table instead.
constexpr std::array<ErrorText, 14> error_texts{{
    {EACCES, "Permission denied"},
    {EPERM, "Operation not permitted"},
    {ENOENT, "No such file or directory"},
    {ENOTDIR, "Not a directory"},
    {EISDIR, "Is a directory"},
    {EEXIST, "File exists"},
    {ENOSPC, "No space left on device"},
    {EDQUOT, "Disk quota exceeded"},
    {EROFS, "Read-only file system"},
    {EIO, "Input/output error"},
    {EMFILE, "Too many open files"},
    {ENAMETOOLONG, "File name too long"},
    {ELOOP, "Too many levels of symbolic links"},
    {EINVAL, "Invalid argument"},
}};

// Everything the failing thread needs, made ready at install: paths, buffers and the handlers
// to chain to. Never freed.
struct Prepared {
    std::vector<std::string> folder_chain;  // each ancestor of the folder, then the folder
    std::string temporary_path;
    std::string record_path;
    std::string log_path;
    std::vector<char> json;
    std::vector<char> log_line;
    std::vector<char> backtrace;
    std::vector<char> message;
    std::terminate_handler previous_terminate = nullptr;
    std::array<struct sigaction, fatal_signals.size()> previous_actions{};
};

Prepared* prepared = nullptr;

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

void wait_for_record() {
    // The recording thread failing again inside its own handler must not wait for itself.
    if (recording_thread.load() == ::gettid()) return;
    const timespec step{0, wait_step_ns};
    for (int i = 0; i < wait_steps && record_state.load() != Written; ++i)
        ::nanosleep(&step, nullptr);
}

void write_all(int fd, std::string_view bytes, int* error) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            *error = count < 0 ? errno : EIO;
            return;
        }
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
}

void write_stderr(std::string_view text) {
    int ignored = 0;
    write_all(STDERR_FILENO, text, &ignored);
}

void write_error_text(TextBuffer& out, int number) {
    for (const auto& known : error_texts) {
        if (known.number == number) {
            out.text(known.text);
            return;
        }
    }
    out.text("os error ").decimal(static_cast<std::uint64_t>(number));
}

std::uint64_t now_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 +
           static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
}

// The logger's record prefix, "[2026-12-16][00:46:57.123][target][ERROR] ", in UTC.
void write_log_prefix(TextBuffer& out, std::uint64_t ms) {
    const std::uint64_t seconds = ms / 1000;
    const std::uint64_t of_day = seconds % 86'400;
    // Days since 1970 to a civil date (the proleptic Gregorian calendar).
    const std::int64_t z = static_cast<std::int64_t>(seconds / 86'400) + 719'468;
    const std::int64_t era = z / 146'097;
    const std::int64_t day_of_era = z - era * 146'097;
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    out.character('[').decimal(static_cast<std::uint64_t>(year), 4).character('-');
    out.decimal(static_cast<std::uint64_t>(month), 2).character('-');
    out.decimal(static_cast<std::uint64_t>(day), 2).text("][");
    out.decimal(of_day / 3600, 2).character(':').decimal(of_day / 60 % 60, 2).character(':');
    out.decimal(of_day % 60, 2).character('.').decimal(ms % 1000, 3).text("][");
    out.text(log_target).text("][ERROR] ");
}

// Formats into the reserved storage; a text that does not fit gets memory of its own when the
// caller may allocate (a signal handler may not, and its texts are short).
template <typename Write>
std::string_view format(std::vector<char>& reserved, std::vector<char>& spare, bool may_allocate,
                        Write write) {
    TextBuffer out(reserved.data(), reserved.size());
    write(out);
    if (!out.overflowed() || !may_allocate) return out.view();
    spare.resize(out.length());
    TextBuffer again(spare.data(), spare.size());
    write(again);
    return again.view();
}

struct Failure {
    std::string_view message;
    std::string_view location;
    std::string_view backtrace;
};

// Creates the folder and writes the record next to its final name, synced, then renamed.
// Returns 0 or the errno of the step that failed, with that step in `failed_step`.
int store_record(std::string_view json, std::string_view* failed_step,
                 std::string_view* failed_path) {
    for (const auto& folder : prepared->folder_chain) {
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            *failed_step = "cannot create";
            *failed_path = folder;
            return errno;
        }
    }
    *failed_path = prepared->temporary_path;
    const int fd =
        ::open(prepared->temporary_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *failed_step = "cannot create";
        return errno;
    }
    int error = 0;
    write_all(fd, json, &error);
    if (error != 0) {
        *failed_step = "cannot write";
    } else if (::fsync(fd) != 0) {
        *failed_step = "cannot sync";
        error = errno;
    }
    ::close(fd);
    if (error != 0) return error;
    if (::rename(prepared->temporary_path.c_str(), prepared->record_path.c_str()) != 0) {
        *failed_step = "cannot rename";
        return errno;
    }
    return 0;
}

// Runs on the failing thread, which holds the claim. Takes no lock: the logger's may be held
// by this very thread, so the log line goes straight to the file.
void record_failure(const Failure& failure, bool may_allocate) {
    const std::uint64_t occurred_at_ms = now_ms();
    const std::string_view thread = current_thread_name();
    const std::string_view backtrace = cut_at_char_boundary(failure.backtrace, max_backtrace_bytes);
    std::vector<char> spare;

    const std::string_view line =
        format(prepared->log_line, spare, may_allocate, [&](TextBuffer& out) {
            write_log_prefix(out, occurred_at_ms);
            out.text("panic on thread '").text(thread).text("' at ").text(failure.location);
            out.text(": ").text(failure.message).character('\n').text(backtrace).character('\n');
        });
    int ignored = 0;
    const int log =
        ::open(prepared->log_path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (log >= 0) {
        write_all(log, line, &ignored);
        ::close(log);
    }
    write_all(STDOUT_FILENO, line, &ignored);

    const std::string_view json = format(prepared->json, spare, may_allocate, [&](TextBuffer& out) {
        write_panic_json(out, {.version = panic_record_version,
                               .occurred_at_ms = occurred_at_ms,
                               .thread = thread,
                               .message = failure.message,
                               .location = failure.location,
                               .backtrace = backtrace});
    });
    std::string_view failed_step;
    std::string_view failed_path;
    if (const int error = store_record(json, &failed_step, &failed_path); error != 0) {
        char storage[1024];
        TextBuffer out(storage, sizeof storage);
        out.text("could not record the panic: ").text(failed_step).character(' ');
        out.text(failed_path).text(": ");
        write_error_text(out, error);
        out.character('\n');
        write_stderr(out.view());
    }
}

void finish_record() { record_state.store(Written); }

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
std::string backtrace_for_record() {
    try {
        return symbolized_backtrace();
    } catch (...) {
        TextBuffer out(prepared->backtrace.data(), prepared->backtrace.size());
        write_backtrace_addresses(out);
        return std::string(out.view());
    }
}

void on_terminate() {
    if (claim_record()) {
        std::string message;
        try {
            message = exception_text();
        } catch (...) {
            message = not_text_message;
        }
        const std::string backtrace = backtrace_for_record();
        record_failure({message, unknown_location, backtrace}, true);
        finish_record();
    } else {
        wait_for_record();
    }
    if (prepared->previous_terminate != nullptr) prepared->previous_terminate();
    std::abort();
}

void on_fatal_signal(int number, siginfo_t* info, void*) {
    const int saved_errno = errno;
    std::size_t index = 0;
    while (index + 1 < fatal_signals.size() && fatal_signals[index].number != number) ++index;
    const FatalSignal& signal = fatal_signals[index];
    if (claim_record()) {
        TextBuffer message(prepared->message.data(), prepared->message.size());
        message.text("fatal signal ")
            .text(signal.name)
            .text(" (")
            .text(signal.meaning)
            .character(')');
        // Only a signal the kernel raised for a fault carries its address.
        if (signal.has_address && info != nullptr && info->si_code > 0) {
            message.text(" at address ")
                .hexadecimal(reinterpret_cast<std::uintptr_t>(info->si_addr), 16);
        }
        TextBuffer backtrace(prepared->backtrace.data(), prepared->backtrace.size());
        write_backtrace_addresses(backtrace);
        record_failure({message.view(), unknown_location, backtrace.view()}, false);
        finish_record();
    } else {
        wait_for_record();
    }
    // The handler from before takes over: at once for a raised signal, and for a fault also
    // when the failing instruction runs again.
    ::sigaction(number, &prepared->previous_actions[index], nullptr);
    ::raise(number);
    errno = saved_errno;
}

std::vector<std::string> folder_chain(const std::filesystem::path& folder) {
    std::vector<std::string> chain;
    std::filesystem::path partial;
    for (const auto& part : folder.lexically_normal()) {
        partial /= part;
        if (part.empty() || part == partial.root_path()) continue;
        chain.push_back(partial.string());
    }
    return chain;
}

}  // namespace

void install_panic_hook(const std::filesystem::path& log_folder) {
    if (prepared != nullptr) return;
    auto* ready = new Prepared;
    ready->folder_chain = folder_chain(log_folder);
    ready->record_path = (log_folder / panic_record_name).string();
    ready->temporary_path = ready->record_path + std::string(temporary_name_suffix);
    ready->log_path = (log_folder / (std::string(logger::file_stem) + ".log")).string();
    ready->json.resize(reserved_bytes);
    ready->log_line.resize(reserved_bytes);
    ready->backtrace.resize(16 * 1024);
    ready->message.resize(256);
    prime_backtrace();
    prepared = ready;

    ready->previous_terminate = std::set_terminate(on_terminate);
    for (std::size_t i = 0; i < fatal_signals.size(); ++i) {
        struct sigaction action {};
        action.sa_sigaction = on_fatal_signal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(fatal_signals[i].number, &action, &ready->previous_actions[i]);
    }
}

[[noreturn]] void panic(std::string_view message, std::source_location location) {
    const std::string where = std::string(location.file_name()) + ":" +
                              std::to_string(location.line()) + ":" +
                              std::to_string(location.column());
    if (prepared != nullptr) {
        if (claim_record()) {
            const std::string backtrace = backtrace_for_record();
            record_failure({message, where, backtrace}, true);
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
