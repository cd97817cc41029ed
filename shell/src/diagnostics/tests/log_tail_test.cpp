#include "diagnostics/log_tail.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/tests/log_folder_fixture.h"
#include "diagnostics/utf8.h"

namespace mirtolex_console::diagnostics {
namespace {

namespace fs = std::filesystem;

const std::string current = "mirtolex-console.log";
const std::string older = "mirtolex-console_2026-12-01_10-00-00.000000.log";
const std::string oldest = "mirtolex-console_2026-11-30_09-00-00.000000.log";
const std::string r = "\xEF\xBF\xBD";

class LogTail : public LogFolderTest {
  protected:
    std::string tail(std::size_t max) {
        auto read = read_log_tail(folder_, max);
        EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().message());
        return read.value_or("<error>");
    }
};

TEST(CutTail, KeepsWholeLinesFromTheEnd) {
    struct Case {
        std::string bytes;
        std::size_t max;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", 4, ""},
        {"one\ntwo\n", 8, "one\ntwo\n"},  // fits exactly
        {"one\ntwo\n", 9, "one\ntwo\n"},
        {"one\ntwo\n", 7, "two\n"},  // one byte more: the first line goes
        {"one\ntwo\n", 4, "two\n"},  // a line feed just before the cut
        {"one\ntwo\nthree", 9, "two\nthree"},
        {"one\ntwo\nthree", 8, "three"},
        {"abcdefgh", 4, ""},  // no line feed in what is left
        {"abcdef\n", 5, ""},  // the only line feed is the last byte
        {"\n\n\n", 2, "\n\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cut_tail(c.bytes, c.max), c.expected) << c.bytes << " / " << c.max;
    }
}

TEST_F(LogTail, AMissingFolderOrNoLogGivesNothing) {
    auto missing = read_log_tail(folder_ / "absent", 100);
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(*missing, "");
    write("mirtolex-console.txt", "x\n");
    write("other_2026.log", "x\n");
    write("mirtolex-console", "x\n");
    EXPECT_EQ(tail(100), "");
}

TEST_F(LogTail, JoinsRotatedFilesOldestFirstAndCutsAtALine) {
    write(current, "c1\nc2\n");
    write(older, "b1\nb2\n");
    write(oldest, "a1\na2\n");
    write("unrelated.log", "zz\n");
    struct Case {
        std::size_t max;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {100, "a1\na2\nb1\nb2\nc1\nc2\n"},
        {18, "a1\na2\nb1\nb2\nc1\nc2\n"},
        {17, "a2\nb1\nb2\nc1\nc2\n"},
        {15, "a2\nb1\nb2\nc1\nc2\n"},  // the byte before is a line feed in the oldest file
        {14, "b1\nb2\nc1\nc2\n"},
        {6, "c1\nc2\n"},  // the budget's extra byte is the older file's last
        {5, "c2\n"},
        {2, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(tail(c.max), c.expected) << c.max;
}

TEST_F(LogTail, FullSizeFilesAroundTheLimit) {
    const std::size_t mib = 1024 * 1024;
    auto lines = [](std::size_t bytes, char fill) {
        std::string text;
        while (text.size() + 100 <= bytes) text += std::string(99, fill) + "\n";
        text += std::string(bytes - text.size() - 1, fill) + "\n";
        return text;
    };
    const std::string rotated_log = lines(3 * mib, 'r');
    const std::string current_log = lines(3 * mib, 'c');
    write(older, rotated_log);
    write(current, current_log);
    const std::string got = tail(log_tail_max_bytes);
    // The whole current file and the last MiB of the rotated one, less its partial first line.
    const std::string last_mib = rotated_log.substr(rotated_log.size() - mib);
    const std::string expected_rotated = last_mib.substr(last_mib.find('\n') + 1);
    EXPECT_EQ(got.size(), expected_rotated.size() + current_log.size());
    EXPECT_TRUE(got == expected_rotated + current_log);

    fs::remove(folder_ / older);
    write(current, lines(log_tail_max_bytes, 'x'));
    EXPECT_EQ(tail(log_tail_max_bytes).size(), log_tail_max_bytes);
    write(current, "y\n" + lines(log_tail_max_bytes - 1, 'x'));
    EXPECT_EQ(tail(log_tail_max_bytes).size(), log_tail_max_bytes - 1);
}

TEST_F(LogTail, InvalidUtf8IsReplacedAndStaysWithinTheLimit) {
    struct Case {
        std::string bytes;
        std::size_t max;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"ok \xFF\n", 100, "ok " + r + "\n"},
        {"ab\n\xFF\xFF\n", 7, r + r + "\n"},  // longer once replaced: cut again
        {"\n\xFF\xFF\xFF\xFF\n", 6, ""},      // 14 bytes, no room for a line
        {"x\n\xC3\xA9t\xC3\n", 100, "x\n\xC3\xA9t" + r + "\n"},
    };
    for (const auto& c : cases) {
        write(current, c.bytes);
        const std::string got = tail(c.max);
        EXPECT_EQ(got, c.expected) << c.max;
        EXPECT_LE(got.size(), c.max);
        EXPECT_TRUE(is_valid_utf8(got));
    }
}

TEST_F(LogTail, AVanishedFileIsSkippedAndOtherFailuresFail) {
    write(current, "now\n");
    fs::create_symlink(folder_ / "gone.log", folder_ / older);
    EXPECT_EQ(tail(100), "now\n");

    // The walk stops once the budget is spent: an older entry it would fail on is never read.
    fs::remove(folder_ / older);
    fs::create_directory(folder_ / oldest);
    write(older, "b\n");
    EXPECT_EQ(tail(4), "now\n");
    auto failed = read_log_tail(folder_, 100);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), std::errc::is_a_directory);
}

TEST_F(LogTail, AFileInPlaceOfTheFolderFails) {
    write("plain", "x");
    auto failed = read_log_tail(folder_ / "plain", 100);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error(), std::errc::not_a_directory);
}

}  // namespace
}  // namespace mirtolex_console::diagnostics
