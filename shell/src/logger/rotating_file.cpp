/*
 * Appends records to one current log file and, when the next record would take it past the size
 * limit, renames it with a UTC time stamp and starts a new one. write() shortens an overlong
 * record, rotates if needed, then writes until the record is complete or the disk refuses.
 * rotate() reads the folder to find earlier files, deletes the oldest and names the new one so
 * that it sorts last. The descriptor and the tracked size belong together: open_current() sets
 * both, and a negative descriptor means that the next write() must open the file again. The class
 * takes no lock, so its owner must serialize the calls.
 */
#include "logger/rotating_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "logger/record_fit.h"

namespace mirtolex_console::logger {

namespace fs = std::filesystem;

// Zero-padded to a fixed 26 characters, as in "2024-03-05_07-08-09.000042", so that sorting stamps
// as text sorts them by time. Pruning and naming in rotate() both rest on this.
std::string rotation_stamp(std::chrono::system_clock::time_point time) {
    const auto micros = std::chrono::floor<std::chrono::microseconds>(time);
    const auto seconds = std::chrono::floor<std::chrono::seconds>(micros);
    const std::time_t whole = std::chrono::system_clock::to_time_t(seconds);
    std::tm utc{};
    gmtime_r(&whole, &utc);
    return fmt::format("{:04}-{:02}-{:02}_{:02}-{:02}-{:02}.{:06}", utc.tm_year + 1900,
                       utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                       (micros - seconds).count());
}

std::expected<RotatingFile, std::string> RotatingFile::open(Settings settings) {
    // An empty clock means the system clock; after this, the clock can be called without a check.
    if (!settings.clock) settings.clock = [] { return std::chrono::system_clock::now(); };
    std::error_code error;
    fs::create_directories(settings.folder, error);
    if (error) {
        return std::unexpected(fmt::format("cannot create log folder {}: {}",
                                           settings.folder.string(), error.message()));
    }
    RotatingFile file(std::move(settings));
    if (auto opened = file.open_current(); !opened) return std::unexpected(opened.error());
    return file;
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs to
// this object.
RotatingFile::RotatingFile(RotatingFile&& other) noexcept
    : settings_(std::move(other.settings_)),
      fd_(std::exchange(other.fd_, -1)),
      size_(other.size_) {}

RotatingFile& RotatingFile::operator=(RotatingFile&& other) noexcept {
    // Without this test, assigning an object to itself would close its own file.
    if (this != &other) {
        close_current();
        settings_ = std::move(other.settings_);
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
    }
    return *this;
}

RotatingFile::~RotatingFile() { close_current(); }

void RotatingFile::close_current() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

fs::path RotatingFile::current_path() const { return settings_.folder / (settings_.stem + ".log"); }

std::expected<void, std::string> RotatingFile::open_current() {
    const auto path = current_path();
    // O_APPEND keeps what earlier runs wrote and puts each write at the end; O_CLOEXEC keeps the
    // descriptor out of programs started by this process.
    fd_ = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        return std::unexpected(
            fmt::format("cannot open {}: {}", path.string(), std::strerror(errno)));
    }
    struct stat status {};
    // Starts from the size on disk, so content from earlier runs counts towards the limit. If the
    // size cannot be read, counting starts at zero.
    size_ = ::fstat(fd_, &status) == 0 ? static_cast<std::uintmax_t>(status.st_size) : 0;
    return {};
}

std::expected<void, std::string> RotatingFile::write(std::string_view record) {
    // An earlier rotation may have failed to reopen the file; each write tries again, so logging
    // resumes once the file can be opened.
    if (fd_ < 0) {
        if (auto opened = open_current(); !opened) return opened;
    }
    const std::string fitted = fit_record(record, settings_.max_bytes);
    std::expected<void, std::string> outcome;
    // An empty file is not rotated, as that would gain no room. With a limit of 1,000,000 and
    // 999,950 bytes present, a 50-byte record still fits and a 51-byte one rotates.
    if (size_ > 0 && size_ + fitted.size() > settings_.max_bytes) {
        // A failed rotation still leaves the current file open: the record is not lost.
        outcome = rotate();
        // No descriptor means that the reopen failed, so the outcome returned here is an error.
        if (fd_ < 0) return outcome;
    }
    // The rest of a short write is tried at once, which either completes the record or tells
    // why the disk took no more.
    std::size_t written = 0;
    while (written < fitted.size()) {
        const ssize_t wrote = ::write(fd_, fitted.data() + written, fitted.size() - written);
        // A signal arrived before anything was written, so the same bytes are tried again.
        if (wrote < 0 && errno == EINTR) continue;
        // A result of zero does not set errno, so a reason is supplied for the message below.
        if (wrote == 0) errno = ENOSPC;
        if (wrote <= 0) break;
        written += static_cast<std::size_t>(wrote);
    }
    if (written == fitted.size()) {
        size_ += written;
        return outcome;
    }
    // Kept as text now, because the calls below may change errno.
    const std::string why = std::strerror(errno);
    if (written > 0) {
        // Appending leaves the offset at the end of what was written: take that part out again,
        // so the next record does not start inside this one.
        const off_t end = ::lseek(fd_, 0, SEEK_CUR);
        // If 40 bytes of a record were written and the offset is 1,040, the file is cut back to
        // 1,000. That is still the value of size_, which grows only after a complete record.
        const auto torn = static_cast<off_t>(written);
        if (end < torn || ::ftruncate(fd_, end - torn) != 0) {
            return std::unexpected(fmt::format("cannot take a torn record out of {}: {}",
                                               current_path().string(), std::strerror(errno)));
        }
    }
    return std::unexpected(fmt::format("cannot write {}: {}", current_path().string(), why));
}

std::optional<std::chrono::system_clock::time_point> parse_rotation_stamp(std::string_view stamp) {
    std::tm utc{};
    int micros = 0;
    char tail = 0;
    const std::string text(stamp);
    // Exactly seven conversions must succeed: an eighth means that text was left over, as when the
    // last part is "12345x" and the x lands in tail.
    if (stamp.size() != 26 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d_%2d-%2d-%2d.%6d%c", &utc.tm_year, &utc.tm_mon,
                    &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &micros, &tail) != 7) {
        return std::nullopt;
    }
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    // timegm reads the fields as UTC, matching gmtime_r in rotation_stamp(), so a stamp gives the
    // same time back whatever the local time zone.
    return std::chrono::system_clock::from_time_t(timegm(&utc)) + std::chrono::microseconds(micros);
}

