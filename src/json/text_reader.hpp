#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.hpp"
#include "json/reader.hpp"
#include "json/string_scan.hpp"

namespace folio_harbor::json {

// Reads JSON text token by token, as the record readers ask for it, so the first fault in
// reading order is the one reported, with its line and column.
class TextReader final : public Reader {
public:
    // How kind-tagged records are read: straight from the text when the tag is their first
    // key (falling back to the buffer on any fault, so results and messages are the same),
    // or always through a buffered copy.
    enum class TaggedPath { direct_when_tag_first, always_buffered };

    explicit TextReader(std::string_view text) : text_(text) {}
    TextReader(std::string_view text, TaggedPath path)
        : text_(text), direct_tagged_(path == TaggedPath::direct_when_tag_first) {}

    bool from_text() const override { return true; }
    std::optional<ValueKind> peek() override;
    bool read_null(std::string_view expected) override;
    bool read_bool(bool& out, std::string_view expected) override;
    bool read_number(Number& out, std::string_view expected) override;
    // read_number's double (Number::as_f64), without the Number in between.
    bool read_f64(double& out, std::string_view expected);
    bool read_string(std::string& out, std::string_view expected) override;
    Step read_null_if_present() override;
    bool read_value(Value& out) override;
    // read_value, failing on a key repeated in any object ("duplicate field").
    bool read_value_refusing_duplicates(Value& out);
    bool skip_value() override;
    bool begin_object(std::string_view expected) override;
    bool begin_array(std::string_view expected) override;
    bool begin_object_or_array(ValueKind& kind, std::string_view expected) override;
    Step next_key(std::string_view& key) override {
        std::size_t at = 0;
        return next_key_in(key, nullptr, 0, 0, at);
    }
    Step next_key_likely(std::string_view& key, std::string_view likely) override {
        std::size_t at = 0;
        return next_key_in(key, &likely, 1, 0, at);
    }
    // next_key_likely with several likely keys (each empty or as next_key_likely takes it):
    // the ones from `from` on, going round, are tried in turn, a few at most. With
    // Step::item, `at` is the index of the one the key was, or kNotExpected when the key
    // was read as a string; a record reader then need not look it up again.
    static constexpr std::size_t kNotExpected = static_cast<std::size_t>(-1);
    [[gnu::always_inline]] Step next_key_among(std::string_view& key, std::span<const std::string_view> likely,
                                               std::size_t from, std::size_t& at) {
        return next_key_in(key, likely.data(), likely.size(), from, at);
    }
    Step next_element() override;
    bool end_object() override;
    bool end_array() override;
    void abandon_container(ValueKind kind) override;
    bool read_unit_variant(std::size_t& index, std::span<const std::string_view> names, EnumUnitForm form) override;
    bool read_content(Value& out) override;
    TextReader* direct_text() override { return direct_tagged_ ? this : nullptr; }

    // A place just inside an object that begin_object* opened, to come back to (with no
    // failure kept) after an attempt to read it that failed.
    struct Mark {
        std::size_t index;
        int remaining_depth;
        std::size_t open;
        bool first;
    };
    Mark mark() const {
        return Mark{index_, remaining_depth_, first_.size(), !first_.empty() && first_.back() == Item::first};
    }
    void rewind(const Mark& m);

    // After the top-level value: only white space may follow ("trailing characters").
    bool finish();

    // Reading the members of a kind-tagged record straight from the text, after its tag,
    // as a reader of the record's buffered copy would read them (see TaggedVariants): values
    // read whole keep repeated keys, and the tag key given again in the record's own object
    // fails the read. Begun just after the tag; ended with the state it gave back, once the
    // record's object is closed or the read failed.
    struct TaggedMembers {
        std::size_t open;
        std::string_view tag_key;
    };
    TaggedMembers begin_tagged_members(std::string_view tag_key) {
        const TaggedMembers previous{tagged_open_, tagged_key_};
        tagged_open_ = first_.size();
        tagged_key_ = tag_key;
        return previous;
    }
    void end_tagged_members(const TaggedMembers& previous) {
        tagged_open_ = previous.open;
        tagged_key_ = previous.tag_key;
    }

protected:
    std::pair<std::size_t, std::size_t> current_position() const override;

private:
    enum class Code {
        eof_list,
        eof_object,
        eof_string,
        eof_value,
        expected_colon,
        expected_list_comma_or_end,
        expected_object_comma_or_end,
        expected_ident,
        expected_value,
        invalid_escape,
        invalid_number,
        number_out_of_range,
        invalid_unicode_code_point,
        control_character,
        key_must_be_a_string,
        lone_leading_surrogate,
        trailing_comma,
        trailing_characters,
        unexpected_end_of_hex_escape,
        recursion_limit,
    };
    enum class ValueMode { keep_last, keep_all, refuse_duplicates, skip };

