/*
 * Pins down which texts SemVer::parse accepts, how parsed versions are ordered, and when
 * is_newer_version lets one version replace another. The tables hold texts beside the expected
 * answer, and the last test combines parsing and ordering in a single call.
 */
#include "updater/semver.h"

#include <gtest/gtest.h>

namespace mirtolex_console::updater {
namespace {

TEST(SemVer, AcceptsOnlyWholeVersions) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Leading zeros are refused in numbers but allowed in build metadata (007) and in identifiers
    // with a letter (0a). The largest number accepted is 9007199254740991, which is 2^53 - 1; one
    // more is refused.
    const Case cases[] = {
        {"0.0.0", true},
        {"0.13.0", true},
        {"1.2.3-alpha.1", true},
        {"1.2.3+build.007", true},
        {"1.2.3-0a.1+x", true},
        {"1.2.3--", true},
        {"9007199254740991.0.0", true},
        {"", false},
        {"1.2", false},
        {"1.2.3.4", false},
        {"v1.2.3", false},
        {" 1.2.3", false},
        {"1.2.3 ", false},
        {"01.2.3", false},
        {"1.02.3", false},
        {"1.2.03", false},
        {"1.2.3-01", false},
        {"1.2.3-", false},
        {"1.2.3+", false},
        {"1.2.3-a..b", false},
        {"1.2.3-a_b", false},
        {"1.2.3+a+b", false},
        {"-1.2.3", false},
        {"9007199254740992.0.0", false},
        {"1.2.3/../../x", false},
        {"1.2.x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SemVer::parse(c.text).has_value(), c.valid) << c.text;
    // Every character here is allowed, so the length of 266 is what gets it refused.
    EXPECT_FALSE(SemVer::parse("1.2.3-" + std::string(260, 'a')));
}

TEST(SemVer, OrdersByPrecedence) {
    // Each is below the next.
    const char* ascending[] = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                               "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0",
                               "1.0.1",        "1.9.0",         "1.10.0",           "2.0.0-0",
                               "2.0.0",        "10.0.0"};
    // Fourteen versions give thirteen neighbouring pairs; stopping at i + 1 keeps the second index
    // inside the array. Numbers compare as numbers, so beta.2 is below beta.11 and 1.9.0 below
    // 1.10.0.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        auto low = SemVer::parse(ascending[i]);
        auto high = SemVer::parse(ascending[i + 1]);
        ASSERT_TRUE(low && high);
        EXPECT_LT(*low, *high) << ascending[i] << " < " << ascending[i + 1];
        EXPECT_GT(*high, *low);
    }
    EXPECT_EQ(*SemVer::parse("1.2.3+a"), *SemVer::parse("1.2.3+b")) << "build metadata is ignored";
}

TEST(SemVer, AnUpdateIsOnlyAValidVersionAboveTheRunningOne) {
    struct Case {
        const char* candidate;
        const char* running;
        bool newer;
    };
    // A release is above its own candidates, and build metadata adds nothing, so 0.13.0+2 does not
    // replace 0.13.0. If either side is not a version the answer is false.
    const Case cases[] = {
        {"0.14.0", "0.13.0", true},       {"0.13.1", "0.13.0", true},
        {"0.13.0", "0.13.0", false},      {"0.12.9", "0.13.0", false},
        {"0.13.0-rc.1", "0.13.0", false}, {"0.13.0", "0.13.0-rc.1", true},
        {"0.13.0+2", "0.13.0", false},    {"v0.14.0", "0.13.0", false},
        {"0.14.0", "garbage", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_newer_version(c.candidate, c.running), c.newer)
            << c.candidate << " over " << c.running;
}

}  // namespace
}  // namespace mirtolex_console::updater
