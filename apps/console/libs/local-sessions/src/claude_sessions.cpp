/*
 * Finds session transcripts one folder level below a root, lists them with their summaries and
 * gzips a single one in memory. Listing and compressing both start from a fresh walk of the disk
 * and the same newest-first order, so they settle on the same file when an id occurs in several
 * project folders. Since files can change or vanish between the walk and the read, compressing
 * checks existence and size again as it goes.
 */
#include "local_sessions/claude_sessions.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ranges>
#include <unordered_set>

#include "file_descriptor.h"
#include "local_sessions/git.h"
#include "local_sessions/session_id.h"
#include "local_sessions/text.h"
#include "local_sessions/transcript.h"

namespace mirtolex_console::local_sessions {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view transcript_suffix = ".jsonl";
constexpr std::size_t copy_chunk_size = 1 << 20;

// Whole milliseconds, the rest cut off: 1 s and 500,000,000 ns give 1500. A time before 1970
// becomes 0, since the cast to unsigned would otherwise make it huge and sort it as the newest.
std::uint64_t modified_ms(const struct stat& info) {
    if (info.st_mtim.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000 +
           static_cast<std::uint64_t>(info.st_mtim.tv_nsec) / 1'000'000;
}

// HOME wins when it is set and not empty; otherwise the user's entry in the password database
// decides. The entry's strings live in `buffer`, so the path has to be copied out before
// returning.
std::optional<fs::path> home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return fs::path{home};
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 ||
        result == nullptr || result->pw_dir == nullptr || *result->pw_dir == '\0') {
        return std::nullopt;
    }
    return fs::path{result->pw_dir};
}

// Files of one id keep the first of the newest in listing order; list and compress agree.
std::vector<Found> newest_first(std::vector<Found> found) {
    std::ranges::stable_sort(found, std::ranges::greater{}, &Found::modified_ms);
    return found;
}

// Collects gzip output in a growing buffer of which only the first `used_` bytes are valid. Call
// write() with `finish` false for each piece of input, once with `finish` true, then take().
// Copying is disabled because zlib's internal state is tied to this one z_stream.
class GzipStream {
  public:
    GzipStream() {
        // 15 + 16: a gzip wrapper with a minimal header (no file name, no time).
        ok_ = deflateInit2(&stream_, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    }
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;
    ~GzipStream() {
        if (ok_) deflateEnd(&stream_);
    }
    bool ok() const { return ok_; }

    // Returns once zlib has taken all of `input`, so the caller may reuse its buffer for the next
    // piece. Output may still be held inside zlib until the finishing call.
    std::expected<void, std::string> write(std::span<const std::uint8_t> input, bool finish) {
        stream_.next_in = const_cast<Bytef*>(input.data());
        stream_.avail_in = static_cast<uInt>(input.size());
        const int flush = finish ? Z_FINISH : Z_NO_FLUSH;
        while (true) {
            // Leaves at least half a chunk of room before each deflate call. Growing can move the
            // buffer, which is why `next_out` is set again in every round.
            if (out_.size() - used_ < copy_chunk_size / 2)
                out_.resize(out_.size() + copy_chunk_size);
            stream_.next_out = out_.data() + used_;
            stream_.avail_out = static_cast<uInt>(out_.size() - used_);
            const int result = deflate(&stream_, flush);
            used_ = out_.size() - stream_.avail_out;
            if (result == Z_STREAM_END) return {};
            // Z_BUF_ERROR only means that no progress was possible in this call, so it is not
            // treated as a failure.
            if (result != Z_OK && result != Z_BUF_ERROR) {
                return std::unexpected(stream_.msg != nullptr ? stream_.msg : "compression failed");
            }
            // Spare output room shows that deflate stopped for lack of input, not space. When
            // finishing, only Z_STREAM_END ends the loop, because the trailer must be written too.
            if (!finish && stream_.avail_in == 0 && stream_.avail_out != 0) return {};
        }
    }

    // Callable only on an expiring stream, as it moves the buffer out after cutting off the unused
    // tail.
    std::vector<std::uint8_t> take() && {
        out_.resize(used_);
        out_.shrink_to_fit();
        return std::move(out_);
    }

  private:
    z_stream stream_{};
    bool ok_ = false;
    std::vector<std::uint8_t> out_;
    std::size_t used_ = 0;
};

std::expected<std::vector<std::uint8_t>, ReadError> gzip_file(int fd) {
    GzipStream gzip;
    if (!gzip.ok()) return std::unexpected(ReadError::io("compression could not start"));
    std::vector<std::uint8_t> chunk(copy_chunk_size);
    std::uint64_t copied = 0;
    // One byte over the limit tells a file that grew since it was listed.
    while (copied <= max_transcript_bytes) {
        // After 256 full chunks `copied` equals the limit and `wanted` is 1. A file of exactly the
        // limit then reads 0 bytes and passes, while a longer one yields the extra byte and is
        // refused.
        const std::size_t wanted =
            std::min<std::uint64_t>(chunk.size(), max_transcript_bytes + 1 - copied);
        const ssize_t n = ::read(fd, chunk.data(), wanted);
        // A signal interrupted the read before any data came; try again.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::unexpected(ReadError::io(std::strerror(errno)));
        if (n == 0) break;
        copied += static_cast<std::uint64_t>(n);
        if (copied > max_transcript_bytes) return std::unexpected(ReadError::too_large(copied));
        if (auto written = gzip.write({chunk.data(), static_cast<std::size_t>(n)}, false);
            !written) {
            return std::unexpected(ReadError::io(written.error()));
        }
    }
    // Needed even for an empty file, which still becomes a complete gzip stream with header and
    // trailer.
    if (auto finished = gzip.write({}, true); !finished)
        return std::unexpected(ReadError::io(finished.error()));
    return std::move(gzip).take();
}

}  // namespace

