/*
 * Tests link opening at two levels. The command runs against a recording opener, which shows what
 * would be opened and can be told to fail. The GIO opener runs against a private desktop setup
 * whose https handler is a script, so the link really passes through the desktop's lookup and
 * launch.
 */
#include "commands/open_url/open_url.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/linux/gio_url_opener.h"

namespace mirtolex_console::commands {
namespace {

class RecordingOpener final : public platform::UrlOpener {
  public:
    explicit RecordingOpener(std::optional<std::string> failure = std::nullopt)
        : failure_(std::move(failure)) {}
    std::expected<void, std::string> open(const std::string& url) override {
        // Recorded before the failure is returned, so a refused link is still visible to the test.
        opened.push_back(url);
        if (failure_) return std::unexpected(*failure_);
        return {};
    }
    std::vector<std::string> opened;

  private:
    std::optional<std::string> failure_;
};

TEST(OpenExternalUrl, OpensTheNormalisedLink) {
    RecordingOpener opener;
    // The outer spaces are trimmed, the scheme and host become lower case, an empty path becomes
    // "/", and the inner space is written as %20.
    ASSERT_TRUE(
        open_external_url("  HTTPS://Docs.Mirtolex.COM?topic=sign in ", opener).has_value());
    EXPECT_EQ(opener.opened,
              std::vector<std::string>{"https://docs.mirtolex.com/?topic=sign%20in"});
}

TEST(OpenExternalUrl, RejectsWithTheValidationSentenceAloneAndOpensNothing) {
    RecordingOpener opener;
    EXPECT_EQ(open_external_url("http://example.com", opener).error(),
              "Only https links can be opened, and this one is 'http'.");
    // The dot after "localhost" is the root label of a full domain name, and must not hide that
    // the host is this machine.
    EXPECT_EQ(open_external_url("https://localhost./", opener).error(),
              "That link points at this machine, so it was not opened.");
    // Neither rejected link may have reached the opener.
    EXPECT_TRUE(opener.opened.empty());
}

TEST(OpenExternalUrl, ReportsTheOpenersError) {
    RecordingOpener opener("no browser");
    EXPECT_EQ(open_external_url("https://example.com/", opener).error(),
              "Could not open the link: no browser");
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The desktop's default https handler, in a private set of XDG folders, is a script that
// records what it was asked to open.
TEST(GioUrlOpener, HandsTheLinkToTheDefaultHandler) {
    // The process id keeps runs in parallel from sharing a folder.
    const auto root =
        std::filesystem::temp_directory_path() / ("mzx-opener-" + std::to_string(::getpid()));
    const auto applications = root / "data" / "applications";
    std::filesystem::create_directories(applications);
    std::filesystem::create_directories(root / "config");
    const auto script = root / "record-url.sh";
    const auto record = root / "opened.txt";
    // The script appends its first argument and a newline to the record, so a second launch would
    // add a second line.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << record.string() << "'\n";
    ::chmod(script.c_str(), 0755);
    // GIO replaces %u with the link, and the MimeType line declares the script a handler for
    // https.
    std::ofstream(applications / "mzx-recorder.desktop")
        << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script.string()
        << " %u\nMimeType=x-scheme-handler/https;\n";
    // Makes the recorder the default handler, not just one of the candidates.
    std::ofstream(root / "config" / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=mzx-recorder.desktop\n";
    // The variables are set before GIO is first used here. XDG_DATA_DIRS names a folder that does
    // not exist, so applications installed on the system are not found there.
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("XDG_DATA_DIRS", (root / "none").c_str(), 1);

    platform::GioUrlOpener opener;
    const auto opened = opener.open("https://docs.mirtolex.com/start?x=1");
    ASSERT_TRUE(opened.has_value()) << opened.error();
    // The opener can return before the script has written its line, so the record is polled every
    // 20 ms for up to 10 seconds. The steady clock keeps the limit right if the system time
    // changes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (read_file(record).empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The exact match shows that the link arrived unchanged and was opened once.
    EXPECT_EQ(read_file(record), "https://docs.mirtolex.com/start?x=1\n");
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace mirtolex_console::commands
