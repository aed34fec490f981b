/*
 * Words the errors of JSON reading: JsonError joins a description to its place, and the message
 * builders make the descriptions. The builders only return text, which becomes an error when a
 * caller hands it to a JsonError or to a reader's fail functions. Field and variant names are put
 * in backquotes here, while the found and expected texts are inserted as the caller worded them.
 */
#include "json/error.hpp"

#include <fmt/format.h>

namespace folio_harbor::json {

// Line and column stay 0, so message() shows no place until set_position gives one.
JsonError::JsonError(std::string description, JsonErrorCategory category)
    : description_(std::move(description)), category_(category) {}

JsonError::JsonError(std::string description, std::size_t line, std::size_t column, JsonErrorCategory category)
    : description_(std::move(description)), line_(line), column_(column), category_(category) {}

std::string JsonError::message() const {
    // The line alone decides; a column without a line is not shown.
    if (line_ == 0) return description_;
    return fmt::format("{} at line {} column {}", description_, line_, column_);
}

namespace messages {
namespace {

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`"
std::string one_of(const std::string_view* names, std::size_t count) {
    // Needs at least one name. Both callers word a count of 0 themselves, as it would leave a bare
    // "one of " here.
    if (count == 1) return fmt::format("`{}`", names[0]);
    if (count == 2) return fmt::format("`{}` or `{}`", names[0], names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) out += ", ";
        out += fmt::format("`{}`", names[i]);
    }
    return out;
}

}  // namespace

std::string missing_field(std::string_view key) { return fmt::format("missing field `{}`", key); }

std::string duplicate_field(std::string_view key) { return fmt::format("duplicate field `{}`", key); }

std::string unknown_field(std::string_view key, const std::string_view* expected, std::size_t count) {
    if (count == 0) return fmt::format("unknown field `{}`, there are no fields", key);
    return fmt::format("unknown field `{}`, expected {}", key, one_of(expected, count));
}

std::string unknown_variant(std::string_view name, const std::string_view* expected, std::size_t count) {
    if (count == 0) return fmt::format("unknown variant `{}`, there are no variants", name);
    return fmt::format("unknown variant `{}`, expected {}", name, one_of(expected, count));
}

std::string invalid_type(std::string_view found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", found, expected);
}

// length is the count that was found; the wanted count is part of expected.
std::string invalid_length(std::size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

}  // namespace messages
}  // namespace folio_harbor::json
