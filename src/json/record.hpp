#pragma once

// Descriptor-driven JSON forms of records, enumerations and kind-tagged unions, and the
// entry points read_from_text / read_from_value / write_compact / write_pretty /
// write_sorted / to_value. Include this header to describe or read a type.
//
// A record, declared beside the type (header) and defined once (source):
//
//   const json::Fields<DropShadowSpec>& json_record(json::Tag<DropShadowSpec>) {
//     static const json::Fields<DropShadowSpec> fields{
//         "DropShadowSpec",
//         json::field("colorHex", &DropShadowSpec::color_hex),
//         json::field_with_default("opacity", &DropShadowSpec::opacity, 1.0),
//         json::optional_field("name", &DropShadowSpec::name).omit_when_none(),
//     };
//     return fields;
//   }
//
// Reading follows the strict rules: keys compared exactly, any order, unknown keys
// skipped (or refused with deny_unknown_fields), a known key twice refused when reading
// text, the first missing required key reported, null only where the member is
// std::optional, and the array form (field values in declaration order; trailing values
// that have defaults may be left off; a longer array fails).

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "json/codec.hpp"
#include "json/error.hpp"
#include "json/reader.hpp"
#include "json/text_reader.hpp"
#include "json/value.hpp"
#include "json/value_reader.hpp"
#include "json/write.hpp"
#include "json/writer.hpp"

namespace folio_harbor::json {

// What a missing key means for a field.
enum class Presence {
    required,   // missing fails ("missing field" / "invalid length")
    nullable,   // std::optional member: missing in the object form reads as none, but the
                // array form must hold a value (null for none)
    defaulted,  // missing reads as the field's default in both forms
};

namespace detail {
template <class T>
struct is_optional : std::false_type {};

// Whether a key is plain ASCII without quote, backslash or control character: written
// between quotes it reads back as itself.
inline bool plain_key(std::string_view key) {
    for (const char ch : key) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') return false;
    }
    return true;
}

// Key equality for the short keys of records, without a library call per comparison.
inline bool same_key(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i]) return false;
    return true;
}
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
}  // namespace detail

template <class T>
class FieldBase {
public:
    virtual ~FieldBase() = default;
    const std::string& key() const { return key_; }
    // The key as JSON text, quotes included.
    const std::string& quoted_key() const { return quoted_key_; }
    Presence presence() const { return presence_; }
    // Reads the member's value (the reader stands on it); read_text is the same over the
    // text reader, with its calls made directly.
    virtual bool read(Reader& r, T& obj) const = 0;
    virtual bool read_text(TextReader& r, T& obj) const = 0;
    // Puts the value a missing key stands for (nullable and defaulted fields).
    virtual void apply_missing(T& obj) const = 0;
    // Whether the writers leave the key out for this record.
    virtual bool omitted(const T& obj) const = 0;
    virtual void write(Writer& w, const T& obj) const = 0;
    // The key and its value, unless omitted; write_member_text is the same into the text
    // builder, with its calls made directly.
    virtual void write_member(Writer& w, const T& obj) const {
        if (omitted(obj)) return;
        w.write_key_quoted(key_, quoted_key_);
        write(w, obj);
    }
    virtual void write_member_text(TextBuilder& w, const T& obj) const = 0;

protected:
    FieldBase(std::string key, Presence presence)
        : key_(std::move(key)), quoted_key_(json::quoted(key_)), presence_(presence) {
        // `,"key":` padded, when the key is short enough to be copied as one block.
        if (quoted_key_.size() + 2 <= TextBuilder::kKeyBlock) {
            key_block_[0] = ',';
            quoted_key_.copy(key_block_.data() + 1, quoted_key_.size());
            key_block_[quoted_key_.size() + 1] = ':';
            key_block_size_ = static_cast<std::uint8_t>(quoted_key_.size() + 1);
        }
    }

    // The key into the text builder (the key block in the compact layout).
    [[gnu::always_inline]] void write_key_text(TextBuilder& w) const {
        if (key_block_size_ != 0 && !w.pretty())
            w.write_key_block(key_block_.data(), key_block_size_);
        else
            w.write_key_quoted(key_, quoted_key_);
    }

private:
    std::string key_;
    std::string quoted_key_;
    Presence presence_;
    // The size of `"key":` in key_block_, or 0 when the key does not fit it.
    std::uint8_t key_block_size_ = 0;
    std::array<char, TextBuilder::kKeyBlock + 1> key_block_{};
};

