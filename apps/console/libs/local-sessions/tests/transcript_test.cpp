/*
 * Checks how a transcript of JSON lines becomes a Summary and how single lines decode into
 * records. Table cases are written to a temporary file and passed to summarize, whose result has
 * two layers: an error when the file cannot be read, and an empty optional when no record counts.
 * Other tests call decode_record and the text functions directly, and the window tests build files
 * around a size limit.
 */
#include "local_sessions/transcript.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "local_sessions/record.h"
#include "local_sessions/text.h"
#include "test_files.h"

namespace mirtolex_console::local_sessions {
namespace {

using testing::lines;
using testing::TemporaryFolder;
using testing::write_file;

// Both parts go in as raw JSON: content needs its own quotes if it is a string, and extra must end
// in a comma, as in "aiTitle":"AI", because the message member follows it.
std::string user(const std::string& content, const std::string& extra = "") {
    return R"({"type":"user",)" + extra + R"("message":{"role":"user","content":)" + content + "}}";
}

}  // namespace

// gtest finds PrintTo by argument-dependent lookup, which does not see into an unnamed namespace,
// so the one above is closed first. An absent value prints as null without quotes, which tells it
// from an empty string.
void PrintTo(const Summary& s, std::ostream* out) {
    const auto text = [](const std::optional<std::string>& v) {
        return v ? '"' + *v + '"' : std::string{"null"};
    };
    *out << "{title=\"" << s.title << "\" cwd=" << text(s.cwd) << " branch=" << text(s.git_branch)
         << " version=" << text(s.version) << " started=" << text(s.started_at) << "}";
}

namespace {

// expected is nullopt when the file holds just summary or sidechain records. name becomes part of
// the test name, so it must be unique and made of letters, digits and underscores.
struct SummaryCase {
    const char* name;
    std::vector<std::string> lines;
    std::optional<Summary> expected;
};

Summary titled(std::string title) {
    return Summary{std::move(title), std::nullopt, std::nullopt, std::nullopt, std::nullopt};
}

// Characters are code points: 118 + 1 + 1 gives 120 in 123 bytes, so a limit on bytes would cut
// this title. \U takes exactly eight digits, so the b after it stands alone.
const std::string title_120 = std::string(118, 'a') + "\U0001F600b";         // 120 characters
// 1 + 117 + 3 characters. The expected cut leaves the emoji, the 117 letters and an ellipsis; the
// space before cd goes too, so no blank stands before the ellipsis.
const std::string title_121 = "\U0001F600" + std::string(117, 'a') + " cd";  // 121 characters

class SummaryTable : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(SummaryTable, SummarisesTheTranscript) {
    const SummaryCase& c = GetParam();
    TemporaryFolder folder;
    const auto path = folder.path() / "t.jsonl";
    write_file(path, lines(c.lines));
    const auto summary = summarize(path);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_EQ(*summary, c.expected);
}

// The title comes from the last customTitle, else aiTitle, else a summary record, else the first
// user prompt left after stripping leading tag blocks, else a fixed text. In facts_first_and_last,
// cwd and timestamp keep the first values, /a and T1, while version and branch take the last,
// except that the exact name HEAD is passed over. A member of the wrong type counts as absent, so
// cwd 7 leaves room for /later.
INSTANTIATE_TEST_SUITE_P(
    Transcripts, SummaryTable,
    ::testing::Values(
        SummaryCase{"summary_only",
                    {R"({"type":"summary","summary":"Fixing the build"})",
                     R"({"type":"summary","summary":"Other"})"},
                    std::nullopt},
        SummaryCase{"sidechain_only",
                    {R"({"type":"user","isSidechain":true,"message":{"content":"hi"}})",
                     R"({"type":"assistant","isSidechain":true})"},
                    std::nullopt},
        SummaryCase{
            "facts_first_and_last",
            {R"({"type":"user","cwd":"/a","timestamp":"T1","gitBranch":"main","version":"1.0","message":{"content":"Hello"}})",
             R"({"type":"assistant","cwd":"/b","timestamp":"T2","gitBranch":"HEAD","version":"1.1"})",
             R"({"type":"user","gitBranch":"head"})"},
            Summary{"Hello", "/a", "head", "1.1", "T1"}},
        SummaryCase{"head_branch_keeps_earlier",
                    {R"({"type":"user","gitBranch":"feature","message":{"content":"x"}})",
                     R"({"type":"assistant","gitBranch":"HEAD"})"},
                    Summary{"x", std::nullopt, "feature", std::nullopt, std::nullopt}},
        SummaryCase{
            "last_custom_title_beats_everything",
            {R"({"type":"summary","summary":"S"})", R"({"customTitle":"First"})",
             user(R"("prompt")", R"("aiTitle":"AI",)"), R"({"type":"x","customTitle":"Tenth"})"},
            titled("Tenth")},
        SummaryCase{
            "ai_title_beats_summary",
            {R"({"type":"summary","summary":"S"})", user(R"("prompt")", R"("aiTitle":"AI",)")},
            titled("AI")},
        SummaryCase{"summary_member_counts_only_on_summary_records",
                    {user(R"("prompt")", R"("summary":"ignored",)")},
                    titled("prompt")},
        SummaryCase{
            "summary_beats_prompt",
            {user(R"("prompt")"), R"({"type":"summary","summary":"  Fixing\n the   build "})"},
            titled("Fixing the build")},
        SummaryCase{
            "tool_result_user_record_gives_no_prompt",
            {user(R"([{"type":"text","text":"before"},{"type":"tool_result","content":"out"}])"),
             user(
                 R"([{"type":"text","text":"Second"},{"type":"image"},{"type":"text","text":"part"}])")},
            titled("Second part")},
        SummaryCase{
            "meta_record_counts_but_gives_no_prompt",
            {user(R"("meta text")", R"("isMeta":true,"timestamp":"T0",)"), user(R"("real")")},
            Summary{"real", std::nullopt, std::nullopt, std::nullopt, "T0"}},
        SummaryCase{"leading_tag_blocks_are_stripped",
                    {user(R"(" <command-name>/x</command-name>\n<my_tag a=1>y</my_tag> Do it")")},
                    titled("Do it")},
        SummaryCase{"unclosed_tag_is_kept",
                    {user(R"("<note>never closed")")},
                    titled("<note>never closed")},
        SummaryCase{"only_tags_then_next_record",
                    {user(R"("<a>1</a><b>2</b>")"), user(R"("<")")},
                    titled("<")},
        SummaryCase{"tag_name_with_other_characters_stops_stripping",
                    {user(R"("<a.b>x</a.b> y")")},
                    titled("<a.b>x</a.b> y")},
        SummaryCase{
            "no_candidate_is_untitled",
            {R"({"type":"assistant","cwd":"   "})", R"({"type":"user","customTitle":" \u3000 "})"},
            titled("Untitled session")},
        SummaryCase{
            "title_of_120_characters_is_kept", {user('"' + title_120 + '"')}, titled(title_120)},
        SummaryCase{"title_of_121_characters_is_cut",
                    {user('"' + title_121 + '"')},
                    titled("\U0001F600" + std::string(117, 'a') + "\u2026")},
        SummaryCase{
            "repeated_member_skips_the_line",
            {R"({"type":"user","type":"user","customTitle":"Dup"})", R"({"type":"assistant"})"},
            titled("Untitled session")},
        SummaryCase{
            "wrong_types_count_as_absent",
            {R"({"type":"user","cwd":7,"isSidechain":"true","timestamp":null,"message":{"content":5}})",
             R"({"type":"assistant","cwd":"/later"})"},
            Summary{"Untitled session", "/later", std::nullopt, std::nullopt, std::nullopt}},
        SummaryCase{"broken_lines_are_skipped",
                    {"not json", R"({"type":"user","customTitle":"Cut)", "", R"([1,2])",
                     R"({"type":"user"} {"x":1})", R"({"type":"assistant","version":"2"})"},
                    Summary{"Untitled session", std::nullopt, std::nullopt, "2", std::nullopt}}),
    [](const auto& info) { return std::string{info.param.name}; });

// message is nullopt when the whole line must be rejected, not when the member is missing.
struct RecordCase {
    const char* line;
    std::optional<std::string> message;
};

// The raw text keeps inner spaces, as in [ 1 , 2 ], but not those around the value. Braces, commas
// and escaped quotes inside strings do not end it, and a null message gives the text null.
TEST(DecodeRecord, KeepsTheMessageAsItsRawText) {
    const RecordCase cases[] = {
        {R"({"message":{"a":[1,{"b":"}"}]},"type":"user"})", R"({"a":[1,{"b":"}"}]})"},
        {R"({"type":"user", "message" : "x\"," , "cwd":"/"})", R"("x\",")"},
        {R"({"message":  [ 1 , 2 ]  }  )", "[ 1 , 2 ]"},
        {R"({"message":null})", "null"},
        {R"({"message":{"a":1})", std::nullopt},
    };
    for (const RecordCase& c : cases) {
        const auto record = decode_record(c.line);
        if (!c.message) {
            EXPECT_FALSE(record.has_value()) << c.line;
            continue;
        }
        ASSERT_TRUE(record.has_value()) << c.line;
        EXPECT_EQ(record->message, c.message) << c.line;
    }
}

