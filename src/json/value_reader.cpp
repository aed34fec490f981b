/*
 * Walks an existing JSON value as a pull reader, without copying containers. A single pending
 * pointer holds the value to be read next: it starts at the root, is set by next_key and
 * next_element, and is cleared by the read that consumes it. Entering a container pushes a frame
 * with a position, and the matching end call pops it, so begin and end calls must pair up. Once
 * the failed flag is set, reads and steps stop producing values.
 */
#include "json/value_reader.hpp"

#include <fmt/format.h>

#include "json/codec.hpp"

namespace folio_harbor::json {

// Hands out the pending value once. A second read without a next_key or next_element in between
// finds nullptr and fails with "no value to read".
const Value* ValueReader::take() {
    if (failed_) return nullptr;
    const Value* v = next_;
    next_ = nullptr;
    if (v == nullptr) fail("no value to read");
    return v;
}

// Always returns false, so that callers can report the mismatch and return in one statement.
bool ValueReader::wrong_type(const Value& v, std::string_view expected) {
    fail(messages::invalid_type(describe_unexpected(v), expected));
    return false;
}

std::optional<ValueKind> ValueReader::peek() {
    if (failed_ || next_ == nullptr) return std::nullopt;
    return next_->kind();
}

bool ValueReader::read_null(std::string_view expected) {
    const Value* v = take();
    if (!v) return false;
    return v->is_null() || wrong_type(*v, expected);
}

bool ValueReader::read_bool(bool& out, std::string_view expected) {
    const Value* v = take();
    if (!v) return false;
    if (auto b = v->as_bool()) {
        out = *b;
        return true;
    }
    return wrong_type(*v, expected);
}

bool ValueReader::read_number(Number& out, std::string_view expected) {
    const Value* v = take();
    if (!v) return false;
    if (const Number* n = v->as_number()) {
        out = *n;
        return true;
    }
    return wrong_type(*v, expected);
}

bool ValueReader::read_string(std::string& out, std::string_view expected) {
    const Value* v = take();
    if (!v) return false;
    if (const std::string* s = v->as_string()) {
        out = *s;
        return true;
    }
    return wrong_type(*v, expected);
}

// Consumes the value only when it is null, answering end. Otherwise it answers item and leaves the
// value pending for the read that follows.
Step ValueReader::read_null_if_present() {
    if (failed_) return Step::failed;
    if (next_ != nullptr && next_->is_null()) {
        next_ = nullptr;
        return Step::end;
    }
    return Step::item;
}

bool ValueReader::read_value(Value& out) {
    const Value* v = take();
    if (!v) return false;
    // Copies the whole subtree, since the source is const and stays with its owner.
    out = *v;
    return true;
}

bool ValueReader::read_content(Value& out) { return read_value(out); }

bool ValueReader::skip_value() { return take() != nullptr; }

bool ValueReader::begin_object(std::string_view expected) {
    const Value* v = take();
    if (!v) return false;
    if (!v->is_object()) return wrong_type(*v, expected);
    // Nothing is pending right after entry; next_key has to supply the first member's value.
    stack_.push_back(Frame{v, 0});
    return true;
}

bool ValueReader::begin_array(std::string_view expected) {
    const Value* v = take();
    if (!v) return false;
    if (!v->is_array()) return wrong_type(*v, expected);
    stack_.push_back(Frame{v, 0});
    return true;
}

bool ValueReader::begin_object_or_array(ValueKind& kind, std::string_view expected) {
    const Value* v = take();
    if (!v) return false;
    if (!v->is_object() && !v->is_array()) return wrong_type(*v, expected);
    // Tells the caller whether to continue with next_key or next_element, which dereference the
    // container as that kind without checking.
    kind = v->kind();
    stack_.push_back(Frame{v, 0});
    return true;
}

// Must be called with an object on top of the stack. The key is a view into the source object, so
// it stays valid after the reader moves on. A member value left unread is simply replaced by the
// next one.
Step ValueReader::next_key(std::string_view& key) {
    if (failed_) return Step::failed;
    Frame& f = stack_.back();
    const Object& o = *f.container->as_object();
    if (f.index >= o.size()) return Step::end;
    const Member& m = o[f.index++];
    key = m.key;
    next_ = &m.value;
    return Step::item;
}

Step ValueReader::next_element() {
    if (failed_) return Step::failed;
    Frame& f = stack_.back();
    const Array& a = *f.container->as_array();
    if (f.index >= a.size()) return Step::end;
    next_ = &a[f.index++];
    return Step::item;
}

// Accepts members that were not visited, unlike end_array. The pending pointer is cleared so that
// an unread last value cannot be taken as the parent's next value.
bool ValueReader::end_object() {
    stack_.pop_back();
    next_ = nullptr;
    return !failed_;
}

bool ValueReader::end_array() {
    // Copied because pop_back destroys the frame, while its index and container are still needed
    // for the length check.
    const Frame f = stack_.back();
    stack_.pop_back();
    next_ = nullptr;
    if (failed_) return false;
    const std::size_t size = f.container->as_array()->size();
    // The index counts elements handed out. After two of three, 2 < 3 and the error reports length
    // 3; in content mode it expects "2 elements in sequence".
    if (f.index >= size) return true;
    if (mode_ == ValueReaderMode::parsed_value) {
        fail(messages::invalid_length(size, "fewer elements in array"));
    } else {
        fail(messages::invalid_length(size, f.index == 1 ? std::string("1 element in sequence")
                                                         : fmt::format("{} elements in sequence", f.index)));
    }
    return false;
}

// Leaves a container without the length check of end_array, and tolerates an empty stack. The kind
// is not needed, as objects and arrays share one frame type.
void ValueReader::abandon_container(ValueKind) {
    if (!stack_.empty()) stack_.pop_back();
    next_ = nullptr;
}

// Accepts either a bare name or an object with one member whose key is the name. With names {"x",
// "y"}, both "y" and {"y": null} set index to 1.
bool ValueReader::read_unit_variant(std::size_t& index, std::span<const std::string_view> names, EnumUnitForm form) {
    const Value* v = take();
    if (!v) return false;
    const auto match = [&](std::string_view name) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) {
                index = i;
                return true;
            }
        fail(messages::unknown_variant(name, names.data(), names.size()));
        return false;
    };
    if (const std::string* s = v->as_string()) return match(*s);
    if (const Object* o = v->as_object()) {
        if (o->size() != 1) {
            fail(messages::invalid_value("map", "map with a single key"));
            return false;
        }
        const Member& m = (*o)[0];
        // The name is checked before the payload, so an unknown name is the error reported even if
        // the payload is wrong too.
        if (!match(m.key)) return false;
        if (m.value.is_null()) return true;
        // An empty object counts as a unit payload only in this form; {"y": {}} is a type error
        // otherwise.
        if (form == EnumUnitForm::null_or_empty_object && m.value.is_object() && m.value.as_object()->empty())
            return true;
        return wrong_type(m.value, "unit");
    }
    return wrong_type(*v, "string or map");
}

}  // namespace folio_harbor::json