// One field of a record: key, member and rules. Made by field(), optional_field() and
// field_with_default(); the modifiers refine how it is read and written.
template <class T, class M>
class FieldSpec final : public FieldBase<T> {
public:
    using Member = M;
    FieldSpec(std::string key, M T::*member, Presence presence, std::optional<M> missing)
        : FieldBase<T>(std::move(key), presence), member_(member), missing_(std::move(missing)) {}

    // Leave the key out when the optional member holds nothing (instead of writing null).
    FieldSpec&& omit_when_none() && {
        static_assert(detail::is_optional<M>::value, "omit_when_none needs a std::optional member");
        omit_none_ = true;
        may_omit_ = true;
        return std::move(*this);
    }
    // Leave the key out when the member equals the field's default (field_with_default).
    FieldSpec&& omit_when_default() && {
        equals_ = [](const M& a, const M& b) { return a == b; };
        may_omit_ = true;
        return std::move(*this);
    }
    // Leave the key out when the predicate holds.
    FieldSpec&& omit_when(bool (*predicate)(const M&)) && {
        omit_if_ = predicate;
        may_omit_ = true;
        return std::move(*this);
    }
    // Never write the key (read-only keys of older forms).
    FieldSpec&& never_written() && {
        never_written_ = true;
        may_omit_ = true;
        return std::move(*this);
    }
    // A custom reader for this member's value (for example clamping a number).
    FieldSpec&& read_with(bool (*reader)(Reader&, M&)) && {
        reader_ = reader;
        return std::move(*this);
    }
    // A custom writer for this member's value.
    FieldSpec&& write_with(void (*writer)(Writer&, const M&)) && {
        writer_ = writer;
        return std::move(*this);
    }

    bool read(Reader& r, T& obj) const override {
        return reader_ ? reader_(r, obj.*member_) : Codec<M>::read(r, obj.*member_);
    }
    bool read_text(TextReader& r, T& obj) const override {
        return reader_ ? reader_(r, obj.*member_) : Codec<M>::read(r, obj.*member_);
    }
    void apply_missing(T& obj) const override {
        if (missing_)
            obj.*member_ = *missing_;
        else
            obj.*member_ = M{};
    }
    bool omitted(const T& obj) const override {
        const M& v = obj.*member_;
        if (never_written_) return true;
        if constexpr (detail::is_optional<M>::value) {
            if (omit_none_ && !v.has_value()) return true;
        }
        if (equals_ != nullptr && missing_ && equals_(v, *missing_)) return true;
        return omit_if_ != nullptr && omit_if_(v);
    }
    void write(Writer& w, const T& obj) const override {
        if (writer_)
            writer_(w, obj.*member_);
        else
            Codec<M>::write(w, obj.*member_);
    }
    void write_member(Writer& w, const T& obj) const override {
        if (FieldSpec::omitted(obj)) return;
        w.write_key_quoted(this->key(), this->quoted_key());
        FieldSpec::write(w, obj);
    }
    void write_member_text(TextBuilder& w, const T& obj) const override {
        if (may_omit_ && FieldSpec::omitted(obj)) return;
        this->write_key_text(w);
        if (writer_)
            writer_(w, obj.*member_);
        else
            Codec<M>::write(w, obj.*member_);
    }

private:
    M T::*member_;
    std::optional<M> missing_;
    bool omit_none_ = false;
    bool (*equals_)(const M&, const M&) = nullptr;  // set by omit_when_default
    bool never_written_ = false;
    bool (*omit_if_)(const M&) = nullptr;
    bool may_omit_ = false;  // one of the omit modifiers was given
    bool (*reader_)(Reader&, M&) = nullptr;
    void (*writer_)(Writer&, const M&) = nullptr;
};

// A key that must be present; for a std::optional member, missing (object form) or null
// reads as none, and it is written as null when none.
template <class T, class M>
FieldSpec<T, M> field(std::string key, M T::*member) {
    return FieldSpec<T, M>(std::move(key), member,
                           detail::is_optional<M>::value ? Presence::nullable : Presence::required, std::nullopt);
}

