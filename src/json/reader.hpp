#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "json/error.hpp"
#include "json/value.hpp"

namespace folio_harbor::json {

class TextReader;

// Result of asking a reader for the next member or element.
enum class Step { item, end, failed };

// Which unit values an enumeration's one-key-map form accepts under its key.
enum class EnumUnitForm { null_or_empty_object, null_only };

// The pull interface every record reader is written against. Two implementations exist:
// one over JSON text (errors carry " at line L column C", a known key given twice is
// seen) and one over an in-memory Value (no positions). Custom readers (`json_read`)
// use only this interface, so they work from both.
//
// Every operation returns false (or Step::failed) on failure; the first error is kept and
// every later call fails at once. `expected` describes in the usual message wording what the
// caller wanted ("u32", "a string", "struct Foo"), used in "invalid type" messages.
class Reader {
public:
    virtual ~Reader() = default;

    virtual bool from_text() const = 0;

    // The kind of the next value, not consumed. Empty when there is no value there (the
    // next read then fails with the reader's syntax message) or after a failure.
    virtual std::optional<ValueKind> peek() = 0;

    // Scalars: fail with "invalid type: <found>, expected <expected>" on another kind.
    virtual bool read_null(std::string_view expected) = 0;
    virtual bool read_bool(bool& out, std::string_view expected) = 0;
    virtual bool read_number(Number& out, std::string_view expected) = 0;
    virtual bool read_string(std::string& out, std::string_view expected) = 0;

    // For optional values: consumes a null and gives Step::end; gives Step::item when a
    // non-null value follows (left unread).
    virtual Step read_null_if_present() = 0;

    // Any value. `read_value` keeps the last of equal keys, as a parsed value does.
    virtual bool read_value(Value& out) = 0;
    virtual bool skip_value() = 0;

    // Containers. `begin_*` fail with an "invalid type" message on another kind.
    virtual bool begin_object(std::string_view expected) = 0;
    virtual bool begin_array(std::string_view expected) = 0;
    // Object or array (the two forms of a record); `kind` tells which.
    virtual bool begin_object_or_array(ValueKind& kind, std::string_view expected) = 0;
    // The next key of the current object; the view stays valid until the next call.
    // After Step::item, read or skip the member's value exactly once.
    virtual Step next_key(std::string_view& key) = 0;
    // next_key when `likely` (empty, or plain ASCII with no quote, backslash or control
    // character) is the key the caller expects next: a text reader then matches it without
    // scanning the key as a string. The key and the step are those next_key gives.
    virtual Step next_key_likely(std::string_view& key, std::string_view likely) {
        (void)likely;
        return next_key(key);
    }
    // Whether the current array has another element; after Step::item read or skip it.
    virtual Step next_element() = 0;
    // Close the container after Step::end (or, for arrays, after the last wanted element:
    // more elements then fail, as a record's array form must not be longer).
    virtual bool end_object() = 0;
    virtual bool end_array() = 0;
    // After a failure inside the container: finish it as far as the reader does and give
    // the pending error its position. Always call this instead of end_* after a failure.
    virtual void abandon_container(ValueKind kind) = 0;

    // An enumeration value: its name as a string, or an object whose single key is the
    // name and whose value is null (or {} with null_or_empty_object). `index` is the
    // position of the name in `names`. Unknown names fail with "unknown variant".
    virtual bool read_unit_variant(std::size_t& index, std::span<const std::string_view> names, EnumUnitForm form) = 0;

    // Any value kept as given, repeated keys included (buffers of tagged records).
    virtual bool read_content(Value& out) = 0;

    // The text reader underneath, when a tagged record may be read straight from the text
    // instead of through a buffer (see TaggedVariants); nullptr otherwise.
    virtual TextReader* direct_text() { return nullptr; }

    // Records a data error without a position; when reading text, the enclosing container
    // places it where the text reader stands when that container gives up.
    void fail(std::string description);
    // Records a data error at the current place (when reading text).
    void fail_here(std::string description);
    // Keeps an error from elsewhere (a nested reader) as it is.
    void fail_with(JsonError error);

    bool failed() const { return failed_; }
    const JsonError& error() const { return error_; }
    JsonError take_error() { return std::move(error_); }

protected:
    // Line and column of the current place; {0, 0} when there is none.
    virtual std::pair<std::size_t, std::size_t> current_position() const { return {0, 0}; }

    JsonError error_;
    bool failed_ = false;
};

}  // namespace folio_harbor::json
