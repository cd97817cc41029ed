#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirtolex_console::updater {

// A semantic version (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) and its precedence: numbers
// compare numerically, a pre-release sorts below its release, build metadata is ignored.
class SemVer {
  public:
    // The whole text must be one version: no "v" prefix, no blanks, no leading zeros in numbers,
    // at most 256 characters and each of the three numbers at most 2^53 - 1.
    static std::optional<SemVer> parse(std::string_view text);

    std::uint64_t major() const { return major_; }
    std::uint64_t minor() const { return minor_; }
    std::uint64_t patch() const { return patch_; }

    // -1, 0 or 1, by precedence.
    int compare(const SemVer& other) const;
    std::strong_ordering operator<=>(const SemVer& other) const { return compare(other) <=> 0; }
    bool operator==(const SemVer& other) const { return compare(other) == 0; }

  private:
    std::uint64_t major_ = 0;
    std::uint64_t minor_ = 0;
    std::uint64_t patch_ = 0;
    std::vector<std::string> prerelease_;
};

// Whether `candidate` is a valid version above `running`; a `running` text that does not parse
// never sees an update.
bool is_newer_version(std::string_view candidate, std::string_view running);

}  // namespace mirtolex_console::updater
