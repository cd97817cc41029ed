/*
 * Checks how SecretStorage shares its work between the keychain and the fallback file secure.json.
 * The fixture's tests use a real keyring and reach around SecretStorage to set up or inspect
 * either side; the last two tests use a fake keychain that counts opens or refuses work. Results
 * are flattened to short texts by describe and compared whole. Warnings are checked separately,
 * because a failed cleanup or a refused keychain write may leave the result "ok".
 */
#include "secure_storage/secret_storage.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <optional>

#include "platform/linux/libsecret_keychain.h"
#include "secure_storage/secret_keys.h"
#include "test_support.h"

namespace mirtolex_console::secure_storage {
namespace {

namespace fs = std::filesystem;
using testing::FakeKeychain;
using testing::mode_of;
using testing::read_text;
using testing::TempFolder;
using testing::Warnings;
using testing::write_text;

constexpr std::string_view kKey = kSessionSecretKey;

// Keeps three outcomes apart: an error, no value, and a value. The prefix matters: a stored text
// "null" comes out as "value: null" and cannot pass for an absent one.
std::string describe(const std::expected<std::optional<std::string>, std::string>& result) {
    if (!result) return "error: " + result.error();
    return result->has_value() ? "value: " + **result : "null";
}

// What another Secret Service client finds under the attributes service and account.
std::string lookup_with_secret_tool(const std::string& service, std::string_view account) {
    // The single quotes keep the shell from interpreting the values, so neither may contain a
    // single quote itself.
    const std::string command =
        fmt::format("secret-tool lookup service '{}' account '{}'", service, account);
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "<no secret-tool>";
    std::string output;
    char buffer[256];
    // fread does not terminate the buffer, so exactly the bytes read are appended; a count of zero
    // ends the loop.
    while (std::size_t count = std::fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, count);
    ::pclose(pipe);
    return output;
}

// No record when `fragment` is empty, else exactly one holding it and never `secret`.
void expect_warning(const Warnings& warnings, std::string_view fragment, std::string_view secret) {
    // Handled first because an empty fragment is found in any text and would let every record
    // pass. front() is evaluated only when the expectation fails, that is, when there is a line to
    // show.
    if (fragment.empty()) {
        EXPECT_TRUE(warnings.lines.empty()) << warnings.lines.front();
        return;
    }
    // Guards the indexing below. A failed ASSERT leaves only this helper; the calling test goes
    // on.
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_NE(warnings.lines[0].find(fragment), std::string::npos) << warnings.lines[0];
    EXPECT_EQ(warnings.lines[0].find(secret), std::string::npos) << warnings.lines[0];
}

std::string describe(const std::expected<void, std::string>& result) {
    return result ? "ok" : "error: " + result.error();
}

// Against the real keyring of the desktop session; each test has a service of its own.
class SecretStorageTest : public ::testing::Test {
  protected:
    // Runs even when a failed ASSERT cut the test short, so no entry stays behind in the user's
    // keyring. The members still exist while this body runs, and the result is ignored because the
    // entry may already be gone.
    ~SecretStorageTest() override {
        if (auto item = keychain.open(service, kKey)) (void)(*item)->remove();
    }

    // Writes past SecretStorage, so the setup neither cleans the fallback file nor adds warnings.
    void put_in_keychain(std::string_view value) {
        auto item = keychain.open(service, kKey);
        ASSERT_TRUE(item) << item.error();
        ASSERT_TRUE((*item)->set_password(value));
    }

    // An entry that cannot be opened and one whose password cannot be had both give nullopt, so a
    // comparison with nullopt does not tell them apart.
    std::optional<std::string> keychain_value() {
        auto item = keychain.open(service, kKey);
        if (!item) return std::nullopt;
        auto password = (*item)->password();
        return password ? std::optional(*password) : std::nullopt;
    }