std::optional<ClaudeSessions> ClaudeSessions::for_current_user() {
    return for_environment(std::getenv("CLAUDE_CONFIG_DIR"), home_folder());
}

std::optional<ClaudeSessions> ClaudeSessions::for_environment(const char* claude_config_dir,
                                                              std::optional<fs::path> home) {
    if (claude_config_dir != nullptr && *claude_config_dir != '\0') {
        return ClaudeSessions{fs::path{claude_config_dir} / "projects"};
    }
    if (!home) return std::nullopt;
    return ClaudeSessions{*home / ".claude" / "projects"};
}

// Only a failure to open the root is reported. A project folder that cannot be opened is skipped,
// and an error in the middle of a walk keeps what was found up to then.
std::expected<std::vector<Found>, std::error_code> ClaudeSessions::find() const {
    std::error_code error;
    fs::directory_iterator projects{root_, error};
    if (error) return std::unexpected(error);

    std::vector<Found> found;
    for (; projects != fs::directory_iterator{}; projects.increment(error)) {
        if (error) break;
        std::error_code entry_error;
        // is_directory follows symbolic links, so links are ruled out separately.
        if (!projects->is_directory(entry_error) || projects->is_symlink(entry_error)) continue;
        fs::directory_iterator files{projects->path(), entry_error};
        if (entry_error) continue;
        for (; files != fs::directory_iterator{}; files.increment(entry_error)) {
            if (entry_error) break;
            const std::string name = files->path().filename().string();
            if (!name.ends_with(transcript_suffix) || !text::is_valid_utf8(name)) continue;
            const std::string id = name.substr(0, name.size() - transcript_suffix.size());
            if (!is_session_id(id)) continue;
            struct stat info {};
            // lstat does not follow links, so a linked transcript is not a regular file here and
            // is left out.
            if (::lstat(files->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
            found.push_back(
                {id, files->path(), static_cast<std::uint64_t>(info.st_size), modified_ms(info)});
        }
    }
    return found;
}

std::expected<std::vector<LocalSession>, std::error_code> ClaudeSessions::list() const {
    auto found = find();
    if (!found) {
        // A root that does not exist means no sessions yet, not an error.
        if (found.error() == std::errc::no_such_file_or_directory)
            return std::vector<LocalSession>{};
        return std::unexpected(found.error());
    }
    std::vector<LocalSession> sessions;
    std::unordered_set<std::string> seen;
    for (Found& file : newest_first(std::move(*found))) {
        // Counts summarised sessions, so files skipped below do not use up the limit.
        if (sessions.size() == max_listed_sessions) break;
        // The id is marked before its file is summarised, so only the newest file of an id is
        // considered, the same one compress() picks.
        if (!seen.insert(file.id).second) continue;
        auto summary = summarize(file.path);
        // Skips both a file that could not be read and one without any user or assistant record.
        if (!summary || !*summary) continue;
        Summary& s = **summary;
        std::optional<std::string> repository;
        // Has to come before the push below, which moves `cwd` away.
        if (s.cwd) repository = git::github_repository(*s.cwd);
        sessions.push_back({
            .id = std::move(file.id),
            .title = std::move(s.title),
            .cwd = std::move(s.cwd),
            .git_branch = std::move(s.git_branch),
            .repository = std::move(repository),
            .claude_code_version = std::move(s.version),
            .started_at = std::move(s.started_at),
            .updated_at_ms = file.modified_ms,
            .size_bytes = file.size,
        });
    }
    return sessions;
}

std::expected<CompressedTranscript, ReadError> ClaudeSessions::compress(
    std::string_view session_id) const {
    if (!is_session_id(session_id)) return std::unexpected(ReadError::not_a_session_id());
    auto found = find();
    if (!found) {
        if (found.error() == std::errc::no_such_file_or_directory)
            return std::unexpected(ReadError::gone());
        return std::unexpected(ReadError::io(found.error().message()));
    }
    const std::vector<Found> sorted = newest_first(std::move(*found));
    const auto chosen = std::ranges::find(sorted, session_id, &Found::id);
    if (chosen == sorted.end()) return std::unexpected(ReadError::gone());
    // Refuses by the listed size without opening the file; gzip_file() applies the limit again to
    // the bytes it really reads.
    if (chosen->size > max_transcript_bytes)
        return std::unexpected(ReadError::too_large(chosen->size));

    const FileDescriptor fd{::open(chosen->path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (fd.get() < 0) {
        // The file was deleted after the walk found it.
        if (errno == ENOENT) return std::unexpected(ReadError::gone());
        return std::unexpected(ReadError::io(std::strerror(errno)));
    }
    auto bytes = gzip_file(fd.get());
    if (!bytes) return std::unexpected(bytes.error());
    // The compressed size is known only now, so this second limit cannot be checked earlier.
    if (bytes->size() > max_compressed_bytes) {
        return std::unexpected(ReadError::compressed_too_large(bytes->size()));
    }
    return CompressedTranscript{
        .id = std::string{session_id},
        .file_name = std::string{session_id} + ".jsonl.gz",
        .bytes = std::move(*bytes),
    };
}

}  // namespace mirtolex_console::local_sessions
