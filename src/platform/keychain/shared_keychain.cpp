/*
 * Puts a map in front of a wrapped provider. Reads try the map first under its own short lock; a
 * miss, and every write or removal, queues on the write lock, calls the provider and then brings
 * the map in line with the outcome. A failed read is not cached, so the next one asks again.
 */
#include "platform/keychain/shared_keychain.hpp"

#include "platform/keychain/secret_service_keychain.hpp"

namespace folio_harbor::platform::keychain {

SharedKeychain::SharedKeychain(std::unique_ptr<KeychainProvider> inner) : inner_(std::move(inner)) {}

SharedKeychain::Known SharedKeychain::known(std::string_view key) const {
    const std::lock_guard lock(cache_mutex_);
    const auto found = cache_.find(std::string(key));
    if (found == cache_.end()) return std::nullopt;
    // The stored optional is wrapped once more: a key cached as absent comes back as a filled
    // outer optional around an empty one, unlike an uncached key.
    return found->second;
}

void SharedKeychain::remember(std::string_view key, std::optional<std::string> value) {
    const std::lock_guard lock(cache_mutex_);
    cache_.insert_or_assign(std::string(key), std::move(value));
}

void SharedKeychain::forget(std::string_view key) {
    const std::lock_guard lock(cache_mutex_);
    cache_.erase(std::string(key));
}

std::expected<std::optional<std::string>, PlatformError> SharedKeychain::get(std::string_view key) {
    if (key.empty()) return std::unexpected(PlatformError::empty_key());
    if (Known cached = known(key)) return std::move(*cached);
    const std::lock_guard lock(write_lock_);
    // Another thread may have filled the entry while this one waited.
    if (Known cached = known(key)) return std::move(*cached);
    auto read = inner_->get(key);
    if (read) remember(key, *read);
    return read;
}

std::expected<void, PlatformError> SharedKeychain::set(std::string_view key, std::string_view value) {
    if (key.empty()) return std::unexpected(PlatformError::empty_key());
    const std::lock_guard lock(write_lock_);
    // The read-back stays under the same lock, so no other call made here can change the key in
    // between. Its own error is dropped; the caller sees only the write's result.
    auto written = inner_->set(key, value);
    if (auto back = inner_->get(key))
        remember(key, std::move(*back));
    else
        forget(key);
    return written;
}

std::expected<void, PlatformError> SharedKeychain::remove(std::string_view key) {
    if (key.empty()) return std::unexpected(PlatformError::empty_key());
    const std::lock_guard lock(write_lock_);
    // After a failure it is unknown whether the item is still there, so the entry is dropped and
    // the next get asks the provider.
    auto removed = inner_->remove(key);
    if (removed)
        remember(key, std::nullopt);
    else
        forget(key);
    return removed;
}

KeychainHandle shared_keychain() {
    static const KeychainHandle shared = std::make_shared<SharedKeychain>(std::make_unique<SecretServiceKeychain>());
    return shared;
}

}  // namespace folio_harbor::platform::keychain