// A std::optional member whose key may be missing in both forms (and may be null).
template <class T, class M>
FieldSpec<T, M> optional_field(std::string key, M T::*member) {
    static_assert(detail::is_optional<M>::value, "optional_field needs a std::optional member");
    return FieldSpec<T, M>(std::move(key), member, Presence::defaulted, M{});
}

// A key that reads as `missing` when absent; null still fails unless the member is
// std::optional.
template <class T, class M, class D>
FieldSpec<T, M> field_with_default(std::string key, M T::*member, D&& missing) {
    return FieldSpec<T, M>(std::move(key), member, Presence::defaulted, M(std::forward<D>(missing)));
}
template <class T, class M>
FieldSpec<T, M> field_with_default(std::string key, M T::*member) {
    return FieldSpec<T, M>(std::move(key), member, Presence::defaulted, M{});
}

// The field table of a record type T (default-constructible).
template <class T>
class Fields {
public:
    template <class... Ms>
    explicit Fields(std::string struct_name, FieldSpec<T, Ms>&&... specs)
        : name_(std::move(struct_name)), expecting_("struct " + name_) {
        fields_.reserve(sizeof...(Ms));
        (fields_.push_back(std::make_unique<FieldSpec<T, Ms>>(std::move(specs))), ...);
        keys_.reserve(fields_.size());
        for (const auto& f : fields_) keys_.push_back(f->key());
        likely_.reserve(keys_.size());
        for (std::string_view key : keys_) likely_.push_back(detail::plain_key(key) ? key : std::string_view{});
        array_expecting_ = fmt_array_expecting();
    }
    Fields(Fields&&) noexcept = default;

    // Refuse keys that are not in the table ("unknown field `x`, expected one of ...").
    Fields&& deny_unknown_fields() && {
        deny_unknown_ = true;
        return std::move(*this);
    }
    // Runs after a successful read (normalising or checking the record); to refuse the
    // record call r.fail_here(message) and return false.
    Fields&& after_read(bool (*hook)(Reader&, T&)) && {
        after_read_ = hook;
        return std::move(*this);
    }

    const std::string& name() const { return name_; }
    // "struct Name", as in "invalid type: null, expected struct Name".
    const std::string& expecting() const { return expecting_; }
    std::size_t size() const { return fields_.size(); }
    const FieldBase<T>& operator[](std::size_t i) const { return *fields_[i]; }
    std::span<const std::string_view> keys() const { return keys_; }
    // Index of the key, or -1. The search starts at `hint` (keys usually come in order).
    int find(std::string_view key, std::size_t hint = 0) const {
        const std::size_t n = keys_.size();
        std::size_t i = hint < n ? hint : 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (detail::same_key(keys_[i], key)) return static_cast<int>(i);
            if (++i == n) i = 0;
        }
        return -1;
    }

    // Reads the record in its object or array form. `R` is Reader, or TextReader itself so
    // that reading text makes no call through the reader's table.
    template <class R>
    bool read(R& r, T& out) const {
        ValueKind kind;
        if (!r.begin_object_or_array(kind, expecting_)) return false;
        return kind == ValueKind::object ? read_object_members(r, out) : read_array_members(r, out);
    }
    // After begin_object: the members up to and including end_object.
    template <class R>
    bool read_object_members(R& r, T& out) const;
    // After begin_array: the field values up to and including end_array.
    template <class R>
    bool read_array_members(R& r, T& out) const;

    // `W` is Writer, or TextBuilder itself (see read).
    template <class W>
    void write(W& w, const T& v) const {
        w.begin_object();
        write_members(w, v);
        w.end_object();
    }
    // Only the key/value pairs (for tagged unions, which put their tag first).
    template <class W>
    void write_members(W& w, const T& v) const {
        if constexpr (std::is_same_v<W, TextBuilder>) {
            for (const auto& f : fields_) f->write_member_text(w, v);
        } else {
            for (const auto& f : fields_) f->write_member(w, v);
        }
    }

