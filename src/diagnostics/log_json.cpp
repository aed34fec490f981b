/*
 * Ties each LogLevel to its JSON name in one table, built on the first call and shared afterwards.
 */
#include "diagnostics/log_json.hpp"

namespace folio_harbor::diagnostics::log {

const json::EnumNames<LogLevel>& json_enum(json::Tag<LogLevel>) {
    static const json::EnumNames<LogLevel> names{
        "LogLevel",
        {{LogLevel::Info, "info"}, {LogLevel::Warn, "warn"}, {LogLevel::Error, "error"}},
    };
    return names;
}

}  // namespace folio_harbor::diagnostics::log
