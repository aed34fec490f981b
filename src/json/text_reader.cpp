/*
 * Parses JSON in one forward pass over a string view, either as whole values through parse_value
 * or step by step through the Reader calls. Both share index_, the depth budget and one sticky
 * error: the first failure is kept until rewind() clears it. Strings without escapes are returned
 * as views into the text, others as views into scratch_, so a caller copies a string before it
 * parses the next one. Numbers try exact integer and double shortcuts before falling back to
 * std::from_chars.
 */
#include "json/text_reader.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_set>

#include "json/codec.hpp"
#include "json/parse.hpp"
#include "json/string_scan.hpp"
#include "text/quote.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::json {

namespace {

const char* code_text(int code) {
    // Indexed by the numeric value of Code, so the order must match that enum. The end-of-input
    // messages come first because syntax_at sorts errors into categories by comparing with
    // Code::eof_value.
    static const char* const texts[] = {
        "EOF while parsing a list",
        "EOF while parsing an object",
        "EOF while parsing a string",
        "EOF while parsing a value",
        "expected `:`",
        "expected `,` or `]`",
        "expected `,` or `}`",
        "expected ident",
        "expected value",
        "invalid escape",
        "invalid number",
        "number out of range",
        "invalid unicode code point",
        "control character (\\u0000-\\u001F) found while parsing a string",
        "key must be a string",
        "lone leading surrogate in hex escape",
        "trailing comma",
        "trailing characters",
        "unexpected end of hex escape",
        "recursion limit exceeded",
    };
    return texts[code];
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// ---- positions and errors ----

std::pair<std::size_t, std::size_t> position_of(std::string_view text, std::size_t index) {
    const std::string_view before = text.substr(0, index);
    const std::size_t nl = before.rfind('\n');
    const std::size_t start_of_line = nl == std::string_view::npos ? 0 : nl + 1;
    std::size_t line = 1;
    for (std::size_t i = 0; i < start_of_line; ++i)
        if (text[i] == '\n') ++line;
    return {line, index - start_of_line};
}

std::pair<std::size_t, std::size_t> TextReader::current_position() const { return position_of(text_, index_); }

void TextReader::syntax_at(std::size_t index, Code code) {
    // The first error wins, so callers up the stack may report again without hiding the cause.
    if (failed_) return;
    const auto c = static_cast<int>(code);
    const auto category = c <= static_cast<int>(Code::eof_value) ? JsonErrorCategory::eof : JsonErrorCategory::syntax;
    auto [line, column] = position_of(text_, index);
    error_ = JsonError(code_text(c), line, column, category);
    failed_ = true;
}

// For faults found after the offending byte was consumed.
void TextReader::syntax_here(Code code) { syntax_at(index_, code); }

// For faults at a byte that is looked at but not consumed. Adding one gives the same position
// syntax_here would give after consuming it; the minimum keeps it inside the text at end of input.
void TextReader::syntax_peek(Code code) { syntax_at(std::min(text_.size(), index_ + 1), code); }

std::optional<char> TextReader::skip_space_slow() {
    // Stops on the first byte that is not JSON whitespace without consuming it.
    while (index_ < text_.size()) {
        const char c = text_[index_];
        if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
        ++index_;
    }
    return std::nullopt;
}

// ---- tokens ----

bool TextReader::parse_ident(std::string_view rest) {
    // The caller has already consumed the first letter. What follows the word is not looked at: in
    // "nullx" the "x" is left for the next step to refuse.
    for (char expected : rest) {
        if (index_ >= text_.size()) {
            syntax_here(Code::eof_value);
            return false;
        }
        if (text_[index_++] != expected) {
            syntax_here(Code::expected_ident);
            return false;
        }
    }
    return true;
}

bool TextReader::parse_any_f64(double& out) {
    Number n;
    if (!parse_any_number(n)) return false;
    out = n.as_f64();
    return true;
}

bool TextReader::parse_any_number(Number& out) {
    // The caller must have seen a '-' or a digit at index_, since the next reads are not
    // bounds-checked. The grammar is checked here by hand, and the conversions afterwards work on
    // text already known to be well formed.
    const std::size_t start = index_;
    const std::size_t n = text_.size();
    const bool negative = text_[index_] == '-';
    if (negative) ++index_;
    if (index_ >= n) {
        syntax_here(Code::eof_value);
        return false;
    }
    // The digits as one integer while no significant digit is lost (19 always fit), for the
    // quick conversions below; otherwise std::from_chars decides.
    std::uint64_t mantissa = 0;
    // Counts from the first nonzero digit, so leading zeros cost nothing: 0.00012 gives mantissa
    // 12, two significant digits and fraction_digits 5.
    int significant = 0;
    bool exact = true;
    int fraction_digits = 0;
    // Returns whether the digit went into mantissa, so that fraction_digits counts only the digits
    // stored there. A twentieth significant digit clears exact and rules out the shortcuts.
    const auto take_digit = [&](char d) {
        if (significant < 19) {
            mantissa = mantissa * 10 + static_cast<unsigned>(d - '0');
            if (mantissa != 0) ++significant;
            return true;
        }
        exact = false;
        return false;
    };
    const char first = text_[index_++];
    if (first == '0') {
        // A leading zero must stand alone before the point or exponent, so "01" is refused here.
        if (index_ < n && detail::is_digit(text_[index_])) {
            syntax_peek(Code::invalid_number);
            return false;
        }
    } else if (first >= '1' && first <= '9') {
        take_digit(first);
        while (index_ < n && detail::is_digit(text_[index_])) take_digit(text_[index_++]);
    } else {
        syntax_here(Code::invalid_number);
        return false;
    }
    const std::size_t int_end = index_;
    bool is_float = false;
    if (index_ < n && text_[index_] == '.') {
        ++index_;
        if (index_ >= n || !detail::is_digit(text_[index_])) {
            // A point needs a digit after it: "1." at the end of the text is an end-of-input
            // error, "1.x" an invalid number.
            syntax_peek(index_ >= n ? Code::eof_value : Code::invalid_number);
            return false;
        }
        while (index_ < n && detail::is_digit(text_[index_]))
            if (take_digit(text_[index_++])) ++fraction_digits;
        is_float = true;
    }
    long exponent = 0;
    if (index_ < n && (text_[index_] == 'e' || text_[index_] == 'E')) {
        ++index_;
        bool exponent_negative = false;
        if (index_ < n && (text_[index_] == '+' || text_[index_] == '-')) exponent_negative = text_[index_++] == '-';
        if (index_ >= n) {
            syntax_here(Code::eof_value);
            return false;
        }
        if (!detail::is_digit(text_[index_])) {
            ++index_;
            syntax_here(Code::invalid_number);
            return false;
        }
        while (index_ < n && detail::is_digit(text_[index_])) {
            // Capped so that a long run of exponent digits cannot overflow. The cap is far outside
            // the range of the quick path, and the slow path reads the exponent from the text
            // again.
            exponent = std::min(exponent * 10 + (text_[index_] - '0'), 100000L);
            ++index_;
        }
        if (exponent_negative) exponent = -exponent;
        is_float = true;
    }
    if (!is_float && exact) {
        if (!negative) {
            out = Number::from_u64(mantissa);
            return true;
        }
        // "-0" reads as the float -0.0, and magnitudes past the i64 range as floats.
        if (mantissa != 0 && mantissa <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
            // Negation is done unsigned, where it wraps by definition: 9223372036854775808 becomes
            // the smallest i64, which could not be reached by negating a signed value.
            out = Number::from_i64(static_cast<std::int64_t>(0 - mantissa));
            return true;
        }
    }
    // Both factors are exact doubles, so one rounding gives the correctly rounded value.
    const long scale = exponent - fraction_digits;
    if (exact && mantissa <= (std::uint64_t{1} << 53) && scale >= -22 && scale <= 22) {
        double v = static_cast<double>(mantissa);
        // Negative scales divide because 10 to a negative power is not an exact double: 0.3 is
        // computed as 3 / 10.
        v = scale < 0 ? v / detail::kExactPowersOfTen[-scale] : v * detail::kExactPowersOfTen[scale];
        out = *Number::from_f64(negative ? -v : v);
        return true;
    }
    // The sign is skipped because from_chars takes no minus for an unsigned type.
    const char* digits = text_.data() + start + (negative ? 1 : 0);
    if (!is_float) {
        std::uint64_t magnitude = 0;
        // Integers of more than 19 digits may still fit: 18446744073709551615 has 20 and is the
        // largest u64. Longer ones fall through and are read as floats.
        auto r = std::from_chars(digits, text_.data() + int_end, magnitude);
        if (r.ec == std::errc()) {
            if (!negative) {
                out = Number::from_u64(magnitude);
                return true;
            }
            // Magnitudes past the i64 range read as floats.
            if (magnitude != 0 && magnitude <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
                out = Number::from_i64(static_cast<std::int64_t>(0 - magnitude));
                return true;
            }
        }
    }
    double v = 0;
    // Here the sign is included, which from_chars accepts for floating point, and so are the
    // fraction and exponent.
    auto r = std::from_chars(text_.data() + start, text_.data() + index_, v);
    if (r.ec == std::errc::result_out_of_range) {
        // Decide between overflow (an error) and underflow (zero) from the decimal exponent.
        long written_exponent = 0;
        // Finds the exponent mark, or index_ when there is none.
        std::size_t e = int_end;
        while (e < index_ && text_[e] != 'e' && text_[e] != 'E') ++e;
        if (e < index_) {
            // from_chars refuses a leading '+', so it is stepped over; a '-' is read as part of
            // the number.
            auto er = std::from_chars(text_.data() + e + 1 + (text_[e + 1] == '+' ? 1 : 0), text_.data() + index_,
                                      written_exponent);
            // An exponent too long even for long is replaced by a large one of the same sign,
            // since only the sign of the sum matters below.
            if (er.ec == std::errc::result_out_of_range) written_exponent = text_[e + 1] == '-' ? -100000 : 100000;
        }
        long magnitude = 0;  // digits before the point, or minus the zeros after it
        std::size_t i = start + (negative ? 1 : 0);
        while (i < int_end && text_[i] == '0') ++i;
        if (i < int_end) {
            // Digits before the point after leading zeros: 123e400 gives 3 + 400 = 403, an
            // overflow.
            magnitude = static_cast<long>(int_end - i);
        } else if (int_end < e && text_[int_end] == '.') {
            std::size_t j = int_end + 1;
            while (j < e && text_[j] == '0') ++j;
            // Zeros directly after the point count as negative: 0.001e-400 gives -2 - 400 = -402,
            // an underflow.
            magnitude = -static_cast<long>(j - int_end - 1);
        }
        // A written exponent near the long range must not overflow the sum.
        long exponent = 0;
        if (__builtin_add_overflow(magnitude, written_exponent, &exponent))
            exponent = written_exponent > 0 ? LONG_MAX : LONG_MIN;
        if (exponent > 0) {
            syntax_here(Code::number_out_of_range);
            return false;
        }
        // Underflow is not an error and keeps the sign: -1e-400 reads as -0.0.
        v = negative ? -0.0 : 0.0;
    } else if (r.ec != std::errc() || !std::isfinite(v)) {
        syntax_here(Code::number_out_of_range);
        return false;
    }
    out = *Number::from_f64(v);
    return true;
}

bool TextReader::decode_hex(std::uint16_t& out) {
    // index_ never exceeds the size, so the subtraction cannot wrap. A short tail is consumed so
    // that the error stands at the end of the text.
    if (text_.size() - index_ < 4) {
        index_ = text_.size();
        syntax_here(Code::eof_string);
        return false;
    }
    int v = 0;
    bool ok = true;
    // All four characters are consumed even when one is bad, which places the error after the
    // whole group.
    for (int i = 0; i < 4; ++i) {
        const int h = hex_value(text_[index_ + i]);
        if (h < 0) ok = false;
        v = v * 16 + (h < 0 ? 0 : h);
    }
    index_ += 4;
    if (!ok) {
        syntax_here(Code::invalid_escape);
        return false;
    }
    out = static_cast<std::uint16_t>(v);
    return true;
}

bool TextReader::parse_escape() {
    // Called with the backslash already consumed; appends the decoded character to scratch_, which
    // parse_string has prepared.
    if (index_ >= text_.size()) {
        syntax_here(Code::eof_string);
        return false;
    }
    const char c = text_[index_++];
    switch (c) {
        case '"': scratch_ += '"'; return true;
        case '\\': scratch_ += '\\'; return true;
        case '/': scratch_ += '/'; return true;
        case 'b': scratch_ += '\b'; return true;
        case 'f': scratch_ += '\f'; return true;
        case 'n': scratch_ += '\n'; return true;
        case 'r': scratch_ += '\r'; return true;
        case 't': scratch_ += '\t'; return true;
        case 'u': break;
        default: syntax_here(Code::invalid_escape); return false;
    }
    std::uint16_t n1;
    if (!decode_hex(n1)) return false;
    // A low surrogate cannot come first; it is valid only as the second half of a pair.
    if (n1 >= 0xDC00 && n1 <= 0xDFFF) {
        syntax_here(Code::lone_leading_surrogate);
        return false;
    }
    char32_t cp = n1;
    if (n1 >= 0xD800 && n1 <= 0xDBFF) {
        for (char expected : {'\\', 'u'}) {
            if (index_ >= text_.size()) {
                syntax_here(Code::eof_string);
                return false;
            }
            if (text_[index_++] != expected) {
                syntax_here(Code::unexpected_end_of_hex_escape);
                return false;
            }
        }
        std::uint16_t n2;
        if (!decode_hex(n2)) return false;
        if (n2 < 0xDC00 || n2 > 0xDFFF) {
            syntax_here(Code::lone_leading_surrogate);
            return false;
        }
        // Each half carries ten bits: D83D and DE00 give (0x3D << 10 | 0x200) + 0x10000 = 0x1F600.
        cp = ((static_cast<char32_t>(n1 - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000;
    }
    text::append_utf8(scratch_, cp);
    return true;
}

bool TextReader::parse_string(std::string_view& out) {
    bool copied = false;
    // Escapes are ASCII, so the text needs a UTF-8 check only when some byte is not.
    std::uint64_t high_bits = 0;
    // Stays at the first byte after the opening quote, for the UTF-8 check over the raw text,
    // while start moves on past each escape.
    const std::size_t string_start = index_;
    std::size_t start = index_;
    const std::size_t n = text_.size();
    for (;;) {
        // Jumps to the next quote, backslash or control character, or to the end; only these need
        // a decision below.
        index_ += detail::plain_string_run(text_.data() + index_, n - index_, high_bits);
        if (index_ >= n) {
            syntax_here(Code::eof_string);
            return false;
        }
        const char c = text_[index_];
        if (c == '"') {
            const std::string_view tail = text_.substr(start, index_ - start);
            ++index_;
            // Checked only at the closing quote, so an unfinished string or a control character is
            // reported before bad UTF-8. index_ is already past the quote, hence the minus one.
            if ((high_bits & detail::kHighBits) != 0 &&
                !text::is_valid_utf8(text_.substr(string_start, index_ - 1 - string_start))) {
                syntax_here(Code::invalid_unicode_code_point);
                return false;
            }
            if (copied) {
                scratch_.append(tail);
                out = scratch_;
            } else {
                out = tail;
            }
            return true;
        }
        if (c == '\\') {
            // Cleared at the first escape only; later ones add to what is there. For the content
            // a\nb the run "a" is appended, then the newline, and "b" follows as the tail at the
            // closing quote.
            if (!copied) scratch_.clear();
            scratch_.append(text_.substr(start, index_ - start));
            copied = true;
            ++index_;
            if (!parse_escape()) return false;
            start = index_;
            continue;
        }
        ++index_;
        syntax_here(Code::control_character);
        return false;
    }
}

void TextReader::invalid_type_here(std::string_view expected) {
    // Scalars are parsed in full before the type error is raised, so a malformed one fails with
    // its own syntax error instead: "nul" is reported as end of input, not as a wrong type. Arrays
    // and objects are named by their bracket alone and not entered.
    const auto c = skip_space();
    if (!c) {
        syntax_peek(Code::eof_value);
        return;
    }
    std::string found;
    switch (*c) {
        case 'n':
            ++index_;
            if (!parse_ident("ull")) return;
            found = "null";
            break;
        case 't':
            ++index_;
            if (!parse_ident("rue")) return;
            found = "boolean `true`";
            break;
        case 'f':
            ++index_;
            if (!parse_ident("alse")) return;
            found = "boolean `false`";
            break;
        case '"': {
            ++index_;
            std::string_view s;
            if (!parse_string(s)) return;
            found = "string " + text::quoted_for_message(s);
            break;
        }
        case '[': found = "sequence"; break;
        case '{': found = "map"; break;
        default:
            if (*c == '-' || detail::is_digit(*c)) {
                Number num;
                if (!parse_number(num)) return;
                found = describe_number(num);
                break;
            }
            syntax_peek(Code::expected_value);
            return;
    }
    fail_here(messages::invalid_type(found, expected));
}

// ---- whole values ----

bool TextReader::parse_value(Value* out, ValueMode mode) {
    // With a null out the value is checked just as strictly but nothing is stored. A failure
    // leaves index_ where it stopped; going back is up to rewind().
    const auto c = skip_space();
    if (!c) {
        syntax_peek(Code::eof_value);
        return false;
    }
    switch (*c) {
        case 'n':
            ++index_;
            if (!parse_ident("ull")) return false;
            if (out) *out = Value();
            return true;
        case 't':
            ++index_;
            if (!parse_ident("rue")) return false;
            if (out) *out = Value(true);
            return true;
        case 'f':
            ++index_;
            if (!parse_ident("alse")) return false;
            if (out) *out = Value(false);
            return true;
        case '"': {
            ++index_;
            std::string_view s;
            if (!parse_string(s)) return false;
            if (out) *out = Value(std::string(s));
            return true;
        }
        case '[': {
            // Taken before the recursion, so nesting is bounded. Failure paths return without
            // leave(): the error is sticky, and rewind() restores the saved depth.
            if (!enter()) return false;
            ++index_;
            Array items;
            bool first = true;
            for (;;) {
                auto d = skip_space();
                if (!d) {
                    syntax_peek(Code::eof_list);
                    return false;
                }
                // Before the first item this accepts an empty array; after an item it accepts the
                // end with no comma.
                if (*d == ']') break;
                if (!first) {
                    if (*d != ',') {
                        syntax_peek(Code::expected_list_comma_or_end);
                        return false;
                    }
                    ++index_;
                    d = skip_space();
                    // If the text ends after the comma, parse_value reports it: "[1," fails as end
                    // of input within a value, "[1" as end of input within a list.
                    if (d == ']') {
                        syntax_peek(Code::trailing_comma);
                        return false;
                    }
                }
                first = false;
                if (out) {
                    // The item is parsed in place. Nothing else is appended to items meanwhile, so
                    // the pointer to it stays good.
                    items.emplace_back();
                    if (!parse_value(&items.back(), mode)) return false;
                } else if (!parse_value(nullptr, mode)) {
                    return false;
                }
            }
            ++index_;
            leave();
            if (out) *out = Value(std::move(items));
            return true;
        }
        case '{': {
            if (!enter()) return false;
            ++index_;
            Object members;
            // Only for ValueMode::refuse_duplicates: the keys met so far in this object.
            std::unordered_set<std::string> seen_keys;
            bool first = true;
            for (;;) {
                auto d = skip_space();
                if (!d) {
                    syntax_peek(Code::eof_object);
                    return false;
                }
                if (*d == '}') break;
                if (!first) {
                    if (*d != ',') {
                        syntax_peek(Code::expected_object_comma_or_end);
                        return false;
                    }
                    ++index_;
                    d = skip_space();
                    // End of input after a comma is reported as a missing value, not as an
                    // unfinished object, which matches the array case.
                    if (!d) {
                        syntax_peek(Code::eof_value);
                        return false;
                    }
                    if (*d == '}') {
                        syntax_peek(Code::trailing_comma);
                        return false;
                    }
                }
                if (*d != '"') {
                    syntax_peek(Code::key_must_be_a_string);
                    return false;
                }
                first = false;
                ++index_;
                std::string_view key_view;
                if (!parse_string(key_view)) return false;
                // Copied because the view may lie in scratch_, which an escaped string inside the
                // member's value would overwrite.
                std::string key(key_view);
                pending_colon_ = Colon::expected;
                if (!take_colon()) return false;
                if (mode == ValueMode::refuse_duplicates && out && !seen_keys.insert(key).second) {
                    // At the colon after the repeated key, where the record readers place it.
                    fail(messages::duplicate_field(key));
                    const auto [line, column] = position_of(text_, index_ - 1);
                    error_.set_position(line, column);
                    return false;
                }
                Value item;
                if (!parse_value(out ? &item : nullptr, mode)) return false;
                // Repeats are stored here whatever the mode and settled once at the closing brace:
                // {"a":1,"a":2} keeps only the 2 under keep_last and both members under keep_all.
                if (out) members.append_unchecked(std::move(key), std::move(item));
            }
            ++index_;
            leave();
            if (out) {
                if (mode == ValueMode::keep_last) members.dedup_keep_last();
                *out = Value(std::move(members));
            }
            return true;
        }
        default:
            if (*c == '-' || detail::is_digit(*c)) {
                Number num;
                if (!parse_number(num)) return false;
                if (out) *out = Value(num);
                return true;
            }
            syntax_peek(Code::expected_value);
            return false;
    }
}

// ---- Reader interface ----

std::optional<ValueKind> TextReader::peek() {
    // Judges by the first byte alone, so "nope" reports null and fails only when read. Nothing but
    // whitespace is consumed, and no error is set when there is no value.
    if (!ready()) return std::nullopt;
    const auto c = skip_space();
    if (!c) return std::nullopt;
    switch (*c) {
        case 'n': return ValueKind::null;
        case 't':
        case 'f': return ValueKind::boolean;
        case '"': return ValueKind::string;
        case '[': return ValueKind::array;
        case '{': return ValueKind::object;
        default:
            if (*c == '-' || detail::is_digit(*c)) return ValueKind::number;
            return std::nullopt;
    }
}

bool TextReader::read_null(std::string_view expected) {
    if (!ready()) return false;
    const auto c = skip_space();
    if (!c) {
        syntax_peek(Code::eof_value);
        return false;
    }
    if (*c == 'n') {
        ++index_;
        return parse_ident("ull");
    }
    // The value is of another type or malformed; this call decides which error to set.
    invalid_type_here(expected);
    return false;
}

bool TextReader::read_value(Value& out) {
    if (!ready()) return false;
    // While tagged_open_ is not zero, repeated keys are kept, as read_content does.
    return parse_value(&out, tagged_open_ != 0 ? ValueMode::keep_all : ValueMode::keep_last);
}

bool TextReader::read_value_refusing_duplicates(Value& out) {
    if (!ready()) return false;
    return parse_value(&out, ValueMode::refuse_duplicates);
}

bool TextReader::read_content(Value& out) {
    if (!ready()) return false;
    return parse_value(&out, ValueMode::keep_all);
}

bool TextReader::skip_value() {
    if (!ready()) return false;
    // Skipping still enforces syntax, depth and UTF-8, but does not look for repeated keys.
    return parse_value(nullptr, ValueMode::skip);
}

bool TextReader::begin_object(std::string_view expected) {
    if (!ready()) return false;
    const auto c = skip_space();
    if (!c) {
        syntax_peek(Code::eof_value);
        return false;
    }
    if (*c != '{') {
        invalid_type_here(expected);
        return false;
    }
    if (!enter()) return false;
    ++index_;
    // One entry per container opened step by step; closing or abandoning the container must pop it
    // again. parse_value keeps its own local flag and does not use this stack.
    first_.push_back(Item::first);
    return true;
}

bool TextReader::begin_array(std::string_view expected) {
    if (!ready()) return false;
    const auto c = skip_space();
    if (!c) {
        syntax_peek(Code::eof_value);
        return false;
    }
    if (*c != '[') {
        invalid_type_here(expected);
        return false;
    }
    if (!enter()) return false;
    ++index_;
    first_.push_back(Item::first);
    return true;
}

bool TextReader::end_array() {
    // Popped and left even after a failure, so that depth and stack stay balanced. An array must
    // be open, because pop_back on an empty stack is undefined.
    first_.pop_back();
    leave();
    if (failed_) return false;
    const auto c = skip_space();
    if (c == ']') {
        ++index_;
        return true;
    }
    if (!c) {
        syntax_peek(Code::eof_list);
        return false;
    }
    if (*c == ',') {
        ++index_;
        // The caller stopped reading before the array did. "[1,]" is a trailing comma, whereas
        // "[1,2]" closed after one element has trailing characters.
        const auto d = skip_space();
        syntax_peek(d == ']' ? Code::trailing_comma : Code::trailing_characters);
        return false;
    }
    syntax_peek(Code::trailing_characters);
    return false;
}

void TextReader::abandon_container(ValueKind kind) {
    // Cleans up after a container whose reading was broken off, so it must work in a failed state
    // and sets no new syntax error. It steps over a closing bracket only if one stands right here;
    // the remaining content is not skipped.
    pending_colon_ = Colon::none;
    if (!first_.empty()) first_.pop_back();
    leave();
    const auto c = skip_space();
    if (kind == ValueKind::object) {
        if (c == '}') ++index_;
    } else if (c == ']') {
        ++index_;
    } else if (c == ',') {
        ++index_;
        skip_space();
    }
    // An error raised without a position gets the place reached after this cleanup; one that has a
    // position keeps it.
    if (failed_ && !error_.has_position()) {
        auto [line, column] = current_position();
        error_.set_position(line, column);
    }
}

bool TextReader::read_unit_variant(std::size_t& index, std::span<const std::string_view> names, EnumUnitForm form) {
    if (!ready()) return false;
    auto c = skip_space();
    if (!c) {
        syntax_peek(Code::eof_value);
        return false;
    }
    // index is written only on a match. An unknown name fails with a message that is given the
    // allowed names.
    const auto match = [&](std::string_view name) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) {
                index = i;
                return true;
            }
        fail_here(messages::unknown_variant(name, names.data(), names.size()));
        return false;
    };
    // The short form: the variant is just its name as a string.
    if (*c == '"') {
        ++index_;
        std::string_view name;
        return parse_string(name) && match(name);
    }
    if (*c != '{') {
        syntax_peek(Code::expected_value);
        return false;
    }
    // The long form is an object with one member, the name, whose value must be null or, if form
    // allows it, an empty object.
    if (!enter()) return false;
    ++index_;
    c = skip_space();
    // Also covers "{}" and end of input: invalid_type_here turns those into syntax errors and
    // gives a type error only for a real value of another type.
    if (c != '"') {
        invalid_type_here("variant identifier");
        return false;
    }
    ++index_;
    std::string_view name;
    if (!parse_string(name) || !match(name)) return false;
    pending_colon_ = Colon::expected;
    if (!take_colon()) return false;
    c = skip_space();
    if (c == 'n') {
        ++index_;
        if (!parse_ident("ull")) return false;
    } else {
        bool empty_object = false;
        if (c == '{' && form == EnumUnitForm::null_or_empty_object) {
            // Looks ahead with j and moves index_ only once the closing brace is found. A
            // non-empty object is thus still unread when the type error below is raised.
            std::size_t j = index_ + 1;
            while (j < text_.size() && (text_[j] == ' ' || text_[j] == '\n' || text_[j] == '\t' || text_[j] == '\r'))
                ++j;
            if (j < text_.size() && text_[j] == '}') {
                index_ = j + 1;
                empty_object = true;
            }
        }
        if (!empty_object) {
            invalid_type_here("unit");
            return false;
        }
    }
    // Exactly one member is allowed, so a comma here fails with "expected value".
    c = skip_space();
    if (c == '}') {
        ++index_;
        leave();
        return true;
    }
    // Uses the index of the unconsumed byte itself, unlike the syntax_peek calls above.
    syntax_here(c ? Code::expected_value : Code::eof_object);
    return false;
}

void TextReader::rewind(const Mark& m) {
    index_ = m.index;
    remaining_depth_ = m.remaining_depth;
    pending_colon_ = Colon::none;
    // Drops the entries of containers opened since the mark. The innermost one left may have moved
    // past its first item in the meantime, so its state is restored from the mark too.
    first_.resize(m.open);
    if (!first_.empty()) first_.back() = m.first ? Item::first : Item::later;
    // Clearing the flag together with the error lets the same text be read again in another way.
    failed_ = false;
    error_ = JsonError();
}

bool TextReader::finish() {
    if (failed_) return false;
    // Only whitespace may follow the value, so "1 2" is refused here.
    if (skip_space()) {
        syntax_peek(Code::trailing_characters);
        return false;
    }
    return true;
}

// ---- parse ----

std::expected<Value, JsonError> parse(std::string_view text) {
    TextReader r(text);
    Value out;
    // finish() runs only after a successful read, and either failure leaves its error in the
    // reader to be taken. Strings and keys are copied into the Value, so it does not depend on
    // text afterwards.
    if (!r.read_value(out) || !r.finish()) return std::unexpected(r.take_error());
    return out;
}

std::expected<Value, JsonError> parse_refusing_duplicate_keys(std::string_view text) {
    TextReader r(text);
    Value out;
    // Same sequence as parse, but a repeated key in any object, at any depth, fails the whole
    // text.
    if (!r.read_value_refusing_duplicates(out) || !r.finish()) return std::unexpected(r.take_error());
    return out;
}

}  // namespace folio_harbor::json
