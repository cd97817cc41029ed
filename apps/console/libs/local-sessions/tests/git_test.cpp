/*
 * Checks how the GitHub owner and name are found for a working folder. The table tests pass remote
 * URLs and config text straight to the parsing functions. The fixture tests build repositories,
 * worktrees and submodules with the git program and call github_repository on folders inside them.
 * Several ask git for the same origin too, so that a wrong setup shows apart from a wrong lookup.
 */
#include "local_sessions/git.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "test_files.h"

namespace mirtolex_console::local_sessions::git {
namespace {

namespace fs = std::filesystem;
using testing::run;
using testing::TemporaryFolder;
using testing::write_file;

struct UrlCase {
    const char* url;
    std::optional<std::string> expected;
};

TEST(GithubOwnerAndName, ReadsOwnerAndNameFromEveryUrlForm) {
    const UrlCase cases[] = {
        {"git@github.com:Owner/Name.git", "Owner/Name"},
        {"https://u:p@GitHub.com:443/Owner/Name/", "Owner/Name"},
        {"https://github.com/Owner/Name", "Owner/Name"},
        {"ssh://git@www.github.com/o.w-n_e/r.e_p-o.git", "o.w-n_e/r.e_p-o"},
        {"github.com:Owner/Name", "Owner/Name"},
        {"https://github.com//Owner/Name.git//", "Owner/Name"},
        {"https://github.com/Owner/Name.GIT", "Owner/Name.GIT"},
        {"https://github.com/Owner/Name.git.git", "Owner/Name.git"},
        {"https://github.com/Owner/Name/extra", std::nullopt},
        {"https://github.com/Owner", std::nullopt},
        {"https://github.com/Ow ner/Name", std::nullopt},
        {"https://github.com", std::nullopt},
        {"https://notgithub.com/Owner/Name", std::nullopt},
        {"https://github.com.evil.test/Owner/Name", std::nullopt},
        {"https://gitlab.com/Owner/Name", std::nullopt},
        {"/srv/git/Owner/Name", std::nullopt},
        {"", std::nullopt},
    };
    for (const UrlCase& c : cases) EXPECT_EQ(github_owner_and_name(c.url), c.expected) << c.url;
}

struct ConfigCase {
    const char* name;
    const char* config;
    std::optional<std::string> expected;
};

// zeta beats alpha because it stands first, although it sorts later. Keys match in any letter
// case, quotes around a value are dropped, and a bare url line without an equals sign is passed
// over.
TEST(RemoteUrl, PrefersOriginElseTheFirstRemoteInFileOrder) {
    const ConfigCase cases[] = {
        {"origin_later", "[remote \"up\"]\n\turl = A\n[remote \"origin\"]\n\turl = B\n", "B"},
        {"first_of_others", "[remote \"zeta\"]\nurl=Z\n[remote \"alpha\"]\nurl=A\n", "Z"},
        {"capital_key", "[remote \"origin\"]\r\n  URL = \"Q\"  \r\n", "Q"},
        {"branch_section_ignored", "[branch \"main\"]\nurl = X\n[remote \"o\"]\nurl = Y\n", "Y"},
        {"no_remote", "[core]\n\tbare = false\nurl = X\n", std::nullopt},
        {"first_origin_url_wins", "[remote \"origin\"]\nurl = 1\nurl = 2\n", "1"},
        {"key_needs_equals", "[remote \"origin\"]\nurl\nurl = V\n", "V"},
    };
    for (const ConfigCase& c : cases) EXPECT_EQ(remote_url(c.config), c.expected) << c.name;
}

// Repositories made by the git program, checked against `git config --get`.
class GitRepositories : public ::testing::Test {
  protected:
    // commit needs a name and an email, which a machine may not have set, and newer git refuses to
    // clone a submodule from a local path unless protocol.file.allow permits it. The -c options
    // must come before the subcommand, so arguments go last.
    static std::string git(const fs::path& folder, std::vector<std::string> arguments) {
        std::vector<std::string> command{"git",
                                         "-c",
                                         "user.name=Test",
                                         "-c",
                                         "user.email=test@example.invalid",
                                         "-c",
                                         "init.defaultBranch=main",
                                         "-c",
                                         "protocol.file.allow=always"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return run(command, folder);
    }

    // The empty commit gives HEAD a target, since worktree add and submodule add need a commit to
    // check out.
    fs::path make_repository(const std::string& name) {
        const fs::path path = root_.path() / name;
        fs::create_directories(path);
        git(path, {"init", "-q"});
        git(path, {"commit", "-q", "--allow-empty", "-m", "start"});
        return path;
    }

    // git ends the value with a line feed, which would spoil the comparison. It exits with 1 for a
    // missing key, which run reports as a failure, so an origin must be set first.
    static std::string configured_origin(const fs::path& folder) {
        std::string url = git(folder, {"config", "--get", "remote.origin.url"});
        while (!url.empty() && url.back() == '\n') url.pop_back();
        return url;
    }

    TemporaryFolder root_;
};

// clone sets up the origin that remote set-url needs, as it fails for an unknown remote. The third
// URL names another host, so the answer is nullopt although an origin exists.
TEST_F(GitRepositories, CloneLayoutAnswersForEveryRemoteForm) {
    const fs::path source = make_repository("source");
    git(root_.path(), {"clone", "-q", source.string(), "clone"});
    const fs::path clone = root_.path() / "clone";
    fs::create_directories(clone / "src" / "deep");
    const UrlCase cases[] = {
        {"git@github.com:Owner/Name.git", "Owner/Name"},
        {"https://u:p@GitHub.com:443/Owner/Name/", "Owner/Name"},
        {"https://gitlab.example.invalid/Owner/Name.git", std::nullopt},
    };
    for (const UrlCase& c : cases) {
        git(clone, {"remote", "set-url", "origin", c.url});
        ASSERT_EQ(configured_origin(clone / "src"), c.url);
        EXPECT_EQ(github_repository(clone / "src" / "deep"), c.expected) << c.url;
        EXPECT_EQ(github_repository(clone), c.expected) << c.url;
    }
}

// remote add appends to the config, so zeta answers until origin exists. Adding origin last shows
// that its name counts and not its place.
TEST_F(GitRepositories, OriginWinsOverEarlierRemotesAndOthersKeepFileOrder) {
    const fs::path repo = make_repository("remotes");
    git(repo, {"remote", "add", "zeta", "https://github.com/Zeta/First"});
    git(repo, {"remote", "add", "alpha", "https://github.com/Alpha/Second"});
    EXPECT_EQ(github_repository(repo), "Zeta/First");
    git(repo, {"remote", "add", "origin", "https://github.com/Origin/Third"});
    EXPECT_EQ(github_repository(repo), "Origin/Third");
}

// The linked worktree's .git file names a folder under the main repository's .git/worktrees, which
// holds no remotes, so the lookup must go on to the shared config.
TEST_F(GitRepositories, LinkedWorktreeReadsTheMainRepositoryConfig) {
    const fs::path main = make_repository("main");
    git(main, {"remote", "add", "origin", "git@github.com:Main/Repo.git"});
    git(main, {"worktree", "add", "-q", (root_.path() / "linked").string()});
    const fs::path linked = root_.path() / "linked";
    ASSERT_TRUE(fs::is_regular_file(linked / ".git"));
    EXPECT_EQ(configured_origin(linked), "git@github.com:Main/Repo.git");
    EXPECT_EQ(github_repository(linked), "Main/Repo");
}

// lib holds a .git file leading to its own config under super's .git/modules. The search must stop
// at it, or it would climb on and answer Super/Project.
TEST_F(GitRepositories, SubmoduleAnswersWithItsOwnRemote) {
    const fs::path library = make_repository("library");
    const fs::path super = make_repository("super");
    git(super, {"remote", "add", "origin", "https://github.com/Super/Project"});
    git(super, {"submodule", "add", "-q", library.string(), "lib"});
    git(super / "lib", {"remote", "set-url", "origin", "https://github.com/Sub/Library.git"});
    fs::create_directories(super / "lib" / "inner");
    EXPECT_EQ(configured_origin(super / "lib" / "inner"), "https://github.com/Sub/Library.git");
    EXPECT_EQ(github_repository(super / "lib" / "inner"), "Sub/Library");
    EXPECT_EQ(github_repository(super), "Super/Project");
}

// The starting folder counts: from level 31 the search looks at 31 nested folders and then repo,
// 32 in all; from level 32 repo would be the 33rd. git itself still finds the origin there.
TEST_F(GitRepositories, SearchStopsAfterThirtyTwoFolders) {
    const fs::path repo = make_repository("deep");
    git(repo, {"remote", "add", "origin", "https://github.com/Deep/Repo"});
    fs::path folder = repo;
    for (int level = 1; level <= 32; ++level) {
        folder /= "d";
        fs::create_directories(folder);
        if (level == 31) {
            EXPECT_EQ(github_repository(folder), "Deep/Repo");
        }
    }
    EXPECT_EQ(configured_origin(folder), "https://github.com/Deep/Repo");
    EXPECT_EQ(github_repository(folder), std::nullopt);
}

// Each .git that cannot be followed lies inside outer, so the answer Outer/Repo would show that
// the search climbed past it.
TEST_F(GitRepositories, DotGitFileThatCannotBeFollowedEndsTheSearch) {
    const fs::path repo = make_repository("outer");
    git(repo, {"remote", "add", "origin", "https://github.com/Outer/Repo"});
    write_file(repo / "no-gitdir" / ".git", "something else\n");
    EXPECT_EQ(github_repository(repo / "no-gitdir"), std::nullopt);
    // The gitdir line alone would lead to outer, but the invalid UTF-8 byte after it spoils the
    // whole file.
    write_file(repo / "not-text" / ".git", "gitdir: " + (repo / ".git").string() + "\n\xff\n");
    EXPECT_EQ(github_repository(repo / "not-text"), std::nullopt);
    // A relative gitdir counts from the folder holding the .git file, so linked/../.git is outer's
    // own.
    write_file(repo / "linked" / ".git", "gitdir: ../.git\n");
    EXPECT_EQ(github_repository(repo / "linked"), "Outer/Repo");

    // A socket cannot be opened for reading, whoever runs the test.
    const fs::path socket_folder = repo / "socket";
    fs::create_directories(socket_folder);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (socket_folder / ".git").string();
    // sun_path is a short fixed array. The strict comparison leaves room for the terminating null
    // that + 1 copies below.
    ASSERT_LT(socket_path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    EXPECT_EQ(github_repository(socket_folder), std::nullopt);
    ::close(fd);

    // A missing ".git" (a dangling link) goes on to the parent.
    fs::create_directories(repo / "dangling");
    fs::create_symlink(repo / "nowhere", repo / "dangling" / ".git");
    EXPECT_EQ(github_repository(repo / "dangling"), "Outer/Repo");
}

// Neither deleted nor folder is created, so the search must step up through paths that do not
// exist.
TEST_F(GitRepositories, DeletedWorkingFolderStillFindsItsRepository) {
    const fs::path repo = make_repository("kept");
    git(repo, {"remote", "add", "origin", "https://github.com/Kept/Repo"});
    EXPECT_EQ(github_repository(repo / "deleted" / "folder"), "Kept/Repo");
}

}  // namespace
}  // namespace mirtolex_console::local_sessions::git
