/*
 * Exercises InstallLayout on a throwaway prefix in the temporary directory: which executables it
 * accepts as its own, how an install moves the current link, and which versions it turns down.
 * Before each test the fixture builds one old version with a link to it, and afterwards it removes
 * the whole tree. New packages go through the layout's own temporary file, which install takes
 * over, and the tests then judge the outcome by what is on disk.
 */
#include "updater/install_layout.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace mirtolex_console::updater {
namespace {

namespace fs = std::filesystem;

class Prefix : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side apart; the remove_all below
        // clears a tree that an aborted run with the same id left.
        root = fs::temp_directory_path() / ("mzx-layout-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "versions" / "0.13.0");
        std::ofstream(root / "versions" / "0.13.0" / "mirtolex-console") << "old";
        // The target is relative to the prefix, and the tests compare its exact text, so an
        // absolute path here would break them.
        fs::create_directory_symlink("versions/0.13.0", root / "current");
    }
    void TearDown() override { fs::remove_all(root); }

    // Returns the file by move, so the caller owns it and can pass it straight to install.
    TemporaryFile package(const InstallLayout& layout, const std::string& bytes) {
        auto file = layout.temporary_file();
        EXPECT_TRUE(file);
        EXPECT_EQ(::write(file->fd(), bytes.data(), bytes.size()),
                  static_cast<ssize_t>(bytes.size()));
        return std::move(*file);
    }

    fs::path root;
};

TEST_F(Prefix, OnlyACopyInsideTheLayoutIsUpdatable) {
    fs::create_directories(root / "elsewhere");
    // Being under versions is not enough: the folder's own name must be a version too.
    fs::create_directories(root / "versions" / "not-a-version");
    struct Case {
        fs::path executable;
        bool inside;
    };
    const Case cases[] = {
        {root / "versions" / "0.13.0" / "mirtolex-console", true},
        {root / "elsewhere" / "mirtolex-console", false},
        {root / "versions" / "not-a-version" / "mirtolex-console", false},
        {"/usr/bin/mirtolex-console", false},
    };
    for (const Case& c : cases) {
        auto layout = InstallLayout::of_executable(c.executable);
        EXPECT_EQ(layout.has_value(), c.inside) << c.executable;
        if (!layout) {
            EXPECT_NE(layout.error().find("not installed by the updater"), std::string::npos);
        }
    }
    // The same executable was accepted above, so the missing link alone must cause this refusal.
    fs::remove(root / "current");
    EXPECT_FALSE(InstallLayout::of_executable(root / "versions" / "0.13.0" / "mirtolex-console"))
        << "no current link";
}

TEST_F(Prefix, InstallsSideBySideAndSwitchesCurrent) {
    auto layout = *InstallLayout::of_executable(root / "versions" / "0.13.0" / "mirtolex-console");
    EXPECT_EQ(layout.stable_executable(), root / "current" / "mirtolex-console");
    ASSERT_TRUE(layout.install(package(layout, "new"), "0.14.0"));
    EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.14.0");
    std::ifstream installed(root / "current" / "mirtolex-console");
    std::string text;
    installed >> text;
    EXPECT_EQ(text, "new");
    EXPECT_TRUE(fs::exists(root / "versions" / "0.13.0" / "mirtolex-console"));
    // Installing the same version again replaces it whole.
    ASSERT_TRUE(layout.install(package(layout, "newer"), "0.14.0"));
    // A fresh stream is needed: the first one has already been read to its end.
    std::ifstream again(root / "current" / "mirtolex-console");
    again >> text;
    EXPECT_EQ(text, "newer");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root)) names.push_back(entry.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"current", "versions"})) << "nothing left behind";
}

TEST_F(Prefix, RefusesTheRunningVersionAndBadNames) {
    auto layout = *InstallLayout::of_executable(root / "versions" / "0.13.0" / "mirtolex-console");
    // One is the running version, one would climb out of versions, and one lacks its third number.
    // Each try uses up its own temporary file.
    for (const char* version : {"0.13.0", "../0.14.0", "0.14"})
        EXPECT_FALSE(layout.install(package(layout, "x"), version)) << version;
    EXPECT_EQ(fs::read_symlink(root / "current"), "versions/0.13.0");
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".download")) << "removed";
}

}  // namespace
}  // namespace mirtolex_console::updater
