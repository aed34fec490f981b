/*
 * Answers get, set and remove from a map, with one mutex guarding the items, the counts and the
 * refusal texts. Each of the three refuses an empty key, takes the lock, counts itself, fails if a
 * text is set for its kind, and only then touches the map.
 */
#include "platform/keychain/memory_keychain.hpp"

namespace folio_harbor::platform::keychain {

std::expected<std::optional<std::string>, PlatformError> MemoryKeychain::get(std::string_view key) {
    if (key.empty()) return std::unexpected(PlatformError::empty_key());
    const std::lock_guard lock(mutex_);
    // Counted before the refusal, so refused calls show in the counts; calls with an empty key do
    // not.
    ++counts_.gets;
    if (fail_get_) return std::unexpected(PlatformError::keychain(*fail_get_));
    const auto found = items_.find(key);
    if (found == items_.end()) return std::optional<std::string>{};
    return std::optional<std::string>{found->second};
}

std::expected<void, PlatformError> MemoryKeychain::set(std::string_view key, std::string_view value) {
    if (key.empty()) return std::unexpected(PlatformError::empty_key());
    const std::lock_guard lock(mutex_);
    ++counts_.sets;
    if (fail_set_) return std::unexpected(PlatformError::keychain(*fail_set_));
    items_.insert_or_assign(std::string(key), std::string(value));
    return {};
}

std::expected<void, PlatformError> MemoryKeychain::remove(std::string_view key) {
    if (key.empty()) return std::unexpected(PlatformError::empty_key());
    const std::lock_guard lock(mutex_);
    ++counts_.removes;
    if (fail_remove_) return std::unexpected(PlatformError::keychain(*fail_remove_));
    if (const auto found = items_.find(key); found != items_.end()) items_.erase(found);
    return {};
}

// Skips the key check and the refusals, so it works while fail_sets is in force.
void MemoryKeychain::seed(std::string key, std::string value) {
    const std::lock_guard lock(mutex_);
    items_.insert_or_assign(std::move(key), std::move(value));
}

std::map<std::string, std::string> MemoryKeychain::items() const {
    const std::lock_guard lock(mutex_);
    // Copied element by element, because the inner map has another comparator type.
    return {items_.begin(), items_.end()};
}

MemoryKeychain::Counts MemoryKeychain::counts() const {
    const std::lock_guard lock(mutex_);
    return counts_;
}

// nullopt lets gets succeed again; the items are untouched meanwhile.
void MemoryKeychain::fail_gets(std::optional<std::string> text) {
    const std::lock_guard lock(mutex_);
    fail_get_ = std::move(text);
}

void MemoryKeychain::fail_sets(std::optional<std::string> text) {
    const std::lock_guard lock(mutex_);
    fail_set_ = std::move(text);
}

void MemoryKeychain::fail_removes(std::optional<std::string> text) {
    const std::lock_guard lock(mutex_);
    fail_remove_ = std::move(text);
}

}  // namespace folio_harbor::platform::keychain
