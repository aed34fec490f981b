#pragma once

// The error of the client galleries: a kind with its stable code (the interface maps the code
// to a translation key) and the detail that follows it in the reply. A failed answer of the
// service carries the service's own code.

#include <cstdint>
#include <string>
#include <utility>

#include "gallery/api.hpp"

namespace folio_harbor::gallery {

struct GalleryError {
    enum class Kind {
        BadRequest,
        BadNote,
        BadId,
        NotFound,
        Busy,
        NoSession,
        SignedOut,
        IdentityRequired,
        Disk,
        Store,
        Keychain,
        Network,
        Server,  // "gallery.server.<service code>"
        Protocol,
        Cancelled,
        ResumeUnavailable,
        CopiesGone,
        OtherServer,
        Spread,
        OpenFailed,         // the gallery's address could not be shown
        AddressOpenFailed,  // the desktop could not open an address
    };

    Kind kind = Kind::Protocol;
    std::string detail;
    std::string service_code;  // Server

    GalleryError() = default;
    GalleryError(Kind kind, std::string detail, std::string service_code = {})
        : kind(kind), detail(std::move(detail)), service_code(std::move(service_code)) {}
    // The client's error as the galleries report it.
    GalleryError(const api::ApiError& error);  // NOLINT(google-explicit-constructor)

    [[nodiscard]] std::string code() const;

    friend bool operator==(const GalleryError&, const GalleryError&) = default;
};

}  // namespace folio_harbor::gallery
