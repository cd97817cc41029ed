/*
 * Parses absolute URLs into their parts and writes them back, in the state-machine form of the
 * WHATWG URL rules. Url::parse cleans the input and hands it to a UrlParser, whose run walks it
 * byte by byte, gathers unfinished text in a buffer and fills in the Url, or gives up with
 * nullopt. Hosts are delegated to url_host and escaping to percent_encoding. An ordinary path is
 * held as a list of segments until the end, so that ".." can remove one. There is no base URL, so
 * relative input is refused.
 */
#include "auth/url.h"

#include <array>
#include <vector>

#include "percent_encoding.h"
#include "url_host.h"

namespace mirtolex_console::auth {
namespace {

using percent_encoding::Set;

// A scheme whose URLs read the host as a domain or IP address, accept "\" as "/" and drop their
// default port. "file" has no default and never reaches the port state.
struct SpecialScheme {
    std::string_view name;
    std::optional<std::uint16_t> default_port;
};

constexpr std::array<SpecialScheme, 6> kSpecialSchemes = {{
    {"ftp", 21},
    {"file", std::nullopt},
    {"http", 80},
    {"https", 443},
    {"ws", 80},
    {"wss", 443},
}};

// The scheme must already be in lower case, as run stores it. The pointer leads into a constant
// table, so it stays valid.
const SpecialScheme* find_special(std::string_view scheme) {
    for (const auto& special : kSpecialSchemes)
        if (special.name == scheme) return &special;
    return nullptr;
}

bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
char lower(int c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// Encoded dots count as dots, because the path state leaves "%2e" unchanged in the buffer;
// otherwise "/a/%2e%2e" would keep a segment that means "..".
bool is_single_dot(std::string_view s) { return s == "." || equals_ignoring_case(s, "%2e"); }
bool is_double_dot(std::string_view s) {
    return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
           equals_ignoring_case(s, "%2e%2e");
}
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}
bool is_normalized_windows_drive_letter(std::string_view s) {
    return is_windows_drive_letter(s) && s[1] == ':';
}

// Leading and trailing C0 controls and spaces go, and so do tabs and newlines anywhere.
std::string preprocess(std::string_view input) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would be
    // stripped as if they were controls.
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20)
        input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20)
        input.remove_suffix(1);
    std::string out;
    out.reserve(input.size());
    for (char c : input)
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    return out;
}

}  // namespace

// Handles one input byte per loop step. A state that meets a byte meant for its successor steps
// pointer_ back by one, and the loop's increment returns to that byte. Call run once only, because
// it moves the finished Url out.
class UrlParser {
  public:
    explicit UrlParser(std::string input) : input_(std::move(input)) {}

    std::optional<Url> run();

  private:
    enum class State {
        SchemeStart,
        Scheme,
        SpecialAuthoritySlashes,
        SpecialAuthorityIgnoreSlashes,
        PathOrAuthority,
        Authority,
        Host,
        Port,
        File,
        FileSlash,
        FileHost,
        PathStart,
        Path,
        OpaquePath,
        Query,
        Fragment,
    };

    // -1 past the end, so that every state sees the end as one more character.
    int at(std::ptrdiff_t i) const {
        return i >= 0 && i < size()
                   ? static_cast<unsigned char>(input_[static_cast<std::size_t>(i)])
                   : -1;
    }
    std::ptrdiff_t size() const { return static_cast<std::ptrdiff_t>(input_.size()); }
    // Tests the byte after the current one, not the current one.
    bool remaining_starts_with(char c) const { return at(pointer_ + 1) == c; }
    bool special() const { return special_ != nullptr; }
    // The end of input counts as a delimiter, so the last host, port or segment is flushed by the
    // same code as the others. A "\" counts only for special schemes.
    bool ends_segment(int c) const {
        return c == -1 || c == '/' || c == '?' || c == '#' || (special() && c == '\\');
    }
    // opaque is true for non-special schemes, whose hosts are escaped instead of being read as
    // domain names. On failure the Url is left unchanged.
    bool set_host(std::string_view text, bool opaque) {
        auto host = url_host::parse(text, opaque);
        if (!host) return false;
        url_.host_ = std::move(host->text);
        url_.host_kind_ = host->kind;
        return true;
    }
    // Present but empty, which differs from an unset host: href still writes "//".
    void set_empty_host() {
        url_.host_ = "";
        url_.host_kind_ = HostKind::Empty;
    }
    void shorten_path() {
        // As in the page's engine, a first segment that only starts with a drive letter stays too.
        if (url_.scheme_ == "file" && path_.size() == 1 &&
            is_normalized_windows_drive_letter(std::string_view(path_[0]).substr(0, 2)))
            return;
        if (!path_.empty()) path_.pop_back();
    }