    bool ready();
    Step next_key_in(std::string_view& key, const std::string_view* likely, std::size_t count, std::size_t from,
                     std::size_t& at);
    // The next character after white space, not consumed; empty at the end of the text.
    [[gnu::always_inline]] std::optional<char> skip_space() {
        if (index_ < text_.size() && text_[index_] > ' ') return text_[index_];
        return skip_space_slow();
    }
    std::optional<char> skip_space_slow();
    void syntax_at(std::size_t index, Code code);
    void syntax_here(Code code);  // at the last character consumed
    void syntax_peek(Code code);  // at the next character
    void invalid_type_here(std::string_view expected);
    bool parse_ident(std::string_view rest);
    bool parse_number(Number& out) { return parse_short_number(out) || parse_any_number(out); }
    // A number of at most 19 digits and no exponent that converts exactly (most numbers of
    // documents): its parts, with nothing consumed; false for any other text, which the
    // full reading takes.
    struct ShortNumber {
        std::uint64_t mantissa;
        long fraction_digits;
        bool negative;
        std::size_t length;  // characters
        double fraction_value() const;
    };
    bool scan_short_number(ShortNumber& out) const;
    // The same number consumed (false, with nothing consumed, where scan_short_number is).
    bool parse_short_number(Number& out);
    bool parse_any_f64(double& out);
    bool parse_any_number(Number& out);
    bool parse_string(std::string_view& out);
    bool parse_escape();
    bool decode_hex(std::uint16_t& out);
    bool parse_value(Value* out, ValueMode mode);
    bool enter();
    void leave() { ++remaining_depth_; }
    bool take_colon();
    void note_consumed_value();

