#pragma once

// The registry of shared state objects: each object is registered once, at start, under its
// own type, and lives until the process ends. Command wrappers look objects up by type.
// The registry's lock is held only while an object is added or found; each object guards
// its own contents.

#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace folio_harbor::commands {

class StateRegistry {
public:
    StateRegistry() = default;
    StateRegistry(const StateRegistry&) = delete;
    StateRegistry& operator=(const StateRegistry&) = delete;

    // Registers `object` under T. Returns false (and keeps the first object) when a T is
    // already registered or `object` is empty.
    template <class T>
    bool manage(std::shared_ptr<T> object) {
        if (!object) return false;
        std::lock_guard lock(mutex_);
        return objects_.try_emplace(std::type_index(typeid(T)), std::move(object)).second;
    }

    // Builds a T from `args` and registers it; false when a T is already registered.
    template <class T, class... Args>
    bool emplace(Args&&... args) {
        return manage(std::make_shared<T>(std::forward<Args>(args)...));
    }

    // The registered T, or nullptr. The object stays valid for the registry's life.
    template <class T>
    [[nodiscard]] T* find() const {
        std::lock_guard lock(mutex_);
        const auto it = objects_.find(std::type_index(typeid(T)));
        return it == objects_.end() ? nullptr : static_cast<T*>(it->second.get());
    }

    [[nodiscard]] std::size_t size() const {
        std::lock_guard lock(mutex_);
        return objects_.size();
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

}  // namespace folio_harbor::commands
