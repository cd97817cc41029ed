/*
 * Gives the tests scratch folders, files with exact contents and times, and a way to run programs.
 * Failures while preparing folders and files throw, whereas a child that exits badly is recorded
 * as a gtest failure and its output is still returned. A TemporaryFolder must outlive the use of
 * its files, as its destructor deletes them.
 */
#include "test_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>

namespace mirtolex_console::local_sessions::testing {

namespace fs = std::filesystem;

// mkdtemp replaces the X's in place, so pattern must be writable and then holds the real name.
// canonical resolves links, since the temporary folder may itself be reached through one.
TemporaryFolder::TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "mzx-local-sessions-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = fs::canonical(pattern);
}

// The error_code overload keeps file system errors from being thrown out of a destructor.
TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void write_file(const fs::path& path, std::string_view contents) {
    fs::create_directories(path.parent_path());
    std::ofstream out{path, std::ios::binary | std::ios::trunc};
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    if (!out) throw std::runtime_error("could not write " + path.string());
}

std::string lines(const std::vector<std::string>& lines) {
    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    return joined;
}

void set_modified_seconds(const fs::path& path, std::int64_t seconds_since_1970) {
    // utimensat takes the access time first and the modification time second; both are set.
    const std::array<timespec, 2> times{{{seconds_since_1970, 0}, {seconds_since_1970, 0}}};
    if (::utimensat(AT_FDCWD, path.c_str(), times.data(), AT_SYMLINK_NOFOLLOW) != 0) {
        throw std::runtime_error("utimensat failed on " + path.string());
    }
}

std::string run(const std::vector<std::string>& arguments, const fs::path& folder) {
    std::array<int, 2> pipe_ends{};
    if (::pipe(pipe_ends.data()) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipe_ends[1], STDOUT_FILENO);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        // _exit skips the exit handlers and buffered output that the child copied from the test
        // process.
        if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    std::string output;
    std::array<char, 4096> buffer{};
    ssize_t n = 0;
    // Reads to the end before waitpid, as a child that fills the pipe would otherwise block while
    // the parent waits for it. The end shows up only because the parent has closed its own write
    // end.
    while ((n = ::read(pipe_ends[0], buffer.data(), buffer.size())) > 0)
        output.append(buffer.data(), static_cast<std::size_t>(n));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string command;
    for (const std::string& a : arguments) command += a + " ";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return output;
}

}  // namespace mirtolex_console::local_sessions::testing
