/*
 * Pins down where the secure store keeps secure.json, how it writes that file, and how storage
 * folders follow the environment. The store tests hand SecureStore a folder list and a warning
 * sink: the list decides which path is picked, and the sink collects one line for each folder that
 * had to be skipped. Each runs in its own TempFolder and checks results on disk, through file
 * text, permission bits and links, as well as the returned values. The last test sets
 * XDG_DATA_HOME and HOME for real and compares the whole ordered folder list.
 */
#include "secure_storage/secure_store.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "secure_storage/storage_folders.h"
#include "test_support.h"

namespace mirtolex_console::secure_storage {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::read_text;
using testing::TempFolder;
using testing::Warnings;
using testing::write_text;

TEST(SecureStorePath, SkipsFoldersThatCannotBeMadeAndTriesThemAgainOnEveryAccess) {
    TempFolder temp;
    Warnings warnings;
    // A plain file stands where a parent folder would have to be, so creating the folder beneath
    // it fails with "Not a directory", whoever runs the test.
    write_text(temp.path() / "not-a-folder", "");
    const fs::path unusable = temp.path() / "not-a-folder" / "io.mirtolex.console";
    const fs::path usable = temp.path() / "share" / "mirtolex-console";
    fs::create_directories(usable);
    // Starts at 0744, so the 0700 expected at the end shows that the store tightens a folder it
    // found already there.
    fs::permissions(usable, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    SecureStore store([&] { return std::vector{unusable, usable}; }, warnings.sink());

    // The second round proves the failure is not remembered: the unusable folder is tried again
    // and adds a second warning, while the same usable path comes back.
    for (int access = 1; access <= 2; ++access) {
        const auto path = store.secure_store_path();
        // Stops the test on failure, since the next check dereferences the result.
        ASSERT_TRUE(path) << path.error();
        EXPECT_EQ(*path, usable / "secure.json");
        ASSERT_EQ(warnings.lines.size(), static_cast<std::size_t>(access));
        EXPECT_EQ(warnings.lines.back(),
                  fmt::format("Failed to create secure storage directory '{}': Not a directory",
                              unusable.string()));
    }
    EXPECT_EQ(mode_of(usable), 0700u);
}

TEST(SecureStorePath, WithoutAUsableFolderEveryAccessFailsWithOneSentence) {
    TempFolder temp;
    Warnings warnings;
    write_text(temp.path() / "file", "");
    SecureStore store(
        [&] {
            // Both candidates sit below a plain file, so neither can be created.
            return std::vector{temp.path() / "file" / "a", temp.path() / "file" / "b"};
        },
        warnings.sink());
    const std::string sentence = "Failed to resolve a writable secure storage directory.";
    EXPECT_EQ(store.secure_store_path().error(), sentence);
    EXPECT_EQ(store.load_store().error(), sentence);
    EXPECT_EQ(store.store_delete("k").error(), sentence);
    // Three calls, each trying two folders, give 3 x 2 = 6 warnings; the returned error stays the
    // one general sentence.
    EXPECT_EQ(warnings.lines.size(), 6u);

    // With no candidates there is nothing to warn about, yet the error is the same.
    SecureStore nowhere([] { return std::vector<fs::path>{}; }, warnings.sink());
    EXPECT_EQ(nowhere.secure_store_path().error(), sentence);
}

TEST(SecureStoreSave, WritesSortedTwoSpaceJsonWithMode0600AndDeletesAnEmptyStore) {
    TempFolder temp;
    Warnings warnings;
    const fs::path folder = temp.path() / "nested" / "store";
    SecureStore store([&] { return std::vector{folder}; }, warnings.sink());
    const fs::path file = folder / "secure.json";

    ASSERT_TRUE(store.save_store(nlohmann::json::object()));  // nothing to delete is fine
    EXPECT_FALSE(fs::exists(file));

    // Puts a 0644 file in place first, so the 0600 check below covers replacing an existing file,
    // not just creating one.
    write_text(file, "{}", 0644);
    ASSERT_TRUE(
        store.save_store(nlohmann::json{{"b", "2"}, {"B", {1, 2}}, {"a", nullptr}, {"é", "✓"}}));
    EXPECT_EQ(
        read_text(file),
        "{\n  \"B\": [\n    1,\n    2\n  ],\n  \"a\": null,\n  \"b\": \"2\",\n  \"é\": \"✓\"\n}");
    EXPECT_EQ(mode_of(file), 0600u);
    EXPECT_EQ(mode_of(folder), 0700u);

    // Saving an empty object now finds a file and must remove it, rather than leave "{}" behind.
    ASSERT_TRUE(store.save_store(nlohmann::json::object()));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(warnings.lines.empty());
}

TEST(SecureStoreSave, ReadsThroughASymbolicLinkButNeitherWritesThroughNorRemovesIt) {
    TempFolder temp;
    Warnings warnings;
    const fs::path folder = temp.path() / "store";
    const fs::path link = folder / "secure.json";
    const fs::path target = temp.path() / "target.json";
    const std::string target_text = R"({"other": "o"})";
    // The target's text and its 0644 mode are both checked again after each save, so a write or a
    // permission change that followed the link would show.
    write_text(target, target_text, 0644);
    fs::create_directories(folder);
    fs::create_symlink(target, link);
    SecureStore store([&] { return std::vector{folder}; }, warnings.sink());

    const auto loaded = store.load_store();
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, nlohmann::json({{"other", "o"}}));

    struct Case {
        nlohmann::json store;
        std::string error;
    };
    // A filled store takes the writing path and an empty one the deleting path; both must refuse
    // the link, each with its own opening words in the error.
    const Case cases[] = {
        {nlohmann::json{{"a", "b"}},
         fmt::format("Failed to save secure store '{}': secure store path must not be a symlink",
                     link.string())},
        {nlohmann::json::object(),
         fmt::format(
             "Failed to remove empty secure store '{}': secure store path must not be a symlink",
             link.string())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.store.dump());
        const auto saved = store.save_store(c.store);
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), c.error);
        // After a refusal the link must still be a link to the same target, which rules out
        // replacing it with a regular file as well as removing it.
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), target);
        EXPECT_EQ(read_text(target), target_text);
        EXPECT_EQ(mode_of(target), 0644u);
    }

    // A link to nothing reads as a missing file.
    fs::remove(target);
    // The link itself is still there, but following it finds no file, so the load yields an empty
    // object instead of an error.
    const auto dangling = store.load_store();
    ASSERT_TRUE(dangling) << dangling.error();
    EXPECT_EQ(*dangling, nlohmann::json::object());
    EXPECT_TRUE(warnings.lines.empty());
}

