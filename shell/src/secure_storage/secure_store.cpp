/*
 * Keeps a small JSON object in a file that only its owner may read or write. Each operation first
 * resolves the path, which also creates the folder, and then reads or writes the whole file; no
 * content is cached between calls. Deleting a key is a load, an erase and a save, and saving an
 * empty object removes the file. Failures come back as text that names the path but never quotes
 * the file's content.
 */
#include "secure_storage/secure_store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace mirtolex_console::secure_storage {

namespace {

constexpr std::string_view kFileName = "secure.json";
constexpr std::string_view kSymlinkRefused = "secure store path must not be a symlink";

std::string errno_text(int error) { return std::generic_category().message(error); }

// Creates `folder` with its parents (0777 before the umask), then makes it private.
std::expected<void, std::string> make_private_folder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A folder that already exists is no error, so its permissions are narrowed below as well.
    // Only the last folder is made private; its parents keep what the umask gave them.
    if (error) return std::unexpected(error.message());
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    if (error) return std::unexpected(error.message());
    return {};
}

// Decodes each sequence to its code point, because the bit patterns alone would accept too much.
// E2 82 AC starts as 0x2, becomes 0x82 and then 0x20AC, which is valid. C0 AF gives 0x2F in two
// bytes, which is overlong, and ED A0 80 gives 0xD800, a surrogate; both are refused.
bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            // A continuation byte (0x80 to 0xBF) or a byte from 0xF8 up cannot start a sequence.
            return false;
        }
        // A sequence cut off by the end of the text is refused, which also keeps the loop below
        // within bounds.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        const bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800) ||
                              (length == 4 && code < 0x10000);
        if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// True for an empty text too, so a file of zero bytes counts as an empty store.
bool is_json_blank(std::string_view text) {
    return std::ranges::all_of(
        text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// The parser's own messages quote the input, which may be a secret: give the place only.
std::string place_of(std::string_view text, std::size_t byte) {
    const std::size_t end = std::min(byte > 0 ? byte - 1 : 0, text.size());
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return fmt::format("syntax error at line {}, column {}", line, column);
}

std::expected<std::string, std::string> read_file(const std::filesystem::path& path,
                                                  bool& missing) {
    // A file that does not exist is not an error: the caller gets an empty text with this flag
    // set. Other failures to open are returned as errors.
    missing = false;
    // Reading follows a link; only writing through one is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            missing = true;
            return std::string();
        }
        return std::unexpected(errno_text(error));
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            // The code is saved first because closing may overwrite errno.
            const int error = errno;
            ::close(fd);
            return std::unexpected(errno_text(error));
        }
        if (count == 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return text;
}

std::expected<void, std::string> write_private_file(const std::filesystem::path& path,
                                                    std::string_view bytes) {
    struct stat info {};
    // Looks at the link itself, not its target. The check has to precede the chmod, which would
    // follow a link and change the file behind it.
    if (::lstat(path.c_str(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) return std::unexpected(std::string(kSymlinkRefused));
        // Narrows an existing file before any new content goes in, and lets the open below succeed
        // on a file its owner had made read-only.
        if (::chmod(path.c_str(), 0600) != 0) return std::unexpected(errno_text(errno));
    } else if (errno != ENOENT) {
        return std::unexpected(errno_text(errno));
    }
    // O_NOFOLLOW covers a link that appears after the check above; the open then fails with ELOOP,
    // reported in the same words. The mode applies only when the file is created.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        return std::unexpected(error == ELOOP ? std::string(kSymlinkRefused) : errno_text(error));
    }
    std::size_t written = 0;
    // A write may take fewer bytes than asked, so the loop goes on from where the last one
    // stopped; an interrupted call is simply repeated.
    while (written < bytes.size()) {
        const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return std::unexpected(errno_text(error));
        }
        written += static_cast<std::size_t>(count);
    }
    // The umask may have taken bits from the mode given at creation; this sets it exactly, on the
    // open file rather than by name.
    if (::fchmod(fd, 0600) != 0) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(errno_text(error));
    }
    // Some file systems report a failed write only on closing, so this result counts as well.
    if (::close(fd) != 0) return std::unexpected(errno_text(errno));
    return {};
}

}  // namespace