private:
    std::string fmt_array_expecting() const;
    // read_object_members with the given set of the fields seen.
    template <class R, class Seen>
    bool read_members_seen(R& r, T& out) const;
    // A field whose key the object left out: its missing value, or the failure of a
    // required field.
    template <class R>
    bool apply_missing(R& r, std::size_t i, T& out) const {
        if (fields_[i]->presence() == Presence::required) {
            r.fail(messages::missing_field(fields_[i]->key()));
            r.abandon_container(ValueKind::object);
            return false;
        }
        fields_[i]->apply_missing(out);
        return true;
    }
    template <class R>
    bool read_field(R& r, std::size_t i, T& out) const {
        if constexpr (std::is_same_v<R, TextReader>)
            return fields_[i]->read_text(r, out);
        else
            return fields_[i]->read(r, out);
    }

    std::string name_;
    std::string expecting_;
    std::string array_expecting_;
    std::vector<std::unique_ptr<FieldBase<T>>> fields_;
    std::vector<std::string_view> keys_;
    // The keys a reader may match as they are (empty for a key that is not plain ASCII).
    std::vector<std::string_view> likely_;
    bool deny_unknown_ = false;
    bool (*after_read_)(Reader&, T&) = nullptr;
};

namespace detail {
std::string struct_with_elements(std::string_view name, std::size_t n);
// Which fields of a record have been read, the bits of word w standing for fields 64w to
// 64w + 63: one word for up to 64 fields (the usual record; SmallSeenSet when the reader
// knows), more on the heap.
class SmallSeenSet {
public:
    explicit SmallSeenSet(std::size_t) {}
    bool test(std::size_t i) const { return ((bits_ >> i) & 1) != 0; }
    void set(std::size_t i) { bits_ |= std::uint64_t{1} << i; }
    std::uint64_t word(std::size_t) const { return bits_; }

private:
    std::uint64_t bits_ = 0;
};
class SeenSet {
public:
    explicit SeenSet(std::size_t n) : words_(&small_) {
        if (n > 64) {
            more_ = std::make_unique<std::uint64_t[]>((n + 63) / 64);
            words_ = more_.get();
        }
    }
    bool test(std::size_t i) const { return ((words_[i / 64] >> (i % 64)) & 1) != 0; }
    void set(std::size_t i) { words_[i / 64] |= std::uint64_t{1} << (i % 64); }
    std::uint64_t word(std::size_t w) const { return words_[w]; }

private:
    std::uint64_t small_ = 0;
    std::unique_ptr<std::uint64_t[]> more_;
    std::uint64_t* words_;
};
}  // namespace detail

template <class T>
std::string Fields<T>::fmt_array_expecting() const {
    return detail::struct_with_elements(name_, fields_.size());
}

template <class T>
template <class R>
bool Fields<T>::read_object_members(R& r, T& out) const {
    if constexpr (std::is_same_v<R, TextReader>) {
        // The seen set in a register for the usual record; a longer one is read through the
        // reader's table, which gives the same results.
        if (fields_.size() <= 64) return read_members_seen<TextReader, detail::SmallSeenSet>(r, out);
        return read_members_seen<Reader, detail::SeenSet>(r, out);
    } else {
        return read_members_seen<R, detail::SeenSet>(r, out);
    }
}

