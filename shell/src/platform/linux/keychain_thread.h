#pragma once

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/keychain.h"

namespace mirtolex_console::platform::linux_libsecret {

// Where every Secret Service call of one keychain starts and finishes: a thread of its own that
// runs a GLib main context, so libsecret's asynchronous calls never hold the caller. A caller
// waits for its answer up to the deadline; a call that misses it is answered as timed out and
// cancelled (libsecret then dismisses its prompt), and whatever libsecret reports later is
// dropped, so the calls behind it go on. `close` answers every waiting call at once and refuses
// new ones: the process is ending.
class KeychainThread {
  public:
    explicit KeychainThread(std::chrono::milliseconds deadline);
    ~KeychainThread();
    KeychainThread(const KeychainThread&) = delete;
    KeychainThread& operator=(const KeychainThread&) = delete;

    template <typename T>
    using Answer = std::expected<T, KeychainError>;
    template <typename T>
    using Done = std::function<void(Answer<T>)>;

    // Runs `start` on the thread with the call's cancellable; `start` arranges for `done` to be
    // called there with the answer. Waits until it is, the deadline passes or the thread closes.
    template <typename T>
    Answer<T> call(std::function<void(GCancellable*, Done<T>)> start);

    // Runs `work` on the thread later, without waiting (to release what was made there).
    void post(std::function<void()> work);

    void close();

    std::chrono::milliseconds deadline() const { return deadline_; }

  private:
    // One waiting call; the first answer wins, later ones are dropped.
    struct Pending {
        Pending();
        virtual ~Pending();
        virtual void fail(KeychainError error) = 0;
        std::mutex mutex;
        std::condition_variable answered;
        GCancellable* cancellable;
    };
    template <typename T>
    struct TypedPending final : Pending {
        std::optional<Answer<T>> answer;
        void settle(Answer<T> value) {
            {
                std::scoped_lock lock(mutex);
                if (answer) return;
                answer = std::move(value);
            }
            answered.notify_all();
        }
        void fail(KeychainError error) override { settle(std::unexpected(std::move(error))); }
    };

    bool admit(const std::shared_ptr<Pending>& pending);
    // Forgets a call that has its answer; one that timed out is cancelled on the thread.
    void release(const std::shared_ptr<Pending>& pending, bool timed_out);
    KeychainError timed_out_error() const;
    static KeychainError closed_error();

    std::chrono::milliseconds deadline_;
    GMainContext* context_;
    GMainLoop* loop_;
    std::thread thread_;
    std::mutex calls_mutex_;  // guards calls_ and closed_
    std::vector<std::shared_ptr<Pending>> calls_;
    bool closed_ = false;
};

template <typename T>
KeychainThread::Answer<T> KeychainThread::call(std::function<void(GCancellable*, Done<T>)> start) {
    auto pending = std::make_shared<TypedPending<T>>();
    if (!admit(pending)) return std::unexpected(closed_error());
    post([pending, start = std::move(start)] {
        start(pending->cancellable,
              [pending](Answer<T> value) { pending->settle(std::move(value)); });
    });
    std::unique_lock lock(pending->mutex);
    const bool in_time =
        pending->answered.wait_for(lock, deadline_, [&] { return pending->answer.has_value(); });
    if (!in_time) pending->answer = std::unexpected(timed_out_error());
    Answer<T> answer = std::move(*pending->answer);
    lock.unlock();
    release(pending, !in_time);
    return answer;
}

}  // namespace mirtolex_console::platform::linux_libsecret
