/*
 * Decodes, checks, counts, cuts and repairs UTF-8. Validation, counting, truncation and the keyed
 * form step through the text with decode_utf8, which reports a length of 1 on failure, so their
 * loops can go on byte by byte. The lossy form and the fault search do their own walk, because
 * they must know how many bytes of a bad sequence were still good.
 */
#include "text/utf8.hpp"

namespace folio_harbor::text {

bool decode_utf8(std::string_view bytes, char32_t& code_point, std::size_t& len) {
    // Set before any test, so callers that ignore the result still advance by one. On failure
    // `code_point` is left untouched.
    len = 1;
    if (bytes.empty()) return false;
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    if (b0 < 0x80) {
        code_point = b0;
        return true;
    }
    std::size_t need;
    char32_t cp;
    char32_t min;
    // C0 and C1 are left out as lead bytes: they could only start overlong forms of ASCII.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1, cp = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2, cp = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return false;
    }
    // The lead byte and its `need` further bytes must all be there before the loop reads them.
    if (bytes.size() <= need) return false;
    for (std::size_t i = 1; i <= need; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if ((b & 0xC0) != 0x80) return false;
        // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    // `min` catches overlong forms: E0 80 80 decodes to 0, below the 0x800 where three bytes
    // begin.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    code_point = cp;
    len = need + 1;
    return true;
}

void append_utf8(std::string& out, char32_t c) {
    // Replaced before the length is chosen, so such a value is written as the three bytes of
    // U+FFFD.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 gives C3 A9: the upper bits go into the lead byte, the low six into the
        // continuation byte.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Plain ASCII skips the decoder.
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t c;
        std::size_t len;
        if (!decode_utf8(bytes.substr(i), c, len)) return false;
        i += len;
    }
    return true;
}

std::size_t count_code_points(std::string_view text) {
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c;
        std::size_t len;
        // The result can be ignored, since `len` is set either way.
        decode_utf8(text.substr(i), c, len);
        i += len;
        ++n;
    }
    return n;
}

std::string_view truncate_code_points(std::string_view text, std::size_t max_code_points) {
    std::size_t i = 0;
    std::size_t n = 0;
    while (i < text.size() && n < max_code_points) {
        char32_t c;
        std::size_t len;
        decode_utf8(text.substr(i), c, len);
        i += len;
        ++n;
    }
    // A view into the caller's bytes, valid only as long as they are. A text shorter than the
    // limit comes back whole.
    return text.substr(0, i);
}

std::string utf8_keyed(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    // Valid text that already holds U+FFFD must take the long way too, or it could equal the
    // escaped form of another name.
    if (is_valid_utf8(bytes) && bytes.find(kReplacement) == std::string_view::npos) return std::string(bytes);
    // U+FFFD then two hexadecimal digits for a byte that is not UTF-8, U+FFFD then "u" for
    // a U+FFFD of the name itself: one way back to the bytes, so no two names meet.
    std::string out;
    for (std::size_t i = 0; i < bytes.size();) {
        char32_t code_point = 0;
        std::size_t len = 1;
        if (decode_utf8(bytes.substr(i), code_point, len)) {
            // "u" is no hexadecimal digit, so the two uses of the mark stay apart: the byte FF
            // becomes U+FFFD "ff", while a real U+FFFD followed by "ff" becomes U+FFFD "uff".
            if (code_point == 0xFFFD)
                out.append(kReplacement).push_back('u');
            else
                out.append(bytes.substr(i, len));
            i += len;
        } else {
            out.append(kReplacement);
            constexpr std::string_view kHex = "0123456789abcdef";
            const auto byte = static_cast<unsigned char>(bytes[i]);
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0xF]);
            i += 1;
        }
    }
    return out;
}

std::string utf8_lossy(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            text.push_back(static_cast<char>(byte));
            ++i;
            continue;
        }
        std::size_t length = 0;
        // The range allowed for the second byte; the leads E0, ED, F0 and F4 narrow it below,
        // which rules out overlong forms, surrogates and values past U+10FFFF.
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            if (byte == 0xE0) low = 0xA0;
            if (byte == 0xED) high = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            if (byte == 0xF0) low = 0x90;
            if (byte == 0xF4) high = 0x8F;
        }
        // A stray continuation byte or an impossible lead (C0, C1, F5 and up) is replaced on its
        // own.
        if (length == 0) {
            text.append(kReplacement);
            ++i;
            continue;
        }
        // Counts the lead byte and the further bytes that fit. For E2 82 41 it ends at 2: one
        // replacement, and the 41 is kept as "A".
        std::size_t good = 1;
        while (good < length && i + good < bytes.size()) {
            auto next = static_cast<unsigned char>(bytes[i + good]);
            unsigned char lo = good == 1 ? low : 0x80;
            unsigned char hi = good == 1 ? high : 0xBF;
            if (next < lo || next > hi) break;
            ++good;
        }
        if (good == length) {
            text.append(bytes.substr(i, length));
        } else {
            text.append(kReplacement);
        }
        // The byte that broke the sequence is not consumed, as it may start a valid one. `good` is
        // at least 1, so the loop advances.
        i += good;
    }
    return text;
}

}  // namespace folio_harbor::text

namespace folio_harbor::text {

// The decoder's rule: a lead byte decides the length, each further byte must be a
// continuation byte, and the second byte of E0, ED, F0 and F4 has a narrower range (no
// overlong forms, no surrogates, nothing past U+10FFFF). The bad sequence is the bytes
// read before the one that failed; running out of bytes is "incomplete".
std::optional<Utf8Fault> first_utf8_fault(std::string_view bytes) {
    const std::size_t n = bytes.size();
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
    std::size_t i = 0;
    while (i < n) {
        const unsigned char b0 = at(i);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t width = 0;
        unsigned char low = 0x80, high = 0xBF;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            width = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            width = 3;
            if (b0 == 0xE0) low = 0xA0;
            if (b0 == 0xED) high = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            width = 4;
            if (b0 == 0xF0) low = 0x90;
            if (b0 == 0xF4) high = 0x8F;
        } else {
            // A byte that cannot start a sequence is a fault of length 1.
            return Utf8Fault{i, 1};
        }
        for (std::size_t k = 1; k < width; ++k) {
            // Running out is reported only if the bytes so far fit: E2 82 at the end gives length
            // 0, whereas E2 28 gives length 1.
            if (i + k >= n) return Utf8Fault{i, 0};
            const unsigned char b = at(i + k);
            const bool ok = k == 1 ? (b >= low && b <= high) : continuation(b);
            // `k` is the number of bytes accepted before this one, the lead included.
            if (!ok) return Utf8Fault{i, k};
        }
        i += width;
    }
    return std::nullopt;
}

std::string utf8_fault_message(const Utf8Fault& fault) {
    // Zero is the mark for an incomplete sequence, not a length to print.
    if (fault.error_length == 0)
        return "incomplete utf-8 byte sequence from index " + std::to_string(fault.valid_up_to);
    return "invalid utf-8 sequence of " + std::to_string(fault.error_length) + " bytes from index " +
           std::to_string(fault.valid_up_to);
}

}  // namespace folio_harbor::text