    TempFolder temp;
    Warnings warnings;
    platform::linux_libsecret::LibsecretKeychain keychain;
    std::string service = testing::unique_service();
    fs::path folder = temp.path() / "data" / "io.mirtolex.console";
    fs::path file = folder / "secure.json";
    // Declared after the members its initialisers use, since members are built in declaration
    // order. The lambda reads folder anew at each call and relies on the fixture staying in place.
    SecretStorage storage{keychain, service,
                          SecureStore([this] { return std::vector{folder}; }, warnings.sink()),
                          warnings.sink()};
};

// The service name is fresh, so the first read must find nothing. The steps then build on each
// other, and the warnings are checked once at the end for all of them.
TEST_F(SecretStorageTest, StoresReadsOverwritesAndDeletesInTheKeychain) {
    EXPECT_EQ(describe(storage.get_secret(kKey)), "null");
    EXPECT_EQ(describe(storage.store_secret(kKey, R"({"accessToken":"a1"})")), "ok");
    EXPECT_EQ(describe(storage.get_secret(kKey)), R"(value: {"accessToken":"a1"})");
    // Another program reads the entry back, which proves the attributes it is stored under; a
    // round trip through the same code would not.
    EXPECT_EQ(lookup_with_secret_tool(service, kKey), R"({"accessToken":"a1"})");
    // The check mark takes several bytes in UTF-8, so this also covers text beyond ASCII.
    EXPECT_EQ(describe(storage.store_secret(kKey, "second ✓")), "ok");
    EXPECT_EQ(describe(storage.get_secret(kKey)), "value: second ✓");
    EXPECT_EQ(describe(storage.remove_secret(kKey)), "ok");
    EXPECT_EQ(describe(storage.get_secret(kKey)), "null");
    EXPECT_EQ(describe(storage.remove_secret(kKey)), "ok");  // nothing left to delete is fine
    EXPECT_EQ(keychain_value(), std::nullopt);
    EXPECT_TRUE(warnings.lines.empty()) << warnings.lines.front();
    EXPECT_FALSE(fs::exists(file));  // the native side never writes a secret into the file
}

// Each row sets up both stores, makes a single read, then checks the answer, what became of the
// file, the warning and the folder's mode.
TEST_F(SecretStorageTest, ReadsFallBackToTheFileAndCleanItOnceTheKeychainHoldsTheSecret) {
    // The string is never closed. The text is 41 characters long, so the parser reports column 42,
    // just past its end.
    constexpr std::string_view kDamaged = R"({"console.auth.session.v1": "s3cr3t-value)";
    struct Case {
        const char* name;
        std::optional<std::string> in_keychain;
        std::optional<std::string> file_text;  // none: no file
        std::string answer;
        std::optional<std::string> file_after;  // none: no file
        std::string warning;                    // a fragment of the one expected record, or ""
    };
    const Case cases[] = {
        {"keychain wins, file keeps the other member", "kc",
         R"({"zeta": "z", "console.auth.session.v1": "old", "alpha": 1})", "value: kc",
         "{\n  \"alpha\": 1,\n  \"zeta\": \"z\"\n}", ""},
        {"keychain wins, file holding only the key is deleted", "kc",
         R"({"console.auth.session.v1": "old"})", "value: kc", std::nullopt, ""},
        {"keychain wins over a damaged file, which stays", "kc", std::string(kDamaged), "value: kc",
         std::string(kDamaged), "Failed to remove stale secure.json fallback"},
        {"a string in the file answers when the keychain is empty", std::nullopt,
         R"({"console.auth.session.v1": "old"})", "value: old",
         R"({"console.auth.session.v1": "old"})", ""},
        {"a number counts as absent", std::nullopt, R"({"console.auth.session.v1": 42})", "null",
         R"({"console.auth.session.v1": 42})", ""},
        {"blanks and newlines count as empty", std::nullopt, " \n\n\t ", "null", " \n\n\t ", ""},
        {"no file at all", std::nullopt, std::nullopt, "null", std::nullopt, ""},
        {"a damaged file names the place, never the content", std::nullopt, std::string(kDamaged),
         fmt::format("error: Failed to parse secure store '{}': syntax error at line 1, column 42",
                     file.string()),
         std::string(kDamaged), ""},
        {"trailing text is damage too", std::nullopt, "{}\n{}",
         fmt::format("error: Failed to parse secure store '{}': syntax error at line 2, column 1",
                     file.string()),
         "{}\n{}", ""},
        {"another JSON type", std::nullopt, R"(["s3cr3t"])",
         fmt::format("error: Failed to parse secure store '{}': expected an object, found array",
                     file.string()),
         R"(["s3cr3t"])", ""},
        {"text that is not UTF-8", std::nullopt, "{\"a\": \"\xff\"}",
         fmt::format("error: Failed to read secure store '{}': stream did not contain valid UTF-8",
                     file.string()),
         "{\"a\": \"\xff\"}", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        warnings.lines.clear();
        // Removing a file that does not exist is no error, so this also serves the first row and
        // rows that left none.
        fs::remove(file);
        if (c.in_keychain) {
            put_in_keychain(*c.in_keychain);
        } else {
            (void)storage.remove_secret(kKey);
        }
        // Written after the keychain is set up, because remove_secret would strip the key from it.
        // Mode 0644 is wider than the 0600 expected after a rewrite, so the change can be seen.
        if (c.file_text) write_text(file, *c.file_text, 0644);
        // Drops whatever the setup itself reported, leaving just the records of the read below.
        warnings.lines.clear();

        EXPECT_EQ(describe(storage.get_secret(kKey)), c.answer);
        if (c.file_after) {
            ASSERT_TRUE(fs::exists(file));
            EXPECT_EQ(read_text(file), *c.file_after);
        } else {
            EXPECT_FALSE(fs::exists(file));
        }
        // An unchanged file was not rewritten and keeps its 0644, so the mode is checked only
        // where the text changed.
        if (c.file_after && c.file_after != c.file_text) {
            EXPECT_EQ(mode_of(file), 0600u);
        }
        // The damaged text contains "s3cr3t", so a warning that quoted the file would be caught
        // here.
        expect_warning(warnings, c.warning, "s3cr3t");
        // Holds even for the row without a file, since working out the file's path already creates
        // the folder and makes it private.
        EXPECT_EQ(mode_of(folder), 0700u);
    }
}

TEST_F(SecretStorageTest, ASetThatReachesTheKeychainSucceedsWhateverStateTheFileIsIn) {
    const fs::path target = temp.path() / "elsewhere.json";
    struct Case {
        const char* name;
        std::string file_text;
        bool as_symlink;
        std::optional<std::string> file_after;
        std::string warning;
    };
    // Blank text loads as an empty object, and saving an empty object deletes the file. The target
    // of the symlink row lacks the key, yet a failed save is expected: the cleanup saves the file
    // even when there was nothing to take out.
    const Case cases[] = {
        {"blank file is deleted", "  \n \n", false, std::nullopt, ""},
        {"the other member stays", R"({"console.auth.session.v1": "old", "other": "x"})", false,
         "{\n  \"other\": \"x\"\n}", ""},
        {"a damaged file stays and is reported by place", R"({"console.auth.session.v1": "s3cr3t)",
         false, R"({"console.auth.session.v1": "s3cr3t)",
         "Failed to parse secure store '" + file.string() + "': syntax error at line 1"},
        {"a symlink is neither written through nor replaced", R"({"other": "s3cr3t"})", true,
         R"({"other": "s3cr3t"})",
         "Failed to save secure store '" + file.string() +
             "': secure store path must not be a symlink"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For a symlink this removes the link itself and leaves its target alone.
        fs::remove(file);
        if (c.as_symlink) {
            write_text(target, c.file_text, 0644);
            // create_symlink does not make parent folders, and the target lies outside this one.
            fs::create_directories(folder);
            fs::create_symlink(target, file);
        } else {
            write_text(file, c.file_text, 0644);
        }
        warnings.lines.clear();

        // The row's name is part of the value, so a value left over from the row before cannot
        // satisfy the keychain check.
        EXPECT_EQ(describe(storage.store_secret(kKey, std::string("new ") + c.name)), "ok");
        EXPECT_EQ(keychain_value(), std::string("new ") + c.name);
        if (c.as_symlink) {
            EXPECT_TRUE(fs::is_symlink(file));
            EXPECT_EQ(read_text(target), *c.file_after);
            // The unchanged mode shows that the target was not made private through the link
            // either.
            EXPECT_EQ(mode_of(target), 0644u);
        } else if (c.file_after) {
            EXPECT_EQ(read_text(file), *c.file_after);
        } else {
            EXPECT_FALSE(fs::exists(file));
        }
        expect_warning(warnings, c.warning, "new ");
    }
}

TEST_F(SecretStorageTest, AFallbackReachedThroughALinkIsReadButNeverRewritten) {
    const fs::path target = temp.path() / "shared" / "secrets.json";
    const std::string symlink_refused = "secure store path must not be a symlink";
    struct Case {
        const char* name;
        std::string target_text;
        std::string cleanup_failure;  // how the file's cleanup fails once the keychain holds it
    };
    // Taking the key out empties the first target's object, so the cleanup fails while deleting
    // the file. The second still has "other", so it fails while saving. Both stop at the link, but
    // with different sentences.
    const Case cases[] = {
        {"target holds only the key", R"({"console.auth.session.v1": "from-file"})",
         fmt::format("Failed to remove empty secure store '{}': {}", file.string(),
                     symlink_refused)},
        {"target holds the key and another member",
         R"({"console.auth.session.v1": "from-file", "other": "o"})",
         fmt::format("Failed to save secure store '{}': {}", file.string(), symlink_refused)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        (void)storage.remove_secret(kKey);
        fs::remove(file);
        // Mode 0640 differs from the 0600 of a rewritten file, so a rewrite through the link would
        // show.
        write_text(target, c.target_text, 0640);
        fs::create_directories(folder);
        fs::create_symlink(target, file);
        const auto untouched = [&] {
            EXPECT_TRUE(fs::is_symlink(file));
            EXPECT_EQ(fs::read_symlink(file), target);
            EXPECT_EQ(read_text(target), c.target_text);
            EXPECT_EQ(mode_of(target), 0640u);
        };
        warnings.lines.clear();

        // With the keychain empty the link is simply read through; no cleanup is tried, hence no
        // warning.
        EXPECT_EQ(describe(storage.get_secret(kKey)), "value: from-file");
        EXPECT_TRUE(warnings.lines.empty()) << warnings.lines.front();

        EXPECT_EQ(describe(storage.store_secret(kKey, "from-keychain")), "ok");
        EXPECT_EQ(keychain_value(), "from-keychain");
        expect_warning(warnings, c.cleanup_failure, "from-keychain");
        untouched();

        warnings.lines.clear();
        // The key is still in the file, so this read tries the cleanup again and gives the same
        // warning as the store did.
        EXPECT_EQ(describe(storage.get_secret(kKey)), "value: from-keychain");
        expect_warning(warnings, c.cleanup_failure, "from-keychain");
        untouched();

        // Unlike a store or a read, a delete returns the failed cleanup as its error. The keychain
        // entry is gone all the same, while the linked file still holds "from-file", which a later
        // read would return.
        EXPECT_EQ(describe(storage.remove_secret(kKey)), "error: " + c.cleanup_failure);
        EXPECT_EQ(keychain_value(), std::nullopt);
        untouched();
    }
}

TEST_F(SecretStorageTest, DeleteClearsBothStoresButReportsAFileItCannotClean) {
    put_in_keychain("kc");
    write_text(file, R"({"console.auth.session.v1": "old", "other": "x"})");
    EXPECT_EQ(describe(storage.remove_secret(kKey)), "ok");
    EXPECT_EQ(keychain_value(), std::nullopt);
    EXPECT_EQ(read_text(file), "{\n  \"other\": \"x\"\n}");

    put_in_keychain("kc");
    write_text(file, "{oops");
    // Column 2 is the "o" right after the brace, where a quoted name or a closing brace would have
    // to stand.
    EXPECT_EQ(describe(storage.remove_secret(kKey)),
              fmt::format("error: Failed to parse secure store '{}': syntax error at line 1, "
                          "column 2",
                          file.string()));
    // The keychain entry goes even though the file's damage makes the delete as a whole an error.
    EXPECT_EQ(keychain_value(), std::nullopt);
    EXPECT_EQ(read_text(file), "{oops");
}

TEST(SecretStorageKeys, AnyKeyButThePermittedOneIsRefusedBeforeEitherStoreIsTouched) {
    TempFolder temp;
    Warnings warnings;
    FakeKeychain keychain;
    const fs::path folder = temp.path() / "never-made";
    SecretStorage storage(keychain, "io.mirtolex.console.test",
                          SecureStore([&] { return std::vector{folder}; }, warnings.sink()),
                          warnings.sink());
    // Other letter case, a space at either end, a missing last character and an empty key are all
    // refused, so the match is exact.
    for (const std::string key :
         {"Console.auth.session.v1", "CONSOLE.AUTH.SESSION.V1", "console.auth.session.v1 ",
          " console.auth.session.v1", "console.auth.session.v", "", "other"}) {
        SCOPED_TRACE(key);
        const std::string refused = fmt::format("error: Secret key '{}' is not permitted.", key);
        EXPECT_EQ(describe(storage.get_secret(key)), refused);
        EXPECT_EQ(describe(storage.store_secret(key, "value")), refused);
        EXPECT_EQ(describe(storage.remove_secret(key)), refused);
    }
    EXPECT_EQ(keychain.opened, 0);
    // Looking up the file's path would have created the folder, so its absence shows that the file
    // side was never reached.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(warnings.lines.empty());
}

TEST(SecretStorageKeychainFailures, AKeychainThatRefusesWritesKeepsNothingAndSaysSoOnce) {
    for (const bool refuse_open : {false, true}) {
        SCOPED_TRACE(refuse_open ? "cannot open" : "cannot write");
        TempFolder temp;
        Warnings warnings;
        FakeKeychain keychain;
        keychain.refuse_open = refuse_open;
        // Set in both rounds. When opening is refused too, that failure comes first, which is why
        // a single warning is expected either way.
        keychain.refuse_write = true;
        const fs::path folder = temp.path() / "data";
        SecretStorage storage(keychain, "io.mirtolex.console.test",
                              SecureStore([&] { return std::vector{folder}; }, warnings.sink()),
                              warnings.sink());

        // The caller sees success although nothing was saved; the warning is the one sign of it.
        EXPECT_EQ(describe(storage.store_secret(kKey, "s3cr3t")), "ok");
        ASSERT_EQ(warnings.lines.size(), 1u);
        EXPECT_NE(warnings.lines[0].find(std::string(kKey)), std::string::npos);
        // The record has to name the step that failed, opening or writing.
        EXPECT_NE(warnings.lines[0].find(refuse_open ? "Failed to initialize keychain entry: "
                                                     : "Failed to write keychain entry: "),
                  std::string::npos)
            << warnings.lines[0];
        EXPECT_EQ(warnings.lines[0].find("s3cr3t"), std::string::npos);
        // A refused secret must not be diverted into the fallback file.
        EXPECT_FALSE(fs::exists(folder / "secure.json"));
        EXPECT_TRUE(keychain.items.empty());
    }
}

}  // namespace
}  // namespace mirtolex_console::secure_storage
