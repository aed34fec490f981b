#pragma once

// The error of the account area: a kind with its stable code (the interface maps the code to a
// translation key) and the detail that follows it in the reply. The service's own codes (a
// failed answer, a refused sign-in) are carried as they came.

#include <string>
#include <utility>

namespace folio_harbor::account {

struct AccountError {
    enum class Kind {
        Network,
        Protocol,
        Keychain,
        SignedOut,
        ReauthRequired,
        ReauthOtherAccount,
        Suspended,
        Server,   // "account.server.<service code>"
        Refused,  // "account.<reason>": the service takes no new account
        Busy,
        Browser,
        Listener,
        Random,
        Cancelled,
        Timeout,
        SignInFailed,
        BadName,
        BadNotice,
        BadRequest,
    };

    Kind kind = Kind::Protocol;
    std::string detail;
    std::string service_code;  // Server and Refused

    AccountError() = default;
    AccountError(Kind kind, std::string detail, std::string service_code = {})
        : kind(kind), detail(std::move(detail)), service_code(std::move(service_code)) {}

    [[nodiscard]] std::string code() const;

    friend bool operator==(const AccountError&, const AccountError&) = default;
};

}  // namespace folio_harbor::account
