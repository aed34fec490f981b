#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "json/reader.hpp"

namespace folio_harbor::json {

// How a ValueReader reports an array longer than a record's array form.
enum class ValueReaderMode {
    parsed_value,  // "invalid length N, expected fewer elements in array"
    content,       // the buffer of a tagged record: "invalid length N, expected M elements in sequence"
};

// Reads records from an in-memory Value (command arguments, database payloads). Errors
// carry no position. The value must outlive the reader.
class ValueReader final : public Reader {
public:
    explicit ValueReader(const Value& root, ValueReaderMode mode = ValueReaderMode::parsed_value)
        : mode_(mode), next_(&root) {}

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

private:
    const Value* take();
    bool wrong_type(const Value& v, std::string_view expected);

    struct Frame {
        const Value* container;
        std::size_t index;
    };
    ValueReaderMode mode_;
    const Value* next_;
    std::vector<Frame> stack_;
};

}  // namespace folio_harbor::json
