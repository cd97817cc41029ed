/*
 * Runs a Python child process as the Secret Service, steers it through its standard input and
 * follows it through its standard output. A reader thread appends the output lines to lines_ under
 * mutex_ and wakes the waiters. Start-up, steer and called all wait by counting matching lines,
 * and lines are never dropped, so counts cover the peer's whole life.
 */
#include "secret_service_peer.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace mirtolex_console::secure_storage::testing {

namespace {

// One private bus for the whole process: libsecret keeps the process's connection to it to the
// end, so it can neither be taken down (that waits for the connection) nor replaced. GLib's
// watcher ends the daemon with the process.
void start_process_bus() {
    static GTestDBus* const bus = [] {
        GTestDBus* made = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(made);  // points DBUS_SESSION_BUS_ADDRESS at it, for us and the peers
        return made;
    }();
    (void)bus;
}

}  // namespace

SecretServicePeer::SecretServicePeer(std::string_view mode) {
    // Must come before the spawn, since the child inherits the bus address from the environment.
    start_process_bus();
    const std::string mode_text(mode);
    GError* error = nullptr;
    peer_ = g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE |
                                                           G_SUBPROCESS_FLAGS_STDOUT_PIPE),
                             &error, "/usr/bin/python3", MZX_SECRET_SERVICE_PEER, mode_text.c_str(),
                             nullptr);
    if (peer_ == nullptr) {
        const std::string why = error ? error->message : "unknown";
        g_clear_error(&error);
        throw std::runtime_error("the Secret Service peer did not start: " + why);
    }
    GDataInputStream* lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(peer_));
    reader_ = std::thread([this, lines] {
        for (;;) {
            // Null means the end of the output or a read error; either ends the thread.
            gchar* line = g_data_input_stream_read_line_utf8(lines, nullptr, nullptr, nullptr);
            if (line == nullptr) break;
            {
                std::scoped_lock lock(mutex_);
                lines_.emplace_back(line);
            }
            g_free(line);
            grew_.notify_all();
        }
        g_object_unref(lines);
    });
    // Waiting here keeps a test from calling the service before it owns its bus name.
    if (!wait_for_line(R"("ready": true)", 1, std::chrono::seconds(60))) {
        throw std::runtime_error("the Secret Service peer did not take its name");
    }
}

SecretServicePeer::~SecretServicePeer() {
    // Its standard input closing ends it; its output then ends the reader.
    g_output_stream_close(g_subprocess_get_stdin_pipe(peer_), nullptr, nullptr);
    g_subprocess_wait(peer_, nullptr, nullptr);
    if (reader_.joinable()) reader_.join();
    g_object_unref(peer_);
}

void SecretServicePeer::steer(std::string_view line) {
    const std::string text = std::string(line) + "\n";
    int times = 0;
    {
        std::scoped_lock lock(mutex_);
        const std::string answer = fmt::format(R"({{"steered": "{}"}})", line);
        // Answers to the same command look alike, so the wait is for one more than so far: a
        // second "lock" waits for two. Counting after the write could take a quick answer for an
        // old one.
        times = static_cast<int>(std::ranges::count(lines_, answer)) + 1;
    }
    g_output_stream_write_all(g_subprocess_get_stdin_pipe(peer_), text.data(), text.size(), nullptr,
                              nullptr, nullptr);
    if (!wait_for_line(fmt::format(R"({{"steered": "{}"}})", line), times,
                       std::chrono::seconds(60))) {
        throw std::runtime_error("the Secret Service peer did not take " + std::string(line));
    }
}

bool SecretServicePeer::called(std::string_view method, int times, std::chrono::seconds timeout) {
    // The fragment stops after the method's closing quote, so further fields may follow, yet a
    // longer method name does not match.
    return wait_for_line(fmt::format(R"({{"call": "{}")", method), times, timeout);
}

bool SecretServicePeer::wait_for_line(std::string_view fragment, int times,
                                      std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate is checked before sleeping, so lines that came earlier count too.
    return grew_.wait_for(lock, timeout, [&] {
        return std::ranges::count_if(lines_, [&](const std::string& line) {
                   return line.find(fragment) != std::string::npos;
               }) >= times;
    });
}

}  // namespace mirtolex_console::secure_storage::testing
