/*
 * Checks the UTF-8 helpers and TextBuffer on byte sequences chosen at their edges. Characters are
 * placed around a length limit, malformed input is compared with its exact replacement, and JSON
 * literals are read back with nlohmann::json as an independent parser. The last test pins down how
 * numbers are padded and what a buffer reports once it is full.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "diagnostics/text_buffer.h"
#include "diagnostics/utf8.h"

namespace mirtolex_console::diagnostics {
namespace {

TEST(CutAtCharBoundary, NeverEndsInsideACharacter) {
    const std::string ascii(70'000, 'a');
    struct Case {
        std::string name;
        std::string text;
        std::size_t expected_length;
    };
    // A character that starts `before` bytes ahead of the limit and runs past it.
    auto straddling = [](std::string character, std::size_t before) {
        // With the two-byte character and before = 1, 65,535 letters come first and the character
        // takes offsets 65,535 and 65,536. The limit of 65,536 falls inside it, so the cut goes
        // back to 65,535. With four bytes and before = 4 the character ends exactly at the limit
        // and is kept.
        return std::string(65'536 - before, 'a') + character + std::string(4'000, 'b');
    };
    const std::vector<Case> cases = {
        {"shorter text", "short \xC3\xA9", 8},
        {"exactly the limit", std::string(65'536, 'a'), 65'536},
        {"ascii past the limit", ascii, 65'536},
        {"two-byte character over the limit", straddling("\xC3\xA9", 1), 65'535},
        {"three-byte character, one byte before", straddling("\xE2\x82\xAC", 1), 65'535},
        {"three-byte character, two bytes before", straddling("\xE2\x82\xAC", 2), 65'534},
        {"four-byte character, three bytes before", straddling("\xF0\x9F\x98\x80", 3), 65'533},
        {"four-byte character ending at the limit", straddling("\xF0\x9F\x98\x80", 4), 65'536},
    };
    for (const auto& c : cases) {
        const auto cut = cut_at_char_boundary(c.text, 65'536);
        EXPECT_EQ(cut.size(), c.expected_length) << c.name;
        // The length alone wouldn't show a split character; every input is valid, so its prefix
        // must be valid as well.
        EXPECT_TRUE(is_valid_utf8(cut)) << c.name;
    }
}

TEST(Utf8Lossy, ReplacesEachMaximalMalformedPart) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::string r = "\xEF\xBF\xBD";
    // Some literals are split in two because a hexadecimal escape takes in every hex digit that
    // follows: "\x82A" would be read as a single escape.
    const std::vector<Case> cases = {
        {"plain \xC3\xA9 \xF0\x9F\x98\x80", "plain \xC3\xA9 \xF0\x9F\x98\x80"},
        {"cut \xF0\x9F\x98", "cut " + r},  // a truncated four-byte character
        {"\xE2\x82"
         "A",
         r + "A"},                            // a truncated three-byte character
        {"\xC0\x80", r + r},                  // an overlong form: each byte alone
        {"\xED\xA0\x80", r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
        {"\x80\xBF", r + r},                  // stray continuation bytes
        {"\xFF"
         "a\n",
         r + "a\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_lossy(c.input), c.expected) << c.input;
        // No input contains U+FFFD itself, so the text comes back unchanged exactly when it was
        // valid.
        EXPECT_EQ(is_valid_utf8(c.input), c.input == c.expected) << c.input;
    }
}

std::string json_of(std::string_view text) {
    std::vector<char> storage(1024);
    TextBuffer out(storage.data(), storage.size());
    out.json_string(text);
    // Copied into a string because the view points into storage, which is gone after the return.
    return std::string(out.view());
}

TEST(TextBuffer, JsonStringsParseBackToTheirText) {
    const std::vector<std::string> texts = {
        "",
        "plain",
        "quote \" and backslash \\",
        "lines\nand\ttabs\r\b\f",
        std::string("nul \0 and \x1F and \x7F", 20),
        "caf\xC3\xA9 \xF0\x9F\x98\x80 \xE2\x80\xA8",
    };
    for (const auto& text : texts) {
        EXPECT_EQ(nlohmann::json::parse(json_of(text)).get<std::string>(), text) << text;
    }
    // Control characters without a short escape get four hex digits, in lower case.
    EXPECT_EQ(json_of("\x01\x1F"), R"("\u0001\u001f")");
    // Malformed text still gives valid JSON.
    EXPECT_EQ(nlohmann::json::parse(json_of("bad \xFF\xC3")).get<std::string>(),
              "bad \xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(TextBuffer, NumbersAndOverflow) {
    char storage[8];
    TextBuffer out(storage, sizeof storage);
    // The second number asks for at least three digits, so 7 is padded to 007.
    out.decimal(0).character(' ').decimal(7, 3);
    EXPECT_EQ(out.view(), "0 007");
    out.clear();
    // The largest 64-bit value has 20 digits. The 8-byte buffer keeps the first eight, while
    // length still reports all 20.
    out.decimal(18'446'744'073'709'551'615ULL);
    EXPECT_TRUE(out.overflowed());
    EXPECT_EQ(out.length(), 20u);
    EXPECT_EQ(out.view(), "18446744");

    char wide[32];
    TextBuffer hex(wide, sizeof wide);
    // Eight significant digits in a width of 16 give eight leading zeros.
    hex.hexadecimal(0xDEADBEEF, 16);
    EXPECT_EQ(hex.view(), "0x00000000deadbeef");
}

}  // namespace
}  // namespace mirtolex_console::diagnostics