template <class T>
template <class R, class Seen>
bool Fields<T>::read_members_seen(R& r, T& out) const {
    Seen seen(fields_.size());
    std::size_t hint = 0;
    for (;;) {
        std::string_view key;
        // Where the reader matched the key as one it was told to expect; find would give the
        // same index, as it looks in the same order from the same place.
        std::size_t at = TextReader::kNotExpected;
        Step s;
        if constexpr (std::is_same_v<R, TextReader>)
            s = r.next_key_among(key, likely_, hint, at);
        else
            s = r.next_key_likely(key, hint < likely_.size() ? likely_[hint] : std::string_view{});
        if (s == Step::end) break;
        if (s == Step::failed) {
            r.abandon_container(ValueKind::object);
            return false;
        }
        const int i = at != TextReader::kNotExpected ? static_cast<int>(at) : find(key, hint);
        if (i < 0) {
            if (deny_unknown_) {
                r.fail_here(messages::unknown_field(key, keys_.data(), keys_.size()));
                r.abandon_container(ValueKind::object);
                return false;
            }
            if (!r.skip_value()) {
                r.abandon_container(ValueKind::object);
                return false;
            }
            continue;
        }
        const auto idx = static_cast<std::size_t>(i);
        if (seen.test(idx)) {
            r.fail(messages::duplicate_field(key));
            r.abandon_container(ValueKind::object);
            return false;
        }
        seen.set(idx);
        hint = idx + 1;
        if (!read_field(r, idx, out)) {
            r.abandon_container(ValueKind::object);
            return false;
        }
    }
    // Only the fields left out are visited, in order: the first required one fails.
    for (std::size_t w = 0; w * 64 < fields_.size(); ++w) {
        const std::size_t n = fields_.size() - w * 64;
        const std::uint64_t all = n >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
        for (std::uint64_t missing = all & ~seen.word(w); missing != 0; missing &= missing - 1) {
            const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(missing));
            if (!apply_missing(r, i, out)) return false;
        }
    }
    if (!r.end_object()) return false;
    return after_read_ == nullptr || after_read_(r, out);
}

template <class T>
template <class R>
bool Fields<T>::read_array_members(R& r, T& out) const {
    bool ended = false;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const Step s = ended ? Step::end : r.next_element();
        if (s == Step::failed) {
            r.abandon_container(ValueKind::array);
            return false;
        }
        if (s == Step::end) {
            ended = true;
            if (fields_[i]->presence() != Presence::defaulted) {
                r.fail(messages::invalid_length(i, array_expecting_));
                r.abandon_container(ValueKind::array);
                return false;
            }
            fields_[i]->apply_missing(out);
            continue;
        }
        if (!read_field(r, i, out)) {
            r.abandon_container(ValueKind::array);
            return false;
        }
    }
    if (!r.end_array()) return false;
    return after_read_ == nullptr || after_read_(r, out);
}

// The names of an enumeration, in declaration order. Read from the name or from an object
// whose single key is the name (value null or {}); always written as the name.
template <class E>
class EnumNames {
public:
    EnumNames(std::string type_name, std::initializer_list<std::pair<E, std::string_view>> entries,
              EnumUnitForm form = EnumUnitForm::null_or_empty_object)
        : type_name_(std::move(type_name)), form_(form) {
        for (const auto& [value, name] : entries) {
            values_.push_back(value);
            storage_.emplace_back(name);
        }
        for (const auto& s : storage_) names_.push_back(s);
    }
    EnumNames(EnumNames&&) noexcept = default;

    const std::string& type_name() const { return type_name_; }
    std::span<const std::string_view> names() const { return names_; }
    std::optional<E> from_name(std::string_view name) const {
        for (std::size_t i = 0; i < names_.size(); ++i)
            if (names_[i] == name) return values_[i];
        return std::nullopt;
    }
    // The name of the value; empty for a value that is not listed.
    std::string_view to_name(E value) const {
        for (std::size_t i = 0; i < values_.size(); ++i)
            if (values_[i] == value) return names_[i];
        return {};
    }

    template <class R>
    bool read(R& r, E& out) const {
        std::size_t index = 0;
        if (!r.read_unit_variant(index, names_, form_)) return false;
        out = values_[index];
        return true;
    }
    template <class W>
    void write(W& w, E value) const {
        w.write_string(to_name(value));
    }

private:
    std::string type_name_;
    EnumUnitForm form_;
    std::vector<E> values_;
    std::vector<std::string> storage_;
    std::vector<std::string_view> names_;
};

namespace detail {
template <class... A>
std::variant<A...> variant_base(const std::variant<A...>&);
template <class V>
using variant_base_t = decltype(variant_base(std::declval<const V&>()));

// Reads the tag of a tagged union: a string naming one of `names`.
bool read_variant_tag(Reader& r, std::span<const std::string_view> names, std::size_t& index);
}  // namespace detail

