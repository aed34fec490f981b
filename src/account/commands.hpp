#pragma once

// What the account commands share: the call context on the service address, the browser
// opener, and the process-wide sign-in guard and cancel flag.

#include <atomic>
#include <expected>
#include <string>
#include <string_view>

#include "account/flows.hpp"

namespace folio_harbor::account::commands {

// True while a browser sign-in runs.
extern std::atomic<bool> SIGNING_IN;
// Raised by the cancel command; cleared when a sign-in starts.
[[nodiscard]] std::atomic<bool>& cancel_flag();

// The context on the service address and the process-wide keychain.
[[nodiscard]] std::expected<flows::Ctx, std::string> ctx();
// Starts the desktop's opener with the address and does not wait; "account.browser: …".
[[nodiscard]] std::expected<void, std::string> open_in_browser(std::string_view address);
// The sign-in under the guard; a second one while one waits fails with "account.busy: …".
[[nodiscard]] std::expected<flows::AccountRef, std::string> browser_sign_in(const flows::Ctx& ctx,
                                                                            const std::string& language);

}  // namespace folio_harbor::account::commands
