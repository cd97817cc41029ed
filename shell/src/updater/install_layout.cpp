/*
 * Installs a downloaded version beside the running one and switches the "current" link to it. The
 * layout is derived from the executable's own path; temporary_file then opens a file in the prefix
 * for the package, and install seals it, moves it into a version folder and swaps the link. Each
 * step builds under a temporary name and takes the final one by a rename, with folders synced in
 * between so that the link is not switched before the version it names is on disk.
 */
#include "updater/install_layout.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "updater/semver.h"

namespace mirtolex_console::updater {

namespace fs = std::filesystem;

namespace {

std::string failure(std::string_view what, int error) {
    return std::string(what) + ": " + std::strerror(error);
}

// Syncing a file does not cover its name; the folder must be synced for a rename or new entry in
// it to survive a power cut.
std::expected<void, std::string> sync_folder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(failure("the install folder could not be opened", errno));
    const int synced = ::fsync(fd);
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (synced != 0)
        return std::unexpected(failure("the install folder could not be synced", error));
    return {};
}

// A fresh name beside `base` for a file or link that is renamed into place.
fs::path unique_sibling(const fs::path& base) {
    // With process id 4242, the first call for versions/1.2.0 gives versions/.1.2.0.4242.0.
    // Staying in the same folder keeps the later rename within one filesystem.
    static std::atomic<unsigned> counter{0};
    return base.parent_path() / ("." + base.filename().string() + "." + std::to_string(::getpid()) +
                                 "." + std::to_string(counter++));
}

}  // namespace

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : path_(std::move(other.path_)), fd_(other.fd_) {
    // The moved-from object must own nothing, or its destructor would close the descriptor and
    // delete the file under the new owner.
    other.path_.clear();
    other.fd_ = -1;
}

TemporaryFile::~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    // Sealing does not stop this: the file is deleted until release clears the path.
    if (!path_.empty()) ::unlink(path_.c_str());
}

std::expected<void, std::string> TemporaryFile::seal() {
    if (::fsync(fd_) != 0)
        return std::unexpected(failure("the update could not be written", errno));
    // mkostemp creates the file as 0600, which nobody could execute.
    if (::fchmod(fd_, 0755) != 0)
        return std::unexpected(failure("the update could not be made executable", errno));
    const int closed = ::close(fd_);
    // Cleared even if close failed, since Linux frees the descriptor anyway and the destructor
    // must not close it a second time.
    fd_ = -1;
    if (closed != 0) return std::unexpected(failure("the update could not be written", errno));
    return {};
}

// Works upwards from the file: /p/versions/1.2.0/app gives version folder /p/versions/1.2.0,
// prefix /p and executable name app. The folder names, the "current" link and a parsable version
// must all fit.
std::expected<InstallLayout, std::string> InstallLayout::of_executable(const fs::path& executable) {
    const fs::path version_folder = executable.parent_path();
    const fs::path versions = version_folder.parent_path();
    const fs::path prefix = versions.parent_path();
    std::error_code error;
    if (versions.filename() != "versions" || !fs::is_symlink(prefix / "current", error) ||
        !SemVer::parse(version_folder.filename().string()))
        return std::unexpected("this copy was not installed by the updater (" +
                               executable.string() + " is not in <prefix>/versions/<version>/)");
    return InstallLayout(prefix, version_folder, executable.filename().string());
}

std::expected<InstallLayout, std::string> InstallLayout::of_running_process() {
    std::error_code error;
    // The kernel gives the resolved path here, so a start through "current" still leads to the
    // real version folder.
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error) return std::unexpected("the running executable could not be found");
    return of_executable(executable);
}

fs::path InstallLayout::stable_executable() const { return prefix_ / "current" / executable_name_; }

std::expected<TemporaryFile, std::string> InstallLayout::temporary_file() const {
    // Created in the prefix rather than the system's temporary folder, because rename cannot cross
    // filesystems.
    std::string name = (prefix_ / ".download-XXXXXX").string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(failure("the update could not be stored", errno));
    return TemporaryFile(fs::path(name), fd);
}

// Takes the package by value, so a return before release deletes the download through its
// destructor.
std::expected<void, std::string> InstallLayout::install(TemporaryFile package,
                                                        std::string_view version) const {
    if (!SemVer::parse(version)) return std::unexpected("the update's version is not valid");
    const fs::path versions = prefix_ / "versions";
    const fs::path target = versions / std::string(version);
    // Going on would swap out and delete the folder the running program was started from.
    if (target == running_folder_)
        return std::unexpected("version " + std::string(version) + " is the one running");
    if (auto sealed = package.seal(); !sealed) return sealed;

    // The version arrives complete in a folder of its own, then takes its name.
    const fs::path arriving = unique_sibling(target);
    std::error_code error;
    fs::create_directory(arriving, error);
    if (error) return std::unexpected("the update could not be stored: " + error.message());
    if (::rename(package.path().c_str(), (arriving / executable_name_).c_str()) != 0) {
        // Kept because remove_all may change errno before the message is built.
        const int cause = errno;
        fs::remove_all(arriving, error);
        return std::unexpected(failure("the update could not be stored", cause));
    }
    package.release();
    auto cleanup_arriving = [&] { fs::remove_all(arriving, error); };
    // The executable's entry must be on disk before the folder takes its final name.
    if (auto synced = sync_folder(arriving); !synced) {
        cleanup_arriving();
        return synced;
    }
    // A folder of the same version left by an earlier install is swapped out in one step.
    const bool replacing = fs::exists(target, error);
    // RENAME_EXCHANGE swaps the two folders in one step, so the version's name never goes missing.
    // RENAME_NOREPLACE fails if a folder of that name has appeared since the check.
    if (::renameat2(AT_FDCWD, arriving.c_str(), AT_FDCWD, target.c_str(),
                    replacing ? RENAME_EXCHANGE : RENAME_NOREPLACE) != 0) {
        const int cause = errno;
        cleanup_arriving();
        return std::unexpected(failure("the update could not be stored", cause));
    }
    // After the exchange the arriving name holds the old folder, so this removes the old copy, not
    // the new one.
    if (replacing) cleanup_arriving();
    if (auto synced = sync_folder(versions); !synced) return synced;

    const fs::path current = prefix_ / "current";
    const fs::path link = unique_sibling(current);
    // A relative target, such as versions/1.2.0, is resolved from the prefix, so the link survives
    // moving the whole prefix.
    const std::string link_target = "versions/" + std::string(version);
    if (::symlink(link_target.c_str(), link.c_str()) != 0)
        return std::unexpected(failure("the update could not be made current", errno));
    // symlink cannot replace an existing name, but rename can, and it replaces the link itself
    // without following it.
    if (::rename(link.c_str(), current.c_str()) != 0) {
        const int cause = errno;
        ::unlink(link.c_str());
        return std::unexpected(failure("the update could not be made current", cause));
    }
    return sync_folder(prefix_);
}

}  // namespace mirtolex_console::updater
