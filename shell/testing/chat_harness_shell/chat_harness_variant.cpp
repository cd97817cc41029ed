#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "shell_variant.h"

namespace mirtolex_console {

namespace {

// The stand-ins listen on ephemeral loopback ports.
constexpr std::string_view loopback_sources = " https://127.0.0.1:* ws://127.0.0.1:*";
constexpr std::string_view connect_directive = "connect-src ";

std::string widen_connect_sources(std::string policy) {
    const auto start = policy.find(connect_directive);
    // A policy without the directive is returned unchanged.
    if (start == std::string::npos) return policy;
    // The last directive may lack a semicolon, in which case the sources go at the very end of the
    // policy.
    auto end = policy.find(';', start);
    if (end == std::string::npos) end = policy.size();
    policy.insert(end, loopback_sources);
    return policy;
}

}  // namespace

platform::ShellSettings shell_variant_settings(platform::ShellSettings settings) {
    // The original lookup is moved into the lambda, which then owns it and calls it for each path.
    settings.pages = [inner = std::move(settings.pages)](std::string_view path) {
        auto resource = inner(path);
        if (resource && resource->content_security_policy) {
            resource->content_security_policy =
                widen_connect_sources(std::move(*resource->content_security_policy));
        }
        return resource;
    };
    // The control-plane stand-in's certificate, written by the test that launches this shell.
    if (const char* file = std::getenv("MZX_TEST_TRUSTED_CERTIFICATE")) {
        std::ifstream in(file);
        std::stringstream pem;
        pem << in.rdbuf();
        if (!pem.str().empty())
            settings.trusted_test_certificates.push_back({"127.0.0.1", pem.str()});
    }
    return settings;
}

}  // namespace mirtolex_console
