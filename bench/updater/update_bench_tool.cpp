// The updater's verification and staging as one command each, for bench/updater/updater.bench.ts:
//   mzx-update-bench verify <configured key> <file> <signature file> <version>
//   mzx-update-bench stage <port> <ca file> <configured key> <prefix>
// stage checks https://download.mirtolex.com/desktop/latest.json, routed to 127.0.0.1:<port>,
// and installs into <prefix>, which holds versions/0.13.0 and "current".
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "updater/minisign.h"
#include "updater/package_updater.h"

namespace {

using namespace mirtolex_console::updater;

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int fail(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
}

int verify(char** args) {
    auto key = PublicKey::from_configured(args[0]);
    if (!key) return fail(key.error());
    auto signature = Signature::parse(read_file(args[2]));
    if (!signature) return fail(signature.error());
    auto verified = verify_file(*key, *signature, args[3], args[1]);
    return verified ? 0 : fail(verified.error());
}

int stage(char** args) {
    const std::string prefix = args[3];
    auto plugin = PackageUpdater::make(
        {"https://download.mirtolex.com/desktop/latest.json", args[2], "0.13.0"},
        UpdateTransport::for_tests(
            {read_file(args[1]), {std::string("download.mirtolex.com:443:127.0.0.1:") + args[0]}}),
        InstallLayout::of_executable(prefix + "/versions/0.13.0/mirtolex-console"),
        StopFlag{});  // a one-shot stage: nothing stops it
    if (!plugin) return fail(plugin.error());
    auto update = (*plugin)->check();
    if (!update || !*update) return fail(update ? "no update" : update.error());
    auto package = (*plugin)->download(**update);
    if (!package) return fail(package.error());
    auto installed = (*plugin)->install(std::move(*package));
    return installed ? 0 : fail(installed.error());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "verify" && argc == 6) return verify(argv + 2);
    if (mode == "stage" && argc == 6) return stage(argv + 2);
    return fail("usage: mzx-update-bench verify|stage …");
}
