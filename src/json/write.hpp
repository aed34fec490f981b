#pragma once

#include <string>
#include <string_view>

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
// entry points use it); take() gives the finished text. It writes into a buffer kept by
// its thread for the next document (when no other builder of the thread holds it), so
// large documents cost one allocation of their exact size.
class TextBuilder final : public Writer {
public:
    explicit TextBuilder(TextLayout layout = TextLayout::compact);
    ~TextBuilder() override;
    TextBuilder(const TextBuilder&) = delete;
    TextBuilder& operator=(const TextBuilder&) = delete;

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

    std::string take();

private:
    // Room for n more characters at the end; returns where they go.
    char* room(std::size_t n) {
        if (buf_->size() - len_ < n) grow(n);
        return buf_->data() + len_;
    }
    void grow(std::size_t n);
    void put(char c) { *room(1) = c, ++len_; }
    void put(std::string_view s);
    void put_quoted(std::string_view s);
    void before_value();
    void newline_indent();

    std::string own_;
    std::string* buf_;  // [0, len_) is the text so far; the rest is room
    bool shared_;       // buf_ is the thread's buffer
    std::size_t len_ = 0;
    bool pretty_;
    // One entry per open container: whether it already holds an item.
    std::string stack_;
    bool after_key_ = false;
};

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
