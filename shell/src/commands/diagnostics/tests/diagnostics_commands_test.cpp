/*
 * Runs the diagnostics commands on real files in a temporary log folder and compares their answers
 * and error sentences exactly. The fixture points XDG_STATE_HOME at that folder, so the commands
 * find it by their normal lookup. Tests then write, replace or remove files there between calls.
 */
#include "commands/diagnostics/diagnostics_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/flavour.h"

namespace mirtolex_console::commands::diagnostics {
namespace {

namespace fs = std::filesystem;

// The "extra" member is not part of the answer expected below, which shows that unknown members
// are dropped.
const std::string record =
    R"({"version":"0.0.1","occurredAtMs":42,"thread":"main","message":"boom",)"
    R"("location":"a.cpp:1:2","backtrace":"   0: 0x0000000000401000\n","extra":true})";

// Each test gets its own state folder through XDG_STATE_HOME, as the shell resolves it.
class DiagnosticsCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps parallel runs apart, and the folder is removed first in case an
        // earlier run with the same id left files behind.
        root_ =
            fs::temp_directory_path() / ("mzx-diagnostics-commands-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        // This path must match what log_dir resolves from XDG_STATE_HOME, or the commands would
        // look elsewhere.
        logs_ = root_ / config::flavour().bundle_identifier / "logs";
        fs::create_directories(logs_);
        ::setenv("XDG_STATE_HOME", root_.c_str(), 1);
    }
    void TearDown() override { fs::remove_all(root_); }
    void write(const std::string& name, const std::string& text) {
        // The temporary stream closes at the end of the statement, so the text is on file before a
        // command reads it. Binary mode keeps the bytes as given.
        std::ofstream(logs_ / name, std::ios::binary) << text;
    }
    fs::path root_;
    fs::path logs_;
};

TEST_F(DiagnosticsCommands, PendingRecordIsAnsweredUntilCleared) {
    EXPECT_EQ(diagnostics_pending_panic().value(), nullptr);
    // Clearing when there is no record succeeds.
    EXPECT_EQ(diagnostics_clear_panic().value(), nullptr);

    write("panic.json", record);
    const auto pending = diagnostics_pending_panic();
    ASSERT_TRUE(pending.has_value());
    EXPECT_EQ(pending->dump(),
              R"({"version":"0.0.1","occurredAtMs":42,"thread":"main","message":"boom",)"
              R"("location":"a.cpp:1:2","backtrace":"   0: 0x0000000000401000\n"})");
    // Reading does not consume the record; it stays until it is cleared.
    EXPECT_EQ(diagnostics_pending_panic().value(), *pending);
    EXPECT_EQ(diagnostics_clear_panic().value(), nullptr);
    EXPECT_EQ(diagnostics_pending_panic().value(), nullptr);

    // A record without its other members is answered as none, and the read itself deletes the
    // file.
    write("panic.json", R"({"version":"0.0.1"})");
    EXPECT_EQ(diagnostics_pending_panic().value(), nullptr);
    EXPECT_FALSE(fs::exists(logs_ / "panic.json"));
}

TEST_F(DiagnosticsCommands, LogTailAnswersTheLogsBytes) {
    EXPECT_TRUE(diagnostics_log_tail().value().empty());
    // The name with a timestamp is the older log, whose text must come before that of the current
    // one.
    write("mirtolex-console_2026-12-01_10-00-00.000000.log", "older\n");
    write("mirtolex-console.log", "newer \xFF\n");
    const auto tail = diagnostics_log_tail().value();
    // The byte FF is not valid UTF-8 and comes back as EF BF BD, the encoding of the replacement
    // character U+FFFD.
    EXPECT_EQ(std::string(tail.begin(), tail.end()), "older\nnewer \xEF\xBF\xBD\n");
    fs::remove_all(logs_);
    // A missing folder gives an empty tail, not an error.
    EXPECT_TRUE(diagnostics_log_tail().value().empty());
}

TEST_F(DiagnosticsCommands, FailuresAnswerTheirSentences) {
    // Folders in place of the files make reading and deleting fail in a predictable way, without
    // relying on permissions, which root would bypass.
    fs::create_directory(logs_ / "panic.json");
    fs::create_directory(logs_ / "mirtolex-console.log");
    EXPECT_EQ(diagnostics_pending_panic().error(),
              "The panic record could not be read: Is a directory");
    EXPECT_EQ(diagnostics_clear_panic().error(),
              "The panic record could not be deleted: Is a directory");
    EXPECT_EQ(diagnostics_log_tail().error(), "The log could not be read: Is a directory");

    ::unsetenv("XDG_STATE_HOME");
    // The value is copied because the pointer from getenv may not survive unsetenv. HOME has to go
    // as well, since the lookup falls back to it.
    const std::string home = ::getenv("HOME") ? ::getenv("HOME") : "";
    ::unsetenv("HOME");
    const std::string no_folder =
        "There is no log folder: unable to resolve the log folder: no home folder";
    EXPECT_EQ(log_dir().error(), no_folder);
    EXPECT_EQ(diagnostics_pending_panic().error(), no_folder);
    EXPECT_EQ(diagnostics_clear_panic().error(), no_folder);
    EXPECT_EQ(diagnostics_log_tail().error(), no_folder);
    if (!home.empty()) ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace mirtolex_console::commands::diagnostics
