/*
 * Hands closures to a dedicated thread that runs a GLib main loop, and keeps the list of calls
 * still waiting for an answer. A call is admitted before its work is posted and released once it
 * is answered; one mutex guards the list and the closed flag. Closing fails the waiting calls,
 * then cancels them on the loop's thread, ends the loop and joins.
 */
#include "platform/linux/keychain_thread.h"

#include <fmt/format.h>

#include <algorithm>

#include "diagnostics/thread_identity.h"

namespace mirtolex_console::platform::linux_libsecret {

namespace {

gboolean run_work(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

// GLib calls this when it drops the source, whether or not run_work ran, so unrun work is freed
// too.
void delete_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

KeychainThread::Pending::Pending() : cancellable(g_cancellable_new()) {}

KeychainThread::Pending::~Pending() { g_object_unref(cancellable); }

KeychainThread::KeychainThread(std::chrono::milliseconds deadline)
    : deadline_(deadline), context_(g_main_context_new()), loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this] {
        diagnostics::prepare_current_thread("keychain");
        // libsecret's calls finish in the context that is the thread's default when they start.
        g_main_context_push_thread_default(context_);
        g_main_loop_run(loop_);
        g_main_context_pop_thread_default(context_);
    });
}

KeychainThread::~KeychainThread() {
    close();
    g_main_loop_unref(loop_);
    // Work posted after the loop ended is dropped with the context, unrun.
    g_main_context_unref(context_);
}

void KeychainThread::post(std::function<void()> work) {
    // From another thread the work is queued, even before the loop starts; on the keychain thread
    // itself, GLib runs it at once, inside this call.
    g_main_context_invoke_full(context_, G_PRIORITY_DEFAULT, run_work,
                               new std::function<void()>(std::move(work)), delete_work);
}

bool KeychainThread::admit(const std::shared_ptr<Pending>& pending) {
    std::scoped_lock lock(calls_mutex_);
    // Testing and adding under one lock means a call is either refused or in the list that `close`
    // copies.
    if (closed_) return false;
    calls_.push_back(pending);
    return true;
}

void KeychainThread::release(const std::shared_ptr<Pending>& pending, bool timed_out) {
    {
        std::scoped_lock lock(calls_mutex_);
        std::erase(calls_, pending);
    }
    if (timed_out) post([pending] { g_cancellable_cancel(pending->cancellable); });
}

KeychainError KeychainThread::timed_out_error() const {
    // The cast drops the fraction: a deadline of 1500 ms gives 1 and the singular "second".
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(deadline_).count();
    return {KeychainError::Kind::Other,
            fmt::format("the keychain did not answer within {} second{} (its unlock prompt may be "
                        "waiting for the user)",
                        seconds, seconds == 1 ? "" : "s")};
}

KeychainError KeychainThread::closed_error() {
    return {KeychainError::Kind::Other, "the keychain was closed because the program is ending"};
}

void KeychainThread::close() {
    std::vector<std::shared_ptr<Pending>> waiting;
    {
        std::scoped_lock lock(calls_mutex_);
        // A second close, such as the destructor's after an explicit one, ends here.
        if (closed_) return;
        closed_ = true;
        waiting = calls_;
    }
    for (const auto& pending : waiting) pending->fail(closed_error());
    // Cancelling dismisses the prompts the calls may have raised, so none outlives the program;
    // the dismissals are sent before the loop ends.
    post([this, waiting] {
        for (const auto& pending : waiting) g_cancellable_cancel(pending->cancellable);
        if (!waiting.empty()) {
            if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
                g_dbus_connection_flush_sync(bus, nullptr, nullptr);
                g_object_unref(bus);
            }
        }
        // Quitting from posted work matters when `close` comes before the thread has entered the
        // loop: g_main_loop_run would undo a quit made earlier, and the join would then never
        // return.
        g_main_loop_quit(loop_);
    });
    if (thread_.joinable()) thread_.join();
}

}  // namespace mirtolex_console::platform::linux_libsecret
