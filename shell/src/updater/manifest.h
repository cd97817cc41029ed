#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace mirtolex_console::updater {

// The update endpoint's answer: the newest version, where its package is and its minisign
// signature file. The manifest itself is not signed: the signature's trusted comment must name
// the same version.
struct Manifest {
    static constexpr std::size_t kMaxBytes = 65'536;

    std::string version;    // a semantic version
    std::string url;        // https only
    std::string signature;  // the text of the package's .minisig file

    static std::expected<Manifest, std::string> parse(std::string_view body);
};

}  // namespace mirtolex_console::updater