// A fault spoils the line even when type is well formed: a misspelt literal, a leading zero, a
// trailing comma, text after the closing brace or a byte that is not UTF-8.
TEST(DecodeRecord, SkipsLinesWithInvalidJsonAnywhere) {
    const char* invalid[] = {
        R"({"type":"user","other":tru})",
        R"({"type":"user","other":{"a":1})",
        R"({"type":"user","other":[1,}]})",
        R"({"type":"user","other":01})",
        R"({"type":"user"}x)",
        R"({"type":"user",})",
        R"({"type":"user","message":{"c":nul}})",
        R"({"type":"user","cwd":-})",
        R"({"isMeta":[1 2],"type":"user"})",
        "{\"type\":\"us\xff\"}",
    };
    for (const char* line : invalid) EXPECT_FALSE(decode_record(line).has_value()) << line;
    EXPECT_TRUE(decode_record(R"({"type":"user","other":[true,null,-1.5e3,{"a":"\u00e9"}]})"));
}

TEST(DecodeRecord, EscapedKeyCountsAsTheSameMember) {
    EXPECT_FALSE(decode_record(R"({"type":"user","\u0074ype":"user"})").has_value());
    const auto record = decode_record(R"({"\u0074ype":"user","isMeta":true,"isSidechain":false})");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->type, "user");
    EXPECT_TRUE(record->is_meta);
    EXPECT_FALSE(record->is_sidechain);
}

