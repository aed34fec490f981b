#pragma once

// What the account commands share: the call context on the service address and the host's
// account state, the browser opener, and the guarded sign-in.

#include <atomic>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "account/flows.hpp"

namespace folio_harbor::account::commands {

// The context on the service address, the process-wide keychain and the host's account state.
[[nodiscard]] std::expected<flows::Ctx, AccountError> ctx(std::shared_ptr<runtime::AccountState> state);
// Starts the desktop's opener with the address and does not wait; "account.browser: …".
[[nodiscard]] std::expected<void, AccountError> open_in_browser(std::string_view address);
// The sign-in under the guard; a second one while one waits fails with "account.busy: …".
[[nodiscard]] std::expected<flows::AccountRef, AccountError> browser_sign_in(const flows::Ctx& ctx,
                                                                             const std::string& language);

}  // namespace folio_harbor::account::commands