    std::string input_;
    std::ptrdiff_t pointer_ = 0;
    State state_ = State::SchemeStart;
    // Text of the part being read. The path state stores it already encoded; the authority state
    // stores raw bytes and relies on one buffered byte for each input byte.
    std::string buffer_;
    Url url_;
    // Null for a non-special scheme, and until the scheme has been read.
    const SpecialScheme* special_ = nullptr;
    std::vector<std::string> path_;
    bool opaque_path_ = false;
    bool at_sign_seen_ = false;
    // A ":" inside "[...]" belongs to the IPv6 address and does not start the port.
    bool inside_brackets_ = false;
    bool password_token_seen_ = false;
};

std::optional<Url> UrlParser::run() {
    for (;; ++pointer_) {
        const int c = at(pointer_);
        switch (state_) {
            case State::SchemeStart:
                if (!is_alpha(c)) return std::nullopt;  // no base URL to resolve against
                buffer_ += lower(c);
                state_ = State::Scheme;
                break;
            case State::Scheme:
                if (is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.') {
                    buffer_ += lower(c);
                } else if (c == ':') {
                    url_.scheme_ = std::move(buffer_);
                    buffer_.clear();
                    special_ = find_special(url_.scheme_);
                    if (url_.scheme_ == "file") {
                        state_ = State::File;
                    } else if (special()) {
                        state_ = State::SpecialAuthoritySlashes;
                    } else if (remaining_starts_with('/')) {
                        // The first "/" is skipped here, so the next state only has to see whether
                        // a second one follows.
                        state_ = State::PathOrAuthority;
                        ++pointer_;
                    } else {
                        opaque_path_ = true;
                        state_ = State::OpaquePath;
                    }
                } else {
                    return std::nullopt;  // no scheme, and no base URL
                }
                break;
            case State::SpecialAuthoritySlashes:
                // Any number of slashes is tolerated: whether none, two or five follow the scheme,
                // the next state skips what is left, and the authority starts at the first other
                // byte.
                if (c == '/' && remaining_starts_with('/')) {
                    ++pointer_;
                } else {
                    --pointer_;
                }
                state_ = State::SpecialAuthorityIgnoreSlashes;
                break;
            case State::SpecialAuthorityIgnoreSlashes:
                if (c != '/' && c != '\\') {
                    state_ = State::Authority;
                    --pointer_;
                }
                break;
            case State::PathOrAuthority:
                if (c == '/') {
                    state_ = State::Authority;
                } else {
                    state_ = State::Path;
                    --pointer_;
                }
                break;
            case State::Authority:
                if (c == '@') {
                    // The earlier "@" has proved to be part of the credentials: "a@b@host" gives
                    // the user name "a%40b".
                    if (at_sign_seen_) buffer_.insert(0, "%40");
                    at_sign_seen_ = true;
                    for (char b : buffer_) {
                        // Only the first ":" separates: "u:p:q@" gives the user name "u" and the
                        // password "p%3Aq".
                        if (b == ':' && !password_token_seen_) {
                            password_token_seen_ = true;
                            continue;
                        }
                        percent_encoding::append_encoded(
                            password_token_seen_ ? url_.password_ : url_.username_,
                            static_cast<unsigned char>(b), Set::Userinfo);
                    }
                    buffer_.clear();
                } else if (ends_segment(c)) {
                    // Credentials with no host after them are refused.
                    if (at_sign_seen_ && buffer_.empty()) return std::nullopt;
                    pointer_ -= static_cast<std::ptrdiff_t>(buffer_.size()) + 1;
                    buffer_.clear();
                    state_ = State::Host;
                } else {
                    buffer_ += static_cast<char>(c);
                }
                break;
            case State::Host:
                if (c == ':' && !inside_brackets_) {
                    if (buffer_.empty()) return std::nullopt;
                    if (!set_host(buffer_, !special())) return std::nullopt;
                    buffer_.clear();
                    state_ = State::Port;
                } else if (ends_segment(c)) {
                    --pointer_;
                    if (special() && buffer_.empty()) return std::nullopt;
                    if (!set_host(buffer_, !special())) return std::nullopt;
                    buffer_.clear();
                    state_ = State::PathStart;
                } else {
                    if (c == '[') inside_brackets_ = true;
                    if (c == ']') inside_brackets_ = false;
                    buffer_ += static_cast<char>(c);
                }
                break;
            case State::Port:
                if (is_digit(c)) {
                    buffer_ += static_cast<char>(c);
                } else if (ends_segment(c)) {
                    // An empty port, as in "host:", is accepted and leaves the port unset.
                    if (!buffer_.empty()) {
                        std::uint32_t port = 0;
                        for (char d : buffer_) {
                            port = port * 10 + static_cast<std::uint32_t>(d - '0');
                            // Checked after each digit, so the value never passes 655359 and
                            // cannot overflow 32 bits, however many digits follow.
                            if (port > 65535) return std::nullopt;
                        }
                        // A default port is stored as no port, so ":443" on https gives the same
                        // Url as leaving it out.
                        if (special_ && special_->default_port == port)
                            url_.port_.reset();
                        else
                            url_.port_ = static_cast<std::uint16_t>(port);
                        buffer_.clear();
                    }
                    state_ = State::PathStart;
                    --pointer_;
                } else {
                    return std::nullopt;
                }
                break;
            case State::File:
                // Set first, because "file:x" and "file:/x" go to the path without passing through
                // the host state.
                set_empty_host();
                if (c == '/' || c == '\\') {
                    state_ = State::FileSlash;
                } else {
                    state_ = State::Path;
                    --pointer_;
                }
                break;
            case State::FileSlash:
                if (c == '/' || c == '\\') {
                    state_ = State::FileHost;
                } else {
                    state_ = State::Path;
                    --pointer_;
                }
                break;
            case State::FileHost:
                if (c == -1 || c == '/' || c == '\\' || c == '?' || c == '#') {
                    --pointer_;
                    if (is_windows_drive_letter(buffer_)) {
                        // The drive letter stays in the buffer and becomes the first segment.
                        state_ = State::Path;
                    } else if (buffer_.empty()) {
                        set_empty_host();
                        state_ = State::PathStart;
                    } else {
                        if (!set_host(buffer_, false)) return std::nullopt;
                        // The host parser has already lower-cased the name, so "LOCALHOST" is
                        // caught as well and treated like an empty host.
                        if (url_.host_ == "localhost") {
                            set_empty_host();
                        }
                        buffer_.clear();
                        state_ = State::PathStart;
                    }
                } else {
                    buffer_ += static_cast<char>(c);
                }
                break;
            case State::PathStart:
                // A special URL enters the path state even at the end of input, which adds an
                // empty segment there; that is how one without a path gets "/". A non-special URL
                // keeps an empty path.
                if (special()) {
                    state_ = State::Path;
                    if (c != '/' && c != '\\') --pointer_;
                } else if (c == '?') {
                    url_.query_ = "";
                    state_ = State::Query;
                } else if (c == '#') {
                    url_.fragment_ = "";
                    state_ = State::Fragment;
                } else if (c != -1) {
                    state_ = State::Path;
                    if (c != '/') --pointer_;
                }
                break;
            case State::Path:
                if (ends_segment(c)) {
                    const bool slash = c == '/' || (special() && c == '\\');
                    // A dot segment at the end leaves an empty segment behind, which becomes the
                    // trailing slash: "/a/b/.." drops "b" and gives "/a/", while "/a/b/../c" gives
                    // "/a/c".
                    if (is_double_dot(buffer_)) {
                        // The page's engine leaves the path of a non-special URL empty when
                        // ".." had nothing to remove.
                        const bool was_empty = path_.empty();
                        shorten_path();
                        if (!slash && (special() || !was_empty)) path_.emplace_back();
                    } else if (is_single_dot(buffer_) && !slash) {
                        path_.emplace_back();
                    } else if (!is_single_dot(buffer_)) {
                        // Only the first segment of a file path can be a drive: "C|" is stored as
                        // "C:", the form that shorten_path looks for.
                        if (url_.scheme_ == "file" && path_.empty() &&
                            is_windows_drive_letter(buffer_))
                            buffer_[1] = ':';
                        path_.push_back(buffer_);
                    }
                    buffer_.clear();
                    if (c == '?') {
                        url_.query_ = "";
                        state_ = State::Query;
                    } else if (c == '#') {
                        url_.fragment_ = "";
                        state_ = State::Fragment;
                    }
                } else {
                    percent_encoding::append_encoded(buffer_, static_cast<unsigned char>(c),
                                                     Set::Path);
                }
                break;
            case State::OpaquePath:
                if (c == '?') {
                    url_.query_ = "";
                    state_ = State::Query;
                } else if (c == '#') {
                    url_.fragment_ = "";
                    state_ = State::Fragment;
                } else if (c != -1) {
                    // Goes straight into the Url, since an opaque path has no segments. Spaces and
                    // quotes stay as they are.
                    percent_encoding::append_encoded(url_.path_, static_cast<unsigned char>(c),
                                                     Set::C0Control);
                }
                break;
            case State::Query:
                if (c == -1 || c == '#') {
                    // query_ was set to "" at the "?", so it can be dereferenced here, and a bare
                    // "?" leaves a query that is present but empty. Only special schemes escape
                    // the apostrophe.
                    percent_encoding::append_encoded(*url_.query_, buffer_,
                                                     special() ? Set::SpecialQuery : Set::Query);
                    buffer_.clear();
                    if (c == '#') {
                        url_.fragment_ = "";
                        state_ = State::Fragment;
                    }
                } else {
                    buffer_ += static_cast<char>(c);
                }
                break;
            case State::Fragment:
                if (c != -1)
                    percent_encoding::append_encoded(*url_.fragment_, static_cast<unsigned char>(c),
                                                     Set::Fragment);
                break;
        }
        // A state that stepped back at the end leaves pointer_ below size(), so its successor
        // still gets to see the end.
        if (pointer_ >= size()) break;
    }
    // Joined only now, because a later ".." could still remove a segment. An empty list gives an
    // empty path.
    if (!opaque_path_) {
        url_.path_.clear();
        for (const auto& segment : path_) url_.path_ += "/" + segment;
    }
    url_.opaque_ = opaque_path_;
    return std::move(url_);
}

std::optional<Url> Url::parse(std::string_view input) { return UrlParser(preprocess(input)).run(); }

bool Url::is_special() const { return find_special(scheme_) != nullptr; }

std::string Url::href() const {
    std::string out = scheme_ + ":";
    if (host_) {
        out += "//";
        if (!username_.empty() || !password_.empty()) {
            out += username_;
            if (!password_.empty()) out += ":" + password_;
            out += "@";
        }
        out += *host_;
        if (port_) out += ":" + std::to_string(*port_);
    } else if (!opaque_ && path_.starts_with("//")) {
        // Without a host, a path such as "//x" would be read back as an authority. Written as
        // "foo:/.//x" it parses to the same path again, since the "." segment is dropped.
        out += "/.";
    }
    out += path_;
    if (query_) out += "?" + *query_;
    if (fragment_) out += "#" + *fragment_;
    return out;
}

}  // namespace mirtolex_console::auth
