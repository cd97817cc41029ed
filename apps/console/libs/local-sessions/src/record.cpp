/*
 * Decodes one transcript line into a record and checks the whole line as JSON on the way.
 * decode_record walks the members once with simdjson's on-demand parser, which checks only what is
 * read, so members that are not stored are still read through by is_valid_value. Known members go
 * through read_member, except the message, which is cut out as raw text. Invalid JSON, a repeated
 * known key or trailing content gives up the whole line.
 */
#include "local_sessions/record.h"

#include <simdjson.h>

#include <array>
#include <bitset>
#include <cstddef>
#include <string>

#include "local_sessions/text.h"

namespace mirtolex_console::local_sessions {
namespace {

namespace od = simdjson::ondemand;

// The values double as bit positions in the seen set of decode_record, which is as wide as
// member_keys, so each must stay below the size of that table.
enum class Member {
    type,
    cwd,
    git_branch,
    version,
    timestamp,
    is_sidechain,
    is_meta,
    message,
    ai_title,
    custom_title,
    summary,
};

struct MemberKey {
    std::string_view key;
    Member member;
};

// Keys are compared exactly and after unescaping: "gitbranch" is an unknown member, which is
// checked but not stored.
constexpr std::array<MemberKey, 11> member_keys{{
    {"type", Member::type},
    {"cwd", Member::cwd},
    {"gitBranch", Member::git_branch},
    {"version", Member::version},
    {"timestamp", Member::timestamp},
    {"isSidechain", Member::is_sidechain},
    {"isMeta", Member::is_meta},
    {"message", Member::message},
    {"aiTitle", Member::ai_title},
    {"customTitle", Member::custom_title},
    {"summary", Member::summary},
}};

const MemberKey* find_member(std::string_view key) {
    for (const MemberKey& m : member_keys) {
        if (m.key == key) return &m;
    }
    return nullptr;
}

// Gives null for the two flags and the message, which are not text. read_member uses the result
// without a check, so those members must be dealt with earlier, and a new text member needs its
// own case here.
std::optional<std::string>* text_slot(Record& record, Member member) {
    switch (member) {
        case Member::type:
            return &record.type;
        case Member::cwd:
            return &record.cwd;
        case Member::git_branch:
            return &record.git_branch;
        case Member::version:
            return &record.version;
        case Member::timestamp:
            return &record.timestamp;
        case Member::ai_title:
            return &record.ai_title;
        case Member::custom_title:
            return &record.custom_title;
        case Member::summary:
            return &record.summary;
        default:
            return nullptr;
    }
}

// Checks a value the summary does not read, so that a line with invalid JSON anywhere is skipped.
// Strings are not unescaped: their bytes were checked when the line was indexed.
bool is_valid_value(od::value value) {
    od::json_type type;
    // The type is judged from how the value starts, so each branch below still has to read the
    // value to its end to check it.
    if (value.type().get(type)) return false;
    switch (type) {
        case od::json_type::object: {
            od::object object;
            if (value.get_object().get(object)) return false;
            for (auto field : object) {
                od::field f;
                if (std::move(field).get(f) || !is_valid_value(f.value())) return false;
            }
            return true;
        }
        case od::json_type::array: {
            od::array array;
            if (value.get_array().get(array)) return false;
            for (auto element : array) {
                od::value v;
                if (std::move(element).get(v) || !is_valid_value(v)) return false;
            }
            return true;
        }
        case od::json_type::string:
            return !value.get_raw_json_string().error();
        case od::json_type::number:
            return !value.get_number().error();
        case od::json_type::boolean:
            return !value.get_bool().error();
        case od::json_type::null: {
            bool is_null = false;
            // A value that merely starts like null passes only when the parser both reports no
            // error and confirms it.
            return !value.is_null().get(is_null) && is_null;
        }
    }
    return false;
}

// Reads one member's value into the record; false when the value is not valid JSON. The
// message stays unread here: its raw text is cut out of the line once its end is known.
bool read_member(Record& record, Member member, od::value value) {
    od::json_type type;
    if (value.type().get(type)) return false;
    // A flag that is valid JSON but not a boolean counts as false: "isMeta":"yes" keeps the line
    // and leaves is_meta false.
    if (member == Member::is_sidechain || member == Member::is_meta) {
        bool flag = false;
        if (type == od::json_type::boolean) {
            if (value.get_bool().get(flag)) return false;
        } else if (!is_valid_value(value)) {
            return false;
        }
        (member == Member::is_sidechain ? record.is_sidechain : record.is_meta) = flag;
        return true;
    }
    // A text member of another type, such as "version":5, leaves its field unset without giving up
    // the line.
    if (type != od::json_type::string) return is_valid_value(value);
    std::string_view string;
    if (value.get_string().get(string)) return false;
    // Blank strings stay unset too, so a field that holds a value has something visible in it.
    if (text::has_visible_character(string)) *text_slot(record, member) = std::string{string};
    return true;
}

// Returns the position just after the last byte that is not JSON white space, or begin when there
// is none.
const char* skip_white_space_backwards(const char* begin, const char* end) {
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r'))
        --end;
    return end;
}

}  // namespace

std::optional<Record> decode_record(std::string_view line) {
    // Each thread keeps its parser and its padded copy buffer: a transcript has thousands of lines.
    thread_local od::parser parser;
    thread_local std::string buffer;
    // simdjson may read past the end of its input, so the line is copied in front of that much
    // zero-filled space. The message pointers below point into this buffer, so it must stay
    // unchanged until the record is complete.
    buffer.assign(line);
    buffer.resize(line.size() + simdjson::SIMDJSON_PADDING);
    const simdjson::padded_string_view padded{buffer.data(), line.size(), buffer.size()};
    od::document document;
    if (parser.iterate(padded).get(document)) return std::nullopt;
    od::object object;
    if (document.get_object().get(object)) return std::nullopt;

    Record record;
    std::bitset<member_keys.size()> seen;
    // The message's raw text runs from its first byte to the "," before the next key, or to
    // the object's closing brace.
    const char* message_start = nullptr;
    const char* message_end = nullptr;
    // Fixes the message's end once; before a message is met and after its end is known it does
    // nothing. In `"message": {"a":1} , "cwd"` it steps back from the quote of cwd to the comma,
    // then over the blank before it, leaving `{"a":1}`.
    const auto end_message_before = [&](const char* next) {
        if (message_start == nullptr || message_end != nullptr) return true;
        const char* end = skip_white_space_backwards(message_start, next);
        if (end == message_start || (end[-1] != ',' && end[-1] != '}')) return false;
        message_end = skip_white_space_backwards(message_start, end - 1);
        return message_end > message_start;
    };
    for (auto field_result : object) {
        od::field field;
        if (std::move(field_result).get(field)) return std::nullopt;
        // The raw key starts after its opening quote, hence the step back by one. This must come
        // before unescaped_key, which consumes the key.
        const char* key_quote = reinterpret_cast<const char*>(field.key().raw()) - 1;
        if (!end_message_before(key_quote)) return std::nullopt;
        std::string_view key;
        if (field.unescaped_key().get(key)) return std::nullopt;
        const MemberKey* member = find_member(key);
        if (member == nullptr) {
            if (!is_valid_value(field.value())) return std::nullopt;
            continue;
        }
        const auto index = static_cast<std::size_t>(member->member);
        // A known key given twice gives up the line rather than letting one value win; repeated
        // unknown keys pass.
        if (seen.test(index)) return std::nullopt;
        seen.set(index);
        if (member->member == Member::message) {
            od::value message = field.value();
            // Taken before the check, which moves the parser through the value.
            message_start = message.raw_json_token().data();
            if (!is_valid_value(message)) return std::nullopt;
            continue;
        }
        if (!read_member(record, member->member, field.value())) return std::nullopt;
    }
    // Anything after the object is trailing content.
    if (document.current_location().error() == simdjson::SUCCESS) return std::nullopt;
    if (message_start != nullptr) {
        // When the message is the last member no later key has ended it, so the end of the line,
        // just past the closing brace, takes that role.
        const char* line_end =
            skip_white_space_backwards(buffer.data(), buffer.data() + line.size());
        if (!end_message_before(line_end)) return std::nullopt;
        record.message = std::string{message_start, message_end};
    }
    return record;
}

}  // namespace mirtolex_console::local_sessions
