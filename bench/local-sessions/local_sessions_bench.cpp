// Summarising, listing and compressing synthetic transcripts, each against a baseline measured
// in the same run: the plain read of the same bytes, and zlib / libdeflate at level 6.
//
//   mzx_bench_local_sessions [folder] [--files N] [--compress-mb M]
//
// Cold runs drop the files from the page cache with posix_fadvise(DONTNEED) before each pass
// (no root needed; works for files that are not dirty, so the files are fsynced after writing).
#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "local_sessions/claude_sessions.h"
#include "local_sessions/transcript.h"

namespace {

namespace fs = std::filesystem;
namespace ls = mirtolex_console::local_sessions;
using Clock = std::chrono::steady_clock;

// Generates repeatable transcripts and prints how long the session code takes next to simpler work
// on the same data. The main function writes the files, then bench_summaries times summarize and
// list against plain window reads, cold and then warm. After that bench_compress times one large
// session against two in-memory gzip compressors. The summary passes also read the process's read
// counter around each file to find the largest amount read. The order of passes matters, since
// each one leaves its files in the page cache for the next.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Bytes this process has passed through read calls before this one, and the length of this
// read of /proc/self/io itself (which the next reading will include).
struct ReadCounter {
    std::uint64_t before = 0;
    std::uint64_t own = 0;
};

// Both fields come back as 0 when the counter cannot be read. The length of this read is not yet
// in the `before` it returns, so a difference between two readings must also subtract the first
// one's `own`.
ReadCounter bytes_read_so_far() {
    char text[1024];
    const int fd = ::open("/proc/self/io", O_RDONLY);
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return {};
    text[n] = '\0';
    const char* rchar = std::strstr(text, "rchar:");
    return {rchar != nullptr ? std::strtoull(rchar + 6, nullptr, 10) : 0, static_cast<std::uint64_t>(n)};
}

void drop_from_cache(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    // A file that cannot be opened is skipped and stays as it is in the cache.
    if (fd < 0) return;
    ::fdatasync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

// Text that compresses like a real transcript: JSON records of words, tool output and paths.
class TranscriptWriter {
  public:
    // The same seed gives the same text, so runs can be compared with each other.
    explicit TranscriptWriter(std::uint32_t seed) : random_(seed) {}

    std::string line(int n) {
        static const char* words[] = {
            "the",   "build", "fails", "because",          "src/main.cpp", "function", "return",
            "value", "npm",   "test",  "passes",           "error:",       "expected", "const",
            "auto",  "{",     "}",     "std::vector<int>", "#include",     "refactor", "file",
            "line",  "42"};
        std::string text;
        // Gives 20 to 219 words, so records vary in length.
        const int count = 20 + static_cast<int>(random_() % 200);
        for (int i = 0; i < count; ++i) {
            text += words[random_() % std::size(words)];
            text += ' ';
        }
        // Even line numbers are user records and odd ones assistant records, so a file opens with
        // a user message and then alternates.
        const char* type = n % 2 == 0 ? "user" : "assistant";
        return std::string{R"({"type":")"} + type +
               R"(","cwd":"/home/dev/project","gitBranch":"main",)" +
               R"("version":"2.0.14","timestamp":"2026-01-02T03:04:05.678Z","uuid":")" +
               std::to_string(random_()) + R"(","message":{"role":")" + type + R"(","content":")" +
               text + "\"}}\n";
    }

    void write(const fs::path& path, std::size_t size) {
        std::string contents;
        contents.reserve(size + 4096);
        for (int n = 0; contents.size() < size; ++n) contents += line(n);
        // Whole lines overshoot the size, so the text is cut to exactly `size` bytes. The last
        // record is therefore usually broken off in the middle, with no closing newline.
        contents.resize(size);
        std::ofstream{path, std::ios::binary}.write(contents.data(),
                                                    static_cast<std::streamsize>(contents.size()));
    }

  private:
    std::mt19937 random_;
};

// The number appears in hexadecimal at both ends: 26 gives 0000001a-0000-4000-8000-00000000001a.
// That is 36 characters, which fits the buffer with its terminator.
std::string session_id(int n) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%08x-0000-4000-8000-%012x", n, n);
    return buffer;
}

