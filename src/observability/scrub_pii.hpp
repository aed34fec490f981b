#pragma once

// Removal of personal paths from texts that leave the machine (the crash note, the logs of
// the diagnostics bundle). Every path that lies under a personal location (a user's home,
// a mounted volume, a temporary folder of a user) is replaced by the marker
// "<REDACTED_PATH>"; the rest of the text is kept byte for byte.
//
// A pure text function: no file-system access, no configuration, no state.

#include <span>
#include <string>
#include <string_view>

namespace folio_harbor::observability {

inline constexpr std::string_view kRedactedPath = "<REDACTED_PATH>";

// The personal prefixes, tried in this order at each position of the text (exact,
// case-sensitive byte comparison). The first seven are the macOS and Windows locations;
// the rest are the Linux user and volume locations.
[[nodiscard]] std::span<const std::string_view> personal_prefixes();

// Returns `text` with each personal path replaced by kRedactedPath. Never fails; a text
// without personal prefixes comes back unchanged. Invalid UTF-8 is kept as it is.
[[nodiscard]] std::string scrub_pii(std::string_view text);

}  // namespace folio_harbor::observability
