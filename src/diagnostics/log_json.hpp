#pragma once

// The JSON form of LogLevel: the lower-case names "info", "warn" and "error".

#include "diagnostics/log.hpp"
#include "json/record.hpp"

namespace folio_harbor::diagnostics::log {

const json::EnumNames<LogLevel>& json_enum(json::Tag<LogLevel>);

}  // namespace folio_harbor::diagnostics::log
