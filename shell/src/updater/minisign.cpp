/*
 * Parses minisign public keys and signature files and verifies packages against them with
 * libsodium. Two Ed25519 signatures are involved: the global one covers the package signature plus
 * the trusted comment, and the package signature covers the file or its BLAKE2b hash.
 * check_envelope settles the first without the file; PackageVerifier or verify_file settles the
 * second. A caller that streams through PackageVerifier has to run check_envelope itself, while
 * verify_file includes it. The parsing functions start libsodium, so keys and signatures are
 * parsed before anything is verified.
 */
#include "updater/minisign.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <vector>

namespace mirtolex_console::updater {

namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment:";
// The trailing space belongs to the prefix: the global signature covers the comment text that
// starts after it.
constexpr std::string_view trusted_prefix = "trusted comment: ";
constexpr std::size_t read_chunk = 1 << 20;

bool sodium_ready() {
    // The static runs sodium_init once, even with several threads; a result of 1 means it was
    // already initialised, hence ">= 0".
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
    // Room for every full group of four characters plus a partial one: a 56-character key line
    // gets 45 bytes, of which 42 are used.
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at the first character it can't decode and still
    // reports success, so the end is compared with the text's end to refuse trailing characters.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return {};
    bytes.resize(length);
    return bytes;
}

// Lines without their "\n" or "\r\n"; a final line end is optional.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

bool verify(const std::array<std::uint8_t, 64>& signature, std::span<const std::uint8_t> message,
            const PublicKey& key) {
    return crypto_sign_verify_detached(signature.data(), message.data(), message.size(),
                                       key.key.data()) == 0;
}

// Closes the file on every return path of verify_file.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::expected<PublicKey, std::string> PublicKey::from_key_line(std::string_view line) {
    if (!sodium_ready()) return std::unexpected("libsodium did not start");
    auto bytes = from_base64(line);
    // The decoded key line is 2 bytes of algorithm, 8 of key id and 32 of key, 42 in all; the
    // copies below rely on this length.
    if (!bytes || bytes->size() != 42 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return std::unexpected("the update public key is malformed");
    PublicKey key;
    std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
    std::memcpy(key.key.data(), bytes->data() + 10, 32);
    return key;
}

std::expected<PublicKey, std::string> PublicKey::from_configured(std::string_view configured) {
    if (configured.empty()) return std::unexpected("no update public key is configured");
    if (!sodium_ready()) return std::unexpected("libsodium did not start");
    auto file = from_base64(configured);
    if (!file) return std::unexpected("the update public key is malformed");
    const auto lines =
        lines_of(std::string_view(reinterpret_cast<const char*>(file->data()), file->size()));
    if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix))
        return std::unexpected("the update public key is malformed");
    return from_key_line(lines[1]);
}

std::expected<Signature, std::string> Signature::parse(std::string_view text) {
    if (!sodium_ready()) return std::unexpected("libsodium did not start");
    const auto lines = lines_of(text);
    // Exactly four lines: untrusted comment, package signature, trusted comment, global signature.
    if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) ||
        !lines[2].starts_with(trusted_prefix))
        return std::unexpected("the update signature is malformed");
    auto signed_part = from_base64(lines[1]);
    auto global = from_base64(lines[3]);
    // The package part holds 2 bytes of algorithm, 8 of key id and a 64-byte signature, 74 in all;
    // the global part is a bare 64-byte signature.
    if (!signed_part || signed_part->size() != 74 || !global || global->size() != 64)
        return std::unexpected("the update signature is malformed");
    Signature signature;
    const std::string_view algorithm(reinterpret_cast<const char*>(signed_part->data()), 2);
    // Only the case of the second letter tells the forms apart: "ED" signs the hash, "Ed" the
    // file's own bytes.
    if (algorithm == "ED") {
        signature.prehashed = true;
    } else if (algorithm == "Ed") {
        signature.prehashed = false;
    } else {
        return std::unexpected("the update signature uses an unknown algorithm");
    }
    std::memcpy(signature.key_id.data(), signed_part->data() + 2, 8);
    std::memcpy(signature.signature.data(), signed_part->data() + 10, 64);
    signature.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
    std::memcpy(signature.global_signature.data(), global->data(), 64);
    return signature;
}