// What a plain reader of the same windows costs: the whole file, or its head and tail.
std::uint64_t read_window_plain(const fs::path& path, std::vector<char>& buffer) {
    // The buffer is the caller's and must hold whole_read_limit bytes, and window_part_size bytes
    // too, because nothing here resizes it.
    const int fd = ::open(path.c_str(), O_RDONLY);
    const auto size = static_cast<std::size_t>(fs::file_size(path));
    std::uint64_t total = 0;
    // A failed read gives -1, which is counted as 0 so that it cannot wrap the unsigned total.
    const auto read_at = [&](std::size_t length, off_t offset) {
        total += static_cast<std::uint64_t>(
            std::max<ssize_t>(0, ::pread(fd, buffer.data(), length, offset)));
    };
    // A file of exactly the limit is still read whole. Above it, the second read starts
    // window_part_size bytes before the end, so it stops at the last byte.
    if (size <= ls::whole_read_limit) {
        read_at(size, 0);
    } else {
        read_at(ls::window_part_size, 0);
        read_at(ls::window_part_size, static_cast<off_t>(size - ls::window_part_size));
    }
    ::close(fd);
    return total;
}

void bench_summaries(const fs::path& root, const std::vector<fs::path>& files) {
    std::vector<char> buffer(ls::whole_read_limit);
    // Write everything back first so that the cold passes do not pay for the writing.
    ::sync();
    std::ranges::for_each(files, drop_from_cache);
    // Cold goes first, and its passes load the pages that the warm round then finds in the cache.
    for (const bool cold : {true, false}) {
        if (cold) std::ranges::for_each(files, drop_from_cache);
        auto start = Clock::now();
        std::uint64_t plain_bytes = 0;
        for (const auto& f : files) plain_bytes += read_window_plain(f, buffer);
        const double plain = seconds_since(start);

        // The plain pass has just brought the files back into the cache, so they are dropped again
        // to give summarize the same cold start.
        if (cold) std::ranges::for_each(files, drop_from_cache);
        std::uint64_t max_read = 0;
        std::uint64_t summarised_bytes = 0;
        start = Clock::now();
        for (const auto& f : files) {
            const ReadCounter before = bytes_read_so_far();
            (void)ls::summarize(f);
            // The reading before the call is itself counted by the reading after it, so its own
            // length comes off as well. With 1,000 and a length of 100 before, and 51,100 after,
            // the file cost 50,000 bytes.
            const std::uint64_t read = bytes_read_so_far().before - before.before - before.own;
            max_read = std::max(max_read, read);
            summarised_bytes += read;
        }
        // This time includes the two counter readings made for each file, which the plain pass
        // does not have.
        const double summarise = seconds_since(start);
        std::printf(
            "summarise %zu files %s: %.3f s for %.1f MB read (largest per file %llu bytes, window "
            "%zu); "
            "plain read of the same bytes %.3f s; ratio %.2f\n",
            files.size(), cold ? "cold" : "warm", summarise, summarised_bytes / 1e6,
            static_cast<unsigned long long>(max_read), ls::whole_read_limit, plain,
            summarise / plain);
    }

    const ls::ClaudeSessions sessions{root};
    for (const bool cold : {true, false}) {
        // Works out which files the listing should cover, newest first and cut to
        // max_listed_sessions, so that the baseline reads only those. It runs before the clock
        // starts, so finding and sorting are not part of the baseline time. If find() failed,
        // value() throws and ends the bench.
        const auto list_files = [&] {
            const auto found = sessions.find();
            std::vector<ls::Found> sorted = found.value();
            std::ranges::stable_sort(sorted, std::ranges::greater{}, &ls::Found::modified_ms);
            sorted.resize(std::min<std::size_t>(sorted.size(), ls::max_listed_sessions));
            return sorted;
        }();
        if (cold) std::ranges::for_each(files, drop_from_cache);
        auto start = Clock::now();
        for (const auto& f : list_files) read_window_plain(f.path, buffer);
        const double plain = seconds_since(start);

        // Drops all the files again, since the baseline has just loaded the listed ones.
        if (cold) std::ranges::for_each(files, drop_from_cache);
        start = Clock::now();
        const auto list = sessions.list();
        const double listing = seconds_since(start);
        std::printf(
            "list %zu files (%zu listed) %s: %.3f s; plain read of the listed windows %.3f s; "
            "ratio %.2f\n",
            files.size(), list ? list->size() : 0, cold ? "cold" : "warm", listing, plain,
            listing / plain);
    }
}

