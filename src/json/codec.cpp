/*
 * Holds the parts of reading that need no template: how a Reader takes on an error, and the checks
 * and wordings the codec templates call. Once failed_ is set, the three fail functions return
 * without touching error_, so the first cause is the one that is reported. An integer that a
 * codec's quick test turns down goes to check_integer_range, which words the refused number with
 * describe_number and records the error at the current place.
 */
#include "json/codec.hpp"

#include <fmt/format.h>

#include "json/record.hpp"
#include "json/write.hpp"

namespace folio_harbor::json {

void Reader::fail(std::string description) {
    if (failed_) return;
    error_ = JsonError(std::move(description));
    failed_ = true;
}

void Reader::fail_here(std::string description) {
    if (failed_) return;
    // This replaces error_ as a whole, so the position has to be set after it.
    fail(std::move(description));
    auto [line, column] = current_position();
    if (line != 0) error_.set_position(line, column);
}

void Reader::fail_with(JsonError error) {
    if (failed_) return;
    error_ = std::move(error);
    failed_ = true;
}

std::string describe_number(const Number& n) {
    switch (n.kind()) {
        case Number::Kind::unsigned_integer: return fmt::format("integer `{}`", *n.as_u64());
        case Number::Kind::signed_integer: return fmt::format("integer `{}`", *n.as_i64());
        case Number::Kind::floating: return "floating point `" + format_f64(n.as_f64()) + "`";
    }
    return {};
}

namespace detail {

bool check_integer_range(Reader& r, const Number& n, std::string_view expected, bool is_signed, std::int64_t min,
                         std::uint64_t max) {
    bool ok;
    switch (n.kind()) {
        case Number::Kind::floating: r.fail_here(messages::invalid_type(describe_number(n), expected)); return false;
        // Reading 300 as u8 fails here, since 300 > 255: "invalid value: integer `300`, expected
        // u8".
        case Number::Kind::unsigned_integer: ok = *n.as_u64() <= max; break;
        case Number::Kind::signed_integer: ok = is_signed && *n.as_i64() >= min; break;
        default: ok = false;
    }
    if (!ok) r.fail_here(messages::invalid_value(describe_number(n), expected));
    return ok;
}

std::string array_of_length(std::size_t n) { return fmt::format("an array of length {}", n); }
std::string tuple_of_size(std::size_t n) { return fmt::format("a tuple of size {}", n); }

std::string struct_with_elements(std::string_view name, std::size_t n) {
    return fmt::format("struct {} with {} element{}", name, n, n == 1 ? "" : "s");
}

bool read_variant_tag(Reader& r, std::span<const std::string_view> names, std::size_t& index) {
    std::string name;
    if (!r.read_string(name, "variant identifier")) return false;
    // The first equal name wins; index is written on a match only.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) {
            index = i;
            return true;
        }
    r.fail_here(messages::unknown_variant(name, names.data(), names.size()));
    return false;
}

}  // namespace detail
}  // namespace folio_harbor::json
