/*
 * Checks how a record is cut to a byte limit: the kept start, a marker with the number of bytes
 * left out, and a line break together stay within the limit.
 */
#include "logger/record_fit.h"

#include <gtest/gtest.h>

namespace mirtolex_console::logger {
namespace {

TEST(FitRecord, CutsOnlyWhatDoesNotFitAndNeverInsideACharacter) {
    // The marker of a cut of up to 9 bytes is 20 bytes long: "… [n more bytes]\n".
    struct Case {
        const char* name;
        std::string record;
        std::size_t max;
        std::string fitted;
    };
    // With a two-digit count the marker takes 20 bytes, which leaves 10 of 30 for text. In "one
    // byte over" 10 of 30 letters stay and 20 are reported, so the line break is not counted. A
    // two-byte letter starting at byte 9 would end past 10, so it goes whole and 22 are reported.
    const Case cases[] = {
        {"shorter", "abc\n", 30, "abc\n"},
        {"exactly the maximum", std::string(29, 'a') + "\n", 30, std::string(29, 'a') + "\n"},
        {"one byte over", std::string(30, 'a') + "\n", 30,
         std::string(10, 'a') + "… [20 more bytes]\n"},
        {"two-byte letter at the cut", std::string(9, 'a') + "é" + std::string(20, 'b') + "\n", 30,
         std::string(9, 'a') + "… [22 more bytes]\n"},
        {"three-byte letter at the cut", std::string(8, 'a') + "✓" + std::string(20, 'b') + "\n",
         30, std::string(8, 'a') + "… [23 more bytes]\n"},
        {"four-byte letter at the cut", std::string(9, 'a') + "😀" + std::string(20, 'b') + "\n", 30,
         std::string(9, 'a') + "… [24 more bytes]\n"},
        {"a letter that ends at the cut stays", "é" + std::string(30, 'b') + "\n", 30,
         "é" + std::string(8, 'b') + "… [22 more bytes]\n"},
        {"no line break of its own", std::string(40, 'a'), 30,
         std::string(10, 'a') + "… [30 more bytes]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fitted = fit_record(c.record, c.max);
        EXPECT_EQ(fitted, c.fitted);
        EXPECT_LE(fitted.size(), c.max);
        // Only a record returned unchanged may lack a line break; a cut one gets it with the
        // marker.
        EXPECT_TRUE(fitted.ends_with('\n') || fitted == c.record);
    }
}

}  // namespace
}  // namespace mirtolex_console::logger