TEST(Text, WhiteSpaceFollowsTheUnicodeProperty) {
    // The zero-width U+200B is not white space, so it stays before d. The run U+2028 U+3000
    // becomes one space, and both ends are trimmed.
    EXPECT_EQ(text::collapse_white_space("\u00A0a\u2028\u3000b\u0085c\t\u200Bd "), "a b c \u200Bd");
    EXPECT_EQ(text::trim("\u2003x\u202F"), "x");
    EXPECT_EQ(text::trim_start("\xFF "), "\xFF ");
    for (const char* valid : {"", "a\u00E9\u20AC\U0001F600"})
        EXPECT_TRUE(text::is_valid_utf8(valid)) << valid;
    // In order: an overlong form, a surrogate, a sequence cut short and a code point above
    // U+10FFFF.
    for (const char* invalid : {"\xC0\xAF", "\xED\xA0\x80", "\xE2\x82", "\xF5\x80\x80\x80"}) {
        EXPECT_FALSE(text::is_valid_utf8(invalid)) << invalid;
    }
}

// One line of exactly `length` bytes with its line feed: an assistant record when there is room.
std::string filler_line(std::size_t length) {
    // length must be at least 1, or length - 1 wraps around; pad_to keeps to that.
    if (length < 40) return std::string(length - 1, ' ') + "\n";
    // 28 is the fixed part: 25 bytes before the x's, then a quote, a brace and a line feed. A
    // length of 200 takes 172 x's.
    return R"({"type":"assistant","p":")" + std::string(length - 28, 'x') + "\"}\n";
}

