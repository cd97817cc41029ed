#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mirtolex_console::tools {

// One file of a page build, by its absolute path inside the build ("/assets/x.js").
struct PageFile {
    std::string path;
    std::string bytes;
};

// Every regular file below `folder`, sorted by path.
std::expected<std::vector<PageFile>, std::string> scan_page_build(
    const std::filesystem::path& folder);

bool is_script_path(std::string_view path);
bool is_html_path(std::string_view path);

// "'sha256-<standard padded base64 of the SHA-256 of bytes>'".
std::string script_hash(std::string_view bytes);

// The hashes of the inline <script> elements (those without src) of one HTML document.
std::vector<std::string> inline_script_hashes(std::string_view html);

// One hash per script file of `files`, in their order; duplicates kept.
std::vector<std::string> script_hashes(const std::vector<PageFile>& files);

}  // namespace mirtolex_console::tools
