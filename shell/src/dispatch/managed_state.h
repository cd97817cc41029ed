#pragma once

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace mirtolex_console::dispatch {

// Process-wide states that commands receive besides the page's arguments (`AuthState`,
// `StagedUpdate`, …), one object per type, registered by the setup hook and kept to the end.
class ManagedState {
  public:
    // Registers a state; a second registration of the same type keeps the first.
    template <typename T, typename... Args>
    T& manage(Args&&... args) {
        std::scoped_lock lock(mutex_);
        auto [slot, inserted] = states_.try_emplace(std::type_index(typeid(T)));
        if (inserted) slot->second = std::make_shared<T>(std::forward<Args>(args)...);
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
};

}  // namespace mirtolex_console::dispatch
