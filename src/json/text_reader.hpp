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
    // How kind-tagged records are read: straight from the text when the tag is their first
    // key (falling back to the buffer on any fault, so results and messages are the same),
    // or always through a buffered copy.
    enum class TaggedPath { direct_when_tag_first, always_buffered };

    explicit TextReader(std::string_view text) : text_(text) {}
    TextReader(std::string_view text, TaggedPath path)
        : text_(text), direct_tagged_(path == TaggedPath::direct_when_tag_first) {}

    bool from_text() const override { return true; }
    std::optional<ValueKind> peek() override;
    bool read_null(std::string_view expected) override;
    bool read_bool(bool& out, std::string_view expected) override;
    bool read_number(Number& out, std::string_view expected) override;
    bool read_string(std::string& out, std::string_view expected) override;
    Step read_null_if_present() override;
    bool read_value(Value& out) override;
    // read_value, failing on a key repeated in any object ("duplicate field").
    bool read_value_refusing_duplicates(Value& out);
    bool skip_value() override;
    bool begin_object(std::string_view expected) override;
    bool begin_array(std::string_view expected) override;
    bool begin_object_or_array(ValueKind& kind, std::string_view expected) override;
    Step next_key(std::string_view& key) override { return next_key_in(key, {}); }
    Step next_key_likely(std::string_view& key, std::string_view likely) override { return next_key_in(key, likely); }
    Step next_element() override;
    bool end_object() override;
    bool end_array() override;
    void abandon_container(ValueKind kind) override;
    bool read_unit_variant(std::size_t& index, std::span<const std::string_view> names, EnumUnitForm form) override;
    bool read_content(Value& out) override;
    TextReader* direct_text() override { return direct_tagged_ ? this : nullptr; }

    // A place just inside an object that begin_object* opened, to come back to (with no
    // failure kept) after an attempt to read it that failed.
    struct Mark {
        std::size_t index;
        int remaining_depth;
        std::size_t open;
        bool first;
    };
    Mark mark() const { return Mark{index_, remaining_depth_, first_.size(), !first_.empty() && first_.back() != 0}; }
    void rewind(const Mark& m);

    // After the top-level value: only white space may follow ("trailing characters").
    bool finish();

    // Reading the members of a kind-tagged record straight from the text, after its tag,
    // as a reader of the record's buffered copy would read them (see TaggedVariants): values
    // read whole keep repeated keys, and the tag key given again in the record's own object
    // fails the read. Begun just after the tag; ended with the state it gave back, once the
    // record's object is closed or the read failed.
    struct TaggedMembers {
        std::size_t open;
        std::string_view tag_key;
    };
    TaggedMembers begin_tagged_members(std::string_view tag_key) {
        const TaggedMembers previous{tagged_open_, tagged_key_};
        tagged_open_ = first_.size();
        tagged_key_ = tag_key;
        return previous;
    }
    void end_tagged_members(const TaggedMembers& previous) {
        tagged_open_ = previous.open;
        tagged_key_ = previous.tag_key;
    }

protected:
    std::pair<std::size_t, std::size_t> current_position() const override;

private:
    enum class Code;
    enum class ValueMode { keep_last, keep_all, refuse_duplicates, skip };

    bool ready();
    Step next_key_in(std::string_view& key, std::string_view likely);
    // The next character after white space, not consumed; empty at the end of the text.
    std::optional<char> skip_space() {
        if (index_ < text_.size() && text_[index_] > ' ') return text_[index_];
        return skip_space_slow();
    }
    std::optional<char> skip_space_slow();
    void syntax_at(std::size_t index, Code code);
    void syntax_here(Code code);  // at the last character consumed
    void syntax_peek(Code code);  // at the next character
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
    bool direct_tagged_ = true;
    std::size_t index_ = 0;
    int remaining_depth_ = 128;
    bool pending_colon_ = false;
    std::string scratch_;
    // One entry per open container: whether its first item is still to come.
    std::vector<unsigned char> first_;
    // The open containers at the tagged record whose members are being read (0: none).
    std::size_t tagged_open_ = 0;
    std::string_view tagged_key_;
};

}  // namespace folio_harbor::json
