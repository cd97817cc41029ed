/*
 * Tests the autofill default and the file-backed defaults store beneath it, using real files in a
 * temporary folder. The fixture's `write` prepares a defaults file, `run` opens it and applies the
 * step, and `read` returns the raw text for comparison. The final test covers the choice of path
 * alone and works through environment variables, which it restores at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "bootstrap/macos.h"
#include "platform/file_user_defaults.h"

namespace mirtolex_console::bootstrap::macos {
namespace {

namespace fs = std::filesystem;

class AutofillDefault : public ::testing::Test {
  protected:
    void SetUp() override {
        // Process id and test name keep tests that run in parallel out of each other's folder.
        folder_ = fs::temp_directory_path() /
                  ("mzx-defaults-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted earlier run may have left; the folder is not created here, so a
        // test starts without any file.
        fs::remove_all(folder_);
        file_ = folder_ / "io.example" / "defaults.json";
    }
    void TearDown() override { fs::remove_all(folder_); }

    void write(const std::string& text) {
        fs::create_directories(file_.parent_path());
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before anything reads it.
        std::ofstream(file_) << text;
    }
    std::string read() const {
        std::ifstream in(file_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void run() {
        auto defaults = platform::FileUserDefaults::open(file_);
        // `open` may give nullptr, which the called function takes as nothing to do.
        disable_macos_autofill_heuristics(defaults.get());
    }

    fs::path folder_;
    fs::path file_;
};

TEST_F(AutofillDefault, StoresNoWhenUnsetAndKeepsWhatIsThere) {
    struct Case {
        const char* label;
        std::optional<std::string> before;
        nlohmann::json after;
    };
    // The expected content is compared as parsed JSON, so key order and spacing in the written
    // file do not matter.
    const Case cases[] = {
        {"first launch, no file", std::nullopt, {{"NSAutoFillHeuristicControllerEnabled", false}}},
        {"other keys kept",
         R"({"Other": 3})",
         {{"Other", 3}, {"NSAutoFillHeuristicControllerEnabled", false}}},
        {"user's YES stays",
         R"({"NSAutoFillHeuristicControllerEnabled": true})",
         {{"NSAutoFillHeuristicControllerEnabled", true}}},
        {"earlier NO stays",
         R"({"NSAutoFillHeuristicControllerEnabled": false})",
         {{"NSAutoFillHeuristicControllerEnabled", false}}},
    };
    for (const Case& c : cases) {
        // The cases share one path, so each must begin without the file of the case before.
        fs::remove_all(folder_);
        if (c.before) write(*c.before);
        run();
        EXPECT_EQ(nlohmann::json::parse(read()), c.after) << c.label;
    }
}

TEST_F(AutofillDefault, SecondLaunchFindsTheStoredValue) {
    run();
    auto defaults = platform::FileUserDefaults::open(file_);
    // Stops before the pointer is used.
    ASSERT_NE(defaults, nullptr);
    EXPECT_TRUE(defaults->has_value("NSAutoFillHeuristicControllerEnabled"));
}

// Text that is not JSON must survive byte for byte, and no temporary file may remain beside it.
TEST_F(AutofillDefault, LeavesAnUnreadableFileAlone) {
    write("{not json");
    run();
    EXPECT_EQ(read(), "{not json");
    EXPECT_FALSE(fs::exists(file_.string() + ".tmp"));
}

TEST_F(AutofillDefault, ReadsBackOnlyBooleans) {
    // No conversion takes place: the string "true" and the number 1 read as no value, just like
    // null and a key that is not there.
    write(R"({"yes": true, "no": false, "text": "true", "number": 1, "null": null})");
    auto defaults = platform::FileUserDefaults::open(file_);
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->get_bool("yes"), true);
    EXPECT_EQ(defaults->get_bool("no"), false);
    for (const char* key : {"text", "number", "null", "missing"})
        EXPECT_EQ(defaults->get_bool(key), std::nullopt) << key;
    ASSERT_TRUE(defaults->set_bool("missing", true));
    // Opens the file again, so the value must have reached the disk and not just the object in
    // memory.
    EXPECT_EQ(platform::FileUserDefaults::open(file_)->get_bool("missing"), true);
}

TEST(UserDefaultsPath, FollowsTheConfigFolder) {
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<std::string> expected;
    };
    // An absolute XDG_CONFIG_HOME wins over HOME; a relative one is ignored and `.config` under
    // HOME is used. With neither there is no path.
    const Case cases[] = {
        {"/x/config", "/h", "/x/config/io.example/defaults.json"},
        {nullptr, "/h", "/h/.config/io.example/defaults.json"},
        {"relative", "/h", "/h/.config/io.example/defaults.json"},
        {nullptr, nullptr, std::nullopt},
    };
    const char* saved_xdg = std::getenv("XDG_CONFIG_HOME");
    const char* saved_home = std::getenv("HOME");
    // Copied before the loop, because changing the environment may invalidate the pointers.
    std::string xdg_copy = saved_xdg ? saved_xdg : "", home_copy = saved_home ? saved_home : "";
    for (const Case& c : cases) {
        c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
        c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
        auto path = platform::FileUserDefaults::standard_path("io.example");
        EXPECT_EQ(path ? std::optional(path->string()) : std::nullopt, c.expected);
    }
    saved_xdg ? ::setenv("XDG_CONFIG_HOME", xdg_copy.c_str(), 1) : ::unsetenv("XDG_CONFIG_HOME");
    saved_home ? ::setenv("HOME", home_copy.c_str(), 1) : ::unsetenv("HOME");
}

}  // namespace
}  // namespace mirtolex_console::bootstrap::macos
