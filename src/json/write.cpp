#include "json/write.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "json/string_scan.hpp"

namespace folio_harbor::json {

namespace {

// "00" to "99", one after the other.
constexpr char kDigitPairs[201] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

}  // namespace

// The short numbers records mostly hold are written from pairs of digits, longer ones by
// std::to_chars.
char* detail::put_u64(char* out, std::uint64_t v) {
    if (v < 10) {
        *out = static_cast<char>('0' + v);
        return out + 1;
    }
    if (v < 100) {
        std::memcpy(out, kDigitPairs + 2 * v, 2);
        return out + 2;
    }
    if (v < 1000) {
        *out = static_cast<char>('0' + v / 100);
        std::memcpy(out + 1, kDigitPairs + 2 * (v % 100), 2);
        return out + 3;
    }
    if (v < 10000) {
        std::memcpy(out, kDigitPairs + 2 * (v / 100), 2);
        std::memcpy(out + 2, kDigitPairs + 2 * (v % 100), 2);
        return out + 4;
    }
    return std::to_chars(out, out + 20, v).ptr;
}

namespace {

// Lays out shortest digits the way the JSON writers of this system do: plain decimal while
// the decimal point falls within (low, high] digits of the first digit, else an exponent.
// `digits` (n of them, no trailing zero but the first) stand for 0.d1d2... x 10^kk.
// Writes at most kFloatTextMax characters at `out` and returns the end.
char* layout_digits(char* out, const char* digits, int n, int kk, int high, int low) {
    const int k = kk - n;  // value = digits x 10^k
    const auto copy = [&](const char* from, int count) {
        detail::copy_short(out, from, static_cast<std::size_t>(count));
        out += count;
    };
    const auto zeros = [&](int count) {
        for (int i = 0; i < count; ++i) *out++ = '0';
    };
    if (k >= 0 && kk <= high) {
        copy(digits, n);
        zeros(k);
        *out++ = '.';
        *out++ = '0';
    } else if (kk > 0 && kk <= high) {
        copy(digits, kk);
        *out++ = '.';
        copy(digits + kk, n - kk);
    } else if (kk > low && kk <= 0) {
        *out++ = '0';
        *out++ = '.';
        zeros(-kk);
        copy(digits, n);
    } else {
        *out++ = digits[0];
        if (n > 1) {
            *out++ = '.';
            copy(digits + 1, n - 1);
        }
        *out++ = 'e';
        out = std::to_chars(out, out + 8, kk - 1).ptr;
    }
    return out;
}

// The same from std::to_chars scientific output: [-]d[.ddd]e(+|-)XX
char* layout_scientific(char* out, const char* sci, std::size_t sci_len, int high, int low) {
    std::size_t i = 0;
    if (sci[0] == '-') {
        *out++ = '-';
        i = 1;
    }
    char digits[32];
    int n = 0;
    for (; i < sci_len && sci[i] != 'e'; ++i)
        if (sci[i] != '.') digits[n++] = sci[i];
    // value = d.ddd x 10^exp10
    int exp10 = 0;
    const char* e = sci + i + 1;
    if (*e == '+') ++e;
    std::from_chars(e, sci + sci_len, exp10);
    // Trailing zeros of the digits carry no information.
    while (n > 1 && digits[n - 1] == '0') --n;
    return layout_digits(out, digits, n, exp10 + 1, high, low);
}

constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Whether m / 10^k, m the integer nearest a x 10^k, reads back as a. Below 2^50 that m is
// the only k-decimal text near enough to a, and any k-decimal text that reads back as a
// is found this way (both products' errors stay under 1/4).
bool reads_back_with_decimals(double a, int k, std::uint64_t& m) {
    const double scaled = a * kPowersOfTen[k];
    if (!(scaled < 0x1p50)) return false;
    // Below 2^50 the signed conversions are exact, and take fewer steps than the unsigned ones.
    const auto nearest = static_cast<std::int64_t>(scaled + 0.5);
    m = static_cast<std::uint64_t>(nearest);
    return static_cast<double>(nearest) / kPowersOfTen[k] == a;
}

// The shortest digits of a positive double that is a short decimal (most values people and
// layouts produce: 12.5, 0.85, 3.0): the fewest decimals k that read back give the fewest
// digits, the same ones std::to_chars finds. False when there is no such form below 2^50.
bool short_decimal_digits(double a, char* digits, int& n, int& kk) {
    if (!(a >= 1e-7 && a < 1e15)) return false;
    std::uint64_t m = 0;
    int k = 0;
    while (k <= 3 && !reads_back_with_decimals(a, k, m)) ++k;
    if (k > 3) {
        // Reading back holds for every k from the least one on: search between 3 and the
        // largest k that keeps a x 10^k below 2^50.
        int high = 4;
        while (high < 22 && a * kPowersOfTen[high + 1] < 0x1p50) ++high;
        if (!reads_back_with_decimals(a, high, m)) return false;
        int low = 3;
        std::uint64_t found = m;
        while (high - low > 1) {
            const int mid = (low + high) / 2;
            if (reads_back_with_decimals(a, mid, m)) {
                high = mid;
                found = m;
            } else {
                low = mid;
            }
        }
        k = high;
        m = found;
    }
    const int total = static_cast<int>(std::to_chars(digits, digits + 24, m).ptr - digits);
    n = total;
    while (n > 1 && digits[n - 1] == '0') --n;
    kk = total - k;
    return true;
}

// Whether m / p (p = 10^k, k <= 3) reads back as the positive normal double with bits
// `bits`, at least 2^-10, decided on integers without a division: the real m / p must lie
// in the interval of values that round to it, its ends included when the significand is
// even (ties go to even), the gap below half as wide when the significand is a power of two.
bool reads_back_exactly(std::uint64_t bits, std::uint64_t m, std::uint64_t p) {
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t significand = fraction | (std::uint64_t{1} << 52);
    // The value is significand x 2^-shift, and shift is at most 62 from 2^-10 on, so both
    // sides of |m/p - significand x 2^-shift| scaled by p x 2^shift fit 128 bits.
    const int shift = 1075 - static_cast<int>(bits >> 52);
    if (shift < 1 || shift > 62) return false;
    using U128 = unsigned __int128;
    const U128 scaled_m = static_cast<U128>(m) << shift;
    const U128 scaled_v = static_cast<U128>(significand) * p;
    const bool below = scaled_m < scaled_v;
    const U128 diff = below ? scaled_v - scaled_m : scaled_m - scaled_v;
    if (fraction == 0 && below) return diff * 4 <= p;
    return diff * 2 < p || (diff * 2 == p && (significand & 1) == 0);
}

// The text of a positive double that is a whole number below 10^15 or has at most three
// decimals ("300.0", "10.5", "0.85", "0.005"), the same as put_float gives, without its
// divisions; nullptr for any other value (put_float then writes it).
char* put_few_decimals(char* out, double a) {
    if (!(a >= 0x1p-10 && a < 1e15)) return nullptr;
    const double scaled = a * 1000.0;
    if (scaled < 0x1p50) {
        // One candidate, m / 1000 with m the integer nearest a x 1000 (the one
        // reads_back_with_decimals takes): a whole number, or a text of one to three
        // decimals that reads back as a, is this value with its trailing zeros left off;
        // so if m / 1000 does not read back, no such text does.
        const auto m = static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled + 0.5));
        if (!reads_back_exactly(std::bit_cast<std::uint64_t>(a), m, 1000)) return nullptr;
        out = detail::put_u64(out, m / 1000);
        // Three decimals written, then as many kept as end in a digit other than 0; one
        // ("x.0") for a whole number.
        const auto decimals = static_cast<unsigned>(m % 1000);
        out[0] = '.';
        out[1] = static_cast<char>('0' + decimals / 100);
        out[2] = static_cast<char>('0' + decimals / 10 % 10);
        out[3] = static_cast<char>('0' + decimals % 10);
        const int zeros = (decimals % 10 == 0 ? 1 : 0) + (decimals % 100 == 0 ? 1 : 0);
        return out + (decimals == 0 ? 2 : 4 - zeros);
    }
    const auto whole = static_cast<std::uint64_t>(a);
    if (static_cast<double>(whole) != a) return nullptr;
    out = detail::put_u64(out, whole);
    out[0] = '.';
    out[1] = '0';
    return out + 2;
}

