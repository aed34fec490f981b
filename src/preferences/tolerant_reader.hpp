#pragma once

// Reading a settings file that may be damaged: every field whose own value is readable keeps
// it, every other field takes its default, one bad field never discards its neighbours and one
// bad section never discards the others.

#include <expected>
#include <optional>
#include <string>

#include "json/value.hpp"
#include "preferences/preferences.hpp"
#include "preferences/preferences_error.hpp"

namespace folio_harbor::preferences {

struct TolerantRead {
    // Normalised, `schema_version` 1.
    Preferences preferences;
    // Set when a value had to be replaced that the photographer should hear about: an export
    // resolution outside the allowed values, which takes the default 300. The text is the
    // error's code, ": " and its display text.
    std::optional<std::string> warning;
};

// Reads a parsed JSON object section by section and field by field. Fails only with
// UnsupportedVersion, when `schemaVersion` holds an unsigned 32-bit integer other than 1 (a
// value of any other form is ignored).
[[nodiscard]] std::expected<TolerantRead, PreferencesError> parse_preferences_tolerant(const json::Object& object);

// One section read tolerantly: defaults when `value` is missing or not an object; otherwise
// the whole object, else the object rebuilt from the keys that read on their own.
template <class Section>
[[nodiscard]] Section read_section_tolerant(const json::Value* value) {
    if (value == nullptr || !value->is_object()) return Section{};
    if (auto whole = json::read_from_value<Section>(*value)) return std::move(*whole);
    json::Object readable;
    for (const json::Member& member : *value->as_object()) {
        const json::Value single(json::Object{{member.key, member.value}});
        if (json::read_from_value<Section>(single)) readable.insert_or_assign(member.key, member.value);
    }
    if (auto filtered = json::read_from_value<Section>(json::Value(std::move(readable)))) return std::move(*filtered);
    return Section{};
}

}  // namespace folio_harbor::preferences
