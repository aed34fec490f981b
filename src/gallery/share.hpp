#pragma once

// Sharing a gallery's message: addresses that open the mail program, the web-mail compose page
// or the messenger with the message filled in, and the gallery's address as a QR code in vector
// form (one "M x yh1v1h-1z" square per dark module, in module units, no quiet zone).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "gallery/gallery_error.hpp"
#include "json/record.hpp"
#include "platform/opener/opener.hpp"

namespace folio_harbor::gallery::share {

enum class ShareKind { whatsapp, email, gmail };
const json::EnumNames<ShareKind>& json_enum(json::Tag<ShareKind>);

struct QrResult {
    std::int32_t size = 0;
    std::string path;
};
const json::Fields<QrResult>& json_record(json::Tag<QrResult>);

// RFC 3986 percent-encoding of every byte outside A-Z a-z 0-9 - . _ ~ (upper-case hex).
[[nodiscard]] std::string encode(std::string_view text);
[[nodiscard]] std::expected<std::string, GalleryError> share_url(ShareKind kind, std::string_view message,
                                                                 std::optional<std::string_view> subject);
[[nodiscard]] std::expected<QrResult, GalleryError> qr_path(std::string_view text);
// Opens the address with the desktop's opener and waits for its verdict; a failure is
// "address.open_failed: " and what went wrong (never the address). Must not run on the main
// thread.
[[nodiscard]] std::expected<void, GalleryError> open_address(std::string_view address,
                                                             const platform::opener::OpenerOptions& options = {});

}  // namespace folio_harbor::gallery::share