// A union (std::variant, or a type derived from one) whose JSON form is one object: the
// tag key (such as `kind` or `event`) naming the alternative, anywhere in the object, and
// the keys of the alternative's record. Also read from an array whose first item is the
// tag and whose other items are the record's array form. Written with the tag first.
// Every alternative must have a json_record.
template <class V>
class TaggedVariants {
    using Base = detail::variant_base_t<V>;
    static constexpr std::size_t count = std::variant_size_v<Base>;

public:
    TaggedVariants(std::string type_name, std::string tag_key, std::initializer_list<std::string_view> names)
        : type_name_(std::move(type_name)),
          tag_key_(std::move(tag_key)),
          quoted_tag_key_(json::quoted(tag_key_)),
          expecting_("internally tagged enum " + type_name_) {
        for (auto n : names) storage_.emplace_back(n);
        for (const auto& s : storage_) names_.push_back(s);
        if (names_.size() != count) std::abort();  // one name per alternative, in order
    }
    TaggedVariants(TaggedVariants&&) noexcept = default;

    const std::string& tag_key() const { return tag_key_; }
    std::span<const std::string_view> names() const { return names_; }

    template <class R>
    bool read(R& r, V& out) const {
        ValueKind kind;
        if (!r.begin_object_or_array(kind, expecting_)) return false;
        if (kind == ValueKind::array) return read_array_form(r, out);
        // Our writers put the tag first, so the record can usually be read straight from the
        // text. Any fault sends the read back through the buffered copy, which gives the
        // same result and reports the fault the same way.
        if (TextReader* text = r.direct_text()) {
            const TextReader::Mark mark = text->mark();
            if (read_tag_first(r, *text, out)) return true;
            text->rewind(mark);
        }
        return read_buffered_object(r, out);
    }

    template <class W>
    void write(W& w, const V& v) const {
        const Base& base = v;
        std::visit(
            [&](const auto& alt) {
                using Alt = std::decay_t<decltype(alt)>;
                w.begin_object();
                w.write_key_quoted(tag_key_, quoted_tag_key_);
                w.write_string(names_[base.index()]);
                json_record(Tag<Alt>{}).write_members(w, alt);
                w.end_object();
            },
            base);
    }

private:
    // `r` opened the record's object (it is `text` itself, the only reader that reads
    // straight from the text); the members are read and the object closed in one pass over
    // the text. `out` changes only when all of it succeeded.
    bool read_tag_first(Reader& r, TextReader& text, V& out) const {
        (void)r;
        std::string_view key;
        if (text.next_key(key) != Step::item || key != tag_key_) return false;
        std::size_t index = 0;
        if (!detail::read_variant_tag(text, names_, index)) return false;
        const TextReader::TaggedMembers previous = text.begin_tagged_members(tag_key_);
        const bool ok = read_members(text, index, out, std::make_index_sequence<count>{});
        text.end_tagged_members(previous);
        return ok;
    }

    // The object form, buffered: every member but the tag is kept, then the alternative's
    // record is read from that copy.
    bool read_buffered_object(Reader& r, V& out) const {
        std::size_t index = 0;
        Object members;
        bool have_tag = false;
        for (;;) {
            std::string_view key;
            const Step s = r.next_key(key);
            if (s == Step::end) break;
            if (s == Step::failed) {
                r.abandon_container(ValueKind::object);
                return false;
            }
            if (key == tag_key_) {
                if (have_tag) {
                    r.fail(messages::duplicate_field(tag_key_));
                    r.abandon_container(ValueKind::object);
                    return false;
                }
                if (!detail::read_variant_tag(r, names_, index)) {
                    r.abandon_container(ValueKind::object);
                    return false;
                }
                have_tag = true;
                continue;
            }
            std::string owned(key);
            Value item;
            if (!r.read_content(item)) {
                r.abandon_container(ValueKind::object);
                return false;
            }
            members.append_unchecked(std::move(owned), std::move(item));
        }
        if (!have_tag) {
            r.fail(messages::missing_field(tag_key_));
            r.abandon_container(ValueKind::object);
            return false;
        }
        if (!r.end_object()) return false;
        return read_buffered(r, Value(std::move(members)), index, out);
    }

