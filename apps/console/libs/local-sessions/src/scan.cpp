/*
 * Folds transcript lines into a session summary. add_lines splits and decodes the bytes, add
 * merges each record into the state, and finish picks a title. Some values keep their first
 * occurrence and others their last, so batches must be added in file order.
 */
#include "local_sessions/scan.h"

#include <array>

#include "local_sessions/text.h"

namespace mirtolex_console::local_sessions {
namespace {

constexpr std::size_t max_title_characters = 120;
constexpr std::string_view untitled = "Untitled session";

}  // namespace

void Scan::add_lines(std::string_view bytes) {
    while (true) {
        const std::size_t end = bytes.find('\n');
        // Lines that do not decode are skipped, among them the empty piece after a final newline.
        if (auto record = decode_record(bytes.substr(0, end))) add(*record);
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 1);
    }
}

void Scan::add(const Record& record) {
    // Titles are taken before the checks below, so a record without a type or on a sidechain can
    // still set one.
    if (record.custom_title) custom_title_ = record.custom_title;
    if (record.ai_title) ai_title_ = record.ai_title;
    if (!record.type) return;
    if (*record.type == "summary") {
        if (record.summary) summary_ = record.summary;
        return;
    }
    if (record.is_sidechain) return;
    const bool is_user = *record.type == "user";
    if (!is_user && *record.type != "assistant") return;

    ++count_;
    if (!cwd_) cwd_ = record.cwd;
    if (!started_at_) started_at_ = record.timestamp;
    // "HEAD" is not stored, so an earlier branch name survives it.
    if (record.git_branch && *record.git_branch != "HEAD") git_branch_ = record.git_branch;
    if (record.version) version_ = record.version;
    if (!first_prompt_ && is_user && !record.is_meta && record.message) {
        // A message without usable text leaves this unset, and the next user message is tried.
        first_prompt_ = prompt_text(*record.message);
    }
}

std::optional<Summary> Scan::finish() const {
    if (count_ == 0) return std::nullopt;
    std::string title{untitled};
    // Order is priority: the first candidate that is not blank becomes the title.
    const std::array candidates{&custom_title_, &ai_title_, &summary_, &first_prompt_};
    for (const auto* candidate : candidates) {
        if (!*candidate) continue;
        const std::string cleaned = text::collapse_white_space(**candidate);
        if (cleaned.empty()) continue;
        title = text::shorten(cleaned, max_title_characters);
        break;
    }
    return Summary{
        .title = std::move(title),
        .cwd = cwd_,
        .git_branch = git_branch_,
        .version = version_,
        .started_at = started_at_,
    };
}

}  // namespace mirtolex_console::local_sessions