SecureStore::SecureStore(FolderCandidates folders, WarnSink warn)
    : folders_(std::move(folders)), warn_(std::move(warn)) {}

std::expected<std::filesystem::path, std::string> SecureStore::secure_store_path() const {
    // The first candidate that can be created and made private wins, and each one passed over
    // leaves a warning. The list is asked for anew on every call, and even a read creates the
    // folder.
    for (const auto& folder : folders_()) {
        if (auto made = make_private_folder(folder); !made) {
            warn_(fmt::format("Failed to create secure storage directory '{}': {}", folder.string(),
                              made.error()));
            continue;
        }
        return folder / kFileName;
    }
    return std::unexpected("Failed to resolve a writable secure storage directory.");
}

std::expected<nlohmann::json, std::string> SecureStore::load_store() const {
    const auto path = secure_store_path();
    if (!path) return std::unexpected(path.error());

    bool missing = false;
    const auto text = read_file(*path, missing);
    if (!text) {
        return std::unexpected(
            fmt::format("Failed to read secure store '{}': {}", path->string(), text.error()));
    }
    // Missing and blank files both give an empty object, so callers can search or erase without a
    // special case.
    if (missing || is_json_blank(*text)) return nlohmann::json::object();
    // Checked ahead of parsing, so bad bytes are reported as an encoding problem rather than as a
    // syntax error at some place.
    if (!is_valid_utf8(*text)) {
        return std::unexpected(fmt::format("Failed to read secure store '{}': {}", path->string(),
                                           "stream did not contain valid UTF-8"));
    }

    nlohmann::json store;
    try {
        store = nlohmann::json::parse(*text);
    } catch (const nlohmann::json::parse_error& error) {
        return std::unexpected(fmt::format("Failed to parse secure store '{}': {}", path->string(),
                                           place_of(*text, error.byte)));
    }
    // Valid JSON of another kind is refused, naming only its type: a file holding [1] gives "found
    // array". Callers rely on an object when they look up or erase a key.
    if (!store.is_object()) {
        return std::unexpected(
            fmt::format("Failed to parse secure store '{}': expected an object, found {}",
                        path->string(), store.type_name()));
    }
    return store;
}

std::expected<void, std::string> SecureStore::save_store(const nlohmann::json& store) const {
    const auto path = secure_store_path();
    if (!path) return std::unexpected(path.error());

    if (store.empty()) {
        // A link is left as it is, like the file it points at.
        std::error_code error;
        // Removing would delete the link itself and leave its target, so a link is refused
        // instead.
        if (std::filesystem::is_symlink(*path, error)) {
            return std::unexpected(fmt::format("Failed to remove empty secure store '{}': {}",
                                               path->string(), kSymlinkRefused));
        }
        // A file that is already absent is no error here, so deleting from an empty store
        // succeeds.
        std::filesystem::remove(*path, error);
        if (error) {
            return std::unexpected(fmt::format("Failed to remove empty secure store '{}': {}",
                                               path->string(), error.message()));
        }
        return {};
    }

    const auto folder = path->parent_path();
    if (auto made = make_private_folder(folder); !made) {
        return std::unexpected(fmt::format("Failed to create secure store directory '{}': {}",
                                           folder.string(), made.error()));
    }
    std::string text;
    // Dumping throws when a string is not valid UTF-8. It is done in full before the file is
    // opened, so such a failure leaves the old content in place.
    try {
        text = store.dump(2);  // members in ascending byte order of their keys, no final newline
    } catch (const nlohmann::json::type_error& error) {
        return std::unexpected(fmt::format("Failed to serialize secure store: {}", error.what()));
    }
    if (auto written = write_private_file(*path, text); !written) {
        return std::unexpected(
            fmt::format("Failed to save secure store '{}': {}", path->string(), written.error()));
    }
    return {};
}

std::expected<void, std::string> SecureStore::store_delete(std::string_view key) const {
    auto store = load_store();
    // Stopping here keeps a file that could not be read or parsed from being overwritten.
    if (!store) return std::unexpected(store.error());
    // Erasing a key that is not there changes nothing, but the store is still saved. Erasing the
    // last key leaves an empty object, so the save removes the file.
    store->erase(std::string(key));
    return save_store(*store);
}

}  // namespace mirtolex_console::secure_storage
