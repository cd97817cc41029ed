/*
 * Gives the secure storage tests their scratch folders, raw file access with exact permission
 * bits, and an in-memory keychain. The file helpers use POSIX calls where the mode matters, so
 * results depend neither on the umask nor on following links. The fake keychain hands out items
 * that keep no secret themselves: they read and change the keychain's shared map, so tests can
 * inspect or prepare entries there directly.
 */
#include "test_support.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mirtolex_console::secure_storage::testing {

TempFolder::TempFolder() {
    // mkdtemp overwrites the six X's in place, so it needs a writable buffer; afterwards the
    // string holds the real folder name.
    std::string pattern = (std::filesystem::temp_directory_path() / "mzx-secure-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // A test may have taken away the owner's rights on this folder, and remove_all could then not
    // list or empty it. Errors go into a code because a destructor must not throw.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// A file that cannot be opened reads as an empty string, not as a failure.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const std::filesystem::path& path, const std::string& text, mode_t mode) {
    std::filesystem::create_directories(path.parent_path());
    // The mode given to open is cut by the umask and ignored for an existing file, so fchmod sets
    // it exactly after the write.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("cannot write " + path.string());
    }
    ::fchmod(fd, mode);
    ::close(fd);
}

mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path.string());
    // Drops the file type and keeps the permission bits: 0100600 for a regular file becomes 0600.
    return info.st_mode & 07777;
}

std::string unique_service() {
    // The process id separates processes running at once, the counter separates calls within one.
    static std::atomic<int> counter = 0;
    return fmt::format("io.mirtolex.console.test.{}.{}", ::getpid(), counter++);
}

namespace {

// Holds a reference to its keychain, which must therefore outlive it. Two items opened for the
// same service and account share one entry.
class FakeItem final : public platform::KeychainItem {
  public:
    FakeItem(FakeKeychain& keychain, std::string key) : keychain_(keychain), key_(std::move(key)) {}

    std::expected<std::string, platform::KeychainError> password() override {
        const auto found = keychain_.items.find(key_);
        if (found == keychain_.items.end()) {
            return std::unexpected(
                platform::KeychainError{platform::KeychainError::Kind::NoEntry, "no entry"});
        }
        return found->second;
    }
    std::expected<void, platform::KeychainError> set_password(std::string_view password) override {
        // Looked at on each write, so a test can flip it after opening the item; reading and
        // removing ignore it.
        if (keychain_.refuse_write) {
            return std::unexpected(
                platform::KeychainError{platform::KeychainError::Kind::Other, "write refused"});
        }
        keychain_.items[key_] = std::string(password);
        return {};
    }
    std::expected<void, platform::KeychainError> remove() override {
        // erase returns how many entries went, so 0 means there was none and is reported as
        // NoEntry.
        if (keychain_.items.erase(key_) == 0) {
            return std::unexpected(
                platform::KeychainError{platform::KeychainError::Kind::NoEntry, "no entry"});
        }
        return {};
    }

  private:
    FakeKeychain& keychain_;
    std::string key_;
};

}  // namespace

std::expected<std::unique_ptr<platform::KeychainItem>, std::string> FakeKeychain::open(
    std::string_view service, std::string_view account) {
    // Counted before the refusal, so refused attempts show up too.
    ++opened;
    if (refuse_open) return std::unexpected("keychain unavailable");
    // Opening adds nothing to the map; the entry "service/account" appears with the first
    // set_password.
    return std::make_unique<FakeItem>(*this, fmt::format("{}/{}", service, account));
}

}  // namespace mirtolex_console::secure_storage::testing
