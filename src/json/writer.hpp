#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.hpp"

namespace folio_harbor::json {

// The push interface every record writer is written against. Implementations: compact
// text, pretty text and Value building. Custom writers (`json_write`) use only this.
class Writer {
public:
    virtual ~Writer() = default;

    virtual void write_null() = 0;
    virtual void write_bool(bool v) = 0;
    virtual void write_u64(std::uint64_t v) = 0;
    virtual void write_i64(std::int64_t v) = 0;
    // NaN and infinities are written as null.
    virtual void write_f64(double v) = 0;
    virtual void write_f32(float v) = 0;
    virtual void write_string(std::string_view v) = 0;
    virtual void begin_object() = 0;
    virtual void write_key(std::string_view key) = 0;
    // The same key given also as its JSON text, quotes included (quoted(key)), which writers
    // of text can copy as it is; records keep that text for each of their keys.
    virtual void write_key_quoted(std::string_view key, std::string_view quoted_key) {
        (void)quoted_key;
        write_key(key);
    }
    virtual void end_object() = 0;
    virtual void begin_array() = 0;
    virtual void end_array() = 0;

    // A whole value, keys in their stored order.
    virtual void write_value(const Value& v);
    void write_number(const Number& n);
};

}  // namespace folio_harbor::json
