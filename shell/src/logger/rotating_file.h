#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mirtolex_console::logger {

// The log file "<stem>.log" in one folder. Before a record would take a non-empty file past
// `max_bytes`, the file moves to "<stem>_<stamp>.log" and a new one starts; at most
// `max_rotated` such files are kept. Stamps sort in time order and never repeat, even for
// rotations within one clock tick. Each record is written whole or not at all, so the file
// only ever holds whole lines. Not thread-safe: the logger holds its own lock.
class RotatingFile {
  public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    struct Settings {
        std::filesystem::path folder;
        std::string stem;
        std::uintmax_t max_bytes = 0;
        std::size_t max_rotated = 0;
        Clock clock;
    };

    static std::expected<RotatingFile, std::string> open(Settings settings);

    RotatingFile(RotatingFile&& other) noexcept;
    RotatingFile& operator=(RotatingFile&& other) noexcept;
    RotatingFile(const RotatingFile&) = delete;
    RotatingFile& operator=(const RotatingFile&) = delete;
    ~RotatingFile();

    // Writes `record` (one line with its line break) whole, rotating first when it would not
    // fit; one larger than `max_bytes` is cut to fit (`fit_record`). When the disk takes only
    // part of it, that part is taken out again and the write fails.
    std::expected<void, std::string> write(std::string_view record);

    std::filesystem::path current_path() const;

  private:
    explicit RotatingFile(Settings settings) : settings_(std::move(settings)) {}

    std::expected<void, std::string> open_current();
    std::expected<void, std::string> rotate();
    std::string next_rotated_name(const std::string& newest_existing) const;

    void close_current();

    Settings settings_;
    int fd_ = -1;
    std::uintmax_t size_ = 0;
};

// "YYYY-MM-DD_HH-MM-SS.ffffff" in UTC: fixed width, so names sort by time.
std::string rotation_stamp(std::chrono::system_clock::time_point time);
std::optional<std::chrono::system_clock::time_point> parse_rotation_stamp(std::string_view stamp);

}  // namespace mirtolex_console::logger
