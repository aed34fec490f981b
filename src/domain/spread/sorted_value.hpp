#pragma once

// Turns a value into the form whose objects keep their keys in ascending byte order, the
// order of every JSON value stored in the project database or hashed into a fingerprint.

#include "json/value.hpp"

namespace folio_harbor::domain::album {

[[nodiscard]] json::Value with_sorted_keys(const json::Value& value);

}  // namespace folio_harbor::domain::album
