// The log on a disk that fills up and frees again: every record in the file is whole and ends
// its line, and the first record once there is room again says how many were lost.
#include <fcntl.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "logger/logger.h"

namespace mirtolex_console::logger {
namespace {

namespace fs = std::filesystem;

constexpr int kRecords = 50;

class TempFolder {
  public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "mzx-full-log-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

void write_id_map(const char* file, const std::string& line) { std::ofstream(file) << line; }

// A mount namespace of this process's own, so a mount made here is seen by no one else and goes
// with the process: as root directly, else inside a user namespace where that is allowed.
std::expected<void, std::string> own_mount_namespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
        const std::string as_root = std::strerror(errno);
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return std::unexpected(fmt::format("unshare: {}, and in a user namespace: {}", as_root,
                                               std::strerror(errno)));
        }
        write_id_map("/proc/self/setgroups", "deny");
        write_id_map("/proc/self/uid_map", fmt::format("{} {} 1", uid, uid));
        write_id_map("/proc/self/gid_map", fmt::format("{} {} 1", gid, gid));
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::unexpected(fmt::format("making / private: {}", std::strerror(errno)));
    return {};
}

// Writes until the file system takes nothing more; the file stays open to be freed later.
class Filler {
  public:
    explicit Filler(const fs::path& path) : path_(path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        EXPECT_GE(fd_, 0) << std::strerror(errno);
        const std::string chunk(64 * 1024, 'f');
        for (std::size_t size = chunk.size(); size > 0; size /= 2) {
            while (::write(fd_, chunk.data(), size) > 0) {
            }
        }
    }
    void free() {
        ::close(fd_);
        fs::remove(path_);
    }

  private:
    fs::path path_;
    int fd_ = -1;
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Logs before, while and after the disk is full, then reads the file back.
void log_through_a_full_disk(const fs::path& folder, const std::function<void()>& fill,
                             const std::function<void()>& free) {
    init(Level::Info, folder);
    const std::string padding(150, '.');
    for (int i = 0; i < 3; ++i) warn("mirtolex_console::test", fmt::format("before {}", i));
    fill();
    for (int i = 0; i < kRecords; ++i) {
        warn("mirtolex_console::test", fmt::format("during {} {}", i, padding));
    }
    free();
    for (int i = 0; i < 3; ++i) warn("mirtolex_console::test", fmt::format("after {}", i));

    const std::string text = read_all(folder / "mirtolex-console.log");
    ASSERT_TRUE(text.ends_with('\n'));
    const std::regex whole(
        R"(\[\d{4}-\d\d-\d\d\]\[\d\d:\d\d:\d\d\.\d{3}\]\[[a-z_:]+\]\[WARN\] (before \d|during \d+ \.{150}|after \d|\d+ log records were not written \(disk full\)\.))");
    std::vector<std::string> messages;
    for (const auto& line : lines_of(text)) {
        ASSERT_TRUE(std::regex_match(line, whole)) << "a torn or glued record: " << line;
        messages.push_back(line.substr(line.find("] ") + 2));
    }
    // The records that fitted, in order, then the count of the rest, then the later ones.
    std::vector<std::string> expected{"before 0", "before 1", "before 2"};
    int kept = 0;
    while (kept < kRecords && 3u + kept < messages.size() &&
           messages[3 + kept] == fmt::format("during {} {}", kept, padding))
        ++kept;
    for (int i = 0; i < kept; ++i) expected.push_back(fmt::format("during {} {}", i, padding));
    expected.push_back(
        fmt::format("{} log records were not written (disk full).", kRecords - kept));
    for (int i = 0; i < 3; ++i) expected.push_back(fmt::format("after {}", i));
    EXPECT_LT(kept, kRecords) << "the disk never filled";
    EXPECT_EQ(messages, expected);
}

TEST(LogOnAFullDisk, A512KiBTmpfsUnderTheLogFolder) {
    // Root (as in CI) or a user namespace (Debian's default) can always make one.
    const auto own = own_mount_namespace();
    ASSERT_TRUE(own.has_value()) << "no mount namespace for a tmpfs here: " << own.error();
    TempFolder temp;
    const fs::path folder = temp.path() / "logs";
    fs::create_directories(folder);
    ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=512k"), 0) << std::strerror(errno);
    std::optional<Filler> filler;
    log_through_a_full_disk(
        folder, [&] { filler.emplace(folder / "filler"); }, [&] { filler->free(); });
    ::umount2(folder.c_str(), MNT_DETACH);
}

// Where no tmpfs can be mounted: the kernel's file-size limit cuts writes short the same way.
TEST(LogOnAFullDisk, AFileSizeLimit) {
    TempFolder temp;
    const fs::path folder = temp.path() / "logs";
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of ending us
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    log_through_a_full_disk(
        folder,
        [&] {
            rlimit tight = before;
            tight.rlim_cur = fs::file_size(folder / "mirtolex-console.log") + 2'500;
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
        },
        [&] { ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &before), 0); });
}

}  // namespace
}  // namespace mirtolex_console::logger
