#pragma once

// The one cleaning rule for every note text a client receives (proof and selection packages,
// gallery notes): refuses controls, line separators and direction overrides, trims, limits the
// length to 600 code points and drops a text that shows nothing.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace folio_harbor::domain::client_note {

inline constexpr std::size_t kMaxNoteCodePoints = 600;

struct Refused {
    bool operator==(const Refused&) const = default;
};
struct NoNote {
    bool operator==(const NoNote&) const = default;
};

// Refused, no note, or the trimmed note text.
using ClientNote = std::variant<Refused, NoNote, std::string>;

[[nodiscard]] ClientNote client_note(std::optional<std::string_view> text);

// Membership of the sets the rule uses (exposed for the tests of their edges).
[[nodiscard]] bool is_refused(char32_t c);
[[nodiscard]] bool is_trimmed(char32_t c);
[[nodiscard]] bool is_invisible(char32_t c);

}  // namespace folio_harbor::domain::client_note