char* put_float(char* out, double v, int high, int low) {
    char digits[24];
    int n = 0;
    int kk = 0;
    if (short_decimal_digits(std::fabs(v), digits, n, kk)) {
        if (v < 0) *out++ = '-';
        return layout_digits(out, digits, n, kk, high, low);
    }
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return layout_scientific(out, buf, static_cast<std::size_t>(r.ptr - buf), high, low);
}

using detail::kFloatTextMax;
using detail::put_f64;

char* put_f32(char* out, float v) {
    if (!std::isfinite(v)) return std::copy_n("null", 4, out);
    if (v == 0) return std::signbit(v) ? std::copy_n("-0.0", 4, out) : std::copy_n("0.0", 3, out);
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    return layout_scientific(out, buf, static_cast<std::size_t>(r.ptr - buf), 13, -6);
}

std::size_t plain_prefix(std::string_view text) {
    std::uint64_t high_bits = 0;
    return detail::plain_string_run(text.data(), text.size(), high_bits);
}

}  // namespace

char* detail::put_f64(char* out, double v) {
    if (!std::isfinite(v)) return std::copy_n("null", 4, out);
    if (v == 0) return std::signbit(v) ? std::copy_n("-0.0", 4, out) : std::copy_n("0.0", 3, out);
    char* const sign_end = v < 0 ? (*out = '-', out + 1) : out;
    if (char* end = put_few_decimals(sign_end, std::fabs(v))) return end;
    return put_float(out, v, 16, -5);
}

