/*
 * Exercises the rotating log file against a real folder with a clock the tests move by hand. Each
 * test opens the file through one helper, writes records sized to force or avoid a rotation, then
 * lists and reads the folder to see which record ended up where. Since names sort by age, the
 * sorted list doubles as the order of rotation. The last test covers the time stamp in those names
 * by itself.
 */
#include "logger/rotating_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

namespace mirtolex_console::logger {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Small enough to fill with one string, and a round number, so the sizes in the tests can be added
// up by eye.
constexpr std::uintmax_t max_bytes = 1'000'000;

class TempFolder {
  public:
    TempFolder() {
        path_ = fs::temp_directory_path() /
                ("mzx-log-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut off may have left files here, and the log would continue them instead
        // of starting empty.
        fs::remove_all(path_);
        // The name of a parameterised test holds a slash, as in ".../ExactlyFull", so the path can
        // be two levels deep and both have to be made.
        fs::create_directories(path_);
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

struct FakeClock {
    std::chrono::system_clock::time_point now =
        std::chrono::sys_days(std::chrono::year(2026) / 12 / 15) + 18h + 30min;
};

// The file keeps a reference to `clock`, so a test that changes `now` changes the time of the next
// rotation. The clock must outlive the returned file, which is why tests declare it first.
RotatingFile open_log(const fs::path& folder, FakeClock& clock) {
    auto file = RotatingFile::open({.folder = folder,
                                    .stem = "mirtolex-console",
                                    .max_bytes = max_bytes,
                                    .max_rotated = 5,
                                    .clock = [&clock] { return clock.now; }});
    EXPECT_TRUE(file.has_value()) << file.error();
    return std::move(*file);
}

// Lists everything but the current file, so strays with other names count too. A directory is read
// in no fixed order, hence the sort.
std::vector<std::string> rotated_names(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const auto name = entry.path().filename().string();
        if (name != "mirtolex-console.log") names.push_back(name);
    }
    std::ranges::sort(names);
    return names;
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct BoundaryCase {
    const char* name;
    std::uintmax_t first;   // bytes already in the current file
    std::uintmax_t second;  // the next record
    bool rotates;
};

void PrintTo(const BoundaryCase& c, std::ostream* out) { *out << c.name; }

class RotationBoundary : public testing::TestWithParam<BoundaryCase> {};

TEST_P(RotationBoundary, RotatesOnlyWhenTheRecordWouldPassTheMaximum) {
    const auto& c = GetParam();
    TempFolder folder;
    FakeClock clock;
    auto log = open_log(folder.path(), clock);
    // The row with nothing in the file beforehand skips this write, so its record meets a file
    // that was just created.
    if (c.first > 0) {
        ASSERT_TRUE(log.write(std::string(c.first, 'a')));
    }
    ASSERT_TRUE(log.write(std::string(c.second, 'b')));

    const auto rotated = rotated_names(folder.path());
    const auto current = read_all(folder.path() / "mirtolex-console.log");
    if (c.rotates) {
        ASSERT_EQ(rotated.size(), 1u);
        // The old file must move as it was, with none of the new record in it.
        EXPECT_EQ(fs::file_size(folder.path() / rotated[0]), c.first);
        EXPECT_EQ(current, std::string(c.second, 'b'));
    } else {
        EXPECT_TRUE(rotated.empty());
        EXPECT_EQ(current.size(), c.first + c.second);
    }
}

// The limit itself still fits: 999,999 + 1 gives 1,000,000 and stays, 999,999 + 2 gives 1,000,001
// and rotates. A record of exactly the maximum fits an empty file, but a single byte before it is
// enough to rotate.
INSTANTIATE_TEST_SUITE_P(
    Sizes, RotationBoundary,
    testing::Values(BoundaryCase{"ExactlyFull", 999'999, 1, false},
                    BoundaryCase{"OneByteOver", 999'999, 2, true},
                    BoundaryCase{"FullFileThenOneByte", max_bytes, 1, true},
                    BoundaryCase{"ExactlyTheMaximumIntoEmptyFile", 0, max_bytes, false},
                    BoundaryCase{"ExactlyTheMaximumAfterOneByte", 1, max_bytes, true}),
    [](const auto& info) { return info.param.name; });

TEST(RotatingFile, OversizeRecordIsCutToTheMaximumAndTheNextRecordRotates) {
    TempFolder folder;
    FakeClock clock;
    auto log = open_log(folder.path(), clock);
    ASSERT_TRUE(log.write("first\n"));
    const std::string huge = std::string(2 * max_bytes, 'h') + "\n";
    ASSERT_TRUE(log.write(huge));  // rotates away "first", then fills the new file alone
    // The marker with its seven-digit count takes 25 bytes, so 999,975 letters stay and 2,000,000
    // - 999,975 = 1,000,025 are reported.
    const std::string cut = std::string(max_bytes - 25, 'h') + "… [1000025 more bytes]\n";
    ASSERT_EQ(cut.size(), max_bytes);
    EXPECT_EQ(read_all(folder.path() / "mirtolex-console.log"), cut);
    // The cut record filled the file to the last byte, so even five more bytes rotate. The clock
    // has not moved since the first rotation, yet the two names must differ and sort in order.
    ASSERT_TRUE(log.write("next\n"));
    const auto rotated = rotated_names(folder.path());
    ASSERT_EQ(rotated.size(), 2u);
    EXPECT_EQ(read_all(folder.path() / rotated[0]), "first\n");
    EXPECT_EQ(read_all(folder.path() / rotated[1]), cut);
    EXPECT_EQ(read_all(folder.path() / "mirtolex-console.log"), "next\n");
}

TEST(RotatingFile, KeepsFiveRotatedFilesNamedInTimeOrderEvenWithinOneSecond) {
    TempFolder folder;
    FakeClock clock;
    auto log = open_log(folder.path(), clock);
    // With its digit a record is 600,001 bytes and two pass the maximum, so every write after the
    // first rotates. Eight rotations move out records 0 to 7; the five files kept hold 3 to 7, and
    // 8 is in the current file.
    const std::string record(600'000, 'r');
    // Eight rotations: the clock stands still for the first three, then moves in steps of 1 s.
    for (int i = 0; i < 9; ++i) {
        ASSERT_TRUE(log.write(record + std::to_string(i)));
        if (i >= 3) clock.now += 1s;
    }

    const auto rotated = rotated_names(folder.path());
    ASSERT_EQ(rotated.size(), 5u);
    EXPECT_EQ(std::set<std::string>(rotated.begin(), rotated.end()).size(), 5u);
    // Sorted by name is sorted by age: the oldest kept file holds record 3.
    for (std::size_t i = 0; i < rotated.size(); ++i) {
        EXPECT_TRUE(rotated[i].starts_with("mirtolex-console_2026-12-15_18-3")) << rotated[i];
        EXPECT_TRUE(rotated[i].ends_with(".log")) << rotated[i];
        EXPECT_EQ(read_all(folder.path() / rotated[i]), record + std::to_string(i + 3));
    }
    EXPECT_EQ(read_all(folder.path() / "mirtolex-console.log"), record + "8");
}

TEST(RotatingFile, StampNeverGoesBackWhenTheClockDoes) {
    TempFolder folder;
    FakeClock clock;
    auto log = open_log(folder.path(), clock);
    // Two bytes are left for the digit and the line break, so each record fills a file exactly and
    // the next one rotates.
    const std::string record(max_bytes - 2, 'x');
    ASSERT_TRUE(log.write(record + "0\n"));
    ASSERT_TRUE(log.write(record + "1\n"));
    // The second rotation now happens at 17:30, after one at 18:30. A name taken straight from the
    // clock would sort first and swap the two files read below.
    clock.now -= 1h;
    ASSERT_TRUE(log.write(record + "2\n"));
    const auto rotated = rotated_names(folder.path());
    ASSERT_EQ(rotated.size(), 2u);
    EXPECT_EQ(read_all(folder.path() / rotated[0]), record + "0\n");
    EXPECT_EQ(read_all(folder.path() / rotated[1]), record + "1\n");
}

TEST(RotatingFile, ContinuesAnExistingFileAfterRestart) {
    TempFolder folder;
    FakeClock clock;
    {
        // This object is gone at the end of the block, so the second one can learn the size only
        // from the file on disk. 999,000 + 2,000 passes the maximum and rotates; counting from
        // zero it would not.
        auto log = open_log(folder.path(), clock);
        ASSERT_TRUE(log.write(std::string(999'000, 'a')));
    }
    auto log = open_log(folder.path(), clock);
    ASSERT_TRUE(log.write(std::string(2'000, 'b')));
    EXPECT_EQ(rotated_names(folder.path()).size(), 1u);
    EXPECT_EQ(fs::file_size(folder.path() / "mirtolex-console.log"), 2'000u);
}

TEST(RotatingFile, LeavesFilesOfOtherNamesAlone) {
    TempFolder folder;
    FakeClock clock;
    // The name has the stem, the underscore and the ending of a rotated file, but "notes" is no
    // stamp. Seven rotations follow and two rotated files are removed; this one is older than all
    // of them and must neither be removed nor take one of the five places.
    std::ofstream(folder.path() / "mirtolex-console_notes.log") << "mine";
    auto log = open_log(folder.path(), clock);
    const std::string record(max_bytes, 'x');
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(log.write(record));
    EXPECT_EQ(read_all(folder.path() / "mirtolex-console_notes.log"), "mine");
    EXPECT_EQ(rotated_names(folder.path()).size(), 6u);  // five rotated files and the stray one
}

TEST(RotationStamp, IsFixedWidthUtcWithMicrosecondsAndParsesBack) {
    const auto time = std::chrono::sys_days(std::chrono::year(2026) / 1 / 2) + 3h + 4min + 5s + 6us;
    EXPECT_EQ(rotation_stamp(time), "2026-01-02_03-04-05.000006");
    EXPECT_EQ(parse_rotation_stamp("2026-01-02_03-04-05.000006"), time);
    // The whole text has to match: a stamp without its microseconds is refused, and so is one with
    // a single character too many.
    for (const auto* bad : {"", "notes", "2026-01-02_03-04-05", "2026-01-02_03-04-05.000006x"}) {
        EXPECT_FALSE(parse_rotation_stamp(bad)) << bad;
    }
}

}  // namespace
}  // namespace mirtolex_console::logger
