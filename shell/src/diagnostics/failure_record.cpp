/*
 * Records a failure from the thread that is failing, possibly inside a signal handler. The
 * constructor prepares the paths and buffers in advance, so that write() can work without the heap
 * when the caller forbids allocation. write() formats a log line, appends it to the log file and
 * to standard output, then formats a JSON record and has store_record() put it in place. Output
 * goes through plain system calls rather than the logger or stdio, whose locks the failing thread
 * may hold. Errors while storing the record are reported on standard error.
 */
#include "diagnostics/failure_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "diagnostics/panic_report.h"
#include "diagnostics/thread_identity.h"
#include "diagnostics/utf8.h"
#include "logger/logger.h"

namespace mirtolex_console::diagnostics {

namespace {

constexpr std::string_view log_target = "mirtolex_console::diagnostics";
constexpr std::size_t reserved_text_bytes = 256 * 1024;
constexpr std::size_t reserved_backtrace_bytes = 16 * 1024;
constexpr std::size_t reserved_message_bytes = 256;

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

// Continues after partial writes and retries when a signal interrupts the call. A write that
// returns 0 is reported as EIO, since looping on it might never end. On success *error is left
// untouched, so the caller must set it to 0 first.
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

void write_error_text(TextBuffer& out, int number) {
    for (const auto& known : error_texts) {
        if (known.number == number) {
            out.text(known.text);
            return;
        }
    }
    // An errno outside the table is still reported by its number.
    out.text("os error ").decimal(static_cast<std::uint64_t>(number));
}

std::uint64_t now_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // A clock set before 1970 gives 0, as a negative value would turn into a huge unsigned one.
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
    // An era is 400 years, or 146,097 days, and years are counted from 1 March so that the leap
    // day comes last. For 2026-12-16 the day count is 20,803, so z is 740,271, era 5 and
    // day_of_era 9,786.
    const std::int64_t era = z / 146'097;
    const std::int64_t day_of_era = z - era * 146'097;
    // The divisions take out the leap days before dividing by 365: (9,786 - 6) / 365 gives year 26
    // of the era. The day of that year is then 9,786 - (9,490 + 6) = 290.
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36'524 - day_of_era / 146'096) / 365;
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Months count from March as 0: (5 * 290 + 2) / 153 = 9, the day is 290 - 275 + 1 = 16, and 9
    // + 3 gives December.
    const std::int64_t shifted_month = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * shifted_month + 2) / 5 + 1;
    const std::int64_t month = shifted_month < 10 ? shifted_month + 3 : shifted_month - 9;
    // January and February belong to the year that began the previous March, so they need one
    // more: 26 + 5 * 400 is 2026 for December, while 1970-01-01 comes out as 1969 + 1.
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
    // The callback may run twice, so it must write the same text each time. The first pass also
    // yields the full length, which sizes the second buffer. Without permission to allocate, the
    // text that fitted is returned. The view points into one of the two vectors and is valid until
    // that vector is written again.
    TextBuffer out(reserved.data(), reserved.size());
    write(out);
    if (!out.overflowed() || !may_allocate) return out.view();
    spare.resize(out.length());
    TextBuffer again(spare.data(), spare.size());
    write(again);
    return again.view();
}

// Lists the folder and its parents from the top down, so that mkdir can create them in order:
// /home/u/logs gives /home, /home/u and /home/u/logs. The root is skipped, as is the empty last
// part that a trailing slash produces.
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

// There is nowhere left to report a failure to write here, so it is ignored.
void write_stderr(std::string_view text) {
    int ignored = 0;
    write_all(STDERR_FILENO, text, &ignored);
}

FailureRecorder::FailureRecorder(const std::filesystem::path& log_folder)
    : folder_chain_(folder_chain(log_folder)),
      temporary_path_((log_folder / panic_record_name).string() +
                      std::string(temporary_name_suffix)),
      record_path_((log_folder / panic_record_name).string()),
      log_path_((log_folder / (std::string(logger::file_stem) + ".log")).string()),
      json_(reserved_text_bytes),
      log_line_(reserved_text_bytes),
      backtrace_(reserved_backtrace_bytes),
      message_(reserved_message_bytes) {}

// Creates the folder and writes the record next to its final name, synced, then renamed.
// Returns 0 or the errno of the step that failed.
int FailureRecorder::store_record(std::string_view json, std::string_view* failed_step,
                                  std::string_view* failed_path) {
    *failed_step = "cannot create";
    // A folder that already exists is the normal case. If the name belongs to a file instead, a
    // later mkdir or the open below fails and reports it.
    for (const auto& folder : folder_chain_) {
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
            *failed_path = folder;
            return errno;
        }
    }
    *failed_path = temporary_path_;
    // O_TRUNC clears what an interrupted earlier attempt may have left under the temporary name.
    const int fd = ::open(temporary_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    int error = 0;
    // The data is synced before the rename, so the final name should not come to refer to a
    // half-written record. If any step fails, a record already stored under that name stays as it
    // was.
    write_all(fd, json, &error);
    if (error != 0) {
        *failed_step = "cannot write";
    } else if (::fsync(fd) != 0) {
        *failed_step = "cannot sync";
        // Saved at once, because close() may change errno.
        error = errno;
    }
    ::close(fd);
    if (error != 0) return error;
    if (::rename(temporary_path_.c_str(), record_path_.c_str()) != 0) {
        *failed_step = "cannot rename";
        return errno;
    }
    return 0;
}

void FailureRecorder::write(const Failure& failure, bool may_allocate) {
    // Read once, so that the log line and the JSON record carry the same time.
    const std::uint64_t occurred_at_ms = now_ms();
    const std::string_view thread = current_thread_name();
    const std::string_view backtrace = cut_at_char_boundary(failure.backtrace, max_backtrace_bytes);
    std::vector<char> spare;

    // Straight to the file: the logger's lock may be held by this very thread.
    const std::string_view line = format(log_line_, spare, may_allocate, [&](TextBuffer& out) {
        write_log_prefix(out, occurred_at_ms);
        out.text("panic on thread '").text(thread).text("' at ").text(failure.location);
        out.text(": ").text(failure.message).character('\n').text(backtrace).character('\n');
    });
    // Failures of the log file and standard output are dropped on purpose: neither may keep the
    // JSON record from being written.
    int ignored = 0;
    // O_APPEND places each write at the current end of the file, even if the logger has it open
    // too.
    const int log = ::open(log_path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (log >= 0) {
        write_all(log, line, &ignored);
        ::close(log);
    }
    write_all(STDOUT_FILENO, line, &ignored);

    // This may reuse spare and so invalidate the view of the log line; the line must be fully
    // written out before this point.
    const std::string_view json = format(json_, spare, may_allocate, [&](TextBuffer& out) {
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
        // Stack storage keeps the error report free of allocation, which a signal handler needs.
        char storage[1024];
        TextBuffer out(storage, sizeof storage);
        out.text("could not record the panic: ").text(failed_step).character(' ');
        out.text(failed_path).text(": ");
        write_error_text(out, error);
        out.character('\n');
        write_stderr(out.view());
    }
}

}  // namespace mirtolex_console::diagnostics
