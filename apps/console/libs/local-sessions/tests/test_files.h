#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace mirtolex_console::local_sessions::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
  public:
    TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    ~TemporaryFolder();

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Writes `contents` to `path`, creating its folders.
void write_file(const std::filesystem::path& path, std::string_view contents);

// Joins lines with line feeds.
std::string lines(const std::vector<std::string>& lines);

// Sets a file's modification time without following a link.
void set_modified_seconds(const std::filesystem::path& path, std::int64_t seconds_since_1970);

// Runs a program with arguments (no shell) and returns its standard output; fails the test
// when it exits with another status than 0.
std::string run(const std::vector<std::string>& arguments,
                const std::filesystem::path& folder = {});

}  // namespace mirtolex_console::local_sessions::testing
