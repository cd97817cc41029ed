/*
 * Converts a crash record to JSON and back, and manages its file in the log folder.
 * write_panic_json builds the text from views in a buffer the caller owns, while to_json builds a
 * JSON value from an owned report. For reading, the whole file is loaded and the parser feeds its
 * events to RecordReader, which stops at the first rule broken and gives a report when all six
 * fields have arrived. A file that was read but does not parse is deleted; one that could not be
 * read stays and yields the error.
 */
#include "diagnostics/panic_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace mirtolex_console::diagnostics {

namespace {

using Json = nlohmann::json;

// The first six values index seen_, so their count must match its size. Other lies past its end
// and must be ruled out before indexing.
enum class Field { Version, OccurredAtMs, Thread, Message, Location, Backtrace, Other };

struct FieldName {
    Field field;
    std::string_view key;
};

// The keys must stay equal to those written by write_panic_json and to_json, or the records
// written would no longer parse.
constexpr std::array<FieldName, 6> field_names{{
    {Field::Version, "version"},
    {Field::OccurredAtMs, "occurredAtMs"},
    {Field::Thread, "thread"},
    {Field::Message, "message"},
    {Field::Location, "location"},
    {Field::Backtrace, "backtrace"},
}};

// Reads the record straight from the parser's events: the DOM parser would keep the last of
// two equal keys without a word, and a repeated key must make the record unreadable.
class RecordReader : public nlohmann::json_sax<Json> {
  public:
    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    // The parser reports integers without a minus sign through number_unsigned. A time of -5
    // arrives here, fails the range test and is then refused by scalar, because its key is a known
    // one.
    bool number_integer(number_integer_t value) override {
        if (value >= 0 && depth_ == 1 && current_ == Field::OccurredAtMs) {
            return take_number(static_cast<std::uint64_t>(value));
        }
        return scalar();
    }
    bool number_unsigned(number_unsigned_t value) override {
        if (depth_ == 1 && current_ == Field::OccurredAtMs) return take_number(value);
        return scalar();
    }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    // Takes the text for the five text fields of the outer object. Anything else goes to scalar,
    // which refuses a quoted occurredAtMs but lets strings under ignored keys pass.
    bool string(string_t& value) override {
        if (depth_ != 1 || current_ == Field::Other || current_ == Field::OccurredAtMs) {
            return scalar();
        }
        *text_field(current_) = std::move(value);
        return mark_seen();
    }
    bool start_object(std::size_t) override { return open(); }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        // The root must be an object; arrays are accepted only inside an ignored value.
        if (depth_ == 0) return false;
        return open();
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    bool key(string_t& name) override {
        // Keys inside an ignored value do not count, so a nested "version" neither fills the field
        // nor clashes with the real one. current_ stays Other until the next outer key.
        if (depth_ != 1) return true;
        current_ = Field::Other;
        for (const auto& known : field_names) {
            if (known.key == name) current_ = known.field;
        }
        // The flag was set when the first value was taken, so a second "version" ends the parse
        // here, before its value could replace the first.
        if (current_ != Field::Other && seen_[static_cast<std::size_t>(current_)]) return false;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    // Callable on an rvalue only, as it moves the report out and leaves the reader spent. One
    // absent key is enough to give nothing.
    std::optional<PanicReport> result() && {
        for (bool seen : seen_) {
            if (!seen) return std::nullopt;
        }
        return std::move(report_);
    }

  private:
    // A value of an ignored key passes; a known key with a value of the wrong type fails.
    bool scalar() const {
        // Depth 0 means the whole text is a bare value such as 42, which is no record.
        if (depth_ == 0) return false;
        return depth_ > 1 || current_ == Field::Other;
    }
    // An object or array as the value of a known key is a wrong type. The root passes because
    // depth is still 0, and deeper levels pass because they lie within an ignored value.
    bool open() {
        if (depth_ == 1 && current_ != Field::Other) return false;
        ++depth_;
        return true;
    }
    bool take_number(std::uint64_t value) {
        report_.occurred_at_ms = value;
        return mark_seen();
    }
    bool mark_seen() {
        seen_[static_cast<std::size_t>(current_)] = true;
        return true;
    }
    std::string* text_field(Field field) {
        switch (field) {
            case Field::Version:
                return &report_.version;
            case Field::Thread:
                return &report_.thread;
            case Field::Message:
                return &report_.message;
            case Field::Location:
                return &report_.location;
            // Stands for Backtrace: string() has already turned away Other and OccurredAtMs.
            default:
                return &report_.backtrace;
        }
    }

    PanicReport report_;
    std::array<bool, 6> seen_{};
    // 0 before the root opens, 1 directly inside the record, 2 or more within an ignored value.
    std::size_t depth_ = 0;
    Field current_ = Field::Other;
};

std::filesystem::path record_path(const std::filesystem::path& log_folder) {
    return log_folder / panic_record_name;
}

std::error_code last_error() { return {errno, std::system_category()}; }

// The whole file; a missing file gives nothing.
std::expected<std::optional<std::string>, std::error_code> read_whole(
    const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        return std::unexpected(last_error());
    }
    std::string text;
    char chunk[16384];
    for (;;) {
        // One read may return just part of the file, so chunks are appended until a read returns
        // 0.
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            const auto error = last_error();
            ::close(fd);
            return std::unexpected(error);
        }
        if (count == 0) break;
        text.append(chunk, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return text;
}

}  // namespace

void write_panic_json(TextBuffer& out, const PanicRecordView& record) {
    out.text("{\"version\":").json_string(record.version);
    // Written as a bare number, since the reader refuses a string for this key.
    out.text(",\"occurredAtMs\":").decimal(record.occurred_at_ms);
    out.text(",\"thread\":").json_string(record.thread);
    out.text(",\"message\":").json_string(record.message);
    out.text(",\"location\":").json_string(record.location);
    out.text(",\"backtrace\":").json_string(record.backtrace);
    out.character('}');
}

// Needs ordered_json: the plain json type sorts its keys by name, which would put "backtrace"
// first.
nlohmann::ordered_json to_json(const PanicReport& report) {
    return {{"version", report.version},   {"occurredAtMs", report.occurred_at_ms},
            {"thread", report.thread},     {"message", report.message},
            {"location", report.location}, {"backtrace", report.backtrace}};
}

std::optional<PanicReport> parse_panic_report(std::string_view text) {
    RecordReader reader;
    // Empty text and anything but whitespace after the closing brace also fail here.
    if (!Json::sax_parse(text, &reader)) return std::nullopt;
    return std::move(reader).result();
}

std::expected<std::optional<PanicReport>, std::error_code> read_panic_report(
    const std::filesystem::path& log_folder) {
    auto text = read_whole(record_path(log_folder));
    if (!text) return std::unexpected(text.error());
    // The outer level holds a read error, the inner one a missing file, which is a normal outcome.
    if (!*text) return std::nullopt;
    if (auto report = parse_panic_report(**text)) return report;
    // Deleted, so that it is not offered again at every start.
    if (auto cleared = clear_panic_report(log_folder); !cleared) {
        return std::unexpected(cleared.error());
    }
    return std::nullopt;
}

std::expected<void, std::error_code> clear_panic_report(const std::filesystem::path& log_folder) {
    if (::unlink(record_path(log_folder).c_str()) == 0 || errno == ENOENT) return {};
    return std::unexpected(last_error());
}

}  // namespace mirtolex_console::diagnostics
