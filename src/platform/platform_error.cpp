/*
 * Builds the two kinds of keychain error and renders them as text; only the Keychain kind carries
 * a detail, which its message appends to a fixed prefix.
 */
#include "platform/platform_error.hpp"

namespace folio_harbor::platform {

PlatformError PlatformError::empty_key() { return PlatformError(Kind::EmptyKey, {}); }

PlatformError PlatformError::keychain(std::string text) { return PlatformError(Kind::Keychain, std::move(text)); }

std::string PlatformError::message() const {
    switch (kind_) {
        case Kind::EmptyKey: return "credential key cannot be empty";
        case Kind::Keychain: return "keychain error: " + detail_;
    }
    return {};
}

}  // namespace folio_harbor::platform
