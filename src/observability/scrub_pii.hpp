#pragma once

// Removal of personal paths from texts that leave the machine (the crash note, the logs of
// the diagnostics bundle). Every path that lies under a personal location (a user's home,
// a mounted volume, a temporary folder of a user) is replaced by the marker
// "<REDACTED_PATH>"; the rest of the text is kept byte for byte.
//
// A text function: no file-system access; its only state is the home folder registered
// once at start.

#include <span>
#include <string>
#include <string_view>

namespace folio_harbor::observability {

inline constexpr std::string_view kRedactedPath = "<REDACTED_PATH>";

// The personal prefixes, tried in this order at each position of the text (exact,
// case-sensitive byte comparison). The first seven are the macOS and Windows locations;
// then the Linux user and volume locations, and "~/".
[[nodiscard]] std::span<const std::string_view> personal_prefixes();

// Returns `text` with each personal path replaced by kRedactedPath: paths under the
// personal prefixes, and the home folder registered with set_home_folder wherever it lies
// (a home outside /home, such as /srv/users/ann). Never fails; a text without personal
// paths comes back unchanged. Invalid UTF-8 is kept as it is.
[[nodiscard]] std::string scrub_pii(std::string_view text);
// The same with the given home folder instead of the registered one (empty: none).
[[nodiscard]] std::string scrub_pii(std::string_view text, std::string_view home);

// Registers the user's home folder for scrub_pii. Called once at start, before other
// threads run; a later call replaces it.
void set_home_folder(std::string_view home);

}  // namespace folio_harbor::observability