TEST(StorageFolders, FollowTheEnvironmentOnEveryCall) {
    struct Case {
        const char* xdg_data_home;  // nullptr: unset
        const char* home;
        std::vector<fs::path> folders;
    };
    // In order: an absolute XDG_DATA_HOME wins; unset, it falls back to HOME's .local/share; a
    // relative value is treated as unset; without HOME the dot folder drops out; with neither, the
    // list is empty.
    const Case cases[] = {
        {"/x/data",
         "/home/u",
         {"/x/data/io.mirtolex.console", "/x/data/mirtolex-console", "/home/u/.mirtolex-console"}},
        {nullptr,
         "/home/u",
         {"/home/u/.local/share/io.mirtolex.console", "/home/u/.local/share/mirtolex-console",
          "/home/u/.mirtolex-console"}},
        {"relative/data",
         "/home/u",
         {"/home/u/.local/share/io.mirtolex.console", "/home/u/.local/share/mirtolex-console",
          "/home/u/.mirtolex-console"}},
        {"/x/data", nullptr, {"/x/data/io.mirtolex.console", "/x/data/mirtolex-console"}},
        {nullptr, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("XDG_DATA_HOME={} HOME={}",
                                 c.xdg_data_home ? c.xdg_data_home : "-", c.home ? c.home : "-"));
        // The last argument, 1, lets setenv overwrite the value left by the previous case; a null
        // entry must unset the variable, as an empty value would be a different input.
        c.xdg_data_home ? ::setenv("XDG_DATA_HOME", c.xdg_data_home, 1)
                        : ::unsetenv("XDG_DATA_HOME");
        c.home ? ::setenv("HOME", c.home, 1) : ::unsetenv("HOME");
        EXPECT_EQ(default_storage_folders("io.mirtolex.console"), c.folders);
    }
}

}  // namespace
}  // namespace mirtolex_console::secure_storage
