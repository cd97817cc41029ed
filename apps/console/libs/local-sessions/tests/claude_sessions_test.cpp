/*
 * Exercises finding, listing and compressing sessions on real files in temporary folders, along
 * with the id check, the JSON form and the error texts. Helpers build ids and one-message
 * transcripts, and tests that depend on file age set modification times themselves, so the results
 * do not hang on how fast files are written.
 */
#include "local_sessions/claude_sessions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "local_sessions/session_id.h"
#include "test_files.h"

namespace mirtolex_console::local_sessions {
namespace {

namespace fs = std::filesystem;
using testing::run;
using testing::set_modified_seconds;
using testing::TemporaryFolder;
using testing::write_file;

// Puts n in hexadecimal into the first and last groups, so different numbers give different ids:
// 10 gives "0000000a-0000-4000-8000-00000000000a". The text has 36 characters plus the closing
// null, which fits the buffer.
std::string session_id(int n) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%08x-0000-4000-8000-%012x", n, n);
    return buffer;
}

// The prompt is pasted into the JSON without escaping, so callers must pass text without quotes,
// backslashes or line breaks. It becomes the session's title, which lets tests tell files apart.
std::string transcript(const std::string& prompt) {
    return testing::lines(
        {R"({"type":"user","cwd":"/nowhere/at/all","message":{"content":")" + prompt + R"("}})"});
}

std::set<std::string> found_ids(const ClaudeSessions& sessions) {
    std::set<std::string> ids;
    // Kept in a variable because value() refers into it while the loop runs. If the search failed,
    // value() throws and the test fails.
    const auto found = sessions.find();
    for (const Found& f : found.value()) ids.insert(f.id);
    return ids;
}

TEST(IsSessionId, AcceptsOnlyTheUuidForm) {
    // The refused texts differ from a good id in one way each: braces, a final newline, a short
    // last group, an extra dash, a dash one place late, a letter beyond f and a space for a dash;
    // the last is empty.
    const std::pair<const char*, bool> cases[] = {
        {"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d", true},
        {"0A1B2C3D-4E5F-6A7B-8C9D-0E1F2A3B4C5D", true},
        {"{0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d}", false},
        {"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d\n", false},
        {"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5", false},
        {"0a1b2c3d-4e5f-6a7b-8c9d-0e1f2a3b4c5d-", false},
        {"0a1b2c3d-4e5f-6a7b-8c9d0-e1f2a3b4c5d", false},
        {"0a1b2c3g-4e5f-6a7b-8c9d-0e1f2a3b4c5d", false},
        {"0a1b2c3d 4e5f-6a7b-8c9d-0e1f2a3b4c5d", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(is_session_id(text), expected) << text;
}

TEST(ForEnvironment, ChoosesTheProjectsFolder) {
    const fs::path home{"/home/someone"};
    EXPECT_EQ(ClaudeSessions::for_environment(nullptr, home)->root(),
              home / ".claude" / "projects");
    // An empty setting acts like an unset one and falls back to the home folder.
    EXPECT_EQ(ClaudeSessions::for_environment("", home)->root(), home / ".claude" / "projects");
    // A setting that is not empty is used as it stands, spaces included.
    EXPECT_EQ(ClaudeSessions::for_environment(" /cfg ", home)->root(),
              fs::path{" /cfg "} / "projects");
    EXPECT_EQ(ClaudeSessions::for_environment("/cfg", std::nullopt)->root(),
              fs::path{"/cfg/projects"});
    // With neither a usable setting nor a home folder there is no root to choose.
    EXPECT_FALSE(ClaudeSessions::for_environment("", std::nullopt).has_value());
}

TEST(Find, LooksOnlyAtRegularTranscriptFilesOfProjectFolders) {
    TemporaryFolder folder;
    const fs::path root = folder.path() / "projects";
    const std::string listed = session_id(1);
    // The expected set holds this id in capitals, so ids must come back as the file name spells
    // them.
    const std::string upper = "ABCDEF01-2345-6789-ABCD-EF0123456789";
    write_file(root / "p" / (listed + ".jsonl"), transcript("a"));
    write_file(root / "p" / (upper + ".jsonl"), transcript("b"));
    // From here on each entry misses one condition: it lies at the wrong depth, has a wrong name
    // or suffix, or is not a regular file in a real folder.
    write_file(root / (session_id(2) + ".jsonl"), transcript("root level"));
    write_file(root / "p" / "nested" / (session_id(3) + ".jsonl"), transcript("nested"));
    write_file(root / "p" / "not-a-uuid.jsonl", transcript("name"));
    write_file(root / "p" / ("{" + session_id(4) + "}.jsonl"), transcript("braces"));
    write_file(root / "p" / (session_id(5) + ".json"), transcript("suffix"));
    fs::create_directories(root / "p" / (session_id(6) + ".jsonl"));
    // The link points to a transcript that is itself listed, so only being a link can keep this
    // name out.
    fs::create_symlink(root / "p" / (listed + ".jsonl"), root / "p" / (session_id(7) + ".jsonl"));
    // The target holds a well-formed transcript, so it would show up if linked project folders
    // were followed.
    write_file(folder.path() / "elsewhere" / (session_id(8) + ".jsonl"),
               transcript("linked folder"));
    fs::create_directory_symlink(folder.path() / "elsewhere", root / "linked");
    // A name that is not valid UTF-8 must be passed over without making the whole search fail.
    write_file(root / "p" / (std::string{"\xff\xfe"} + ".jsonl"), transcript("not utf-8"));

    const ClaudeSessions sessions{root};
    EXPECT_EQ(found_ids(sessions), (std::set<std::string>{listed, upper}));
    const auto list = sessions.list();
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->size(), 2u);
}

TEST(List, MissingRootIsEmptyAndUnreadableRootIsAnError) {
    TemporaryFolder folder;
    EXPECT_EQ(ClaudeSessions{folder.path() / "missing"}.list().value().size(), 0u);
    // A regular file in place of the root cannot be read as a folder, which must be reported and
    // not look like an empty list.
    write_file(folder.path() / "file", "x");
    EXPECT_FALSE(ClaudeSessions{folder.path() / "file"}.list().has_value());
    // compress draws the same line: a missing root means the session is gone, an unreadable one is
    // an input error.
    EXPECT_EQ(ClaudeSessions{folder.path() / "missing"}.compress(session_id(1)).error().text(),
              "That session is no longer on this computer.");
    EXPECT_EQ(ClaudeSessions{folder.path() / "file"}.compress(session_id(1)).error().kind,
              ReadError::Kind::Io);
}

TEST(List, KeepsTheNewestFileOfAnIdEvenWithoutSummary) {
    TemporaryFolder folder;
    const fs::path root = folder.path();
    const std::string id = session_id(9);
    // This file has no user or assistant record, so it yields no summary. Being the newer of the
    // two, it still hides the older file of the same id, and the list is empty.
    write_file(root / "a" / (id + ".jsonl"), R"({"type":"summary","summary":"no exchange"})");
    write_file(root / "b" / (id + ".jsonl"), transcript("older"));
    set_modified_seconds(root / "a" / (id + ".jsonl"), 2'000);
    set_modified_seconds(root / "b" / (id + ".jsonl"), 1'000);
    EXPECT_EQ(ClaudeSessions{root}.list().value().size(), 0u);

    // Now the file in b is the newer one, at 1'000 seconds, which the list reports as 1'000'000
    // milliseconds.
    set_modified_seconds(root / "a" / (id + ".jsonl"), 500);
    const auto list = ClaudeSessions{root}.list().value();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].title, "older");
    EXPECT_EQ(list[0].updated_at_ms, 1'000'000u);
}

std::string gunzip(const std::vector<std::uint8_t>& bytes, const fs::path& folder) {
    const fs::path gz = folder / "out.gz";
    // The stream is a temporary that closes at the end of this statement, so the bytes are on file
    // before gunzip opens it.
    std::ofstream{gz, std::ios::binary}.write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
    return run({"gunzip", "-c", gz.string()});
}

TEST(ListAndCompress, PickTheSameFileOfEqualTimes) {
    TemporaryFolder folder;
    // A second folder keeps the unpacking file out of the root being searched.
    TemporaryFolder output;
    const fs::path root = folder.path();
    const std::string id = session_id(10);
    // Three projects hold the same id with the same time, so the time alone cannot decide which
    // one is used.
    for (const char* project : {"x", "y", "z"}) {
        write_file(root / project / (id + ".jsonl"), transcript(std::string{"from "} + project));
        set_modified_seconds(root / project / (id + ".jsonl"), 3'000);
    }
    const ClaudeSessions sessions{root};
    const auto found = sessions.find();
    // The order in which folders are read can differ between file systems, so the expected winner
    // is taken from find instead of being a fixed project.
    const fs::path first_found = found.value().front().path;
    const auto list = sessions.list().value();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].title, "from " + first_found.parent_path().filename().string());

    const auto compressed = sessions.compress(id);
    ASSERT_TRUE(compressed.has_value()) << compressed.error().text();
    EXPECT_EQ(compressed->file_name, id + ".jsonl.gz");
    // The title equals the prompt, so the full contents of the listed file can be rebuilt from it
    // and compared with what compress packed.
    EXPECT_EQ(gunzip(compressed->bytes, output.path()), transcript(list[0].title));
}

TEST(List, ListsThe200NewestAndSortsUnknownTimesLast) {
    TemporaryFolder folder;
    const fs::path root = folder.path();
    // Spreads 250 sessions over seven projects, with later numbers being newer, so the newest ones
    // have to be gathered across folders.
    for (int n = 0; n < 250; ++n) {
        const fs::path path = root / ("p" + std::to_string(n % 7)) / (session_id(n) + ".jsonl");
        write_file(path, transcript("t" + std::to_string(n)));
        // n = 249 gets a time before 1970, which lists as unknown.
        set_modified_seconds(path, n == 249 ? -5'000 : 10'000 + n);
    }
    const auto list = ClaudeSessions{root}.list().value();
    ASSERT_EQ(list.size(), 200u);
    // Session 249 has no known time and sorts last, so the 200 places go to 248 down to 49.
    EXPECT_EQ(list.front().id, session_id(248));
    EXPECT_EQ(list.back().id, session_id(49));
    EXPECT_TRUE(std::ranges::is_sorted(list, std::ranges::greater{}, &LocalSession::updated_at_ms));

    // Removes sessions 0 to 199, using the same n % 7 rule that placed them. The 50 left are 200
    // to 249, so the one with an unknown time now fits and comes last with time 0.
    std::filesystem::remove(root / "p0" / (session_id(0) + ".jsonl"));
    for (int n = 1; n < 200; ++n)
        std::filesystem::remove(root / ("p" + std::to_string(n % 7)) / (session_id(n) + ".jsonl"));
    const auto rest = ClaudeSessions{root}.list().value();
    ASSERT_EQ(rest.size(), 50u);
    EXPECT_EQ(rest.back().id, session_id(249));
    EXPECT_EQ(rest.back().updated_at_ms, 0u);
}

TEST(LocalSessionJson, IsCompactWithEveryKeyInOrder) {
    // The values are given by position and several neighbours are texts, so a change in the field
    // order of LocalSession can move them to other keys without a compile error.
    const LocalSession full{"ID",
                            "T \"q\" \u2026",
                            "/w",
                            "main",
                            "O/N",
                            "2.0.1",
                            "2026-01-02T03:04:05.678Z",
                            1'700'000'000'123,
                            42};
    const LocalSession empty{"ID2",
                             "Untitled session",
                             std::nullopt,
                             std::nullopt,
                             std::nullopt,
                             std::nullopt,
                             std::nullopt,
                             0,
                             0};
    nlohmann::ordered_json array = nlohmann::ordered_json::array({to_json(full), to_json(empty)});
    // Comparing the exact text also fixes the key order, the lack of spaces, null for missing
    // values and the ellipsis being written as itself, not as an escape.
    EXPECT_EQ(
        array.dump(),
        R"([{"id":"ID","title":"T \"q\" …","cwd":"/w","gitBranch":"main","repository":"O/N",)"
        R"("claudeCodeVersion":"2.0.1","startedAt":"2026-01-02T03:04:05.678Z","updatedAtMs":1700000000123,"sizeBytes":42},)"
        R"({"id":"ID2","title":"Untitled session","cwd":null,"gitBranch":null,"repository":null,)"
        R"("claudeCodeVersion":null,"startedAt":null,"updatedAtMs":0,"sizeBytes":0}])");
}