std::string RotatingFile::next_rotated_name(const std::string& newest_existing) const {
    // A stamp never goes backwards or repeats: one microsecond past the newest file if needed.
    auto name = fmt::format("{}_{}.log", settings_.stem, rotation_stamp(settings_.clock()));
    // Both names share the stem and a fixed-width stamp, so text order is time order. With no
    // rotated file yet, the other name is empty and this test passes.
    if (name > newest_existing) return name;
    const auto stamp_begin = settings_.stem.size() + 1;
    const auto newest_stamp = std::string_view(newest_existing)
                                  .substr(stamp_begin, newest_existing.size() - stamp_begin -
                                                           std::string_view(".log").size());
    const auto newest_time = parse_rotation_stamp(newest_stamp);
    if (!newest_time) return name;
    // If the newest stamp ends in .000042 and the clock reads the same or earlier, the new one
    // ends in .000043. An equal name would make the rename replace the existing file.
    return fmt::format("{}_{}.log", settings_.stem,
                       rotation_stamp(*newest_time + std::chrono::microseconds(1)));
}

std::expected<void, std::string> RotatingFile::rotate() {
    // An open descriptor would follow the file through the rename, and later records would land in
    // the rotated file.
    close_current();

    const std::string prefix = settings_.stem + "_";
    std::vector<std::string> rotated;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(settings_.folder, error)) {
        const auto name = entry.path().filename().string();
        // Only our own names count, so a stray file is neither deleted nor used for ordering.
        if (!name.starts_with(prefix) || !name.ends_with(".log") || !entry.is_regular_file())
            continue;
        const auto stamp =
            std::string_view(name).substr(prefix.size(), name.size() - prefix.size() - 4);
        if (parse_rotation_stamp(stamp)) rotated.push_back(name);
    }
    std::ranges::sort(rotated);

    const auto newest = rotated.empty() ? std::string() : rotated.back();
    // One place is left for the file about to be renamed: with a maximum of 5 and 5 present, 4 are
    // kept, the oldest is removed, and the rename brings the count back to 5.
    const std::size_t keep = settings_.max_rotated > 0 ? settings_.max_rotated - 1 : 0;
    const std::size_t excess = rotated.size() > keep ? rotated.size() - keep : 0;
    for (std::size_t i = 0; i < excess; ++i) fs::remove(settings_.folder / rotated[i], error);

    if (settings_.max_rotated > 0) {
        // This call sets error afresh, so a failure to delete an old file above neither stops the
        // rotation nor is reported.
        fs::rename(current_path(), settings_.folder / next_rotated_name(newest), error);
    } else {
        // With no rotated files allowed, the current content is discarded.
        fs::remove(current_path(), error);
    }
    // Runs even if the rename failed: the old file is then opened again and appended to beyond the
    // limit, and the next write tries to rotate once more.
    auto reopened = open_current();
    if (error) {
        return std::unexpected(
            fmt::format("cannot rotate {}: {}", current_path().string(), error.message()));
    }
    return reopened;
}

}  // namespace mirtolex_console::logger