// The last line takes all the room left, so out ends at size exactly: 401 bytes become lines of
// 200 and 201. Nothing is added when out is already that long.
void pad_to(std::string& out, std::size_t size) {
    while (out.size() < size) {
        const std::size_t room = size - out.size();
        out += filler_line(room > 400 ? 200 : room);
    }
}

// A transcript of `size` bytes with `line` starting at byte `offset` and filler records around.
std::string padded_transcript(std::size_t offset, const std::string& line, std::size_t size) {
    // This record takes 16 bytes, so offset must be at least 16 for line to start there. It has no
    // prompt and so offers no title of its own.
    std::string out = std::string{R"({"type":"user"})"} + "\n";
    pad_to(out, offset);
    out += line + "\n";
    pad_to(out, size);
    return out;
}

struct WindowCase {
    const char* name;
    std::size_t size;
    std::size_t title_offset;
    std::string expected_title;
};

// The numbers fit a head and a tail of 262'144 bytes each. At 524'289 bytes such a tail starts at
// 262'145, one past the start of the title line, so neither piece holds it whole. At 600'000 bytes
// the tail starts at 337'856 and cuts the filler before 337'900, which makes the title its first
// whole line. The title at 262'000 ends at 262'025, and the next filler crosses the end of the
// head.
TEST(SummarizeWindow, ReadsWholeFilesUpToTheLimitAndOnlyHeadAndTailBeyond) {
    const WindowCase cases[] = {
        {"whole_at_limit", 524'288, 262'144, "Middle"},
        {"window_over_limit", 524'289, 262'144, "Untitled session"},
        {"between_head_and_tail", 600'000, 262'144, "Untitled session"},
        {"last_line_of_head", 600'000, 262'000, "Middle"},
        {"first_line_of_tail", 600'000, 337'900, "Middle"},
    };
    for (const WindowCase& c : cases) {
        TemporaryFolder folder;
        const auto path = folder.path() / "big.jsonl";
        const std::string contents =
            padded_transcript(c.title_offset, R"({"customTitle":"Middle"})", c.size);
        // The cases turn on single bytes, so a builder that missed the size would test something
        // else.
        ASSERT_EQ(contents.size(), c.size) << c.name;
        write_file(path, contents);
        const auto summary = summarize(path);
        ASSERT_TRUE(summary.has_value() && summary->has_value()) << c.name;
        EXPECT_EQ((*summary)->title, c.expected_title) << c.name;
    }
}

TEST(SummarizeWindow, LinesCutByTheWindowAreDropped) {
    // One huge line across the middle: the head's last and the tail's first piece are partial.
    TemporaryFolder folder;
    const auto path = folder.path() / "cut.jsonl";
    // The huge line starts near the top, so its customTitle is within reach of the head. Taking it
    // from the partial line would replace Head, as the last custom title wins. The final line has
    // no line feed and still counts.
    std::string contents = std::string{R"({"type":"user","customTitle":"Head"})"} + "\n" +
                           R"({"type":"assistant","customTitle":"Cut","p":")" +
                           std::string(700'000, 'y') + "\"}\n" +
                           R"({"type":"assistant","version":"9"})";
    write_file(path, contents);
    const auto summary = summarize(path);
    ASSERT_TRUE(summary.has_value() && summary->has_value());
    EXPECT_EQ(**summary, (Summary{"Head", std::nullopt, std::nullopt, "9", std::nullopt}));
}

TEST(Summarize, MissingFileIsAnError) {
    TemporaryFolder folder;
    EXPECT_FALSE(summarize(folder.path() / "missing.jsonl").has_value());
}

}  // namespace
}  // namespace mirtolex_console::local_sessions