    // The array form: the tag, then the record's array form.
    bool read_array_form(Reader& r, V& out) const {
        std::size_t index = 0;
        Step s = r.next_element();
        if (s == Step::end) r.fail(messages::missing_field(tag_key_));
        if (s != Step::item || !detail::read_variant_tag(r, names_, index)) {
            r.abandon_container(ValueKind::array);
            return false;
        }
        Array items;
        for (;;) {
            s = r.next_element();
            if (s == Step::end) break;
            Value item;
            if (s == Step::failed || !r.read_content(item)) {
                r.abandon_container(ValueKind::array);
                return false;
            }
            items.push_back(std::move(item));
        }
        if (!r.end_array()) return false;
        return read_buffered(r, Value(std::move(items)), index, out);
    }

    bool read_buffered(Reader& r, const Value& content, std::size_t index, V& out) const {
        ValueReader inner(content, ValueReaderMode::content);
        if (!read_alternative(inner, index, out, std::make_index_sequence<count>{})) {
            r.fail_with(inner.take_error());
            return false;
        }
        return true;
    }

    // The members after the tag and the close of the record's object.
    template <std::size_t... I>
    static bool read_members(TextReader& text, std::size_t index, V& out, std::index_sequence<I...>) {
        bool ok = false;
        (void)((index == I ? (ok = read_members_of<I>(text, out), true) : false) || ...);
        return ok;
    }
    template <std::size_t I>
    static bool read_members_of(TextReader& text, V& out) {
        using Alt = std::variant_alternative_t<I, Base>;
        Alt alt{};
        if (!json_record(Tag<Alt>{}).read_object_members(text, alt) || text.failed()) return false;
        static_cast<Base&>(out) = std::move(alt);
        return true;
    }

    template <std::size_t... I>
    static bool read_alternative(Reader& r, std::size_t index, V& out, std::index_sequence<I...>) {
        bool ok = false;
        (void)((index == I ? (ok = read_one<I>(r, out), true) : false) || ...);
        return ok;
    }
    template <std::size_t I>
    static bool read_one(Reader& r, V& out) {
        using Alt = std::variant_alternative_t<I, Base>;
        Alt alt{};
        if (!json_record(Tag<Alt>{}).read(r, alt)) return false;
        static_cast<Base&>(out) = std::move(alt);
        return true;
    }

    std::string type_name_;
    std::string tag_key_;
    std::string quoted_tag_key_;
    std::string expecting_;
    std::vector<std::string> storage_;
    std::vector<std::string_view> names_;
};

// ---- entry points ----

// Reads T from JSON text; only white space may follow. Errors carry the position.
template <class T>
std::expected<T, JsonError> read_from_text(std::string_view text) {
    TextReader r(text);
    T out{};
    if (!Codec<T>::read(r, out) || !r.finish()) return std::unexpected(r.take_error());
    return out;
}

// Reads T from a parsed or built value; errors carry no position.
template <class T>
std::expected<T, JsonError> read_from_value(const Value& value) {
    ValueReader r(value);
    T out{};
    if (!Codec<T>::read(static_cast<Reader&>(r), out)) return std::unexpected(r.take_error());
    return out;
}

namespace detail {
// The size of the text a thread last wrote of a T in the layout, from which the next one
// starts (documents of one kind are written again and again at about the same size).
template <class T, TextLayout layout>
std::size_t& last_text_size() {
    static thread_local std::size_t size = 0;
    return size;
}
template <class T, TextLayout layout>
std::string write_text(const T& v) {
    std::size_t& last = last_text_size<T, layout>();
    TextBuilder w(layout, last == 0 ? 0 : last + last / 16 + 64);
    Codec<T>::write(w, v);
    std::string text = w.take();
    last = text.size();
    return text;
}
}  // namespace detail

// Compact text, record keys in declaration order.
template <class T>
std::string write_compact(const T& v) {
    return detail::write_text<T, TextLayout::compact>(v);
}

// Two-space pretty text, record keys in declaration order.
template <class T>
std::string write_pretty(const T& v) {
    return detail::write_text<T, TextLayout::pretty>(v);
}

// The value form (record keys in declaration order; write_sorted sorts them).
template <class T>
Value to_value(const T& v) {
    ValueWriter w;
    Codec<T>::write(static_cast<Writer&>(w), v);
    return w.take();
}

// Compact text of the value form with every object's keys in ascending byte order.
template <class T>
std::string write_sorted(const T& v) {
    return write_sorted(to_value(v));
}

}  // namespace folio_harbor::json
