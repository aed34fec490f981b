/*
 * Chooses at compile time how a type is read and written: read_json and write_json go to a Codec
 * specialisation, and the container codecs call the codec of their item type, passing the same
 * reader or writer down. A read returns false on failure and leaves the error in the reader. A
 * container that was begun is then abandoned instead of ended, and its caller gives up in turn, so
 * a failure unwinds level by level. Values already stored in the output stay there, so the output
 * of a failed read is not to be used.
 */
#pragma once

// How each C++ type is read and written. Built in: bool, the integer types (range
// checked), float and double, std::string, std::optional, std::vector, std::array,
// std::pair, std::map<std::string, T>, Value, Object, Array. Other types plug in through
// functions found by argument-dependent lookup, declared beside the type:
//
//   const json::Fields<Foo>& json_record(json::Tag<Foo>);          // a record
//   const json::EnumNames<Mode>& json_enum(json::Tag<Mode>);       // an enumeration
//   const json::TaggedVariants<Elem>& json_variant(json::Tag<Elem>); // a kind-tagged union
//   bool json_read(json::Reader&, Foo&);  void json_write(json::Writer&, const Foo&);  // custom
//
// A custom json_read/json_write pair takes precedence over the descriptor hooks.

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "json/error.hpp"
#include "json/reader.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace folio_harbor::json {

// An empty carrier of a type. Passing Tag<Foo>{} makes argument-dependent lookup search Foo's
// namespace, because template arguments count for it, and no Foo object has to exist.
template <class T>
struct Tag {
    using type = T;
};

// Enable stays void in use; it lets one specialisation cover a family of types by a condition, as
// the one for integers does.
template <class T, class Enable = void>
struct Codec;

// Reads or writes any supported type; the entry points for custom readers and writers.
template <class T>
bool read_json(Reader& r, T& out) {
    // R is deduced as Reader here, so the codec runs through the virtual interface even if the
    // object is a text reader, and the TextReader branches of the floating point codecs are not
    // taken.
    return Codec<T>::read(r, out);
}
template <class T>
void write_json(Writer& w, const T& v) {
    Codec<T>::write(w, v);
}

// "integer `5`", "integer `-1`" or "floating point `2.0`", as in "invalid type" messages.
std::string describe_number(const Number& n);

namespace detail {

// Depends on a template parameter so that the static_assert using it fires only when a type
// without a hook is really read or written, not when the template is parsed.
template <class>
inline constexpr bool always_false = false;

// The result must convert to bool, as Codec returns it as the outcome of the read.
template <class T>
concept HasCustomRead = requires(Reader& r, T& v) {
    { json_read(r, v) } -> std::convertible_to<bool>;
};
template <class T>
concept HasCustomWrite = requires(Writer& w, const T& v) { json_write(w, v); };
template <class T>
concept HasRecord = requires { json_record(Tag<T>{}); };
template <class T>
concept HasEnum = requires { json_enum(Tag<T>{}); };
template <class T>
concept HasVariant = requires { json_variant(Tag<T>{}); };

// The name follows size and sign only, so types of equal width share a name: a two-byte signed
// type is "i16" in messages.
template <class I>
constexpr std::string_view integer_name() {
    constexpr bool s = std::is_signed_v<I>;
    switch (sizeof(I)) {
        case 1: return s ? "i8" : "u8";
        case 2: return s ? "i16" : "u16";
        case 4: return s ? "i32" : "u32";
        default: return s ? "i64" : "u64";
    }
}

// The lower bound travels as signed and the upper as unsigned 64-bit, so the limits of i64 and u64
// both fit. When it returns false, the error is already recorded.
bool check_integer_range(Reader& r, const Number& n, std::string_view expected, bool is_signed, std::int64_t min,
                         std::uint64_t max);

}  // namespace detail

