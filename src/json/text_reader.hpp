#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "json/reader.hpp"

namespace folio_harbor::json {

// Reads JSON text token by token, as the record readers ask for it, so the first fault in
// reading order is the one reported, with its line and column.
class TextReader final : public Reader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  bool from_text() const override { return true; }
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
  bool read_unit_variant(std::size_t& index, std::span<const std::string_view> names,
                         EnumUnitForm form) override;
  bool read_content(Value& out) override;

  // After the top-level value: only white space may follow ("trailing characters").
  bool finish();

 protected:
  std::pair<std::size_t, std::size_t> current_position() const override;

 private:
  enum class Code;
  enum class ValueMode { keep_last, keep_all, skip };

  bool ready();
  std::optional<char> skip_space();
  void syntax_at(std::size_t index, Code code);
  void syntax_here(Code code);   // at the last character consumed
  void syntax_peek(Code code);   // at the next character
  void invalid_type_here(std::string_view expected);
  bool parse_ident(std::string_view rest);
  bool parse_number(Number& out);
  bool parse_string(std::string_view& out);
  bool parse_escape();
  bool decode_hex(std::uint16_t& out);
  bool parse_value(Value* out, ValueMode mode);
  bool enter();
  void leave() { ++remaining_depth_; }
  bool take_colon();
  void note_consumed_value();

  std::string_view text_;
  std::size_t index_ = 0;
  int remaining_depth_ = 128;
  bool pending_colon_ = false;
  std::string scratch_;
  // One entry per open container: whether its first item is still to come.
  std::vector<bool> first_;
};

}  // namespace folio_harbor::json
