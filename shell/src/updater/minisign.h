#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace mirtolex_console::updater {

// A minisign public key: its 8-byte key id and the Ed25519 key.
struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};

    // `configured` is the base64 text of minisign's two-line public-key file (a comment line,
    // then the key line). Empty or malformed text is refused.
    static std::expected<PublicKey, std::string> from_configured(std::string_view configured);
    // The key line alone ("RWQ…").
    static std::expected<PublicKey, std::string> from_key_line(std::string_view line);
};

// A minisign signature file: the signature over the file (over its BLAKE2b-512 hash in the
// prehashed form, minisign's default) and the global signature over that signature and the
// trusted comment.
struct Signature {
    bool prehashed = true;
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};

    static std::expected<Signature, std::string> parse(std::string_view text);

    // The value of the trusted comment's "version:" word, or empty.
    std::string named_version() const;
};

// Checks everything that does not need the file: the key id, the global signature and that the
// trusted comment names `version`. Cheap, so a bad signature refuses before any download.
std::expected<void, std::string> check_envelope(const PublicKey& key, const Signature& signature,
                                                std::string_view version);

// The file's part of the check, fed as the bytes arrive.
class PackageVerifier {
  public:
    PackageVerifier(const PublicKey& key, const Signature& signature);

    // Only the prehashed form can be checked from a stream.
    bool streams() const { return signature_.prehashed; }
    void update(std::span<const std::uint8_t> bytes);
    // After every byte went through `update`.
    std::expected<void, std::string> finish();

  private:
    PublicKey key_;
    Signature signature_;
    crypto_generichash_blake2b_state hash_{};
};

// The whole check of a file on disk: envelope, then the file in either form.
std::expected<void, std::string> verify_file(const PublicKey& key, const Signature& signature,
                                             std::string_view version,
                                             const std::filesystem::path& file);

}  // namespace mirtolex_console::updater