// Types with a hook (custom functions, record, enumeration or tagged union).
template <class T, class Enable>
struct Codec {
    template <class R>
    static bool read(R& r, T& v) {
        // Reading and writing make this choice separately: a type with only a custom json_read is
        // still written through its descriptor. Among descriptors, a record comes before an
        // enumeration, and that before a tagged union.
        if constexpr (detail::HasCustomRead<T>) {
            return json_read(r, v);
        } else if constexpr (detail::HasRecord<T>) {
            return json_record(Tag<T>{}).read(r, v);
        } else if constexpr (detail::HasEnum<T>) {
            return json_enum(Tag<T>{}).read(r, v);
        } else if constexpr (detail::HasVariant<T>) {
            return json_variant(Tag<T>{}).read(r, v);
        } else {
            static_assert(detail::always_false<T>,
                          "no JSON reader: declare json_record/json_enum/json_variant/json_read "
                          "for this type beside it");
            return false;
        }
    }
    template <class W>
    static void write(W& w, const T& v) {
        if constexpr (detail::HasCustomWrite<T>) {
            json_write(w, v);
        } else if constexpr (detail::HasRecord<T>) {
            json_record(Tag<T>{}).write(w, v);
        } else if constexpr (detail::HasEnum<T>) {
            json_enum(Tag<T>{}).write(w, v);
        } else if constexpr (detail::HasVariant<T>) {
            json_variant(Tag<T>{}).write(w, v);
        } else {
            static_assert(detail::always_false<T>,
                          "no JSON writer: declare json_record/json_enum/json_variant/json_write "
                          "for this type beside it");
        }
    }
};

template <>
struct Codec<bool> {
    template <class R>
    static bool read(R& r, bool& v) {
        return r.read_bool(v, "a boolean");
    }
    template <class W>
    static void write(W& w, bool v) {
        w.write_bool(v);
    }
};

// bool has its own codec. char is left out and so falls to the general template, which refuses it
// unless a hook exists; signed char and unsigned char are read as numbers.
template <class I>
struct Codec<I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>>> {
    static constexpr std::string_view expected = detail::integer_name<I>();
    template <class R>
    static bool read(R& r, I& v) {
        Number n;
        if (!r.read_number(n, expected)) return false;
        // The usual case, a non-negative integer in range, without the checks' call.
        if (const auto u = n.as_u64(); u && *u <= static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
            v = static_cast<I>(*u);
            return true;
        }
        // Negative, fractional and too large numbers get here. For an int8_t, -5 passes since it
        // is not below -128, while -200 is refused; v is not changed on refusal.
        if (!detail::check_integer_range(r, n, expected, std::is_signed_v<I>,
                                         static_cast<std::int64_t>(std::numeric_limits<I>::min()),
                                         static_cast<std::uint64_t>(std::numeric_limits<I>::max())))
            return false;
        // The check has refused floating numbers, so one of the two integer forms is present and
        // can be dereferenced.
        if (n.is_u64())
            v = static_cast<I>(*n.as_u64());
        else
            v = static_cast<I>(*n.as_i64());
        return true;
    }
    template <class W>
    static void write(W& w, I v) {
        // Unsigned values take their own path, since the upper half of the u64 range does not fit
        // an i64.
        if constexpr (std::is_signed_v<I>)
            w.write_i64(v);
        else
            w.write_u64(v);
    }
};

template <>
struct Codec<double> {
    template <class R>
    static bool read(R& r, double& v) {
        // A text reader yields the double directly; other readers go through Number. The number's
        // kind is not checked, so an integer is accepted as well.
        if constexpr (std::is_same_v<R, TextReader>) {
            return r.read_f64(v, "f64");
        } else {
            Number n;
            if (!r.read_number(n, "f64")) return false;
            v = n.as_f64();
            return true;
        }
    }
    template <class W>
    static void write(W& w, double v) {
        w.write_f64(v);
    }
};

template <>
struct Codec<float> {
    template <class R>
    static bool read(R& r, float& v) {
        double d = 0;
        if constexpr (std::is_same_v<R, TextReader>) {
            // Read at double precision and narrowed below; "f32" only names the wanted type in
            // messages.
            if (!r.read_f64(d, "f32")) return false;
        } else {
            Number n;
            if (!r.read_number(n, "f32")) return false;
            d = n.as_f64();
        }
        v = static_cast<float>(d);
        return true;
    }
    template <class W>
    static void write(W& w, float v) {
        // Passed on as a float, because widening shows digits the float never meant: 0.1f as a
        // double is 0.10000000149011612.
        w.write_f32(v);
    }
};

