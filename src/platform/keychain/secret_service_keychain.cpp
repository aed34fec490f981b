/*
 * Keeps secrets in the desktop's Secret Service through libsecret's blocking calls. Each operation
 * refuses an empty key, starts a Deadline, makes sure there is a session bus, and then makes its
 * one libsecret call with the deadline's cancellable. The service attribute is the same for all
 * items, and the key becomes the account. Errors pass through failure, which frees them and puts a
 * timeout ahead of GLib's own text.
 */
#include "platform/keychain/secret_service_keychain.hpp"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>
#include <libsecret/secret.h>

#include "platform/platform_paths.hpp"

namespace folio_harbor::platform::keychain {
namespace {

// Items are found by the two attributes alone, whatever schema name another tool stored.
const SecretSchema kSchema = {
    "com.corvane.mac",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr};

// A cancellable that is cancelled once the limit passes, so that no call waits for ever on a
// prompt or a stuck bus.
class Deadline {
public:
    // The thread starts in the body, when all members exist, since it uses the mutex, the
    // condition and the flags at once.
    explicit Deadline(std::chrono::milliseconds limit) : cancellable_(g_cancellable_new()) {
        watcher_ = std::thread([this, limit] {
            std::unique_lock lock(mutex_);
            // The predicate covers a wake-up without cause and a destructor that finished before
            // the wait began; false means the limit really passed.
            if (!done_changed_.wait_for(lock, limit, [this] { return done_; })) {
                // Set before the cancel and under the lock, so a caller whose call was cancelled
                // here finds timed_out true.
                timed_out_ = true;
                g_cancellable_cancel(cancellable_);
            }
        });
    }
    ~Deadline() {
        {
            // Changing the flag under the lock keeps the watcher from missing the notification
            // between its check and its sleep.
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        done_changed_.notify_all();
        // The watcher may still be using the cancellable, so it is joined before the reference is
        // dropped. Thanks to the notification the join does not wait out the limit.
        watcher_.join();
        g_object_unref(cancellable_);
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    [[nodiscard]] GCancellable* cancellable() const { return cancellable_; }
    [[nodiscard]] bool timed_out() {
        const std::lock_guard lock(mutex_);
        return timed_out_;
    }

private:
    GCancellable* cancellable_;
    std::mutex mutex_;
    std::condition_variable done_changed_;
    bool done_ = false;
    bool timed_out_ = false;
    std::thread watcher_;
};

// Takes over the error and frees it; the caller must not use it again. A null error is allowed.
PlatformError failure(GError* error, Deadline& deadline) {
    std::string text;
    if (deadline.timed_out())
        text = "the keychain did not answer in time";
    else if (error != nullptr)
        text = fmt::format("{} ({})", error->message != nullptr ? error->message : "unknown error", error->code);
    else
        text = "unknown error";
    if (error != nullptr) g_error_free(error);
    return PlatformError::keychain(std::move(text));
}

// The session bus is looked for once per process: without one, every later call fails at once
// with the first attempt's error instead of trying (and warning) again. A bus that did not answer
// in time is tried again on the next call.
std::optional<PlatformError> missing_session_bus(Deadline& deadline) {
    // Held during the connection attempt, so that simultaneous first calls do not each try at the
    // same time.
    static std::mutex mutex;
    static bool found = false;
    static std::optional<PlatformError> missing;
    const std::lock_guard lock(mutex);
    // Never set back: a bus lost later shows as an error of the libsecret call itself.
    if (found) return std::nullopt;
    if (missing) return missing;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.cancellable(), &error);
    if (bus != nullptr) {
        g_object_unref(bus);  // GLib keeps the connection for the process
        found = true;
        return std::nullopt;
    }
    const bool lasting = !deadline.timed_out();
    PlatformError failed = failure(error, deadline);
    if (lasting) missing = failed;
    return failed;
}

}  // namespace

// The limit holds for each operation, not for the life of the object.
SecretServiceKeychain::SecretServiceKeychain(std::chrono::milliseconds limit) : limit_(limit) {}

std::expected<std::optional<std::string>, PlatformError> SecretServiceKeychain::get(std::string_view key) {
    if (key.empty()) return std::unexpected(PlatformError::empty_key());
    const std::string account(key);
    const std::string service(kBundleIdentifier);
    // One deadline covers both the bus lookup and the libsecret call, so time spent on the first
    // is missing from the second.
    Deadline deadline(limit_);
    if (auto missing = missing_session_bus(deadline)) return std::unexpected(std::move(*missing));
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(&kSchema, deadline.cancellable(), &error, "service",
                                                            service.c_str(), "account", account.c_str(), nullptr);
    // Checked before the value, because a null value means a missing item only when there is no
    // error.
    if (error != nullptr) return std::unexpected(failure(error, deadline));
    if (value == nullptr) return std::optional<std::string>{};
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    std::optional<std::string> text;
    // With the length given, a zero byte inside also fails the check. An empty secret passes and
    // comes back as an empty string, distinct from no item. The text is copied out before the
    // value is released.
    if (g_utf8_validate(bytes, static_cast<gssize>(length), nullptr)) text.emplace(bytes, length);
    secret_value_unref(value);
    if (!text) return std::unexpected(PlatformError::keychain("stored token is not UTF-8"));
    return text;
}

std::expected<void, PlatformError> SecretServiceKeychain::set(std::string_view key, std::string_view value) {
    if (key.empty()) return std::unexpected(PlatformError::empty_key());
    const std::string account(key);
    const std::string service(kBundleIdentifier);
    const std::string label = fmt::format("{} {}", service, account);
    Deadline deadline(limit_);
    if (auto missing = missing_session_bus(deadline)) return std::unexpected(std::move(*missing));
    // Takes the length explicitly, as the view need not end in a zero byte; libsecret makes its
    // own copy.
    SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
    GError* error = nullptr;
    // Storing replaces the item with the same attributes.
    const gboolean stored = secret_password_store_binary_sync(&kSchema, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                              secret, deadline.cancellable(), &error, "service",
                                                              service.c_str(), "account", account.c_str(), nullptr);
    // The store call is synchronous, so the secret is no longer needed whether it succeeded or
    // not.
    secret_value_unref(secret);
    if (!stored || error != nullptr) return std::unexpected(failure(error, deadline));
    return {};
}

std::expected<void, PlatformError> SecretServiceKeychain::remove(std::string_view key) {
    if (key.empty()) return std::unexpected(PlatformError::empty_key());
    const std::string account(key);
    const std::string service(kBundleIdentifier);
    Deadline deadline(limit_);
    if (auto missing = missing_session_bus(deadline)) return std::unexpected(std::move(*missing));
    GError* error = nullptr;
    // FALSE without an error means there was no such item, which is a success.
    secret_password_clear_sync(&kSchema, deadline.cancellable(), &error, "service", service.c_str(), "account",
                               account.c_str(), nullptr);
    // Only the error decides; the call's own result is ignored.
    if (error != nullptr) return std::unexpected(failure(error, deadline));
    return {};
}

}  // namespace folio_harbor::platform::keychain
