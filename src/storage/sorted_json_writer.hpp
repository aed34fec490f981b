#pragma once

// Compact JSON text with every object's keys in ascending byte order, written straight
// from a record writer. It gives the text of json::write_sorted(json::to_value(record))
// without building the value in between, which matters when an album's thousands of
// element payloads are written on every save.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/writer.hpp"

namespace folio_harbor::storage {

class SortedJsonWriter final : public json::Writer {
public:
    SortedJsonWriter();

    // Members added to the outermost object when it closes, replacing members of the same
    // key: the key and its value as JSON text.
    void add_root_member(std::string key, std::string value_json);

    void write_null() override;
    void write_bool(bool v) override;
    void write_u64(std::uint64_t v) override;
    void write_i64(std::int64_t v) override;
    void write_f64(double v) override;
    // Written like the value writer does: widened to a double.
    void write_f32(float v) override;
    void write_string(std::string_view v) override;
    void begin_object() override;
    void write_key(std::string_view key) override;
    void end_object() override;
    void begin_array() override;
    void end_array() override;

    // The text written so far (complete once the outermost value is closed).
    [[nodiscard]] std::string take();

private:
    // One open container. Object members are rendered into `text` one after the other and
    // remembered by position, then emitted sorted when the object closes.
    struct Frame {
        bool is_object = false;
        std::string text;
        struct Span {
            std::size_t key_begin;
            std::size_t key_size;
            std::size_t value_begin;
            std::size_t value_end;
        };
        std::vector<Span> members;
        std::size_t items = 0;
    };

    std::string& begin_value();
    void end_value();
    Frame& open_frame(bool is_object);

    std::vector<Frame> frames_;  // reused between containers; depth_ of them are open
    std::size_t depth_ = 0;
    std::string out_;
    std::vector<std::pair<std::string, std::string>> root_members_;
};

}  // namespace folio_harbor::storage