template <>
struct Codec<std::string> {
    template <class R>
    static bool read(R& r, std::string& v) {
        return r.read_string(v, "a string");
    }
    template <class W>
    static void write(W& w, const std::string& v) {
        w.write_string(v);
    }
};

template <>
struct Codec<Value> {
    template <class R>
    static bool read(R& r, Value& v) {
        return r.read_value(v);
    }
    template <class W>
    static void write(W& w, const Value& v) {
        w.write_value(v);
    }
};

template <>
struct Codec<Number> {
    template <class R>
    static bool read(R& r, Number& v) {
        return r.read_number(v, "a number");
    }
    template <class W>
    static void write(W& w, const Number& v) {
        w.write_number(v);
    }
};

template <>
struct Codec<Object> {
    template <class R>
    static bool read(R& r, Object& v) {
        // On another kind, begin_object is called only for its failure, which records the "invalid
        // type" message with "a map" as the wanted form. After an earlier failure peek is empty,
        // and the same call fails at once.
        if (r.peek() != ValueKind::object) {
            r.begin_object("a map");
            return false;
        }
        Value any;
        if (!r.read_value(any)) return false;
        // peek has shown an object, so as_object has one to give; its content is moved out of the
        // temporary.
        v = std::move(*any.as_object());
        return true;
    }
    template <class W>
    static void write(W& w, const Object& v);
};

template <>
struct Codec<Array> {
    template <class R>
    static bool read(R& r, Array& v) {
        // As for Object: begin_array is called here to record the error, not to open an array.
        if (r.peek() != ValueKind::array) {
            r.begin_array("a sequence");
            return false;
        }
        Value any;
        if (!r.read_value(any)) return false;
        v = std::move(*any.as_array());
        return true;
    }
    template <class W>
    static void write(W& w, const Array& v) {
        w.begin_array();
        for (const auto& item : v) w.write_value(item);
        w.end_array();
    }
};

template <class T>
struct Codec<std::optional<T>> {
    template <class R>
    static bool read(R& r, std::optional<T>& v) {
        // Step::end means that a null was there and is consumed; Step::item means that the value
        // is still unread. With nested optionals, the outer one therefore takes the null.
        switch (r.read_null_if_present()) {
            case Step::end: v.reset(); return true;
            case Step::failed: return false;
            case Step::item: break;
        }
        // Drops the old content and makes a default T to read into, so T must be default
        // constructible. If the read fails, the optional stays engaged.
        v.emplace();
        return Codec<T>::read(r, *v);
    }
    template <class W>
    static void write(W& w, const std::optional<T>& v) {
        if (v)
            Codec<T>::write(w, *v);
        else
            w.write_null();
    }
};

template <class T, class A>
struct Codec<std::vector<T, A>> {
    template <class R>
    static bool read(R& r, std::vector<T, A>& v) {
        // Nothing was opened when this fails, so there is nothing to abandon, and v still has its
        // old items.
        if (!r.begin_array("a sequence")) return false;
        v.clear();
        for (;;) {
            Step s = r.next_element();
            if (s == Step::end) break;
            if (s == Step::failed) {
                // Not end_array: abandoning finishes the array and gives the pending error its
                // position.
                r.abandon_container(ValueKind::array);
                return false;
            }
            // The item is read in place at the back of the vector, which saves a move; a failed
            // item stays there.
            v.emplace_back();
            if (!Codec<T>::read(r, v.back())) {
                r.abandon_container(ValueKind::array);
                return false;
            }
        }
        return r.end_array();
    }
    template <class W>
    static void write(W& w, const std::vector<T, A>& v) {
        w.begin_array();
        if constexpr (sizeof(T) >= kPrefetchedItem) {
            // Items of many cache lines (album elements): the next one is asked for while this
            // one is written, rather than waited for line by line.
            const T* const end = v.data() + v.size();
            for (const T* item = v.data(); item != end; ++item) {
                // The last item has no successor to ask for.
                if (item + 1 != end) prefetch_item(item + 1);
                Codec<T>::write(w, *item);
            }
        } else {
            for (const auto& item : v) Codec<T>::write(w, item);
        }
        w.end_array();
    }

private:
    // In bytes. An item of this size spans at least four of the 64-byte steps below.
    static constexpr std::size_t kPrefetchedItem = 256;
    static void prefetch_item(const T* item) {
        const char* bytes = reinterpret_cast<const char*>(item);
        // One request for each 64 bytes of the item: 300 bytes take five, at offsets 0, 64, 128,
        // 192 and 256.
        for (std::size_t at = 0; at < sizeof(T); at += 64) __builtin_prefetch(bytes + at);
    }
};

