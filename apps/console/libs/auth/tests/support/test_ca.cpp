/*
 * Creates a temporary folder with a test CA and a server certificate by running the openssl
 * command. Signing comes last because it reads what the earlier steps leave there: the extension
 * file, the CA pair and the server's request. The destructor removes the folder and everything in
 * it.
 */
#include "test_ca.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace mirtolex_console::auth::testing_support {
namespace {

void run(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("failed: " + command);
}

}  // namespace

TestCa::TestCa(const std::vector<std::string>& server_names) {
    // mkdtemp overwrites the X's in place with a unique suffix, so it needs a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "mzx-test-ca-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    const std::string dir = folder_.string();
    std::string alt_names;
    for (const auto& name : server_names)
        alt_names +=
            (alt_names.empty() ? "" : ",") + (name.starts_with("IP:") ? name : "DNS:" + name);
    // The stream is a temporary, so the file is flushed and closed before openssl reads it.
    std::ofstream(folder_ / "server.ext") << "subjectAltName=" << alt_names << "\n"
                                          << "extendedKeyUsage=serverAuth\n";
    const std::string ec = "-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    run("openssl req -x509 " + ec + " -days 2 -subj '/CN=Mirtolex Test CA' -keyout " + dir +
        "/ca.key -out " + dir + "/ca.pem");
    run("openssl req " + ec + " -subj '/CN=test server' -keyout " + dir + "/server.key -out " +
        dir + "/server.csr");
    run("openssl x509 -req -in " + dir + "/server.csr -CA " + dir + "/ca.pem -CAkey " + dir +
        "/ca.key -CAcreateserial -days 2 -extfile " + dir + "/server.ext -out " + dir +
        "/server.pem");
}

TestCa::~TestCa() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

std::string TestCa::ca_pem() const {
    std::ifstream in(ca_file());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace mirtolex_console::auth::testing_support