    std::string_view text_;
    bool direct_tagged_ = true;
    std::size_t index_ = 0;
    int remaining_depth_ = 128;
    // After a key: whether its colon is still to be taken, and whether the key's reading
    // already saw it as the very next character.
    enum class Colon : std::uint8_t { none, expected, here };
    Colon pending_colon_ = Colon::none;
    std::string scratch_;
    // One entry per open container: whether its first item is still to come. (Not a
    // character type, whose stores the compiler must assume change any member.)
    enum class Item : std::uint8_t { later, first };
    std::vector<Item> first_;
    // The open containers at the tagged record whose members are being read (0: none).
    std::size_t tagged_open_ = 0;
    std::string_view tagged_key_;
};

// ---- the hot path, inline so that record readers over text make no calls for it ----

namespace detail {
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline constexpr std::uint64_t kPowersOfTenU64[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// How many of the 8 characters in `w` (the first in the lowest byte) are ASCII digits
// before the first one that is not, and in `value` the number they spell. A borrow or
// carry between bytes only reaches the characters after a non-digit, which are not used.
[[gnu::always_inline]] inline int leading_digits(std::uint64_t w, std::uint64_t& value) {
    const std::uint64_t d = w - 0x3030303030303030ull;
    const std::uint64_t stops = ((d + 0x7676767676767676ull) | d) & 0x8080808080808080ull;
    const int n = stops == 0 ? 8 : std::countr_zero(stops) / 8;
    if (n == 0) {
        value = 0;
        return 0;
    }
    // The digits moved to the top bytes (zeros before them), then joined pairwise.
    std::uint64_t v = (d << (8 * (8 - n))) & 0x0F0F0F0F0F0F0F0Full;
    v = (v * 2561) >> 8 & 0x00FF00FF00FF00FFull;
    v = (v * 6553601) >> 16 & 0x0000FFFF0000FFFFull;
    value = (v * 42949672960001ull) >> 32;
    return n;
}

// The digits of a short number ("312", "0.85", "-" already passed) at `p`, at least 16
// characters before the end of the text, read 8 at a time: fewer than 8 before the point
// and fewer than 8 after it, no leading zero, no exponent. False, with `p` where it was,
// for any other text, which the loop of parse_short_number then reads the usual way.
[[gnu::always_inline]] inline bool short_digits_by_words(const char*& p, std::uint64_t& mantissa,
                                                         long& fraction_digits) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    std::uint64_t whole = 0;
    const int n = leading_digits(w, whole);
    if (n == 0 || n == 8 || (p[0] == '0' && n > 1)) return false;
    const char after = p[n];
    if (after == 'e' || after == 'E') return false;
    if (after != '.') {
        mantissa = whole;
        fraction_digits = 0;
        p += n;
        return true;
    }
    const char* const fraction = p + n + 1;
    std::memcpy(&w, fraction, 8);
    std::uint64_t part = 0;
    const int f = leading_digits(w, part);
    if (f == 0 || f == 8 || fraction[f] == 'e' || fraction[f] == 'E') return false;
    mantissa = whole * kPowersOfTenU64[f] + part;
    fraction_digits = f;
    p = fraction + f;
    return true;
}

inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                               1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
}  // namespace detail

[[gnu::always_inline]] inline bool TextReader::ready() {
    if (failed_) return false;
    return take_colon();
}

[[gnu::always_inline]] inline bool TextReader::take_colon() {
    if (pending_colon_ == Colon::none) return true;
    if (pending_colon_ == Colon::here) {
        pending_colon_ = Colon::none;
        ++index_;
        return true;
    }
    pending_colon_ = Colon::none;
    const auto c = skip_space();
    if (c == ':') {
        ++index_;
        return true;
    }
    syntax_peek(c ? Code::expected_colon : Code::eof_object);
    return false;
}

inline bool TextReader::enter() {
    if (--remaining_depth_ == 0) {
        syntax_peek(Code::recursion_limit);
        return false;
    }
    return true;
}

[[gnu::always_inline]] inline bool TextReader::scan_short_number(ShortNumber& out) const {
    const char* const begin = text_.data() + index_;
    const char* const end = text_.data() + text_.size();
    const char* p = begin;
    const bool negative = *p == '-';
    if (negative) ++p;
    if (p == end) return false;
    std::uint64_t mantissa = 0;
    long fraction_digits = 0;
    if (end - p < 16 || !detail::short_digits_by_words(p, mantissa, fraction_digits)) {
        const char* const digits = p;
        if (*p == '0') {
            ++p;
            if (p != end && detail::is_digit(*p)) return false;
        } else if (detail::is_digit(*p)) {
            while (p != end && detail::is_digit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
        } else {
            return false;
        }
        const auto int_digits = p - digits;
        if (p != end && *p == '.') {
            const char* const fraction = ++p;
            while (p != end && detail::is_digit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
            fraction_digits = p - fraction;
            if (fraction_digits == 0) return false;
        }
        if (p != end && (*p == 'e' || *p == 'E')) return false;
        // 19 digits always fit, so the integer is exact.
        if (int_digits + fraction_digits > 19) return false;
    }
    // "-0" reads as a float and negative magnitudes past the i64 range too, and a fraction
    // is only exact when the digits fit a double's significand: the full reading.
    if (fraction_digits == 0 ? negative && (mantissa == 0 || mantissa > static_cast<std::uint64_t>(INT64_MAX) + 1)
                             : mantissa > (std::uint64_t{1} << 53))
        return false;
    out = ShortNumber{mantissa, fraction_digits, negative, static_cast<std::size_t>(p - begin)};
    return true;
}

[[gnu::always_inline]] inline double TextReader::ShortNumber::fraction_value() const {
    // Both factors are exact doubles, so one rounding gives the correctly rounded value.
    const double v = static_cast<double>(mantissa) / detail::kExactPowersOfTen[fraction_digits];
    return negative ? -v : v;
}

[[gnu::always_inline]] inline bool TextReader::parse_short_number(Number& out) {
    ShortNumber n;
    if (!scan_short_number(n)) return false;
    if (n.fraction_digits != 0)
        out = *Number::from_f64(n.fraction_value());
    else if (!n.negative)
        out = Number::from_u64(n.mantissa);
    else
        out = Number::from_i64(static_cast<std::int64_t>(0 - n.mantissa));
    index_ += n.length;
    return true;
}

[[gnu::always_inline]] inline bool TextReader::read_f64(double& out, std::string_view expected) {
    if (!ready()) return false;
    const auto c = skip_space();
    if (!c) {
        syntax_peek(Code::eof_value);
        return false;
    }
    if (*c != '-' && !detail::is_digit(*c)) {
        invalid_type_here(expected);
        return false;
    }
    ShortNumber n;
    if (!scan_short_number(n)) return parse_any_f64(out);
    // The double the number's own reading gives (Number::as_f64).
    if (n.fraction_digits != 0)
        out = n.fraction_value();
    else if (!n.negative)
        out = static_cast<double>(n.mantissa);
    else
        out = static_cast<double>(static_cast<std::int64_t>(0 - n.mantissa));
    index_ += n.length;
    return true;
}

[[gnu::always_inline]] inline bool TextReader::read_number(Number& out, std::string_view expected) {
    if (!ready()) return false;
    const auto c = skip_space();
    if (!c) {
        syntax_peek(Code::eof_value);
        return false;
    }
    if (*c == '-' || detail::is_digit(*c)) return parse_number(out);
    invalid_type_here(expected);
    return false;
}

inline bool TextReader::read_bool(bool& out, std::string_view expected) {
    if (!ready()) return false;
    const auto c = skip_space();
    if (!c) {
        syntax_peek(Code::eof_value);
        return false;
    }
    if (*c == 't' || *c == 'f') {
        ++index_;
        out = *c == 't';
        return parse_ident(out ? "rue" : "alse");
    }
    invalid_type_here(expected);
    return false;
}

inline bool TextReader::read_string(std::string& out, std::string_view expected) {
    if (!ready()) return false;
    const auto c = skip_space();
    if (!c) {
        syntax_peek(Code::eof_value);
        return false;
    }
    if (*c == '"') {
        ++index_;
        std::string_view s;
        if (!parse_string(s)) return false;
        out.assign(s);
        return true;
    }
    invalid_type_here(expected);
    return false;
}

inline Step TextReader::read_null_if_present() {
    if (!ready()) return Step::failed;
    if (skip_space() != 'n') return Step::item;
    ++index_;
    return parse_ident("ull") ? Step::end : Step::failed;
}

inline bool TextReader::begin_object_or_array(ValueKind& kind, std::string_view expected) {
    if (!ready()) return false;
    const auto c = skip_space();
    if (!c) {
        syntax_peek(Code::eof_value);
        return false;
    }
    if (*c != '{' && *c != '[') {
        invalid_type_here(expected);
        return false;
    }
    if (!enter()) return false;
    kind = *c == '{' ? ValueKind::object : ValueKind::array;
    ++index_;
    first_.push_back(Item::first);
    return true;
}

[[gnu::always_inline]] inline Step TextReader::next_key_in(std::string_view& key, const std::string_view* likely,
                                                           std::size_t count, std::size_t from, std::size_t& at) {
    if (failed_) return Step::failed;
    if (pending_colon_ != Colon::none && !skip_value()) return Step::failed;  // a member left unread
    const char* const data = text_.data();
    // An expected key followed by its closing quote is that key: it holds nothing a string
    // scan would stop at or decode. Records leave keys out (defaults, none), so the next
    // few are tried too.
    constexpr std::size_t kTries = 8;
    const std::size_t tries = count < kTries ? count : kTries;
    // Compact text first: the key's quote right here (the object's first key) or after a
    // comma, and the expected key followed by its closing quote and colon.
    if (tries != 0 && text_.size() - index_ > 2) {
        const bool first = first_.back() == Item::first;
        const std::size_t quote = first ? index_ : index_ + 1;
        if ((first || data[index_] == ',') && data[quote] == '"') {
            const std::size_t start = quote + 1;
            const std::size_t room = text_.size() - start;
            std::size_t i = from < count ? from : 0;
            for (std::size_t t = 0; t < tries; ++t) {
                const std::size_t size = likely[i].size();
                if (size != 0 && room > size + 1 && data[start + size] == '"' && data[start + size + 1] == ':' &&
                    detail::same_short(data + start, likely[i].data(), size)) {
                    first_.back() = Item::later;
                    index_ = start + size + 1;
                    if (tagged_open_ != 0 && first_.size() == tagged_open_ && size == tagged_key_.size() &&
                        detail::same_short(data + start, tagged_key_.data(), size)) {
                        fail(messages::duplicate_field(tagged_key_));
                        return Step::failed;
                    }
                    pending_colon_ = Colon::here;
                    key = std::string_view(data + start, size);
                    at = i;
                    return Step::item;
                }
                if (++i == count) i = 0;
            }
        }
    }
    auto c = skip_space();
    if (!c) {
        syntax_peek(Code::eof_object);
        return Step::failed;
    }
    if (*c == '}') return Step::end;
    if (first_.back() == Item::first) {
        first_.back() = Item::later;
    } else if (*c == ',') {
        ++index_;
        c = skip_space();
        if (!c) {
            syntax_peek(Code::eof_value);
            return Step::failed;
        }
        if (*c == '}') {
            syntax_peek(Code::trailing_comma);
            return Step::failed;
        }
    } else {
        syntax_peek(Code::expected_object_comma_or_end);
        return Step::failed;
    }
    if (*c != '"') {
        syntax_peek(Code::key_must_be_a_string);
        return Step::failed;
    }
    // The key is kept in locals until the end: stores through `key` could be stores to the
    // reader's own members as far as the compiler knows. (Two scalars, not a view in memory,
    // which a wide load after two narrow stores would read slowly.)
    const std::size_t start = index_ + 1;
    const std::size_t room = text_.size() - start;
    const char* found_data = data + start;
    std::size_t found_size = 0;
    std::size_t found_at = kNotExpected;
    std::size_t i = from < count ? from : 0;
    for (std::size_t t = 0; t < tries; ++t) {
        const std::size_t size = likely[i].size();
        if (size != 0 && room > size && data[start + size] == '"' &&
            detail::same_short(data + start, likely[i].data(), size)) {
            found_at = i;
            found_size = size;
            break;
        }
        if (++i == count) i = 0;
    }
    if (found_at != kNotExpected) {
        index_ = start + found_size + 1;
    } else {
        index_ = start;
        std::string_view scanned;
        if (!parse_string(scanned)) return Step::failed;
        found_data = scanned.data();
        found_size = scanned.size();
    }
    if (tagged_open_ != 0 && first_.size() == tagged_open_ && found_size == tagged_key_.size() &&
        detail::same_short(found_data, tagged_key_.data(), found_size)) {
        fail(messages::duplicate_field(tagged_key_));
        return Step::failed;
    }
    pending_colon_ = Colon::expected;
    key = std::string_view(found_data, found_size);
    at = found_at;
    return Step::item;
}

inline Step TextReader::next_element() {
    if (failed_) return Step::failed;
    auto c = skip_space();
    if (!c) {
        syntax_peek(Code::eof_list);
        return Step::failed;
    }
    if (*c == ']') return Step::end;
    if (first_.back() == Item::first) {
        first_.back() = Item::later;
        return Step::item;
    }
    if (*c != ',') {
        syntax_peek(Code::expected_list_comma_or_end);
        return Step::failed;
    }
    ++index_;
    c = skip_space();
    if (c == ']') {
        syntax_peek(Code::trailing_comma);
        return Step::failed;
    }
    if (!c) {
        syntax_peek(Code::eof_value);
        return Step::failed;
    }
    return Step::item;
}

inline bool TextReader::end_object() {
    first_.pop_back();
    leave();
    if (failed_) return false;
    const auto c = skip_space();
    if (c == '}') {
        ++index_;
        return true;
    }
    syntax_peek(!c ? Code::eof_object : *c == ',' ? Code::trailing_comma : Code::trailing_characters);
    return false;
}

}  // namespace folio_harbor::json
