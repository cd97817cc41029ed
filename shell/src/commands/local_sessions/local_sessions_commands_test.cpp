/*
 * Checks session listing and compression against transcripts written to a temporary configuration
 * folder. The fixture points CLAUDE_CONFIG_DIR there, write_transcript places a session in it, and
 * the tests call the commands and compare their JSON, bytes or error sentences.
 */
#include "local_sessions_commands.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace mirtolex_console::commands {
namespace {

namespace fs = std::filesystem;

// The transcript's file name is this id plus ".jsonl", and the listing reports it as the session's
// id.
constexpr const char* session = "5b0c2d9e-1f3a-4b6c-8d7e-9f0a1b2c3d4e";

// Points CLAUDE_CONFIG_DIR at a fresh folder for one test.
class LocalSessionsCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so it needs a writable string, which
        // afterwards holds the real path.
        std::string pattern = (fs::temp_directory_path() / "mzx-commands-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        config_ = pattern;
        ::setenv("CLAUDE_CONFIG_DIR", config_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("CLAUDE_CONFIG_DIR");
        fs::remove_all(config_);
    }
    void write_transcript(const std::string& contents) {
        fs::create_directories(config_ / "projects" / "p");
        std::ofstream{config_ / "projects" / "p" / (std::string{session} + ".jsonl")} << contents;
    }
    fs::path config_;
};

TEST_F(LocalSessionsCommands, ListAnswersTheSessionsArray) {
    // No projects folder exists yet, and that counts as an empty list, not a failure.
    EXPECT_EQ(local_sessions_list().value().dump(), "[]");
    write_transcript(R"({"type":"user","timestamp":"T","message":{"content":"Hi"}})");
    const auto list = local_sessions_list();
    ASSERT_TRUE(list.has_value()) << list.error();
    ASSERT_EQ(list->size(), 1u);
    // The comparison stops at updatedAtMs, whose value differs from run to run. Details absent
    // from the transcript are expected as null.
    const std::string expected = std::string{R"({"id":")"} + session +
                                 R"(","title":"Hi","cwd":null,"gitBranch":null,"repository":null,)"
                                 R"("claudeCodeVersion":null,"startedAt":"T","updatedAtMs":)";
    EXPECT_EQ((*list)[0].dump().substr(0, expected.size()), expected);
}

TEST_F(LocalSessionsCommands, EmptyConfigFolderVariableFallsBackToTheHomeFolder) {
    // Both folders hold a session with the same id, so the title is what tells which one was read.
    write_transcript(R"({"type":"user","message":{"content":"In config"}})");
    const fs::path home = config_ / "home";
    fs::create_directories(home / ".claude" / "projects" / "q");
    std::ofstream{home / ".claude" / "projects" / "q" / (std::string{session} + ".jsonl")}
        << R"({"type":"user","message":{"content":"In home"}})";
    const char* saved_home = std::getenv("HOME");
    // The value is copied before setenv, which may invalidate the pointer from getenv.
    const std::string previous_home = saved_home != nullptr ? saved_home : "";
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("CLAUDE_CONFIG_DIR", "", 1);
    const auto list = local_sessions_list();
    ::setenv("HOME", previous_home.c_str(), 1);
    // HOME is put back before this line because a failed ASSERT_ leaves the test at once.
    ASSERT_TRUE(list.has_value()) << list.error();
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0]["title"], "In home");
}

TEST_F(LocalSessionsCommands, ListOfAnUnreadableProjectsFolderRejects) {
    // A plain file where the folder should be makes the listing fail with a fixed system message.
    std::ofstream{config_ / "projects"} << "not a folder";
    const auto list = local_sessions_list();
    ASSERT_FALSE(list.has_value());
    EXPECT_EQ(list.error(), "The sessions could not be listed: Not a directory");
}

TEST_F(LocalSessionsCommands, CompressAnswersBytesThatInflateToTheTranscript) {
    const std::string contents = R"({"type":"user","message":{"content":"Hi"}})"
                                 "\n";
    write_transcript(contents);
    const auto bytes = local_session_compress(session);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    // The 16 spare bytes leave room for output longer than expected, so a surplus shows up in the
    // comparison.
    std::string inflated(contents.size() + 16, '\0');
    z_stream stream{};
    // In zlib, 15 is the largest window size and adding 16 makes it accept the gzip format, so a
    // bare zlib stream would fail here.
    ASSERT_EQ(inflateInit2(&stream, 16 + 15), Z_OK);
    // zlib's field is not const by default, but inflate does not write to its input.
    stream.next_in = const_cast<Bytef*>(bytes->data());
    stream.avail_in = static_cast<uInt>(bytes->size());
    stream.next_out = reinterpret_cast<Bytef*>(inflated.data());
    stream.avail_out = static_cast<uInt>(inflated.size());
    // One call with Z_FINISH must reach the end of the stream, which also means the gzip checksum
    // matched.
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    // Cuts the buffer to the bytes produced, dropping the zero padding before the comparison.
    inflated.resize(stream.total_out);
    inflateEnd(&stream);
    EXPECT_EQ(inflated, contents);
}

TEST_F(LocalSessionsCommands, CompressRejectsWithTheUserFacingSentence) {
    // The first id is malformed. The second is well formed but has no transcript, as the fixture's
    // folder is empty.
    const std::pair<const char*, const char*> cases[] = {
        {"not-an-id", "That is not a Claude Code session id."},
        {session, "That session is no longer on this computer."},
    };
    for (const auto& [id, sentence] : cases)
        EXPECT_EQ(local_session_compress(id).error(), sentence) << id;
}

}  // namespace
}  // namespace mirtolex_console::commands