TEST(Compress, OutputIsOneGzipMemberWithoutFileName) {
    TemporaryFolder folder;
    TemporaryFolder output;
    const std::string id = session_id(11);
    std::string contents;
    // The fixed seed gives the same contents on each run, while the changing numbers keep the
    // lines from being identical.
    std::mt19937 random{7};
    for (int n = 0; n < 20'000; ++n) contents += transcript("line " + std::to_string(random()));
    write_file(folder.path() / "p" / (id + ".jsonl"), contents);

    const auto compressed = ClaudeSessions{folder.path()}.compress(id);
    ASSERT_TRUE(compressed.has_value()) << compressed.error().text();
    const auto& bytes = compressed->bytes;
    // A gzip member has a 10-byte header and an 8-byte trailer, so more than 18 bytes means that
    // there is compressed data between them.
    ASSERT_GT(bytes.size(), 18u);
    EXPECT_EQ(bytes[0], 0x1f);
    EXPECT_EQ(bytes[1], 0x8b);
    // Byte 3 of a gzip header holds the flags, and bit 0x08 says that a file name follows.
    EXPECT_EQ(bytes[3] & 0x08, 0) << "no file name in the header";
    EXPECT_EQ(gunzip(bytes, output.path()), contents);
}

TEST(Compress, RefusesIdsThatAreNotSessionIdsOrHaveNoFile) {
    TemporaryFolder folder;
    write_file(folder.path() / "p" / (session_id(1) + ".jsonl"), transcript("x"));
    const ClaudeSessions sessions{folder.path()};
    // The session exists under the plain id, so the refusal comes from the braces; the next check
    // uses a well-formed id without a file.
    EXPECT_EQ(sessions.compress("{" + session_id(1) + "}").error().text(),
              "That is not a Claude Code session id.");
    EXPECT_EQ(sessions.compress(session_id(2)).error().text(),
              "That session is no longer on this computer.");
}

// Growing an empty file makes it read as zeros without writing them, so very large test files are
// quick to make.
void make_sparse(const fs::path& path, std::uintmax_t size) {
    write_file(path, "");
    fs::resize_file(path, size);
}

TEST(Compress, RawSizeLimitIsInclusive) {
    TemporaryFolder folder;
    const std::string at_limit = session_id(20);
    const std::string over_limit = session_id(21);
    // One file is exactly as large as allowed and the other one byte larger, which pins the limit
    // as inclusive.
    make_sparse(folder.path() / "p" / (at_limit + ".jsonl"), max_transcript_bytes);
    make_sparse(folder.path() / "p" / (over_limit + ".jsonl"), max_transcript_bytes + 1);
    const ClaudeSessions sessions{folder.path()};

    const auto over = sessions.compress(over_limit);
    ASSERT_FALSE(over.has_value());
    // One byte over 256 MB is rounded up, so the message names 257.
    EXPECT_EQ(over.error().text(),
              "This session's transcript is 257 MB, over the 256 MB that can be imported.");

    const auto at = sessions.compress(at_limit);
    ASSERT_TRUE(at.has_value()) << at.error().text();
    // Zeros pack down to very little, so the limit on compressed size does not interfere with this
    // case.
    EXPECT_LT(at->bytes.size(), max_compressed_bytes);
}

TEST(Compress, RandomDataOverTheCompressedLimitIsRefused) {
    TemporaryFolder folder;
    const std::string id = session_id(30);
    // Random bytes hardly shrink, so input slightly over the compressed limit also stays over it
    // once packed.
    std::string contents(max_compressed_bytes + 1'000, '\0');
    std::mt19937_64 random{42};
    // Fills eight bytes at a time and stops before a step would pass the end; a shorter rest would
    // stay zero.
    for (std::size_t i = 0; i + 8 <= contents.size(); i += 8) {
        const std::uint64_t value = random();
        std::memcpy(contents.data() + i, &value, 8);
    }
    write_file(folder.path() / "p" / (id + ".jsonl"), contents);
    const auto result = ClaudeSessions{folder.path()}.compress(id);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().text(),
              "This session is 21 MB compressed, over the 20 MB that can be imported.");
}

TEST(ReadErrorText, RoundsMebibytesUp) {
    // Covers the edges of rounding: zero stays zero, an exact multiple is not raised, and one byte
    // more adds a whole unit.
    const std::pair<std::uint64_t, std::uint64_t> cases[] = {
        {0, 0},
        {1, 1},
        {1'048'576, 1},
        {1'048'577, 2},
        {max_compressed_bytes, 20},
        {max_compressed_bytes + 1, 21},
    };
    for (const auto& [bytes, mebibytes] : cases)
        EXPECT_EQ(mebibytes_rounded_up(bytes), mebibytes) << bytes;
    EXPECT_EQ(ReadError::io("Permission denied").text(),
              "The session could not be read: Permission denied");
}

}  // namespace
}  // namespace mirtolex_console::local_sessions
