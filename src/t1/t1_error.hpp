#pragma once

// The error of data sharing: a kind with its stable code and the detail that follows it in the
// reply.

#include <string>
#include <string_view>
#include <utility>

namespace folio_harbor::t1 {

struct T1Error {
    enum class Kind {
        Io,        // the sharing folder or state file
        Keychain,  // the token or salt item
        Off,       // sharing is off on the server
        Address,   // the service address
        Random,    // the system's random source
    };

    Kind kind = Kind::Io;
    std::string detail;

    [[nodiscard]] std::string_view code() const {
        switch (kind) {
            case Kind::Io: return "t1";
            case Kind::Keychain: return "t1.keychain";
            case Kind::Off: return "t1.off";
            case Kind::Address: return "t1.address";
            case Kind::Random: return "account.random";
        }
        return "t1";
    }

    friend bool operator==(const T1Error&, const T1Error&) = default;
};

}  // namespace folio_harbor::t1
