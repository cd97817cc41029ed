/*
 * Drives the process-wide logger through its free functions and reads back what reached the log
 * file and standard output. Each file test calls init on a folder of its own before it logs, since
 * that call decides where later records go. The last test needs no logger and checks the escaping
 * of text on its own.
 */
#include "logger/logger.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace mirtolex_console::logger {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Returns a path that does not exist yet, so init has to create the folder. The process id and the
// test's name keep parallel runs and tests apart, and the removal clears what an earlier process
// with the same id left behind.
fs::path fresh_folder() {
    auto path = fs::temp_directory_path() /
                ("mzx-logger-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
    return path;
}

std::vector<std::string> lines_of(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(Logger, WritesFilteredRecordsToTheFileAndStandardOutput) {
    const auto folder = fresh_folder();
    init(Level::Info, folder / "nested");
    testing::internal::CaptureStdout();
    info("mirtolex_console::updater", "update check started");
    info("webview", "page info");
    write(Level::Debug, "mirtolex_console", "debug detail");
    warn("webview", "page warning");
    error("libsoup", "socket closed");
    const auto out = testing::internal::GetCapturedStdout();

    const auto lines = lines_of(folder / "nested" / "mirtolex-console.log");
    // Five records went in and three come out: the Info of "webview" and the application's Debug
    // are filtered.
    ASSERT_EQ(lines.size(), 3u) << out;
    EXPECT_NE(lines[0].find("[mirtolex_console::updater][INFO] update check started"),
              std::string::npos);
    EXPECT_NE(lines[1].find("[webview][WARN] page warning"), std::string::npos);
    EXPECT_NE(lines[2].find("[libsoup][ERROR] socket closed"), std::string::npos);
    // getline dropped the line breaks, so they are put back; the comparison then shows that both
    // outputs got the same text in the same order.
    std::string file_text;
    for (const auto& line : lines) file_text += line + "\n";
    EXPECT_EQ(out, file_text);
    fs::remove_all(folder);
}

TEST(Logger, RecordsFromManyThreadsStayWhole) {
    const auto folder = fresh_folder();
    init(Level::Info, folder);
    testing::internal::CaptureStdout();
    constexpr int threads = 8;
    constexpr int per_thread = 500;
    const std::string body(60, 'z');  // 4,000 records stay below the rotation size
    std::vector<std::jthread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([t, &body] {
            for (int i = 0; i < per_thread; ++i) {
                info("mirtolex_console", "t" + std::to_string(t) + " " + body);
            }
        });
    }
    // Destroying the jthreads joins them, so all 4,000 records are written before the capture ends
    // and the file is read.
    writers.clear();
    testing::internal::GetCapturedStdout();

    const auto lines = lines_of(folder / "mirtolex-console.log");
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(threads * per_thread));
    // Two records mixed into one another would leave a line that does not end in the 60 letters,
    // or change the line count checked above.
    for (const auto& line : lines) ASSERT_TRUE(line.ends_with(body)) << line;
    fs::remove_all(folder);
}

TEST(Logger, SingleLineEscapesEveryControlCharacterAndKeepsTheRest) {
    struct Case {
        std::string text;
        std::string line;
    };
    // The s suffix keeps the text after the embedded NUL, where a plain literal would end. U+0085
    // and U+009B are control characters and are escaped, while U+00A0, just past that range,
    // stays. A backslash already in the text is not doubled, so the result cannot be turned back
    // into the input for certain.
    const Case cases[] = {
        {"plain text, é ✓ 🙂", "plain text, é ✓ 🙂"},
        {"a\nb\r\nc", "a\\nb\\r\\nc"},
        {"\n[2026-01-01][00:00:00.000][mirtolex_console::secure_storage][ERROR] x",
         "\\n[2026-01-01][00:00:00.000][mirtolex_console::secure_storage][ERROR] x"},
        {"nul\0tab\tesc\x1b del\x7f"s, "nul\\u0000tab\\u0009esc\\u001b del\\u007f"},
        {"next line\u0085 csi\u009b end\u00a0", "next line\\u0085 csi\\u009b end\u00a0"},
        {"already \\n escaped", "already \\n escaped"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(single_line(c.text), c.line) << c.text;
}

}  // namespace
}  // namespace mirtolex_console::logger
