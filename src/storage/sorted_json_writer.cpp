/*
 * Turns a stream of writer calls into compact JSON with sorted object keys. Each open container
 * collects its content in a frame of its own; scalar writes go through begin_value and end_value,
 * which pick the innermost open frame, or out_ when none is open. Closing a container takes its
 * frame off the open count and then writes the finished text into the parent as a single value.
 * Inside an object, write_key must come before each value, because begin_value and end_value mark
 * the span of the last member.
 */
#include "storage/sorted_json_writer.hpp"

#include <algorithm>
#include <charconv>

#include "json/write.hpp"

namespace folio_harbor::storage {

SortedJsonWriter::SortedJsonWriter() { frames_.reserve(8); }

void SortedJsonWriter::add_root_member(std::string key, std::string value_json) {
    root_members_.emplace_back(std::move(key), std::move(value_json));
}

// Frames past depth_ are left over from closed containers and are cleared for reuse, which lets
// their strings and vectors keep their memory. Adding a frame can move the whole vector, so a
// Frame reference must not be held across this call.
SortedJsonWriter::Frame& SortedJsonWriter::open_frame(bool is_object) {
    if (frames_.size() <= depth_) frames_.emplace_back();
    Frame& frame = frames_[depth_++];
    frame.is_object = is_object;
    frame.text.clear();
    frame.members.clear();
    frame.items = 0;
    return frame;
}

// Where the next value goes: the output, an array's text after a separator, or an object's
// text after the key written by write_key.
std::string& SortedJsonWriter::begin_value() {
    if (depth_ == 0) return out_;
    Frame& frame = frames_[depth_ - 1];
    if (!frame.is_object) {
        // The count before the increment decides on the comma: the first item sees 0 and gets
        // none.
        if (frame.items++ > 0) frame.text.push_back(',');
        return frame.text;
    }
    frame.members.back().value_begin = frame.text.size();
    return frame.text;
}

void SortedJsonWriter::end_value() {
    if (depth_ == 0) return;
    Frame& frame = frames_[depth_ - 1];
    if (frame.is_object) frame.members.back().value_end = frame.text.size();
}

void SortedJsonWriter::write_null() {
    begin_value().append("null");
    end_value();
}

void SortedJsonWriter::write_bool(bool v) {
    begin_value().append(v ? "true" : "false");
    end_value();
}

void SortedJsonWriter::write_u64(std::uint64_t v) {
    // The longest values, 18446744073709551615 here and -9223372036854775808 in write_i64, take 20
    // characters, so to_chars cannot run out of room.
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    begin_value().append(buffer, result.ptr);
    end_value();
}

void SortedJsonWriter::write_i64(std::int64_t v) {
    char buffer[24];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    begin_value().append(buffer, result.ptr);
    end_value();
}

void SortedJsonWriter::write_f64(double v) {
    json::append_f64(begin_value(), v);
    end_value();
}

void SortedJsonWriter::write_f32(float v) { write_f64(static_cast<double>(v)); }

void SortedJsonWriter::write_string(std::string_view v) {
    json::append_quoted(begin_value(), v);
    end_value();
}

// The key is stored raw, without quotes or escapes, so that end_object compares its real bytes;
// quoting happens on output. Both value positions start at the end of the key and are set properly
// by begin_value and end_value.
void SortedJsonWriter::write_key(std::string_view key) {
    Frame& frame = frames_[depth_ - 1];
    const std::size_t begin = frame.text.size();
    frame.text.append(key);
    frame.members.push_back({begin, key.size(), frame.text.size(), frame.text.size()});
}

void SortedJsonWriter::begin_object() { open_frame(true); }

// Writing b:1 and then a:2 leaves the frame text "b1a2" with two spans; sorting the spans and
// copying their pieces gives {"a":2,"b":1} without moving the text itself.
void SortedJsonWriter::end_object() {
    Frame& frame = frames_[depth_ - 1];
    auto key_of = [&frame](const Frame::Span& span) {
        return std::string_view(frame.text).substr(span.key_begin, span.key_size);
    };
    const bool is_root = depth_ == 1;
    // The root's extra members go into the frame's text like written ones.
    if (is_root) {
        for (const auto& [key, value] : root_members_) {
            // Earlier members of the same key are dropped first, so the added value wins and the
            // key appears once. Among added members that share a key, the last one wins.
            std::erase_if(frame.members, [&](const Frame::Span& span) { return key_of(span) == key; });
            const std::size_t key_begin = frame.text.size();
            frame.text.append(key);
            const std::size_t value_begin = frame.text.size();
            frame.text.append(value);
            frame.members.push_back({key_begin, key.size(), value_begin, frame.text.size()});
        }
    }
    std::stable_sort(frame.members.begin(), frame.members.end(),
                     [&](const Frame::Span& a, const Frame::Span& b) { return key_of(a) < key_of(b); });

    // The depth drops first so that begin_value finds the parent, or out_ for the root. The closed
    // frame stays in the vector with its text intact until the next open_frame, so `frame` can
    // still be read below.
    --depth_;
    std::string& target = begin_value();
    target.push_back('{');
    bool first = true;
    for (const Frame::Span& span : frame.members) {
        if (!first) target.push_back(',');
        first = false;
        json::append_quoted(target, key_of(span));
        target.push_back(':');
        target.append(std::string_view(frame.text).substr(span.value_begin, span.value_end - span.value_begin));
    }
    target.push_back('}');
    end_value();
}

void SortedJsonWriter::begin_array() { open_frame(false); }

// The items already carry their commas from begin_value, so the text only needs brackets; an empty
// array becomes [].
void SortedJsonWriter::end_array() {
    Frame& frame = frames_[depth_ - 1];
    --depth_;
    std::string& target = begin_value();
    target.push_back('[');
    target.append(frame.text);
    target.push_back(']');
    end_value();
}

std::string SortedJsonWriter::take() {
    std::string result = std::move(out_);
    // A moved-from string has an unspecified value, so it is cleared before the writer can be used
    // again. Members given to add_root_member stay registered.
    out_.clear();
    return result;
}

}  // namespace folio_harbor::storage
