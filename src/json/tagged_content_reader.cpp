/*
 * Forwards reads to a shared TextReader while tracking whether a value stands to be read and how
 * deep the open containers are. next_key and next_element announce a value, take() uses it up, and
 * the read then goes to the text. Every refusal or text fault ends in give_up(), after which later
 * reads fail too. The record's own object is depth 0, and closing it moves the depth to -1.
 */
#include "json/tagged_content_reader.hpp"

namespace folio_harbor::json {

// Returns false so that callers can return it directly. Only the first failure copies the text's
// error; a refusal made here, with the text still good, leaves error_ as it was.
bool TaggedContentReader::give_up() {
    if (!failed_) {
        failed_ = true;
        if (text_.failed()) error_ = text_.error();
    }
    return false;
}

bool TaggedContentReader::checked(bool ok) { return ok || give_up(); }

// Clears the flag before the text is read, so a second read of the same value is refused instead
// of running into whatever follows it.
bool TaggedContentReader::take() {
    if (failed_ || !has_value_) return give_up();
    has_value_ = false;
    return true;
}

std::optional<ValueKind> TaggedContentReader::peek() {
    if (failed_ || !has_value_) return std::nullopt;
    return text_.peek();
}

bool TaggedContentReader::read_null(std::string_view expected) { return take() && checked(text_.read_null(expected)); }

bool TaggedContentReader::read_bool(bool& out, std::string_view expected) {
    return take() && checked(text_.read_bool(out, expected));
}

bool TaggedContentReader::read_number(Number& out, std::string_view expected) {
    return take() && checked(text_.read_number(out, expected));
}

bool TaggedContentReader::read_string(std::string& out, std::string_view expected) {
    return take() && checked(text_.read_string(out, expected));
}

Step TaggedContentReader::read_null_if_present() {
    if (failed_) return Step::failed;
    // With no value standing, the text is not touched; the read that the caller tries next fails
    // in take().
    if (!has_value_) return Step::item;
    const Step s = text_.read_null_if_present();
    // Only Step::end uses up the value; after Step::item it still stands for the next read.
    if (s == Step::end) has_value_ = false;
    if (s == Step::failed) give_up();
    return s;
}

// The buffered copy keeps repeated keys, and a value read from it is that copy.
bool TaggedContentReader::read_value(Value& out) { return take() && checked(text_.read_content(out)); }

bool TaggedContentReader::read_content(Value& out) { return take() && checked(text_.read_content(out)); }

bool TaggedContentReader::skip_value() { return take() && checked(text_.skip_value()); }

bool TaggedContentReader::begin_object(std::string_view expected) {
    if (!take() || !checked(text_.begin_object(expected))) return false;
    // Counted only once the text has opened the container, so a failed begin leaves the depth
    // unchanged.
    ++depth_;
    return true;
}

bool TaggedContentReader::begin_array(std::string_view expected) {
    if (!take() || !checked(text_.begin_array(expected))) return false;
    ++depth_;
    return true;
}

bool TaggedContentReader::begin_object_or_array(ValueKind& kind, std::string_view expected) {
    if (!take() || !checked(text_.begin_object_or_array(kind, expected))) return false;
    ++depth_;
    return true;
}

Step TaggedContentReader::next_key(std::string_view& key) {
    if (failed_ || depth_ < 0) {
        give_up();
        return Step::failed;
    }
    const Step s = text_.next_key(key);
    // The tag key is refused only at depth 0; a nested object may use the same name for a member.
    if (s == Step::failed || (s == Step::item && depth_ == 0 && key == tag_key_)) {
        give_up();
        return Step::failed;
    }
    has_value_ = s == Step::item;
    return s;
}

Step TaggedContentReader::next_element() {
    if (failed_ || depth_ < 0) {
        give_up();
        return Step::failed;
    }
    const Step s = text_.next_element();
    if (s == Step::failed) {
        give_up();
        return Step::failed;
    }
    has_value_ = s == Step::item;
    return s;
}

bool TaggedContentReader::end_object() {
    has_value_ = false;
    if (failed_ || depth_ < 0) return give_up();
    // At depth 0 the closing brace is left in the text and the depth becomes -1, which complete()
    // requires. At depth 1 the nested object is closed in the text and the depth returns to 0.
    if (depth_-- == 0) return true;
    return checked(text_.end_object());
}

bool TaggedContentReader::end_array() {
    has_value_ = false;
    // Depth 0 is the record's object, never an array, so it is refused here as well.
    if (failed_ || depth_ <= 0) return give_up();
    --depth_;
    return checked(text_.end_array());
}

// The text is left as it stands: the caller rewinds it.
void TaggedContentReader::abandon_container(ValueKind) {
    has_value_ = false;
    --depth_;
    give_up();
}

bool TaggedContentReader::read_unit_variant(std::size_t& index, std::span<const std::string_view> names,
                                            EnumUnitForm form) {
    return take() && checked(text_.read_unit_variant(index, names, form));
}

}  // namespace folio_harbor::json
