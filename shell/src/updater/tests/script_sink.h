#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/app_handle.h"

namespace mirtolex_console::updater::testing {

// An application whose window "main" records the script lines evaluated in it, from any thread.
class ScriptSink final : public platform::AppHandle {
  public:
    class Window final : public platform::WindowHandle {
      public:
        explicit Window(ScriptSink& sink) : sink_(sink) {}
        std::expected<void, std::string> unminimize() override { return {}; }
        std::expected<void, std::string> show() override { return {}; }
        std::expected<void, std::string> set_focus() override { return {}; }
        std::expected<void, std::string> start_dragging() override { return {}; }
        void evaluate_script(const std::string& script) override {
            std::scoped_lock lock(sink_.mutex_);
            sink_.lines_.push_back(script);
            sink_.changed_.notify_all();
        }

      private:
        ScriptSink& sink_;
    };

    // The states go first: the updater's threads write into the lines until they end.
    ~ScriptSink() override { state_.clear(); }
    platform::WindowHandle* window(std::string_view label) override {
        return label == "main" && has_window ? &window_ : nullptr;
    }
    invoke::ManagedState& state() override { return state_; }
    void set_badge_count(std::optional<std::int64_t>) override {}
    std::optional<std::vector<std::string>> current_deep_links() const override { return {}; }
    void emit(std::string_view, const nlohmann::json&) override {}

    std::vector<std::string> lines() const {
        std::scoped_lock lock(mutex_);
        return lines_;
    }
    // The lines once there are `count`, or what there is after `limit`.
    std::vector<std::string> wait_for(std::size_t count,
                                      std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, limit, [&] { return lines_.size() >= count; });
        return lines_;
    }

    bool has_window = true;

  private:
    Window window_{*this};
    invoke::ManagedState state_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
};

// The event lines the updater writes.
inline std::string status_line(const std::string& detail) {
    return R"(window.dispatchEvent(new CustomEvent("mzx:update-status", { detail: )" + detail +
           " }))";
}
inline std::string ready_line(const std::string& version) {
    return R"(window.dispatchEvent(new CustomEvent("mzx:update-ready", { detail: ")" + version +
           "\" }))";
}

}  // namespace mirtolex_console::updater::testing
