#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace folio_harbor::json {

class Value;

// A JSON number that remembers whether it was written as an integer: a non-negative
// integer (u64), a negative integer (i64) or a float (f64, always finite). Integers and
// floats never compare equal (1 != 1.0), as they read differently into records.
class Number {
public:
    enum class Kind { unsigned_integer, signed_integer, floating };

    constexpr Number() = default;
    static constexpr Number from_u64(std::uint64_t v) {
        Number n;
        n.kind_ = Kind::unsigned_integer;
        n.u_ = v;
        return n;
    }
    // Non-negative values are kept as unsigned integers.
    static constexpr Number from_i64(std::int64_t v) {
        if (v >= 0) return from_u64(static_cast<std::uint64_t>(v));
        Number n;
        n.kind_ = Kind::signed_integer;
        n.i_ = v;
        return n;
    }
    // Empty for NaN and infinities, which JSON cannot hold.
    static std::optional<Number> from_f64(double v) {
        if (!std::isfinite(v)) return std::nullopt;
        Number n;
        n.kind_ = Kind::floating;
        n.f_ = v;
        return n;
    }

    Kind kind() const { return kind_; }
    bool is_u64() const { return kind_ == Kind::unsigned_integer; }
    bool is_i64() const {
        return kind_ == Kind::signed_integer ||
               (kind_ == Kind::unsigned_integer && u_ <= static_cast<std::uint64_t>(INT64_MAX));
    }
    bool is_integer() const { return kind_ != Kind::floating; }
    bool is_f64() const { return kind_ == Kind::floating; }

    // The value when it is an integer that fits; empty otherwise (floats included).
    std::optional<std::uint64_t> as_u64() const {
        if (kind_ == Kind::unsigned_integer) return u_;
        return std::nullopt;
    }
    std::optional<std::int64_t> as_i64() const {
        if (kind_ == Kind::signed_integer) return i_;
        if (kind_ == Kind::unsigned_integer && u_ <= static_cast<std::uint64_t>(INT64_MAX))
            return static_cast<std::int64_t>(u_);
        return std::nullopt;
    }
    // Any number as a double (integers converted).
    double as_f64() const {
        switch (kind_) {
            case Kind::unsigned_integer: return static_cast<double>(u_);
            case Kind::signed_integer: return static_cast<double>(i_);
            case Kind::floating: return f_;
        }
        return 0.0;
    }

    friend bool operator==(const Number& a, const Number& b);

private:
    Kind kind_ = Kind::unsigned_integer;
    union {
        std::uint64_t u_ = 0;
        std::int64_t i_;
        double f_;
    };
};

enum class ValueKind { null, boolean, number, string, array, object };

using Array = std::vector<Value>;

struct Member;

// An object: members in the order they were inserted. Keys are unique through the
// public interface: `insert_or_assign` replaces the value of an existing key in place.
// Lookups are linear, which suits records; build an index yourself for large maps.
class Object {
public:
    using iterator = std::vector<Member>::iterator;
    using const_iterator = std::vector<Member>::const_iterator;

    Object();
    Object(std::initializer_list<Member> members);
    Object(const Object&);
    Object(Object&&) noexcept;
    Object& operator=(const Object&);
    Object& operator=(Object&&) noexcept;
    ~Object();

    std::size_t size() const;
    bool empty() const;
    iterator begin();
    iterator end();
    const_iterator begin() const;
    const_iterator end() const;
    const Member& operator[](std::size_t i) const;
    Member& operator[](std::size_t i);

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }

    // Adds the key at the end, or replaces the value of an existing key where it stands.
    Value& insert_or_assign(std::string key, Value value);
    // Removes the key; false when it was not there.
    bool erase(std::string_view key);
    void reserve(std::size_t n);
    void clear();

    // Members sorted by key in ascending byte order (stable for equal keys).
    std::vector<const Member*> sorted_members() const;

    // Appends without looking for an equal key. Only for buffers that must keep repeated
    // keys (the readers use it to report "duplicate field"); not for ordinary values.
    void append_unchecked(std::string key, Value value);

    friend bool operator==(const Object& a, const Object& b);

