/*
 * Builds the addresses that carry a gallery's message into a mail program, web mail or messenger,
 * and draws text as a QR code path. share_url trims and measures the text by Unicode characters
 * through `scalars`, then encodes it byte by byte for the chosen kind. The functions keep no state
 * between calls apart from the constant JSON tables; bad input comes back as a BadRequest error.
 */
#include "gallery/share.hpp"

#include <vector>

#include <fmt/format.h>
#include <qrcodegen.hpp>

namespace folio_harbor::gallery::share {

namespace {

constexpr std::string_view kWhatsAppShare = "https://wa.me/?text=";
constexpr std::string_view kGmailCompose = "https://mail.google.com/mail/?view=cm&fs=1";

// The text as Unicode scalar values with their byte offsets (the text is UTF-8 from JSON).
struct Scalar {
    // `offset` and `length` count bytes, so a range of characters can be cut out of the original
    // text.
    char32_t value;
    std::size_t offset, length;
};

// Decodes without validating: the bytes C3 A9 give 0xE9 with length 2. A byte that cannot start a
// character, or a sequence cut off by the end of the text, is taken as a character of one byte, so
// the loop moves on and never reads past the end.
std::vector<Scalar> scalars(std::string_view text) {
    std::vector<Scalar> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<unsigned char>(text[i]);
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
        if (i + n > text.size()) n = 1;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out.push_back({c, i, n});
        i += n;
    }
    return out;
}

// The Unicode White_Space set, so no-break and ideographic spaces are trimmed too; the zero-width
// space U+200B is not part of it.
bool white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Returns a view into the caller's text, which must outlive it. For " hi " the kept characters
// start at offset 1 and end at 3, which gives "hi".
std::string_view trim(std::string_view text) {
    const auto all = scalars(text);
    std::size_t first = 0, last = all.size();
    while (first < last && white_space(all[first].value)) ++first;
    while (last > first && white_space(all[last - 1].value)) --last;
    if (first == last) return {};
    return text.substr(all[first].offset, all[last - 1].offset + all[last - 1].length - all[first].offset);
}

// Both "a\nb" and "a\r\nb" come out as "a\r\nb", so existing pairs are not doubled; a lone "\r"
// stays as it is.
std::string crlf(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // the "\n" follows
        if (text[i] == '\n')
            out += "\r\n";
        else
            out += text[i];
    }
    return out;
}

}  // namespace

const json::EnumNames<ShareKind>& json_enum(json::Tag<ShareKind>) {
    static const json::EnumNames<ShareKind> names{
        "ShareKind",
        {{ShareKind::whatsapp, "whatsapp"}, {ShareKind::email, "email"}, {ShareKind::gmail, "gmail"}},
        json::EnumUnitForm::null_only};
    return names;
}

const json::Fields<QrResult>& json_record(json::Tag<QrResult>) {
    static const json::Fields<QrResult> fields{"QrResult", json::field("size", &QrResult::size),
                                               json::field("path", &QrResult::path)};
    return fields;
}

std::string encode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (const char ch : text) {
        // Without the cast, bytes from 0x80 up could be negative and would not format as two hex
        // digits.
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~')
            out += ch;
        else
            out += fmt::format("%{:02X}", c);
    }
    return out;
}

std::expected<std::string, GalleryError> share_url(ShareKind kind, std::string_view message,
                                                   std::optional<std::string_view> subject) {
    const std::string_view body = trim(message);
    // The limit counts characters after trimming, not bytes, so accented text gets the same room
    // as plain text.
    if (body.empty() || scalars(body).size() > 4000)
        return std::unexpected(GalleryError{GalleryError::Kind::BadRequest, "message"});
    // Stays unset for a missing or blank subject, and the address then has no subject part at all.
    std::optional<std::string_view> topic;
    if (subject) {
        const std::string_view trimmed = trim(*subject);
        if (!trimmed.empty()) {
            const auto chars = scalars(trimmed);
            bool control = false;
            // Refuses the control characters below 0x20 and from 0x7F to 0x9F, line breaks among
            // them, since a subject is a single line.
            for (const auto& c : chars) control = control || c.value < 0x20 || (c.value >= 0x7F && c.value <= 0x9F);
            if (chars.size() > 200 || control)
                return std::unexpected(GalleryError{GalleryError::Kind::BadRequest, "subject"});
            topic = trimmed;
        }
    }
    switch (kind) {
        case ShareKind::whatsapp: return fmt::format("{}{}", kWhatsAppShare, encode(body));
        case ShareKind::email:
            // Line breaks in a mailto body are written as %0D%0A, which is why only this kind goes
            // through crlf.
            if (topic) return fmt::format("mailto:?subject={}&body={}", encode(*topic), encode(crlf(body)));
            return fmt::format("mailto:?body={}", encode(crlf(body)));
        case ShareKind::gmail:
            if (topic) return fmt::format("{}&su={}&body={}", kGmailCompose, encode(*topic), encode(body));
            return fmt::format("{}&body={}", kGmailCompose, encode(body));
    }
    // Reached only by a value that is none of the enumerators.
    return std::unexpected(GalleryError{GalleryError::Kind::BadRequest, "kind"});
}

std::expected<QrResult, GalleryError> qr_path(std::string_view text) {
    const std::string owned(text);
    try {
        // Medium error correction, raised to the highest level that still fits the version.
        const auto code = qrcodegen::QrCode::encodeText(owned.c_str(), qrcodegen::QrCode::Ecc::MEDIUM);
        QrResult result;
        result.size = code.getSize();
        // Walks row by row; a dark module at column 3 of the top row adds "M3 0h1v1h-1z". Each
        // square is closed by itself, so their order does not matter to the drawing.
        for (int y = 0; y < result.size; ++y)
            for (int x = 0; x < result.size; ++x)
                if (code.getModule(x, y)) result.path += fmt::format("M{} {}h1v1h-1z", x, y);
        return result;
    } catch (const qrcodegen::data_too_long&) {
        return std::unexpected(GalleryError{GalleryError::Kind::BadRequest, "too long for a QR code"});
    }
}

std::expected<void, GalleryError> open_address(std::string_view address,
                                               const platform::opener::OpenerOptions& options) {
    auto opened = platform::opener::open_and_wait(address, options);
    // The opener's own failure text becomes the detail of the error.
    if (!opened) return std::unexpected(GalleryError{GalleryError::Kind::AddressOpenFailed, opened.error()});
    return {};
}

}  // namespace folio_harbor::gallery::share