void append_f64(std::string& out, double v) {
    char buf[kFloatTextMax];
    out.append(buf, put_f64(buf, v));
}

std::string format_f64(double v) {
    std::string out;
    append_f64(out, v);
    return out;
}

void append_f32(std::string& out, float v) {
    char buf[kFloatTextMax];
    out.append(buf, put_f32(buf, v));
}

std::string format_f32(float v) {
    std::string out;
    append_f32(out, v);
    return out;
}

void append_quoted(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t start = 0;
    for (;;) {
        const std::size_t i = start + plain_prefix(text.substr(start));
        out.append(text.data() + start, i - start);
        if (i == text.size()) break;
        const auto c = static_cast<unsigned char>(text[i]);
        start = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                out += "\\u00";
                out += hex[c >> 4];
                out += hex[c & 0xF];
        }
    }
    out += '"';
}

std::string quoted(std::string_view text) {
    std::string out;
    append_quoted(out, text);
    return out;
}

// ---- Writer ----

void Writer::write_number(const Number& n) {
    switch (n.kind()) {
        case Number::Kind::unsigned_integer: write_u64(*n.as_u64()); break;
        case Number::Kind::signed_integer: write_i64(*n.as_i64()); break;
        case Number::Kind::floating: write_f64(n.as_f64()); break;
    }
}

void Writer::write_value(const Value& v) {
    switch (v.kind()) {
        case ValueKind::null: write_null(); break;
        case ValueKind::boolean: write_bool(*v.as_bool()); break;
        case ValueKind::number: write_number(*v.as_number()); break;
        case ValueKind::string: write_string(*v.as_string()); break;
        case ValueKind::array:
            begin_array();
            for (const auto& item : *v.as_array()) write_value(item);
            end_array();
            break;
        case ValueKind::object:
            begin_object();
            for (const auto& m : *v.as_object()) {
                write_key(m.key);
                write_value(m.value);
            }
            end_object();
            break;
    }
}

// ---- TextWriter ----

void TextWriter::newline_indent() {
    out_ += '\n';
    out_.append(stack_.size() * 2, ' ');
}

void TextWriter::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (stack_.empty()) return;
    if (stack_.back() == '1') out_ += ',';
    stack_.back() = '1';
    if (pretty_) newline_indent();
}

void TextWriter::write_null() {
    before_value();
    out_ += "null";
}

void TextWriter::write_bool(bool v) {
    before_value();
    out_ += v ? "true" : "false";
}

void TextWriter::write_u64(std::uint64_t v) {
    before_value();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

void TextWriter::write_i64(std::int64_t v) {
    before_value();
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, r.ptr);
}

