#pragma once

// A keychain in memory, for tests: counts its calls and can be told to refuse them.

#include <map>
#include <mutex>
#include <string>

#include "platform/keychain/keychain_provider.hpp"

namespace folio_harbor::platform::keychain {

class MemoryKeychain final : public KeychainProvider {
public:
    struct Counts {
        int gets = 0;
        int sets = 0;
        int removes = 0;
    };

    [[nodiscard]] std::expected<std::optional<std::string>, PlatformError> get(std::string_view key) override;
    [[nodiscard]] std::expected<void, PlatformError> set(std::string_view key, std::string_view value) override;
    [[nodiscard]] std::expected<void, PlatformError> remove(std::string_view key) override;

    // Puts an item in place without counting a call.
    void seed(std::string key, std::string value);
    [[nodiscard]] std::map<std::string, std::string> items() const;
    [[nodiscard]] Counts counts() const;
    // While set, the calls of that kind fail with this keychain error text.
    void fail_gets(std::optional<std::string> text);
    void fail_sets(std::optional<std::string> text);
    void fail_removes(std::optional<std::string> text);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string, std::less<>> items_;
    Counts counts_;
    std::optional<std::string> fail_get_, fail_set_, fail_remove_;
};

}  // namespace folio_harbor::platform::keychain
