#pragma once

#include <string_view>

#include "json/reader.hpp"
#include "json/text_reader.hpp"

namespace folio_harbor::json {

// Reads the members of a kind-tagged record straight from the text, after its tag, exactly
// as a ValueReader of the record's buffered copy would when that read succeeds: whole values
// keep repeated keys, a value may be read only where one stands, and a second tag key is
// refused. It gives up at the first fault of any kind (keeping no useful message or
// position); the caller then rewinds and reads the record through the buffer, which
// reports the fault as usual. Closing the record's own object only notes that the
// members are done: the reader that opened it closes it in the text.
class TaggedContentReader final : public Reader {
public:
    TaggedContentReader(TextReader& text, std::string_view tag_key) : text_(text), tag_key_(tag_key) {}

    bool from_text() const override { return false; }
    std::optional<ValueKind> peek() override;
    bool read_null(std::string_view expected) override;
    bool read_bool(bool& out, std::string_view expected) override;
    bool read_number(Number& out, std::string_view expected) override;
    bool read_string(std::string& out, std::string_view expected) override;
    Step read_null_if_present() override;
    bool read_value(Value& out) override;
    bool skip_value() override;
    bool begin_object(std::string_view expected) override;
    bool begin_array(std::string_view expected) override;
    bool begin_object_or_array(ValueKind& kind, std::string_view expected) override;
    Step next_key(std::string_view& key) override;
    Step next_element() override;
    bool end_object() override;
    bool end_array() override;
    void abandon_container(ValueKind kind) override;
    bool read_unit_variant(std::size_t& index, std::span<const std::string_view> names, EnumUnitForm form) override;
    bool read_content(Value& out) override;
    TextReader* direct_text() override { return &text_; }

    // Whether the record's object was closed and nothing failed, here or in the text.
    bool complete() const { return !failed_ && depth_ == -1 && !text_.failed(); }

private:
    bool take();
    bool checked(bool ok);
    bool give_up();

    TextReader& text_;
    std::string_view tag_key_;
    int depth_ = 0;           // containers open below the record's own object
    bool has_value_ = false;  // a member or element stands to be read
};

}  // namespace folio_harbor::json