void TextWriter::write_f64(double v) {
    before_value();
    append_f64(out_, v);
}

void TextWriter::write_f32(float v) {
    before_value();
    append_f32(out_, v);
}

void TextWriter::write_string(std::string_view v) {
    before_value();
    append_quoted(out_, v);
}

void TextWriter::begin_object() {
    before_value();
    out_ += '{';
    stack_ += '0';
}

void TextWriter::write_key(std::string_view key) {
    if (stack_.back() == '1') out_ += ',';
    stack_.back() = '1';
    if (pretty_) newline_indent();
    append_quoted(out_, key);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
}

void TextWriter::end_object() {
    const bool had_items = stack_.back() == '1';
    stack_.pop_back();
    if (pretty_ && had_items) newline_indent();
    out_ += '}';
}

void TextWriter::begin_array() {
    before_value();
    out_ += '[';
    stack_ += '0';
}

void TextWriter::end_array() {
    const bool had_items = stack_.back() == '1';
    stack_.pop_back();
    if (pretty_ && had_items) newline_indent();
    out_ += ']';
}

// ---- TextBuilder ----

namespace {
struct SharedTextBuffer {
    std::string text;
    bool held = false;
};
thread_local SharedTextBuffer shared_text_buffer;
// Strings longer than this are escaped through a copy (see put_escaped).
constexpr std::size_t kEscapeInPlace = std::size_t{1} << 16;
// A thread keeps at most this much between documents.
constexpr std::size_t kSharedBufferKeep = std::size_t{16} << 20;
}  // namespace

TextBuilder::TextBuilder(TextLayout layout, std::size_t expected_size)
    : buf_(&own_), shared_(expected_size == 0 && !shared_text_buffer.held), pretty_(layout == TextLayout::pretty) {
    if (expected_size != 0) {
        own_.resize_and_overwrite(expected_size, [](char*, std::size_t s) { return s; });
    } else if (shared_) {
        shared_text_buffer.held = true;
        buf_ = &shared_text_buffer.text;
    }
    data_ = buf_->data();
    cap_ = buf_->size();
}

TextBuilder::~TextBuilder() {
    if (!shared_) return;
    shared_text_buffer.held = false;
    if (buf_->size() > kSharedBufferKeep) std::string().swap(*buf_);
}

void TextBuilder::grow(std::size_t n) {
    const std::size_t size = std::max({buf_->size() * 2, len_ + n, std::size_t{256}});
    // The new room is written before it is read, so it need not be filled.
    buf_->resize_and_overwrite(size, [](char*, std::size_t s) { return s; });
    data_ = buf_->data();
    cap_ = buf_->size();
}

void TextBuilder::put_escaped(std::string_view s) {
    // Escaped in place when the room for the longest form (six characters a byte) is
    // modest; a longer string through a copy of its own.
    if (s.size() > kEscapeInPlace) {
        std::string escaped;
        append_quoted(escaped, s);
        put(escaped);
        return;
    }
    static constexpr char hex[] = "0123456789abcdef";
    char* const start = room(s.size() * 6 + 2);
    char* p = start;
    *p++ = '"';
    std::size_t i = 0;
    for (;;) {
        const std::size_t run = plain_prefix(s.substr(i));
        std::memcpy(p, s.data() + i, run);
        p += run;
        i += run;
        if (i == s.size()) break;
        const auto c = static_cast<unsigned char>(s[i++]);
        char escape = 0;
        switch (c) {
            case '"': escape = '"'; break;
            case '\\': escape = '\\'; break;
            case '\n': escape = 'n'; break;
            case '\r': escape = 'r'; break;
            case '\t': escape = 't'; break;
            case '\b': escape = 'b'; break;
            case '\f': escape = 'f'; break;
            default: break;
        }
        *p++ = '\\';
        if (escape != 0) {
            *p++ = escape;
        } else {
            std::memcpy(p, "u00", 3);
            p[3] = hex[c >> 4];
            p[4] = hex[c & 0xF];
            p += 5;
        }
    }
    *p++ = '"';
    len_ += static_cast<std::size_t>(p - start);
}

