/*
 * Gives spreads and covers of an album a short hash of their content, so that equal content gives
 * equal fingerprints. The album is turned into a JSON value, fields for position, page identity
 * and locking are removed, and the rest is written as canonical text and hashed. That text must be
 * the same for the same value on every run, so key order, escapes and number forms are all fixed
 * here. Any change to them changes the resulting fingerprints.
 */
#include "export_engine/offline_viewer/fingerprints.hpp"

#include <charconv>
#include <cmath>
#include <span>

#include <fmt/format.h>

#include "color/digest.hpp"

namespace folio_harbor::export_engine::offline_viewer {
namespace {

void canonical_string(std::string_view s, std::string& out) {
    out += '"';
    for (char ch : s) {
        // Where char is signed, a byte from 0x80 up would be negative and fall under the control
        // test below, so it is made unsigned first.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    out += fmt::format("\\u{:04x}", c);
                } else {
                    out += ch;
                }
        }
    }
    out += '"';
}

// Shortest round-trip digits, written plainly within [1e-5, 1e16) and with an exponent
// outside it; a plain form always carries a fraction digit.
void canonical_double(double v, std::string& out) {
    // JSON has no form for infinity or NaN, so they are written like a null and share its text.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // Negative zero compares equal to zero, so both signs give the same text.
    if (v == 0) {
        out += "0.0";
        return;
    }
    char buf[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same double,
    // regardless of locale. That is at most 17 digits with sign, point and exponent, well within
    // the buffer.
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t e_at = sci.find('e');
    std::string_view mantissa = sci.substr(0, e_at);
    int exponent = 0;
    // from_chars accepts a minus but not a plus, so a plus is stepped over. For 1234.5 the text is
    // "1.2345e+03", which gives exponent 3.
    std::from_chars(sci.data() + e_at + 1 + (sci[e_at + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);
    bool negative = false;
    if (!mantissa.empty() && mantissa.front() == '-') {
        negative = true;
        mantissa.remove_prefix(1);
    }
    // The digits without their point, to be placed anew below: "1.2345" becomes "12345".
    std::string digits;
    for (char c : mantissa) {
        if (c != '.') digits += c;
    }
    if (negative) out += '-';
    const double magnitude = std::fabs(v);
    if (magnitude >= 1e-5 && magnitude < 1e16) {
        if (exponent >= 0) {
            // The number of digits before the point. 1234.5 has 4, so "12345" splits into
            // "1234.5"; 100 has the single digit "1" and 3 places, so it is filled up to "100.0".
            const auto whole = static_cast<std::size_t>(exponent) + 1;
            if (digits.size() <= whole) {
                out += digits;
                out.append(whole - digits.size(), '0');
                out += ".0";
            } else {
                out.append(digits, 0, whole);
                out += '.';
                out.append(digits, whole, std::string::npos);
            }
        } else {
            out += "0.";
            // The zeros between the point and the first digit: 0.00012 has digits "12" and
            // exponent -4, so three zeros give "0.00012".
            out.append(static_cast<std::size_t>(-exponent - 1), '0');
            out += digits;
        }
        return;
    }
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out.append(digits, 1, std::string::npos);
    }
    // The exponent has no plus sign and no leading zeros: 1e16 gives "1e16" and 0.00000015 gives
    // "1.5e-7".
    out += fmt::format("e{}", exponent);
}

// A page that is absent or not an object is left as it is, so a spread with one page needs no
// special case.
void erase_page_identity(json::Object& object, std::string_view key) {
    json::Value* page = object.find(key);
    if (page == nullptr || !page->is_object()) return;
    page->as_object()->erase("id");
    page->as_object()->erase("pageNumber");
}

bool has_image_background(const json::Value& value) {
    const json::Value* background = value.find("background");
    if (background == nullptr || !background->is_object()) return false;
    const json::Value* kind = background->find("kind");
    return kind != nullptr && kind->is_string() && *kind->as_string() == "image";
}

std::string fingerprint_of_spread_value(json::Value value, const domain::album::Album& album) {
    // Read on its own line because the call below moves the value away, and the order in which
    // arguments are evaluated is not fixed.
    const bool image = has_image_background(value);
    // The album colour enters the hash only for an image background. Changing that colour
    // therefore gives new fingerprints to those spreads alone, and the others keep theirs.
    return fingerprint_of(with_album_colour(std::move(value), image, album.settings.background_color));
}

}  // namespace

void canonical(const json::Value& value, std::string& out) {
    switch (value.kind()) {
        case json::ValueKind::null: out += "null"; break;
        case json::ValueKind::boolean: out += *value.as_bool() ? "true" : "false"; break;
        case json::ValueKind::number: {
            const json::Number& n = *value.as_number();
            // Floating and whole numbers keep different texts: a double 1 is written "1.0" and an
            // integer 1 is written "1", so a field that changes its number type changes the
            // fingerprint.
            if (n.is_f64()) {
                canonical_double(n.as_f64(), out);
            } else if (n.is_u64()) {
                out += fmt::format("{}", *n.as_u64());
            } else {
                out += fmt::format("{}", *n.as_i64());
            }
            break;
        }
        case json::ValueKind::string: canonical_string(*value.as_string(), out); break;
        case json::ValueKind::array: {
            out += '[';
            bool first = true;
            for (const json::Value& item : *value.as_array()) {
                if (!first) out += ',';
                first = false;
                canonical(item, out);
            }
            out += ']';
            break;
        }
        case json::ValueKind::object: {
            out += '{';
            bool first = true;
            // Members are written in sorted order, so the order in which they were inserted does
            // not reach the hash. Array items above keep their order, because there it is part of
            // the content.
            for (const json::Member* member : value.as_object()->sorted_members()) {
                if (!first) out += ',';
                first = false;
                canonical_string(member->key, out);
                out += ':';
                canonical(member->value, out);
            }
            out += '}';
            break;
        }
    }
}

std::string canonical(const json::Value& value) {
    std::string out;
    canonical(value, out);
    return out;
}

// A value that is not an object comes back unchanged, even when the colour is asked for.
json::Value with_album_colour(json::Value value, bool with_colour, const std::string& colour) {
    if (with_colour && value.is_object()) value.as_object()->insert_or_assign("albumBackground", json::Value(colour));
    return value;
}

// Takes its own copy of the value, so the removals do not reach the caller's data unless it was
// moved in. Moving a spread, renumbering it or locking it leaves the result the same.
std::string fingerprint_of(json::Value value) {
    if (json::Object* object = value.as_object()) {
        object->erase("spreadIndex");
        object->erase("spreadNumber");
        object->erase("locked");
        erase_page_identity(*object, "leftPage");
        erase_page_identity(*object, "rightPage");
    }
    const std::string text = canonical(value);
    const std::string hex = color::sha256_hex(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // Keeps the first 32 of the 64 hex digits, which is 128 bits of the hash.
    return hex.substr(0, 32);
}

// Wraps the spread in an otherwise default album to reuse the album's JSON writer, then takes out
// the single element. The real album is still passed on, because the background colour must come
// from its settings and not from the temporary one.
std::string spread_fingerprint(const domain::album::Spread& spread, const domain::album::Album& album) {
    domain::album::Album one;
    one.spreads.push_back(spread);
    json::Value value = domain::album::album_to_value(one);
    json::Value* spreads = value.find("spreads");
    return fingerprint_of_spread_value(std::move((*spreads->as_array())[0]), album);
}

std::string cover_fingerprint(const domain::album::CoverSpec& cover, const domain::album::Album& album) {
    domain::album::Album one;
    one.cover = cover;
    json::Value value = domain::album::album_to_value(one);
    return fingerprint_of_spread_value(std::move(*value.find("cover")), album);
}

FingerprintMap album_fingerprints(const domain::album::Album& album) {
    FingerprintMap map;
    json::Value value = domain::album::album_to_value(album);
    if (json::Value* spreads = value.find("spreads"); spreads != nullptr && spreads->is_array()) {
        json::Array& list = *spreads->as_array();
        // JSON entries and spreads are paired by index, and the loop stops at the shorter list.
        // Each entry is moved out of the list, so it can be used only once.
        for (std::size_t i = 0; i < list.size() && i < album.spreads.size(); ++i) {
            // When two spreads share an id, the later one replaces the earlier one.
            map.insert_or_assign(album.spreads[i].id, fingerprint_of_spread_value(std::move(list[i]), album));
        }
    }
    if (album.cover) {
        if (json::Value* cover = value.find("cover"); cover != nullptr && cover->is_object()) {
            map.insert_or_assign("cover", fingerprint_of_spread_value(std::move(*cover), album));
        }
    }
    return map;
}

json::Value fingerprints_to_value(const FingerprintMap& map) {
    json::Object object;
    object.reserve(map.size());
    for (const auto& [key, print] : map) object.insert_or_assign(key, json::Value(print));
    return json::Value(std::move(object));
}

}  // namespace folio_harbor::export_engine::offline_viewer