namespace detail {
std::string array_of_length(std::size_t n);
std::string tuple_of_size(std::size_t n);
}  // namespace detail

template <class T, std::size_t N>
struct Codec<std::array<T, N>> {
    template <class R>
    static bool read(R& r, std::array<T, N>& v) {
        const std::string expected = detail::array_of_length(N);
        if (!r.begin_array(expected)) return false;
        for (std::size_t i = 0; i < N; ++i) {
            Step s = r.next_element();
            // Reading [1,2] into three items ends at i = 2 and records "invalid length 2, expected
            // an array of length 3". The next test then sees a step other than item and abandons
            // the array, which places the error.
            if (s == Step::end) r.fail(messages::invalid_length(i, expected));
            if (s != Step::item || !Codec<T>::read(r, v[i])) {
                r.abandon_container(ValueKind::array);
                return false;
            }
        }
        // Input that is too long is caught here, since end_array fails when elements remain.
        return r.end_array();
    }
    template <class W>
    static void write(W& w, const std::array<T, N>& v) {
        w.begin_array();
        for (const auto& item : v) Codec<T>::write(w, item);
        w.end_array();
    }
};

// A pair is an array of exactly two elements, first then second. [1] fails with "invalid length 1,
// expected a tuple of size 2", and a third element makes end_array fail.
template <class A, class B>
struct Codec<std::pair<A, B>> {
    template <class R>
    static bool read(R& r, std::pair<A, B>& v) {
        const std::string expected = detail::tuple_of_size(2);
        if (!r.begin_array(expected)) return false;
        Step s = r.next_element();
        if (s == Step::end) r.fail(messages::invalid_length(0, expected));
        // The order of the test matters: the value may be read only after Step::item.
        if (s != Step::item || !Codec<A>::read(r, v.first)) {
            r.abandon_container(ValueKind::array);
            return false;
        }
        s = r.next_element();
        if (s == Step::end) r.fail(messages::invalid_length(1, expected));
        if (s != Step::item || !Codec<B>::read(r, v.second)) {
            r.abandon_container(ValueKind::array);
            return false;
        }
        return r.end_array();
    }
    template <class W>
    static void write(W& w, const std::pair<A, B>& v) {
        w.begin_array();
        Codec<A>::write(w, v.first);
        Codec<B>::write(w, v.second);
        w.end_array();
    }
};

// Maps of text to T; written in key order. Of equal keys the last wins.
template <class T, class C, class A>
struct Codec<std::map<std::string, T, C, A>> {
    template <class R>
    static bool read(R& r, std::map<std::string, T, C, A>& v) {
        if (!r.begin_object("a map")) return false;
        v.clear();
        for (;;) {
            std::string_view key;
            Step s = r.next_key(key);
            if (s == Step::end) break;
            if (s == Step::failed) {
                r.abandon_container(ValueKind::object);
                return false;
            }
            // The view of the key is valid only until the next call on the reader, so it is copied
            // before the value is read.
            std::string owned_key(key);
            // Read aside from the map, so a value that fails leaves no entry behind.
            T item{};
            if (!Codec<T>::read(r, item)) {
                r.abandon_container(ValueKind::object);
                return false;
            }
            // A plain insert would keep the first of two equal keys; {"a":1,"a":2} has to give 2.
            v.insert_or_assign(std::move(owned_key), std::move(item));
        }
        return r.end_object();
    }
    template <class W>
    static void write(W& w, const std::map<std::string, T, C, A>& v) {
        w.begin_object();
        for (const auto& [key, item] : v) {
            w.write_key(key);
            Codec<T>::write(w, item);
        }
        w.end_object();
    }
};

// Members go out in the order the object iterates them, without sorting, and each key is followed
// by its one value.
template <class W>
inline void Codec<Object>::write(W& w, const Object& v) {
    w.begin_object();
    for (const auto& m : v) {
        w.write_key(m.key);
        w.write_value(m.value);
    }
    w.end_object();
}

}  // namespace folio_harbor::json