std::string TextBuilder::take() {
    // A string of the builder's own that came out near its size is handed over as it is;
    // one with much room left (or the thread's buffer) is copied at its exact size.
    if (!shared_ && cap_ - len_ <= len_ / 8 + 256) {
        own_.resize(len_);
        std::string out = std::move(own_);
        own_.clear();
        data_ = own_.data();
        cap_ = own_.size();
        len_ = 0;
        return out;
    }
    std::string out(data_, len_);
    len_ = 0;
    return out;
}

void TextBuilder::newline_indent() {
    char* p = room(1 + open_ * 2);
    *p = '\n';
    std::memset(p + 1, ' ', open_ * 2);
    len_ += 1 + open_ * 2;
}

void TextBuilder::write_f32(float v) {
    before_value();
    len_ = static_cast<std::size_t>(put_f32(room(kFloatTextMax), v) - data_);
}

void TextBuilder::write_key(std::string_view key) {
    if (has_items_) put(',');
    has_items_ = true;
    if (pretty_) newline_indent();
    put_quoted(key);
    if (pretty_)
        put(std::string_view(": "));
    else
        put(':');
    after_key_ = true;
}

// ---- ValueWriter ----

void ValueWriter::put(Value v) {
    if (stack_.empty()) {
        root_ = std::move(v);
        return;
    }
    Frame& top = stack_.back();
    if (Array* a = top.container.as_array()) {
        a->push_back(std::move(v));
    } else {
        Object* o = top.container.as_object();
        // Records and maps never repeat a key; only small objects are checked for one.
        if (o->size() <= 64)
            o->insert_or_assign(std::move(top.key), std::move(v));
        else
            o->append_unchecked(std::move(top.key), std::move(v));
        top.key.clear();
    }
}

void ValueWriter::write_null() { put(Value()); }
void ValueWriter::write_bool(bool v) { put(Value(v)); }
void ValueWriter::write_u64(std::uint64_t v) { put(Value(Number::from_u64(v))); }
void ValueWriter::write_i64(std::int64_t v) { put(Value(Number::from_i64(v))); }
void ValueWriter::write_f64(double v) { put(Value(v)); }
// The double nearest the float's shortest text, so that the value form prints as the text
// form does ("3.092", not "3.0920000076293945").
void ValueWriter::write_f32(float v) {
    if (!std::isfinite(v)) {
        put(Value(static_cast<double>(v)));
        return;
    }
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    double shortest = 0;
    std::from_chars(text, end, shortest);
    put(Value(shortest));
}
void ValueWriter::write_string(std::string_view v) { put(Value(std::string(v))); }
void ValueWriter::begin_object() { stack_.push_back(Frame{Value(Object()), {}}); }
void ValueWriter::write_key(std::string_view key) { stack_.back().key.assign(key); }
void ValueWriter::end_object() {
    Value done = std::move(stack_.back().container);
    stack_.pop_back();
    put(std::move(done));
}
void ValueWriter::begin_array() { stack_.push_back(Frame{Value(Array()), {}}); }
void ValueWriter::end_array() { end_object(); }
void ValueWriter::write_value(const Value& v) { put(v); }

Value ValueWriter::take() {
    Value out = std::move(root_);
    root_ = Value();
    return out;
}

// ---- Value to text ----

namespace {

void write_sorted_into(Writer& w, const Value& v) {
    if (const Object* o = v.as_object()) {
        w.begin_object();
        for (const Member* m : o->sorted_members()) {
            w.write_key(m->key);
            write_sorted_into(w, m->value);
        }
        w.end_object();
    } else if (const Array* a = v.as_array()) {
        w.begin_array();
        for (const auto& item : *a) write_sorted_into(w, item);
        w.end_array();
    } else {
        w.write_value(v);
    }
}

}  // namespace

std::string write_compact(const Value& value) {
    TextBuilder w(TextLayout::compact);
    w.write_value(value);
    return w.take();
}

std::string write_sorted(const Value& value) {
    TextBuilder w(TextLayout::compact);
    write_sorted_into(w, value);
    return w.take();
}

std::string write_pretty(const Value& value) {
    TextBuilder w(TextLayout::pretty);
    w.write_value(value);
    return w.take();
}

}  // namespace folio_harbor::json
