/*
 * Gives the updater tests a local update host and a throwaway install to update. UpdateHost steers
 * the host through control requests and supplies the transport settings that lead to it;
 * InstalledPrefix builds the folder tree on disk and removes it again. host_setup joins the two
 * into an UpdaterSetup that uses the real PackageUpdater, so tests can compare `tree` before and
 * after a run and read `log` for the requests made.
 */
#include "updater/tests/host_support.h"

#include <openssl/evp.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "auth/hardened_transport.h"
#include "updater/package_updater.h"

namespace mirtolex_console::updater::testing {

namespace fs = std::filesystem;

namespace {

std::string required_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value) throw std::runtime_error(std::string(name) + " is not set");
    return value;
}

// Reads in binary mode, so the bytes are unchanged for hashing. A file that can't be opened gives
// empty text, not an exception.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

// Built on first use, which reads the environment and contacts the host, so both must be ready by
// then; a failure throws from this call.
UpdateHost& UpdateHost::shared() {
    static UpdateHost host;
    return host;
}

UpdateHost::UpdateHost()
    : port_(required_env("MZX_TEST_UPDATE_PORT")),
      ca_pem_(read_file(required_env("MZX_TEST_UPDATE_CA"))) {
    // `control` uses the port and the CA text, so the key can only be fetched once both members
    // are set.
    configured_key_ = control("key")["configured"].get<std::string>();
}

nlohmann::json UpdateHost::control(const std::string& path, const std::string& body) {
    // The mapping sends connections for the public host name and port 443 to the local port, while
    // the URL keeps its public name and TLS is checked against the test CA.
    auto transport = auth::HardenedTransport::for_tests(
        std::size_t{1} << 24, {ca_pem_, {"download.mirtolex.com:443:127.0.0.1:" + port_}});
    if (!transport) throw std::runtime_error(transport.error());
    auto response =
        transport->execute({"POST", "https://download.mirtolex.com/__test/" + path, {}, body});
    if (!response || response->status != 200)
        throw std::runtime_error("the update host refused /__test/" + path);
    // Each control request must be answered with JSON; any other body throws here.
    return nlohmann::json::parse(response->body);
}

std::vector<std::string> UpdateHost::log() {
    std::vector<std::string> lines;
    for (const auto& entry : control("log"))
        lines.push_back(entry["method"].get<std::string>() + " " +
                        entry["path"].get<std::string>());
    return lines;
}

UpdateTransport::TestSetup UpdateHost::transport_setup() const {
    return {ca_pem_,
            {"download.mirtolex.com:443:127.0.0.1:" + port_},
            std::chrono::seconds(3),
            UpdateTransport::kMaxPackageBytes};
}

InstalledPrefix::InstalledPrefix() {
    // The process id separates test programs running at the same time, and the counter separates
    // several prefixes within one program.
    static std::atomic<int> count{0};
    root_ = fs::temp_directory_path() /
            ("mzx-prefix-" + std::to_string(::getpid()) + "-" + std::to_string(count++));
    // An earlier process with the same id may have left a folder behind.
    fs::remove_all(root_);
    fs::create_directories(root_ / "versions" / "0.13.0");
    // The temporary stream is closed at the end of this statement, so the contents are written out
    // before the mode is set.
    std::ofstream(running_executable()) << "the running version";
    fs::permissions(running_executable(), fs::perms(0755));
    // The link's target is relative, so it is resolved from the prefix root, where the link itself
    // lies.
    fs::create_directory_symlink("versions/0.13.0", root_ / "current");
}

InstalledPrefix::~InstalledPrefix() {
    // The overload with an error code reports a failed removal without throwing, which a
    // destructor must not do.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

fs::path InstalledPrefix::running_executable() const {
    return root_ / "versions" / "0.13.0" / "mirtolex-console";
}

std::map<std::string, std::string> InstalledPrefix::tree() const {
    std::map<std::string, std::string> entries;
    // The iterator doesn't follow folder links by default, so "current" appears as one link and
    // the files behind it are not listed twice.
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
        const std::string name = fs::relative(entry.path(), root_).string();
        // Links are tested first because is_regular_file follows them and would report a link to a
        // file as that file.
        if (entry.is_symlink()) {
            entries[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            // The mode is written in decimal, so 0755 appears as 493.
            entries[name] =
                sha256_of(entry.path()) + " " +
                std::to_string(static_cast<int>(fs::status(entry.path()).permissions()));
        } else {
            entries[name] = "folder";
        }
    }
    return entries;
}

UpdaterSetup host_setup(const InstalledPrefix& prefix, std::string identifier,
                        UpdateTransport::TestSetup transport) {
    return host_setup(prefix, std::move(identifier), std::move(transport),
                      UpdateHost::shared().configured_key());
}

UpdaterSetup host_setup(const InstalledPrefix& prefix, std::string identifier,
                        UpdateTransport::TestSetup transport, std::string configured_key) {
    UpdaterSetup setup;
    setup.identifier = std::move(identifier);
    setup.package_version = "0.13.0";
    setup.retry_interval = std::chrono::hours(1);
    const auto layout = InstallLayout::of_executable(prefix.running_executable());
    const PackageUpdater::Settings settings{kEndpoint, std::move(configured_key), "0.13.0"};
    // Captures copies, because the setup outlives this function. Each call makes a new transport;
    // a failed layout is passed along too and is refused by PackageUpdater::make.
    setup.make_plugin = [settings, layout, transport](StopFlag stop) {
        return PackageUpdater::make(settings, UpdateTransport::for_tests(transport), layout,
                                    std::move(stop));
    };
    return setup;
}

std::string sha256_of(const fs::path& file) {
    const std::string bytes = read_file(file);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of the byte comes first: 0xab gives "a", then "b". SHA-256's 32 bytes
        // become 64 characters.
        text.push_back(hex[digest[i] >> 4]);
        text.push_back(hex[digest[i] & 15]);
    }
    return text;
}

}  // namespace mirtolex_console::updater::testing