std::vector<std::uint8_t> zlib_gzip(const std::string& input) {
    z_stream stream{};
    // Window bits of 15 select the largest window, and adding 16 makes zlib write a gzip header
    // and trailer instead of its own. The level is 6, the same as for libdeflate below.
    deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // Room for the worst case lets the single deflate call with Z_FINISH complete without a loop.
    std::vector<std::uint8_t> out(deflateBound(&stream, input.size()) + 64);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    // zlib counts input in a 32-bit uInt, so the transcript has to stay below 4 GiB.
    stream.avail_in = static_cast<uInt>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::vector<std::uint8_t> libdeflate_gzip(const std::string& input) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    // The compressor returns 0 when its output does not fit, so the buffer starts at the upper
    // bound and is then cut to the size returned.
    std::vector<std::uint8_t> out(libdeflate_gzip_compress_bound(compressor, input.size()));
    out.resize(
        libdeflate_gzip_compress(compressor, input.data(), input.size(), out.data(), out.size()));
    libdeflate_free_compressor(compressor);
    return out;
}

// Makes its own session folder, "compress", straight under `root` and finds the session again
// through its id. The caller passes the bench folder here, not the "projects" folder used for the
// summaries.
void bench_compress(const fs::path& root, std::size_t megabytes) {
    const std::string id = session_id(0xC0FFEE);
    const fs::path path = root / "compress" / (id + ".jsonl");
    fs::create_directories(path.parent_path());
    TranscriptWriter{99}.write(path, megabytes * 1'000'000);
    ::sync();
    // Loading the file before any timing gives both baselines their input in memory. It also
    // leaves the file in the page cache, so our compressor, which starts from the id, does not
    // wait for the disk.
    std::string contents(fs::file_size(path), '\0');
    std::ifstream{path, std::ios::binary}.read(contents.data(),
                                               static_cast<std::streamsize>(contents.size()));

    auto start = Clock::now();
    const auto ours = ls::ClaudeSessions{root}.compress(id);
    const double ours_s = seconds_since(start);
    start = Clock::now();
    const auto zlib_bytes = zlib_gzip(contents);
    const double zlib_s = seconds_since(start);
    start = Clock::now();
    const auto deflate_bytes = libdeflate_gzip(contents);
    const double deflate_s = seconds_since(start);
    // A failed compression still reports a size, taken from the error, and the line printed below
    // then carries the error text.
    const std::size_t ours_size = ours ? ours->bytes.size() : ours.error().bytes;
    // The string built for the error text is a temporary that lives until this printf call has
    // finished, so its c_str() stays valid.
    std::printf(
        "compress %zu MB (warm): ours %.3f s -> %zu bytes%s; zlib 6 in memory %.3f s -> %zu bytes; "
        "libdeflate 6 %.3f s -> %zu bytes; time ratio ours/zlib %.2f, ours/libdeflate %.2f\n",
        megabytes, ours_s, ours_size, ours ? "" : (" (" + ours.error().text() + ")").c_str(),
        zlib_s, zlib_bytes.size(), deflate_s, deflate_bytes.size(), ours_s / zlib_s,
        ours_s / deflate_s);
    fs::remove_all(path.parent_path());
}

}  // namespace

int main(int argc, char** argv) {
    fs::path folder = fs::temp_directory_path() / "mzx-bench-local-sessions";
    int file_count = 1000;
    std::size_t compress_mb = 200;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--files" && i + 1 < argc)
            file_count = std::stoi(argv[++i]);
        else if (argument == "--compress-mb" && i + 1 < argc)
            compress_mb = std::stoul(argv[++i]);
        else
            folder = argument;
    }
    const fs::path root = folder / "projects";
    // Deletes everything in the folder, including one named on the command line, so that old
    // transcripts do not join the listing.
    fs::remove_all(folder);

    // Mixed sizes: six in ten up to 500 kB (read whole), four in ten of 600-900 kB (head and tail).
    std::vector<fs::path> files;
    std::uint64_t total = 0;
    // A fixed seed gives the same sizes in each run.
    std::mt19937 sizes{1};
    for (int n = 0; n < file_count; ++n) {
        // Files whose number ends in 0 to 5 get 50,000 to 499,999 bytes, and those ending in 6 to
        // 9 get 600,000 to 899,999.
        const std::size_t size =
            n % 10 < 6 ? 50'000 + sizes() % 450'000 : 600'000 + sizes() % 300'000;
        // Spreads the files over 40 project folders, 25 in each with the default of 1,000.
        const fs::path path =
            root / ("project-" + std::to_string(n % 40)) / (session_id(n) + ".jsonl");
        fs::create_directories(path.parent_path());
        TranscriptWriter{static_cast<std::uint32_t>(n)}.write(path, size);
        files.push_back(path);
        total += size;
    }
    std::printf("%d transcripts, %.1f MB in %s\n", file_count, total / 1e6, root.c_str());
    bench_summaries(root, files);
    bench_compress(folder, compress_mb);
    fs::remove_all(folder);
    return 0;
}
