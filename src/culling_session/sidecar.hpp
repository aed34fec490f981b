#pragma once

// XMP sidecars edited as text, no XML writer: every change inserts a piece of text at a byte
// position or replaces a byte range, so every other byte of the file (other namespaces,
// whitespace, comments, an xpacket wrapper) stays. The file is read once by the program's
// XMP reading (image_io/xmp_packet.hpp, which every reader of a rating uses too): names are
// resolved by the declarations in scope, whatever their prefix or a default namespace, and
// only the properties of top-level descriptions (those inside no other description, such as
// one nested in xmpMM:DerivedFrom) are edited, in attribute or element form. A property it
// cannot rewrite safely (an element holding elements, one without its end tag) fails the
// edit and the file stays as it is. An edit that would make a well-formed file malformed is
// refused too ("xmp would not be well-formed", checked with expat); a file that was
// malformed already is edited all the same.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "image_io/xmp_packet.hpp"
#include "storage/culling.hpp"

namespace folio_harbor::culling_session::sidecar {

inline constexpr std::string_view kMetaNs = image_io::xmp::kMetaNs;
inline constexpr std::string_view kRdfNs = image_io::xmp::kRdfNs;
inline constexpr std::string_view kXmpNs = image_io::xmp::kXmpNs;
inline constexpr std::string_view kDcNs = image_io::xmp::kDcNs;
inline constexpr std::string_view kPhotoshopNs = image_io::xmp::kPhotoshopNs;

template <class T>
using EditResult = std::expected<T, std::string>;

// The position of the first "<" that starts an element of the qualified name (as written).
[[nodiscard]] std::optional<std::size_t> find_element(std::string_view text, std::string_view name);
// Where attributes go in the start tag from `from` on: its closing ">" outside quotes, or
// the "/" of "/>".
[[nodiscard]] std::optional<std::size_t> start_tag_end(std::string_view text, std::size_t from);
// Gives the description at `at` an end tag when it is self-closing; the position just
// after its start tag. Error "xmp description".
[[nodiscard]] EditResult<std::size_t> open_description(std::string& text, std::size_t at);
// The prefix bound to the URI in scope at the first top-level description where one is,
// and that description's position.
[[nodiscard]] std::optional<std::pair<std::string, std::size_t>> ns_prefix(std::string_view text, std::string_view uri);
// Trimmed, control characters but LF dropped, XML-escaped, apostrophe and LF as entities.
[[nodiscard]] std::string xml_text(std::string_view text);

// The rating digit (capped at 5) and the English label word (empty for none).
[[nodiscard]] std::string rating_text(std::uint32_t rating);
[[nodiscard]] std::string_view label_word(std::optional<storage::culling::ColorLabel> label);

// The five lines of a new sidecar, with or without the rating and label.
[[nodiscard]] std::string new_sidecar(std::uint32_t rating, std::optional<storage::culling::ColorLabel> label);
[[nodiscard]] std::string empty_sidecar();

// The error of an edit that heard the run's stop (`stop`, read as the text is read, so a
// long sidecar does not hold the run); the sidecar is left as it is.
inline constexpr std::string_view kStopped = "stopped";

// The rating and label brought into an existing sidecar's text (UTF-8 checked).
[[nodiscard]] EditResult<std::string> with_rating_label(std::string text, std::uint32_t rating,
                                                        std::optional<storage::culling::ColorLabel> label,
                                                        const std::atomic<bool>* stop = nullptr);
// The client's keyword (and note, when it is not empty once cleaned) brought into a text.
[[nodiscard]] EditResult<std::string> with_client(std::string text, std::string_view keyword,
                                                  const std::optional<std::string>& note,
                                                  const std::atomic<bool>* stop = nullptr);

}  // namespace folio_harbor::culling_session::sidecar
