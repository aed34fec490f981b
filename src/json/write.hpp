#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "json/string_scan.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace folio_harbor::json {

// Compact text, no white space, object keys in their stored order.
std::string write_compact(const Value& value);
// Compact text with every object's keys in ascending byte order (database payloads,
// fingerprints).
std::string write_sorted(const Value& value);
// Two-space indented text in the usual pretty layout ("{\n  \"a\": 1\n}", "{}", "[]"),
// keys in their stored order (settings files).
std::string write_pretty(const Value& value);

// Shortest text that reads back to the same double: whole values with ".0", decimal
// notation for 1e-5 <= |v| < 1e16, otherwise an exponent ("1e16", "1.5e-7"). NaN and
// infinities give "null".
std::string format_f64(double v);
void append_f64(std::string& out, double v);
// The same for single precision (decimal for 1e-6 <= |v| < 1e13).
std::string format_f32(float v);
void append_f32(std::string& out, float v);

// A JSON string literal with quotes: \" \\ \n \r \t \b \f escaped, other control
// characters as \u00XX, everything else copied as it is.
void append_quoted(std::string& out, std::string_view text);
std::string quoted(std::string_view text);

// A Writer that produces text.
enum class TextLayout { compact, pretty };
class TextWriter final : public Writer {
public:
    explicit TextWriter(std::string& out, TextLayout layout = TextLayout::compact)
        : out_(out), pretty_(layout == TextLayout::pretty) {}

    void write_null() override;
    void write_bool(bool v) override;
    void write_u64(std::uint64_t v) override;
    void write_i64(std::int64_t v) override;
    void write_f64(double v) override;
    void write_f32(float v) override;
    void write_string(std::string_view v) override;
    void begin_object() override;
    void write_key(std::string_view key) override;
    void end_object() override;
    void begin_array() override;
    void end_array() override;

private:
    void before_value();
    void newline_indent();

    std::string& out_;
    bool pretty_;
    // One entry per open container: whether it already holds an item.
    std::string stack_;
    bool after_key_ = false;
};

// A Writer that produces the same text as TextWriter, for whole documents (the write_*
// entry points use it); take() gives the finished text. Given the size the text is likely
// to have (a document of the same kind written before), it writes straight into a string
// of about that size, which take() hands over without a copy when it came out near that
// size. Otherwise it writes into a buffer kept by its thread for the next document (when
// no other builder of the thread holds it), so large documents cost one allocation of
// their exact size.
class TextBuilder final : public Writer {
public:
    explicit TextBuilder(TextLayout layout = TextLayout::compact, std::size_t expected_size = 0);
    ~TextBuilder() override;
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;

    // The steps records make are defined below, inline: record writers call them directly.
    void write_null() override;
    void write_bool(bool v) override;
    void write_u64(std::uint64_t v) override;
    void write_i64(std::int64_t v) override;
    void write_f64(double v) override;
    void write_f32(float v) override;
    void write_string(std::string_view v) override;
    void begin_object() override;
    void write_key(std::string_view key) override;
    void write_key_quoted(std::string_view key, std::string_view quoted_key) override;
    void end_object() override;
    void begin_array() override;
    void end_array() override;

    // A key of a record in the compact layout: `block` holds `,"key":` and is readable for
    // kKeyBlock + 1 bytes; `n` is the size of `"key":`. Copied in one fixed-size move.
    static constexpr std::size_t kKeyBlock = 32;
    void write_key_block(const char* block, std::size_t n);
    bool pretty() const { return pretty_; }

    std::string take();

private:
    // Room for n more characters at the end; returns where they go.
    [[gnu::always_inline]] char* room(std::size_t n) {
        if (cap_ - len_ < n) grow(n);
        return data_ + len_;
    }
    void grow(std::size_t n);
    [[gnu::always_inline]] void put(char c) { *room(1) = c, ++len_; }
    void put(std::string_view s);
    void put_quoted(std::string_view s);
    void put_escaped(std::string_view s);
    void before_value();
    void newline_indent();
    void open_container(char bracket);
    void close_container(char bracket);

    std::string own_;
    std::string* buf_;  // [0, len_) is the text so far; the rest is room
    bool shared_;       // buf_ is the thread's buffer
    // buf_'s characters and size, kept here so that each write reaches them directly.
    char* data_;
    std::size_t cap_;
    std::size_t len_ = 0;
    bool pretty_;
    // How many containers are open; whether the innermost holds an item already, and the
    // same for each container around it: the 64 outermost as bits (the innermost of them
    // lowest), any deeper ones as '0' or '1', outermost first.
    std::size_t open_ = 0;
    bool has_items_ = false;
    std::uint64_t outer_bits_ = 0;
    std::string outer_;
    bool after_key_ = false;
};

namespace detail {
// Enough for any double or float text of the writers (sign, 17 digits, padding zeros or
// an exponent).
inline constexpr std::size_t kFloatTextMax = 40;
// Writes the text of append_f64 at `out` (at most kFloatTextMax characters); returns the end.
char* put_f64(char* out, double v);

// Writes the decimal digits of v at `out` (at most 20 characters); returns the end.
char* put_u64(char* out, std::uint64_t v);
}  // namespace detail

