/*
 * Accepts or refuses the two kinds of reply contact after trimming them. The e-mail check leaves
 * the address as typed, while the telephone check rebuilds the number from its digits; both return
 * none at the first rule that fails.
 */
#include "preferences/contact_checks.hpp"

#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::preferences {

namespace {

constexpr std::size_t kMaxAddressBytes = 254;
constexpr std::size_t kMaxLocalPartBytes = 64;
constexpr std::size_t kMinPhoneDigits = 8;
constexpr std::size_t kMaxPhoneDigits = 15;
constexpr std::string_view kForbiddenInAddress = "\"'()[],:;<>@\\`";

// Walks the part by code point, not by byte, so that white space and control characters outside
// ASCII are found too. Malformed UTF-8 refuses the part.
bool address_part_is_clean(std::string_view part) {
    std::size_t pos = 0;
    while (pos < part.size()) {
        char32_t c = 0;
        std::size_t len = 1;
        if (!text::decode_utf8(part.substr(pos), c, len)) return false;
        if (text::is_white_space(c)) return false;
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
        // The test for c < 0x80 must come before the cast: U+0122 cut to one byte would be 0x22, a
        // double quote, and be refused wrongly.
        if (c < 0x80 && kForbiddenInAddress.find(static_cast<char>(c)) != std::string_view::npos) return false;
        pos += len;
    }
    return true;
}

}  // namespace

std::optional<std::string> plain_email(std::string_view text) {
    const std::string_view address = text::trim_white_space(text);
    if (address.size() > kMaxAddressBytes) return std::nullopt;
    const std::size_t at = address.find('@');
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view local = address.substr(0, at);
    const std::string_view domain = address.substr(at + 1);
    if (local.empty() || local.size() > kMaxLocalPartBytes || domain.empty()) return std::nullopt;
    if (!address_part_is_clean(local) || !address_part_is_clean(domain)) return std::nullopt;
    if (domain.find('.') == std::string_view::npos) return std::nullopt;
    if (domain.front() == '.' || domain.back() == '.') return std::nullopt;
    return std::string(address);
}

std::optional<std::string> whatsapp_digits(std::string_view text) {
    std::string_view number = text::trim_white_space(text);
    // One "+" is removed here; another one reaches the loop and refuses the number.
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    std::string digits;
    for (const char c : number) {
        if (c >= '0' && c <= '9') {
            digits += c;
        } else if (c != ' ' && c != '(' && c != ')' && c != '-' && c != '.') {
            return std::nullopt;
        }
    }
    if (digits.size() < kMinPhoneDigits || digits.size() > kMaxPhoneDigits) return std::nullopt;
    // The length check above guarantees that there is a first digit. "+49 151 2345678" yields
    // "491512345678", while "0151 2345678" has enough digits but is refused for its leading 0.
    if (digits.front() == '0') return std::nullopt;
    return digits;
}

}  // namespace folio_harbor::preferences
