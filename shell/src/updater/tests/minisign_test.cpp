// The verifier against signatures made by Debian's minisign with keys made for the test.
#include "updater/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace mirtolex_console::updater {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The length sodium gives includes a terminating zero: 3 bytes need 5 characters, of which 4
// remain after the pop.
std::string base64(const std::string& bytes) {
    std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating zero
    return out;
}

// Returns void because ASSERT_EQ needs that; a failure leaves this function but not its caller.
// The tool's output is discarded, so the command is what the message shows.
void run(const std::string& command) {
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// A key pair and a package, signed in both forms with the version in the trusted comment.
class MinisignFixture : public ::testing::Test {
  protected:
    // Runs once for the whole suite, since the keys, the package and the signatures are only read
    // by the tests. What a test alters goes into a file of its own.
    static void SetUpTestSuite() {
        folder_ =
            new fs::path(fs::temp_directory_path() / ("mzx-minisign-" + std::to_string(getpid())));
        fs::create_directories(*folder_);
        // -W makes keys without a password, so signing never stops to ask for one. The "other"
        // pair provides signatures and keys that are well formed but do not belong together with
        // "key".
        for (const char* name : {"key", "other"})
            run("minisign -G -W -f -p " + (*folder_ / name).string() + ".pub -s " +
                (*folder_ / name).string() + ".sec");
        // 300,004 bytes, which is not a multiple of the 4096 used by the streaming test, so its
        // last piece is a short one.
        write(*folder_ / "package", std::string(300'000, 'p') + "tail");
        // Four signatures come out of the two loops, named by form and key, such as
        // "legacy-other.minisig"; signature_text builds the same names. The quotes around the
        // trusted comment carry its tab through the shell.
        for (auto [form, flag] : {std::pair{"prehashed", ""}, std::pair{"legacy", "-l"}}) {
            for (const char* key : {"key", "other"})
                run(std::string("minisign -S ") + flag + " -s " + (*folder_ / key).string() +
                    ".sec -m " + (*folder_ / "package").string() + " -x " +
                    (*folder_ / (std::string(form) + "-" + key)).string() +
                    ".minisig -t 'timestamp:1\tversion:0.14.0'");
        }
    }
    // The folder's path is needed for the removal, so it is deleted last.
    static void TearDownTestSuite() {
        fs::remove_all(*folder_);
        delete folder_;
    }

    // Encodes the entire .pub file, comment line included, because that is the form
    // from_configured takes.
    static PublicKey key(const char* name = "key") {
        return *PublicKey::from_configured(base64(read(*folder_ / (std::string(name) + ".pub"))));
    }
    static std::string signature_text(const std::string& form, const char* key = "key") {
        return read(*folder_ / (form + "-" + key + ".minisig"));
    }
    static fs::path package() { return *folder_ / "package"; }
    static fs::path* folder_;
};
fs::path* MinisignFixture::folder_ = nullptr;

TEST_F(MinisignFixture, TheConfiguredKeyIsTheBase64OfTheWholePublicKeyFile) {
    const std::string configured = base64(read(*folder_ / "key.pub"));
    EXPECT_TRUE(PublicKey::from_configured(configured));
    const std::string file = read(*folder_ / "key.pub");
    // The key without its comment line, to show that the key line alone is not enough.
    const std::string key_line = file.substr(file.find('\n') + 1);
    // The key's id is printed without leading zeros, so the file's length varies: cut the key
    // itself rather than a fixed count of base64 characters.
    const std::string short_key = file.substr(0, file.rfind('\n') - 4) + "\n";
    // The shortened key loses one whole group of four base64 characters, three bytes, so it still
    // decodes and only its length is wrong. The last case decodes as well, but to just two bytes.
    for (const std::string& bad :
         {std::string(), std::string("not base64!"), base64("one line only\n"), base64(key_line),
          base64(short_key), base64("untrusted comment: x\nRWQ=\n")})
        EXPECT_FALSE(PublicKey::from_configured(bad)) << bad;
}

TEST_F(MinisignFixture, AcceptsBothFormsFromTheRightKey) {
    for (const std::string form : {"prehashed", "legacy"}) {
        auto signature = Signature::parse(signature_text(form));
        ASSERT_TRUE(signature) << signature.error();
        EXPECT_EQ(signature->prehashed, form == "prehashed");
        EXPECT_EQ(signature->named_version(), "0.14.0");
        // Both forms go through the same call; the parsed signature tells verify_file which one it
        // is.
        auto verified = verify_file(key(), *signature, "0.14.0", package());
        EXPECT_TRUE(verified) << form << ": " << verified.error();
    }
}

// Each case spoils one thing and keeps the rest valid. A refusal may come from the parser or from
// the verifier; the test accepts either.
TEST_F(MinisignFixture, RefusesEveryTampering) {
    struct Case {
        const char* what;
        std::string signature;
        const char* key;
        std::string version;
        std::string package_bytes;
    };
    const std::string original = read(package());
    std::vector<Case> cases;
    for (const std::string form : {"prehashed", "legacy"}) {
        const std::string text = signature_text(form);
        std::string comment_changed = text;
        // Both texts are 14 characters long, so the layout of the file stays the same. The case
        // then asks for 0.15.0, so the version matches the altered comment and only the signature
        // over that comment can refuse it.
        comment_changed.replace(comment_changed.find("version:0.14.0"), 14, "version:0.15.0");
        std::string signature_flipped = text;
        const std::size_t line2 = signature_flipped.find('\n') + 1;
        // In minisign's format the algorithm and key id take the first 10 bytes of this line,
        // about 14 characters, so character 40 lies in the signature itself. Swapping A and B
        // always changes it and keeps it valid base64.
        signature_flipped[line2 + 40] = signature_flipped[line2 + 40] == 'A' ? 'B' : 'A';
        std::string changed = original;
        changed[1000] = 'q';
        cases.push_back({"file changed", text, "key", "0.14.0", changed});
        cases.push_back(
            {"file cut", text, "key", "0.14.0", original.substr(0, original.size() - 1)});
        cases.push_back({"trusted comment changed", comment_changed, "key", "0.15.0", original});
        cases.push_back({"signature bytes changed", signature_flipped, "key", "0.14.0", original});
        cases.push_back(
            {"another key's signature", signature_text(form, "other"), "key", "0.14.0", original});
        cases.push_back({"checked with another key", text, "other", "0.14.0", original});
        cases.push_back({"names another version", text, "key", "0.15.0", original});
    }
    const fs::path copy = *folder_ / "tampered";
    for (const Case& c : cases) {
        // Opening the stream truncates the file, so nothing of a longer earlier case remains
        // behind the shortened one.
        write(copy, c.package_bytes);
        auto signature = Signature::parse(c.signature);
        // The parse result is tested first, as a failed one holds no signature to pass on.
        const bool refused = !signature || !verify_file(key(c.key), *signature, c.version, copy);
        EXPECT_TRUE(refused) << c.what;
    }
}

TEST_F(MinisignFixture, RefusesMalformedSignatureFiles) {
    const std::string text = signature_text("prehashed");
    std::string unknown_algorithm = text;
    // "RUQ" is the base64 of "ED": "RXg" would be "Ex".
    unknown_algorithm.replace(unknown_algorithm.find("\nRU") + 1, 3, "RXg");
    // The third text has lost its last line: the search starts before the closing newline and so
    // finds the one ahead of that line. The final case has one line too many.
    for (const std::string& bad : {std::string(), std::string("untrusted comment: x\n"),
                                   text.substr(0, text.rfind('\n', text.size() - 2)),
                                   unknown_algorithm, text + "extra line\n"})
        EXPECT_FALSE(Signature::parse(bad)) << bad;
}

TEST_F(MinisignFixture, TheStreamedCheckMatchesTheFileCheck) {
    auto signature = *Signature::parse(signature_text("prehashed"));
    PackageVerifier whole(key(), signature);
    const std::string bytes = read(package());
    // The package arrives as 73 full pieces and one of 996 bytes; substr shortens the last one by
    // itself.
    for (std::size_t at = 0; at < bytes.size(); at += 4096) {
        const std::string piece = bytes.substr(at, 4096);
        whole.update({reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size()});
    }
    EXPECT_TRUE(whole.finish());
    PackageVerifier short_one(key(), signature);
    // All but the last byte, in one piece: the missing byte can only come to light in finish.
    short_one.update({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size() - 1});
    EXPECT_FALSE(short_one.finish());
}

}  // namespace
}  // namespace mirtolex_console::updater
