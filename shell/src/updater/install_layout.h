#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace mirtolex_console::updater {

// A file in the install prefix that is removed unless it was moved into place.
class TemporaryFile {
  public:
    TemporaryFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    ~TemporaryFile();

    const std::filesystem::path& path() const { return path_; }
    int fd() const { return fd_; }
    // Flushes the bytes to disk, makes the file executable and closes it.
    std::expected<void, std::string> seal();
    // The file now lives elsewhere under another name: nothing to remove.
    void release() { path_.clear(); }

  private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// Our own install layout in a user-writable prefix, versions side by side:
//   <prefix>/versions/<version>/<executable>
//   <prefix>/current -> versions/<version>
// The program is started through <prefix>/current/<executable>.
class InstallLayout {
  public:
    // The layout the running executable (a resolved path) sits in; a copy outside one refuses.
    static std::expected<InstallLayout, std::string> of_executable(
        const std::filesystem::path& executable);
    static std::expected<InstallLayout, std::string> of_running_process();

    const std::filesystem::path& prefix() const { return prefix_; }
    // The path through "current", which names the newest installed version.
    std::filesystem::path stable_executable() const;

    std::expected<TemporaryFile, std::string> temporary_file() const;

    // Moves a sealed package in as `version` and points "current" at it; "current" is replaced
    // by one rename, so a crash leaves either the old or the new version in place.
    std::expected<void, std::string> install(TemporaryFile package, std::string_view version) const;

  private:
    InstallLayout(std::filesystem::path prefix, std::filesystem::path running_folder,
                  std::string executable_name)
        : prefix_(std::move(prefix)),
          running_folder_(std::move(running_folder)),
          executable_name_(std::move(executable_name)) {}

    std::filesystem::path prefix_;
    std::filesystem::path running_folder_;
    std::string executable_name_;
};

}  // namespace mirtolex_console::updater
