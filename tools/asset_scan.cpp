/*
 * Reads a page build into memory and derives the script hashes that a content security policy
 * lists. The folder scan does all the disk access and yields path and bytes pairs. The hash
 * functions then work on those bytes alone and keep no state between calls. Script files are
 * hashed whole, while HTML is searched for inline script bodies, and both go through the same hash
 * formatting.
 */
#include "asset_scan.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace mirtolex_console::tools {

namespace fs = std::filesystem;

std::expected<std::vector<PageFile>, std::string> scan_page_build(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return std::unexpected("not a folder: " + folder.string());
    }
    std::vector<PageFile> files;
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file()) continue;
        std::ifstream in(it->path(), std::ios::binary);
        if (!in) return std::unexpected("cannot read " + it->path().string());
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files.push_back({"/" + fs::relative(it->path(), folder).generic_string(), bytes.str()});
    }
    // A failed start or increment also ends the loop, so this check keeps a partial listing from
    // passing as a full one.
    if (error) return std::unexpected("cannot list " + folder.string() + ": " + error.message());
    // Directory iteration order is unspecified; sorting makes the result repeatable for the same
    // tree.
    std::ranges::sort(files, {}, &PageFile::path);
    return files;
}

bool is_script_path(std::string_view path) {
    return path.ends_with(".js") || path.ends_with(".mjs");
}

bool is_html_path(std::string_view path) {
    return path.ends_with(".html") || path.ends_with(".htm");
}

std::string script_hash(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    // Base64 turns 32 digest bytes into 4 * 11 = 44 characters; the extra byte holds the
    // terminating NUL, which `length` leaves out.
    unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
    const int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded), length) + "'";
}

namespace {

std::string lowercase(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower;
}

bool has_src_attribute(std::string_view tag) {
    // `tag` is lowercase, from "<script" to the closing ">".
    for (auto at = tag.find("src"); at != std::string_view::npos; at = tag.find("src", at + 3)) {
        // `tag` begins with "<script", so a match has a character before it. Requiring a space
        // there rejects "data-src=".
        const bool starts_name = std::isspace(static_cast<unsigned char>(tag[at - 1]));
        const auto after = at + 3 < tag.size() ? tag[at + 3] : '>';
        if (starts_name && (after == '=' || std::isspace(static_cast<unsigned char>(after)))) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> inline_script_hashes(std::string_view html) {
    // Lowercasing bytewise keeps the length, so offsets found in `lower` also fit `html`, whose
    // original bytes must be hashed.
    const auto lower = lowercase(html);
    std::vector<std::string> hashes;
    std::size_t at = 0;
    while ((at = lower.find("<script", at)) != std::string::npos) {
        const auto after_name = at + std::string_view("<script").size();
        if (after_name < lower.size() && lower[after_name] != '>' &&
            !std::isspace(static_cast<unsigned char>(lower[after_name]))) {
            at = after_name;
            continue;  // another element whose name starts with "script"
        }
        const auto tag_end = lower.find('>', at);
        if (tag_end == std::string::npos) break;
        const auto close = lower.find("</script", tag_end);
        if (close == std::string::npos) break;
        const auto tag = std::string_view(lower).substr(at, tag_end - at + 1);
        if (!has_src_attribute(tag)) {
            // For "<script>a()</script>", `tag_end` is 7 and `close` is 11, so the 3 bytes from 8,
            // "a()", are hashed.
            hashes.push_back(script_hash(html.substr(tag_end + 1, close - tag_end - 1)));
        }
        // Resuming at the closing tag skips any "<script" text inside the body.
        at = close;
    }
    return hashes;
}

std::vector<std::string> script_hashes(const std::vector<PageFile>& files) {
    std::vector<std::string> hashes;
    for (const auto& file : files) {
        if (is_script_path(file.path)) hashes.push_back(script_hash(file.bytes));
    }
    return hashes;
}

}  // namespace mirtolex_console::tools