[[gnu::always_inline]] inline void TextBuilder::put(std::string_view s) {
    detail::copy_short(room(s.size()), s.data(), s.size());
    len_ += s.size();
}

inline void TextBuilder::put_quoted(std::string_view s) {
    if (detail::needs_escape(s.data(), s.size())) {
        put_escaped(s);
        return;
    }
    char* p = room(s.size() + 2);
    p[0] = '"';
    detail::copy_short(p + 1, s.data(), s.size());
    p[s.size() + 1] = '"';
    len_ += s.size() + 2;
}

inline void TextBuilder::before_value() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (open_ == 0) return;
    if (has_items_) put(',');
    has_items_ = true;
    if (pretty_) newline_indent();
}

inline void TextBuilder::open_container(char bracket) {
    before_value();
    put(bracket);
    if (open_ > 64)
        outer_ += has_items_ ? '1' : '0';
    else if (open_ != 0)
        outer_bits_ = outer_bits_ << 1 | (has_items_ ? 1 : 0);
    has_items_ = false;
    ++open_;
}

inline void TextBuilder::close_container(char bracket) {
    const bool had_items = has_items_;
    if (--open_ > 64) {
        has_items_ = outer_.back() == '1';
        outer_.pop_back();
    } else if (open_ != 0) {
        has_items_ = (outer_bits_ & 1) != 0;
        outer_bits_ >>= 1;
    }
    if (pretty_ && had_items) newline_indent();
    put(bracket);
}

[[gnu::always_inline]] inline void TextBuilder::write_null() {
    before_value();
    put("null");
}

[[gnu::always_inline]] inline void TextBuilder::write_bool(bool v) {
    before_value();
    put(v ? std::string_view("true") : std::string_view("false"));
}

[[gnu::always_inline]] inline void TextBuilder::write_u64(std::uint64_t v) {
    before_value();
    len_ = static_cast<std::size_t>(detail::put_u64(room(24), v) - data_);
}

[[gnu::always_inline]] inline void TextBuilder::write_i64(std::int64_t v) {
    before_value();
    char* p = room(24);
    *p = '-';
    // The magnitude of the most negative value too, in unsigned arithmetic.
    const auto magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    len_ = static_cast<std::size_t>(detail::put_u64(p + (v < 0 ? 1 : 0), magnitude) - data_);
}

[[gnu::always_inline]] inline void TextBuilder::write_f64(double v) {
    before_value();
    len_ = static_cast<std::size_t>(detail::put_f64(room(detail::kFloatTextMax), v) - data_);
}

[[gnu::always_inline]] inline void TextBuilder::write_string(std::string_view v) {
    before_value();
    put_quoted(v);
}

inline void TextBuilder::begin_object() { open_container('{'); }

inline void TextBuilder::write_key_quoted(std::string_view, std::string_view quoted_key) {
    const bool comma = has_items_;
    has_items_ = true;
    after_key_ = true;
    if (pretty_) {
        if (comma) put(',');
        newline_indent();
        put(quoted_key);
        put(std::string_view(": "));
        return;
    }
    // The comma, the key and the colon in one reserve and one copy.
    const std::size_t n = quoted_key.size();
    char* p = room(n + 2);
    *p = ',';
    p += comma ? 1 : 0;
    detail::copy_short(p, quoted_key.data(), n);
    p[n] = ':';
    len_ = static_cast<std::size_t>(p + n + 1 - data_);
}

[[gnu::always_inline]] inline void TextBuilder::write_key_block(const char* block, std::size_t n) {
    const bool comma = has_items_;
    has_items_ = true;
    after_key_ = true;
    char* p = room(kKeyBlock);
    std::memcpy(p, block + (comma ? 0 : 1), kKeyBlock);
    len_ += n + (comma ? 1 : 0);
}

inline void TextBuilder::end_object() { close_container('}'); }

inline void TextBuilder::begin_array() { open_container('['); }

inline void TextBuilder::end_array() { close_container(']'); }

// A Writer that builds a Value (objects keep the order the keys were written in).
class ValueWriter final : public Writer {
public:
    ValueWriter() = default;

    void write_null() override;
    void write_bool(bool v) override;
    void write_u64(std::uint64_t v) override;
    void write_i64(std::int64_t v) override;
    void write_f64(double v) override;
    void write_f32(float v) override;
    void write_string(std::string_view v) override;
    void begin_object() override;
    void write_key(std::string_view key) override;
    void end_object() override;
    void begin_array() override;
    void end_array() override;
    void write_value(const Value& v) override;

    // The finished value (null when nothing was written).
    Value take();

private:
    void put(Value v);

    struct Frame {
        Value container;
        std::string key;
    };
    std::vector<Frame> stack_;
    Value root_;
};

}  // namespace folio_harbor::json
