#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

// What the shell's platform layer and the command dispatcher both speak: one call from the page,
// its answer, and the process-wide states commands receive.
namespace mirtolex_console::invoke {

using RawBytes = std::vector<std::uint8_t>;

// One call from the page, as the bridge delivers it: named arguments as a JSON object, or raw
// bytes as the body (only `attachment_put` takes those), plus the request headers.
struct InvokeRequest {
    std::string command;
    std::variant<nlohmann::json, RawBytes> payload = nlohmann::json::object();
    std::map<std::string, std::string> headers;
    // Arguments whose text the page sent with a lone UTF-16 surrogate (a character replaced in
    // the payload): a command that takes one refuses the call with the argument's name.
    std::set<std::string> invalid_text_arguments = {};
};

// Replies keep their members in the order the command wrote them.
using ReplyJson = nlohmann::ordered_json;

// What a command answers: a JSON value or raw bytes; a failure is one user-facing sentence.
using CommandValue = std::variant<ReplyJson, RawBytes>;
using CommandResult = std::expected<CommandValue, std::string>;

// Answers one call; may be called on any thread (the bridge moves it to the main thread).
using Responder = std::function<void(CommandResult)>;

// Process-wide states that commands receive besides the page's arguments (`AuthState`,
// `StagedUpdate`, …), one object per type, registered by the setup hook and kept to the end.
// They go newest first, so a state can rely on those registered before it while it winds down.
class ManagedState {
  public:
    ManagedState() = default;
    ManagedState(const ManagedState&) = delete;
    ManagedState& operator=(const ManagedState&) = delete;
    ~ManagedState() { clear(); }

    // Ends every state, newest first; an owner calls it before taking down what states use.
    void clear() {
        for (auto type = order_.rbegin(); type != order_.rend(); ++type) {
            std::shared_ptr<void> state;
            {
                std::scoped_lock lock(mutex_);
                state = std::move(states_.at(*type));
                states_.erase(*type);
            }
            state.reset();  // outside the lock: a state may still look others up as it ends
        }
        order_.clear();
    }

    // Registers a state; a second registration of the same type keeps the first.
    template <typename T, typename... Args>
    T& manage(Args&&... args) {
        std::scoped_lock lock(mutex_);
        auto [slot, inserted] = states_.try_emplace(std::type_index(typeid(T)));
        if (inserted) {
            slot->second = std::make_shared<T>(std::forward<Args>(args)...);
            order_.push_back(slot->first);
        }
        return *static_cast<T*>(slot->second.get());
    }

    // The registered state, or nullptr before it is registered.
    template <typename T>
    T* find() const {
        std::scoped_lock lock(mutex_);
        auto slot = states_.find(std::type_index(typeid(T)));
        return slot == states_.end() ? nullptr : static_cast<T*>(slot->second.get());
    }

  private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
    std::vector<std::type_index> order_;
};

}  // namespace mirtolex_console::invoke