// Splits the comment at blanks and takes the first word that starts with "version:", so
// "timestamp:1 version:0.14.0" gives "0.14.0". Repeated blanks only produce empty words, which are
// passed over.
std::string Signature::named_version() const {
    std::string_view rest = trusted_comment;
    while (!rest.empty()) {
        std::size_t end = rest.find_first_of(" \t");
        std::string_view word = rest.substr(0, end);
        if (word.starts_with("version:")) return std::string(word.substr(8));
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return {};
}

std::expected<void, std::string> check_envelope(const PublicKey& key, const Signature& signature,
                                                std::string_view version) {
    if (signature.key_id != key.key_id)
        return std::unexpected("the update was signed with another key");
    // The signed message is the 64 raw signature bytes followed directly by the comment text,
    // without its prefix; another order or an added separator would fail to verify.
    std::vector<std::uint8_t> global_message(signature.signature.begin(),
                                             signature.signature.end());
    global_message.insert(global_message.end(), signature.trusted_comment.begin(),
                          signature.trusted_comment.end());
    if (!verify(signature.global_signature, global_message, key))
        return std::unexpected("the update signature's trusted comment does not verify");
    // Read only after the comment has verified. The comparison is on the exact text, so "1.0.0+a"
    // and "1.0.0" differ here although they have equal precedence, and an older signed package
    // can't pass under a higher version number.
    if (signature.named_version() != version)
        return std::unexpected("the update signature names another version");
    return {};
}

PackageVerifier::PackageVerifier(const PublicKey& key, const Signature& signature)
    : key_(key), signature_(signature) {
    // Unkeyed, with the 64-byte output. The length is mixed into the hash itself, so it must match
    // the digest size used in `finish`.
    crypto_generichash_blake2b_init(&hash_, nullptr, 0, crypto_generichash_blake2b_BYTES_MAX);
}

void PackageVerifier::update(std::span<const std::uint8_t> bytes) {
    crypto_generichash_blake2b_update(&hash_, bytes.data(), bytes.size());
}

// Finalising ends the hash state, so one verifier serves one file and is finished once. The
// signature is checked over the 64-byte digest, not over the package, which makes this valid for
// the prehashed form alone.
std::expected<void, std::string> PackageVerifier::finish() {
    std::array<std::uint8_t, crypto_generichash_blake2b_BYTES_MAX> digest{};
    crypto_generichash_blake2b_final(&hash_, digest.data(), digest.size());
    if (!verify(signature_.signature, digest, key_))
        return std::unexpected("the update package does not match its signature");
    return {};
}

std::expected<void, std::string> verify_file(const PublicKey& key, const Signature& signature,
                                             std::string_view version,
                                             const std::filesystem::path& file) {
    // Comes first, so a wrong key or version is refused before the file is opened.
    if (auto envelope = check_envelope(key, signature, version); !envelope) return envelope;
    FileDescriptor in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) return std::unexpected("the update package could not be read");
    if (signature.prehashed) {
        PackageVerifier verifier(key, signature);
        // Hashing in chunks of 1 MiB keeps memory use independent of the package's size.
        std::vector<std::uint8_t> buffer(read_chunk);
        for (;;) {
            ssize_t got = ::read(in.fd, buffer.data(), buffer.size());
            if (got < 0) return std::unexpected("the update package could not be read");
            if (got == 0) break;
            verifier.update({buffer.data(), static_cast<std::size_t>(got)});
        }
        return verifier.finish();
    }
    // The legacy form signs the file itself.
    struct stat info {};
    if (::fstat(in.fd, &info) != 0) return std::unexpected("the update package could not be read");
    const auto size = static_cast<std::size_t>(info.st_size);
    // mmap refuses a length of zero, so an empty file is verified as an empty message with a null
    // pointer instead.
    void* mapped = size == 0 ? nullptr : ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, in.fd, 0);
    if (size != 0 && mapped == MAP_FAILED)
        return std::unexpected("the update package could not be read");
    const bool good =
        verify(signature.signature, {static_cast<const std::uint8_t*>(mapped), size}, key);
    if (mapped != nullptr) ::munmap(mapped, size);
    if (!good) return std::unexpected("the update package does not match its signature");
    return {};
}

}  // namespace mirtolex_console::updater
