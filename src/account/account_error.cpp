/*
 * Gives each error kind a dotted code under "account."; detail never enters the result, so it can
 * change without changing the code.
 */
#include "account/account_error.hpp"

namespace folio_harbor::account {

std::string AccountError::code() const {
    switch (kind) {
        case Kind::Network: return "account.network";
        case Kind::Protocol: return "account.protocol";
        case Kind::Keychain: return "account.keychain";
        case Kind::SignedOut: return "account.signed_out";
        case Kind::ReauthRequired: return "account.reauth_required";
        case Kind::ReauthOtherAccount: return "account.reauth_other_account";
        case Kind::Suspended: return "account.suspended";
        // The extra "server." segment keeps the service's words apart from the fixed codes: a
        // service code "timeout" gives "account.server.timeout", not "account.timeout".
        case Kind::Server: return "account.server." + service_code;
        case Kind::Refused: return "account." + service_code;
        case Kind::Busy: return "account.busy";
        case Kind::Browser: return "account.browser";
        case Kind::Listener: return "account.listener";
        case Kind::Random: return "account.random";
        case Kind::Cancelled: return "account.cancelled";
        case Kind::Timeout: return "account.timeout";
        case Kind::SignInFailed: return "account.sign_in_failed";
        case Kind::BadName: return "account.bad_name";
        case Kind::BadNotice: return "account.bad_notice";
        case Kind::BadRequest: return "account.bad_request";
    }
    // Reached only if kind holds a value outside the enumerators. With no default in the switch,
    // compilers can warn when a new Kind lacks a case.
    return "account.protocol";
}

}  // namespace folio_harbor::account
