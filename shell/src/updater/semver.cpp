/*
 * Parses semantic versions strictly and orders them by precedence. SemVer::parse peels the text
 * from the right, first build metadata, then the pre-release, and then reads the three numbers; a
 * fault in any part refuses the whole text. Build metadata is checked but not stored, so it can't
 * affect `compare`. is_newer_version combines both for the updater's decision.
 */
#include "updater/semver.h"

#include <algorithm>

namespace mirtolex_console::updater {

namespace {

constexpr std::size_t max_text_length = 256;
constexpr std::uint64_t max_number = (std::uint64_t{1} << 53) - 1;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}
bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

std::optional<std::uint64_t> number(std::string_view text) {
    if (text.empty() || !all_digits(text) || (text.size() > 1 && text[0] == '0')) return {};
    // The largest allowed number has 16 digits. Stopping longer text here also keeps the sum below
    // from overflowing 64 bits.
    if (text.size() > 16) return {};
    std::uint64_t value = 0;
    for (char c : text) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > max_number) return {};
    return value;
}

// Dot-separated identifiers; `numeric_without_leading_zero` for pre-release ones.
std::optional<std::vector<std::string>> identifiers(std::string_view text,
                                                    bool numeric_without_leading_zero) {
    std::vector<std::string> parts;
    for (;;) {
        std::size_t dot = text.find('.');
        std::string_view part = text.substr(0, dot);
        // An empty part covers a leading, doubled or trailing dot: "a." leaves an empty rest after
        // the dot and is refused.
        if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char)) return {};
        // "0" and "0a1" pass, "01" doesn't. Build metadata skips this rule, so "+001" is valid.
        if (numeric_without_leading_zero && part.size() > 1 && part[0] == '0' && all_digits(part))
            return {};
        parts.emplace_back(part);
        if (dot == std::string_view::npos) return parts;
        text.remove_prefix(dot + 1);
    }
}

// Numeric identifiers have no leading zeros, so the longer one is the larger.
int compare_identifiers(const std::string& a, const std::string& b) {
    const bool a_numeric = all_digits(a);
    const bool b_numeric = all_digits(b);
    if (a_numeric && b_numeric) {
        // Comparing length and then text orders numbers of any size without converting them: "9"
        // sorts below "10" because it is shorter.
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
    }
    // A numeric identifier sorts below one with letters or hyphens, so "1" comes before "alpha".
    if (a_numeric != b_numeric) return a_numeric ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order == 0 ? 0 : 1);
}

int compare_numbers(std::uint64_t a, std::uint64_t b) { return a < b ? -1 : (a == b ? 0 : 1); }

}  // namespace

std::optional<SemVer> SemVer::parse(std::string_view text) {
    if (text.size() > max_text_length) return {};
    SemVer version;
    // The plus sign is handled before the dash because build metadata may contain dashes:
    // "1.0.0+a-b" has no pre-release.
    if (std::size_t plus = text.find('+'); plus != std::string_view::npos) {
        if (!identifiers(text.substr(plus + 1), false)) return {};
        text = text.substr(0, plus);
    }
    // Cuts at the first dash; later ones belong to the identifiers, so "1.0.0-x-y" has the single
    // identifier "x-y".
    if (std::size_t dash = text.find('-'); dash != std::string_view::npos) {
        auto prerelease = identifiers(text.substr(dash + 1), true);
        if (!prerelease) return {};
        version.prerelease_ = std::move(*prerelease);
        text = text.substr(0, dash);
    }
    std::uint64_t* numbers[] = {&version.major_, &version.minor_, &version.patch_};
    for (std::size_t i = 0; i < 3; ++i) {
        std::size_t dot = text.find('.');
        if ((i < 2) == (dot == std::string_view::npos)) return {};
        auto value = number(text.substr(0, dot));
        if (!value) return {};
        *numbers[i] = *value;
        text = i < 2 ? text.substr(dot + 1) : std::string_view{};
    }
    return version;
}

int SemVer::compare(const SemVer& other) const {
    if (int order = compare_numbers(major_, other.major_)) return order;
    if (int order = compare_numbers(minor_, other.minor_)) return order;
    if (int order = compare_numbers(patch_, other.patch_)) return order;
    // With equal numbers, the side without a pre-release is higher: 1.0.0 is above 1.0.0-rc.1.
    if (prerelease_.empty() || other.prerelease_.empty()) {
        if (prerelease_.empty() == other.prerelease_.empty()) return 0;
        return prerelease_.empty() ? 1 : -1;
    }
    const std::size_t shared = std::min(prerelease_.size(), other.prerelease_.size());
    for (std::size_t i = 0; i < shared; ++i) {
        if (int order = compare_identifiers(prerelease_[i], other.prerelease_[i])) return order;
    }
    // When all shared identifiers are equal, the longer list wins: "alpha" is below "alpha.1".
    return compare_numbers(prerelease_.size(), other.prerelease_.size());
}

// Versions that differ only in build metadata are equal here, so 1.0.0+2 is no update for 1.0.0+1.
bool is_newer_version(std::string_view candidate, std::string_view running) {
    const auto next = SemVer::parse(candidate);
    const auto now = SemVer::parse(running);
    return next && now && *next > *now;
}

}  // namespace mirtolex_console::updater
