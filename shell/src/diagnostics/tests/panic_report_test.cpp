/*
 * Checks the panic record from both ends: the JSON text that is written, and what parsing, reading
 * and clearing make of panic.json in a log folder. The constants whole_record and whole_report
 * hold the same panic as text and as a struct, so writing one must give the other and parsing must
 * lead back. The folder tests put raw bytes in place first and then look at both the returned
 * value and whether the file is still there.
 */
#include "diagnostics/panic_report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "diagnostics/tests/log_folder_fixture.h"

namespace mirtolex_console::diagnostics {
namespace {

namespace fs = std::filesystem;

// In a raw literal the \n stays a backslash and an n, which is the JSON escape; whole_report holds
// the real line feed it stands for. The writers are compared with this text byte for byte, so
// spacing and key order count.
const std::string whole_record =
    R"({"version":"0.0.1","occurredAtMs":1765843200123,"thread":"main","message":"boom",)"
    R"("location":"shell/src/main.cpp:10:5","backtrace":"   0: 0x0000000000401000\n"})";

const PanicReport whole_report{.version = "0.0.1",
                               .occurred_at_ms = 1765843200123,
                               .thread = "main",
                               .message = "boom",
                               .location = "shell/src/main.cpp:10:5",
                               .backtrace = "   0: 0x0000000000401000\n"};

class LogFolder : public LogFolderTest {
  protected:
    // The name panic.json has to match the one that read_panic_report and clear_panic_report use
    // inside the folder.
    void write_record(const std::string& text) { write("panic.json", text); }
};

// Two separate writers, write_panic_json into a TextBuffer and to_json with dump, must agree on
// the same bytes. A field added to one has to be added to the other at the same place.
TEST(PanicReportJson, WritesCompactJsonInKeyOrder) {
    // Must be larger than the record: a TextBuffer that is too small stores only a prefix, and the
    // comparison would then fail for that reason.
    std::vector<char> storage(4096);
    TextBuffer out(storage.data(), storage.size());
    write_panic_json(out, {.version = whole_report.version,
                           .occurred_at_ms = whole_report.occurred_at_ms,
                           .thread = whole_report.thread,
                           .message = whole_report.message,
                           .location = whole_report.location,
                           .backtrace = whole_report.backtrace});
    EXPECT_EQ(out.view(), whole_record);
    EXPECT_EQ(to_json(whole_report).dump(), whole_record);
}

TEST(PanicReportJson, ReadsOnlyWholeRecords) {
    struct Case {
        std::string name;
        std::string text;
        bool readable;
    };
    // The remaining keys and the closing brace, so a case can vary just the version, the time or
    // extra keys ahead of it.
    const std::string tail =
        R"("thread":"main","message":"boom","location":"a:1:2","backtrace":""})";
    // A repeated key is refused only when it is one of the record's own. The time past 64 bits is
    // 2^64, one more than an unsigned 64-bit integer holds. The text cut short loses its last
    // three characters, so it ends in the middle of an escape inside an open string.
    const std::vector<Case> cases = {
        {"whole", whole_record, true},
        {"extra keys ignored, nested too",
         R"({"extra":{"version":1,"list":[1,{"a":null}]},"version":"0.0.1","occurredAtMs":0,)" +
             tail,
         true},
        {"keys in another order",
         R"({"backtrace":"","location":"a:1:2","message":"m","thread":"t","occurredAtMs":5,"version":"v"})",
         true},
        {"a repeated extra key", R"({"x":1,"x":2,"version":"0.0.1","occurredAtMs":0,)" + tail,
         true},
        {"version only", R"({"version":"0.0.1"})", false},
        {"backtrace missing",
         R"({"version":"0.0.1","occurredAtMs":0,"thread":"main","message":"m","location":"a:1:2"})",
         false},
        {"repeated key",
         R"({"version":"0.0.1","occurredAtMs":0,"thread":"a","thread":"b","message":"m","location":"a:1:2","backtrace":""})",
         false},
        {"time as text", R"({"version":"0.0.1","occurredAtMs":"0",)" + tail, false},
        {"negative time", R"({"version":"0.0.1","occurredAtMs":-1,)" + tail, false},
        {"fractional time", R"({"version":"0.0.1","occurredAtMs":1.5,)" + tail, false},
        {"time past 64 bits", R"({"version":"0.0.1","occurredAtMs":18446744073709551616,)" + tail,
         false},
        {"null version", R"({"version":null,"occurredAtMs":0,)" + tail, false},
        {"thread as an object",
         R"({"version":"0.0.1","occurredAtMs":0,"thread":{},"message":"m","location":"a:1:2","backtrace":""})",
         false},
        {"an array", "[" + whole_record + "]", false},
        {"trailing text", whole_record + "x", false},
        {"cut short", whole_record.substr(0, whole_record.size() - 3), false},
        {"not json", "panic!", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_panic_report(c.text).has_value(), c.readable) << c.name;
    }
    EXPECT_EQ(parse_panic_report(whole_record), whole_report);
    // Depends on row 1 being the one with extra keys. Its time of 0 is a legal value and must not
    // be taken for a missing one.
    EXPECT_EQ(parse_panic_report(cases[1].text)->occurred_at_ms, 0u);
}

TEST_F(LogFolder, NoRecordIsNothingAndClearsQuietly) {
    // The result has two layers: the outer one says whether reading worked, the inner one whether
    // there was a record. A missing file is a success with nothing inside.
    auto read = read_panic_report(folder_);
    ASSERT_TRUE(read.has_value());
    EXPECT_FALSE(read->has_value());
    EXPECT_TRUE(clear_panic_report(folder_).has_value());
    EXPECT_TRUE(clear_panic_report(folder_ / "missing").has_value());
}

TEST_F(LogFolder, AReadableRecordStaysUntilCleared) {
    write_record(whole_record);
    auto read = read_panic_report(folder_);
    ASSERT_TRUE(read.has_value() && read->has_value());
    // The first star opens the outer result, the second the record within it.
    EXPECT_EQ(**read, whole_report);
    EXPECT_TRUE(fs::exists(folder_ / "panic.json"));
    EXPECT_TRUE(clear_panic_report(folder_).has_value());
    EXPECT_FALSE(fs::exists(folder_ / "panic.json"));
}

TEST_F(LogFolder, AnUnreadableRecordIsDeleted) {
    // One valid object that lacks keys, one piece of unfinished JSON and one text that isn't
    // UTF-8. Reading gives no error for these, just no record, and removes the file itself without
    // a call to clear.
    for (const std::string text : {R"({"version":"0.0.1"})", "{", "\xFF\xFE"}) {
        write_record(text);
        auto read = read_panic_report(folder_);
        ASSERT_TRUE(read.has_value()) << text;
        EXPECT_FALSE(read->has_value()) << text;
        EXPECT_FALSE(fs::exists(folder_ / "panic.json")) << text;
    }
}

TEST_F(LogFolder, AFolderInPlaceOfTheRecordIsAnError) {
    // A directory under the record's name can't be read as a file, and unlike a malformed record
    // it must be reported and not deleted. Clearing has to refuse it too, even though the
    // directory is empty.
    fs::create_directory(folder_ / "panic.json");
    auto read = read_panic_report(folder_);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), std::errc::is_a_directory);
    auto cleared = clear_panic_report(folder_);
    ASSERT_FALSE(cleared.has_value());
    EXPECT_EQ(cleared.error(), std::errc::is_a_directory);
}

}  // namespace
}  // namespace mirtolex_console::diagnostics
