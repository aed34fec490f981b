/*
 * Translates service client errors into gallery errors and gives each kind its stable code string.
 * The converting constructor fills kind, detail and service code, and code() later builds the
 * string from the kind, adding the service code for server failures.
 */
#include "gallery/gallery_error.hpp"

#include <fmt/format.h>

namespace folio_harbor::gallery {

// Each case assigns a whole new value over the defaults. For Server the client's text is the
// service's code, so it moves to service_code and the status becomes the detail: code "busy" with
// status 503 gives "gallery.server.busy" and "HTTP 503".
GalleryError::GalleryError(const api::ApiError& error) {
    switch (error.kind) {
        case api::ApiError::Kind::Network: *this = {Kind::Network, error.text}; return;
        case api::ApiError::Kind::Server:
            *this = {Kind::Server, fmt::format("HTTP {}", error.status), error.text};
            return;
        case api::ApiError::Kind::Protocol: *this = {Kind::Protocol, error.text}; return;
        case api::ApiError::Kind::Keychain: *this = {Kind::Keychain, error.text}; return;
        // A cancelled client error carries no text, so a fixed detail is supplied.
        case api::ApiError::Kind::Cancelled: *this = {Kind::Cancelled, "stopped"}; return;
    }
}

// The interface looks these strings up, so changing a spelling here breaks its translation.
std::string GalleryError::code() const {
    switch (kind) {
        case Kind::BadRequest: return "gallery.bad_request";
        case Kind::BadNote: return "gallery.badNote";
        case Kind::BadId: return "gallery.bad_id";
        case Kind::NotFound: return "gallery.not_found";
        case Kind::Busy: return "gallery.busy";
        case Kind::NoSession: return "gallery.no_session";
        case Kind::SignedOut: return "gallery.signed_out";
        case Kind::IdentityRequired: return "gallery.identity_required";
        case Kind::Disk: return "gallery.disk";
        case Kind::Store: return "gallery.store";
        case Kind::Keychain: return "gallery.keychain";
        case Kind::Network: return "gallery.network";
        case Kind::Server: return "gallery.server." + service_code;
        case Kind::Protocol: return "gallery.protocol";
        case Kind::Cancelled: return "gallery.cancelled";
        case Kind::ResumeUnavailable: return "gallery.resume_unavailable";
        case Kind::CopiesGone: return "gallery.copies_gone";
        case Kind::OtherServer: return "gallery.other_server";
        case Kind::Spread: return "gallery.spread";
        case Kind::OpenFailed: return "gallery.open_failed";
        case Kind::AddressOpenFailed: return "address.open_failed";
    }
    // Reached only when kind holds a value outside the enumerators.
    return "gallery.protocol";
}

}  // namespace folio_harbor::gallery
