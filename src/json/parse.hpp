#pragma once

#include <expected>
#include <string_view>

#include "json/error.hpp"
#include "json/value.hpp"

namespace folio_harbor::json {

// Parses one JSON value; only white space may follow it. Objects keep their keys in
// order; of equal keys the last value wins (kept at the place of the first). Errors carry
// " at line L column C". Nesting deeper than 127 levels fails ("recursion limit exceeded").
std::expected<Value, JsonError> parse(std::string_view text);

// The same, but a key repeated in any object of the text fails with the record readers'
// message ("duplicate field `a` at line 1 column 18"). Command arguments are read this way.
std::expected<Value, JsonError> parse_refusing_duplicate_keys(std::string_view text);

}  // namespace folio_harbor::json
