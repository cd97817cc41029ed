// The log tail over a full log folder (the current file and five rotated ones of about
// 1,000,000 bytes each): bytes read against the budget of the limit plus one byte, and time
// against `tail -c` of the same number of bytes from one file holding the same log.
//
//   mzx_bench_log_tail [folder] [--runs N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diagnostics/log_tail.h"

// Writes six generated log files and one file joining them, then times two ways of fetching the
// end of that log in the same loop. Each round brackets read_log_tail with two readings of the
// process's own read counter, so bytes and time come from the same call, then starts a tail
// process on the joined file. The first rounds are thrown away, and the rest feed the medians and
// the largest byte count. The work folder is emptied before the files are written and removed
// after the results are printed.
extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace diagnostics = mirtolex_console::diagnostics;
using Clock = std::chrono::steady_clock;

// Returns the rchar counter, the bytes passed through read calls by this process. The kernel adds
// the read made here only after the text is produced, so its length goes to `own` for the caller
// to subtract from the next reading. On a failed read `own` is left alone, so callers set it to 0
// first.
std::uint64_t read_so_far(std::uint64_t* own) {
    char text[1024];
    const int fd = ::open("/proc/self/io", O_RDONLY);
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0;
    text[n] = '\0';
    *own = static_cast<std::uint64_t>(n);
    const char* rchar = std::strstr(text, "rchar:");
    return rchar != nullptr ? std::strtoull(rchar + 6, nullptr, 10) : 0;
}

// Adds whole lines until `bytes` is reached, so the result can be longer than asked by less than
// one line.
std::string log_lines(std::size_t bytes, int file) {
    std::string text;
    for (int line = 0; text.size() < bytes; ++line) {
        text += "[2026-12-16][00:00:00.000][mirtolex_console::updater][INFO] file " +
                std::to_string(file) + " line " + std::to_string(line) + " checked for updates\n";
    }
    return text;
}

// Runs `tail -c <bytes> <file>` and reads its output into memory.
std::size_t run_tail(const fs::path& file, std::size_t bytes, std::vector<char>& out) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    const std::string count = std::to_string(bytes);
    const std::string path = file.string();
    char* argv[] = {const_cast<char*>("tail"), const_cast<char*>("-c"),
                    const_cast<char*>(count.c_str()), const_cast<char*>(path.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "tail", &actions, nullptr, argv, environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    std::size_t total = 0;
    // The read returns 0 only once no write end is open, which is why the parent closes its copy
    // before this loop. Draining comes before waitpid because tail blocks while the pipe is full.
    for (;;) {
        // The caller passes the same buffer each time, so it grows in the first run and later runs
        // do not pay for it.
        if (out.size() < total + 65536) out.resize(total + 65536);
        const ssize_t n = ::read(pipe_fds[0], out.data() + total, 65536);
        if (n <= 0) break;
        total += static_cast<std::size_t>(n);
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return total;
}

// Takes a copy to sort and needs at least one value. For an even count it gives the upper middle
// one: with 50 values, index 25, the 26th smallest.
double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "mzx-bench-log-tail";
    int runs = 50;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
        } else {
            folder = argv[i];
        }
    }
    // Whatever the folder held is deleted here, so an argument must name a folder kept for this
    // bench.
    fs::remove_all(folder);
    fs::create_directories(folder / "logs");
    const fs::path logs = folder / "logs";
    std::string joined;
    for (int file = 0; file < 6; ++file) {
        const std::string text = log_lines(999'900, file);
        // Files 0 to 4 get rotated names in rising order and file 5 is the current log, the same
        // order in which `joined` grows.
        const std::string name =
            file < 5 ? "mirtolex-console_2026-12-1" + std::to_string(file) + "_00-00-00.000000.log"
                     : "mirtolex-console.log";
        std::ofstream(logs / name, std::ios::binary) << text;
        joined += text;
    }
    std::ofstream(folder / "joined.log", std::ios::binary) << joined;
    const std::size_t budget = diagnostics::log_tail_max_bytes + 1;

    std::vector<double> ours;
    std::vector<double> baseline;
    std::uint64_t most_read = 0;
    std::size_t tail_bytes = 0;
    std::vector<char> out;
    for (int run = 0; run < runs + 3; ++run) {
        std::uint64_t own = 0;
        const std::uint64_t before = read_so_far(&own);
        const auto start = Clock::now();
        const auto tail = diagnostics::read_log_tail(logs, diagnostics::log_tail_max_bytes);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::uint64_t ignored = 0;
        // If the first reading gives 1,000 with a length of 100 and the call reads 5,000 bytes,
        // the second gives 6,100, and 6,100 - 1,000 - 100 leaves 5,000.
        const std::uint64_t read = read_so_far(&ignored) - before - own;
        if (!tail) return 1;
        tail_bytes = tail->size();

        const auto tail_start = Clock::now();
        run_tail(folder / "joined.log", budget, out);
        const double tail_seconds =
            std::chrono::duration<double>(Clock::now() - tail_start).count();
        if (run < 3) continue;  // warm-up
        most_read = std::max(most_read, read);
        ours.push_back(seconds);
        baseline.push_back(tail_seconds);
    }
    std::printf("log folder: 6 files, %zu bytes; tail %zu bytes\n", joined.size(), tail_bytes);
    std::printf(
        "bytes read: at most %llu per call against a budget of %zu; ratio %.4f (goal <= 1.01)\n",
        static_cast<unsigned long long>(most_read), budget,
        static_cast<double>(most_read) / static_cast<double>(budget));
    const double ours_median = median(ours);
    const double tail_median = median(baseline);
    std::printf(
        "time (median of %d, warm): read_log_tail %.3f ms; tail -c %zu %.3f ms; ratio %.2f (goal "
        "<= 1.5)\n",
        runs, ours_median * 1e3, budget, tail_median * 1e3, ours_median / tail_median);
    fs::remove_all(folder);
    return 0;
}
