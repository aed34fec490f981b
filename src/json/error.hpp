#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace folio_harbor::json {

// What kind of fault a JsonError describes.
enum class JsonErrorCategory {
    syntax,  // the text is not valid JSON
    eof,     // the text ended too early
    data,    // valid JSON that does not fit the expected record
};

// A failure of JSON reading or writing. `description()` is the text without a place;
// `message()` is the full text: the description followed by " at line L column C" when the
// error was found in JSON text (line 1-based; column of the last character consumed).
class JsonError {
public:
    JsonError() = default;
    explicit JsonError(std::string description, JsonErrorCategory category = JsonErrorCategory::data);
    JsonError(std::string description, std::size_t line, std::size_t column,
              JsonErrorCategory category = JsonErrorCategory::data);

    // The full text, with " at line L column C" when a position is known.
    std::string message() const;
    // The text without the position.
    const std::string& description() const { return description_; }
    JsonErrorCategory category() const { return category_; }
    bool has_position() const { return line_ != 0; }
    // 0 when no position is known.
    std::size_t line() const { return line_; }
    std::size_t column() const { return column_; }

    void set_position(std::size_t line, std::size_t column) {
        line_ = line;
        column_ = column;
    }
    void clear_position() { line_ = column_ = 0; }

    friend bool operator==(const JsonError&, const JsonError&) = default;

private:
    std::string description_;
    std::size_t line_ = 0;
    std::size_t column_ = 0;
    JsonErrorCategory category_ = JsonErrorCategory::data;
};

// The message builders of the readers, for custom readers that want the same texts.
namespace messages {
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string unknown_field(std::string_view key, const std::string_view* expected, std::size_t count);
std::string unknown_variant(std::string_view name, const std::string_view* expected, std::size_t count);
// "invalid type: {found}, expected {expected}"
std::string invalid_type(std::string_view found, std::string_view expected);
// "invalid value: {found}, expected {expected}"
std::string invalid_value(std::string_view found, std::string_view expected);
// "invalid length {length}, expected {expected}"
std::string invalid_length(std::size_t length, std::string_view expected);
}  // namespace messages

}  // namespace folio_harbor::json
