/*
 * Builds settings errors through one named constructor per kind and turns them into a stable code
 * and a readable message. Three kinds carry a text detail; the unsupported version carries a
 * number instead.
 */
#include "preferences/preferences_error.hpp"

namespace folio_harbor::preferences {

PreferencesError PreferencesError::io(std::string message) { return {Kind::Io, std::move(message)}; }

PreferencesError PreferencesError::json(std::string message) { return {Kind::Json, std::move(message)}; }

PreferencesError PreferencesError::unsupported_version(std::uint32_t found) {
    // The detail stays empty, since message() builds its text from the stored number and the
    // expected schema version.
    PreferencesError error(Kind::UnsupportedVersion, {});
    error.found_version_ = found;
    return error;
}

PreferencesError PreferencesError::invalid(std::string message) { return {Kind::Invalid, std::move(message)}; }

std::string_view PreferencesError::code() const {
    switch (kind_) {
        case Kind::Io: return "preferences.io";
        // The code says "corrupt" although the kind is Json, so callers matching on codes must use
        // this spelling.
        case Kind::Json: return "preferences.corrupt";
        case Kind::UnsupportedVersion: return "preferences.unsupported_version";
        case Kind::Invalid: return "preferences.invalid";
    }
    // Reached only if kind_ holds none of the four listed values.
    return "preferences.invalid";
}

std::string PreferencesError::message() const {
    switch (kind_) {
        case Kind::Io: return "preferences file could not be read: " + detail_;
        case Kind::Json: return "preferences file is not valid JSON: " + detail_;
        case Kind::UnsupportedVersion:
            return fmt::format("unsupported preferences schema version {} (expected {})", found_version_,
                               kPreferencesSchemaVersion);
        case Kind::Invalid: return "invalid preferences value: " + detail_;
    }
    return detail_;
}

}  // namespace folio_harbor::preferences