private:
    friend class TextReader;
    // Of equal keys keeps the last value, at the place of the first.
    void dedup_keep_last();

    std::vector<Member> members_;
};

// A parsed or built JSON value. Objects keep their keys in order; numbers keep whether
// they were integers.
class Value {
public:
    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
    Value(I v)
        : data_(std::is_signed_v<I> ? Number::from_i64(static_cast<std::int64_t>(v))
                                    : Number::from_u64(static_cast<std::uint64_t>(v))) {}
    // NaN and infinities become null, as they cannot be written as JSON numbers.
    Value(double v);
    Value(float v) : Value(static_cast<double>(v)) {}
    Value(Number n) : data_(n) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(std::string_view s) : data_(std::string(s)) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(Array a) : data_(std::move(a)) {}
    Value(Object o) : data_(std::move(o)) {}

    ValueKind kind() const { return static_cast<ValueKind>(data_.index()); }
    bool is_null() const { return kind() == ValueKind::null; }
    bool is_bool() const { return kind() == ValueKind::boolean; }
    bool is_number() const { return kind() == ValueKind::number; }
    bool is_string() const { return kind() == ValueKind::string; }
    bool is_array() const { return kind() == ValueKind::array; }
    bool is_object() const { return kind() == ValueKind::object; }

    std::optional<bool> as_bool() const;
    const Number* as_number() const { return std::get_if<Number>(&data_); }
    // Integers that fit; empty for floats and other kinds.
    std::optional<std::uint64_t> as_u64() const;
    std::optional<std::int64_t> as_i64() const;
    // Any number as a double; empty for other kinds.
    std::optional<double> as_f64() const;
    std::optional<std::string_view> as_str() const;
    const std::string* as_string() const { return std::get_if<std::string>(&data_); }
    std::string* as_string() { return std::get_if<std::string>(&data_); }
    const Array* as_array() const { return std::get_if<Array>(&data_); }
    Array* as_array() { return std::get_if<Array>(&data_); }
    const Object* as_object() const { return std::get_if<Object>(&data_); }
    Object* as_object() { return std::get_if<Object>(&data_); }

    // Member lookup; nullptr when this is not an object or has no such key.
    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    // Member or element; a null value when missing (never inserts).
    const Value& operator[](std::string_view key) const;
    const Value& operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    const Value& operator[](std::size_t index) const;
    const Value& operator[](int index) const {
        return index < 0 ? (*this)[std::string_view()] : (*this)[static_cast<std::size_t>(index)];
    }

    friend bool operator==(const Value& a, const Value& b) = default;

private:
    std::variant<std::monostate, bool, Number, std::string, Array, Object> data_;
};

struct Member {
    std::string key;
    Value value;
    friend bool operator==(const Member&, const Member&) = default;
};

inline Object::Object() = default;
inline Object::Object(const Object&) = default;
inline Object::Object(Object&&) noexcept = default;
inline Object& Object::operator=(const Object&) = default;
inline Object& Object::operator=(Object&&) noexcept = default;
inline Object::~Object() = default;
inline std::size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline Object::iterator Object::begin() { return members_.begin(); }
inline Object::iterator Object::end() { return members_.end(); }
inline Object::const_iterator Object::begin() const { return members_.begin(); }
inline Object::const_iterator Object::end() const { return members_.end(); }
inline const Member& Object::operator[](std::size_t i) const { return members_[i]; }
inline Member& Object::operator[](std::size_t i) { return members_[i]; }
inline void Object::reserve(std::size_t n) { members_.reserve(n); }
inline void Object::clear() { members_.clear(); }

// How a value is named in an "invalid type" message: "null", "boolean `true`",
// "integer `5`", "floating point `2.5`", "string \"abc\"", "sequence", "map".
std::string describe_unexpected(const Value& value);

}  // namespace folio_harbor::json
