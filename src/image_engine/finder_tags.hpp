#pragma once

// Colour labels as file tags, so file managers and other tools show the cull's colours. The
// tags live in the extended attribute user.xdg.tags: a comma-separated UTF-8 list in which
// a comma inside a tag is written "\," and a backslash "\\".
//
// A colour tag is exactly one of 30 strings: the colour's name in one of the six interface
// languages, a line feed, and its colour number (Red/6, Yellow/5, Green/2, Blue/4,
// Purple/3). Setting a label keeps every other tag, the user's own coloured tags included,
// and writes the colour in the language of the system's first preferred language (English
// when that is none of the six).

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "preferences/language_preference.hpp"
#include "storage/culling.hpp"

namespace folio_harbor::image_engine::finder_tags {

inline constexpr const char* kTagsAttribute = "user.xdg.tags";

template <typename T>
using TagResult = std::expected<T, std::string>;

// The stored tags in order; an absent attribute is an empty list. Errors: "path" for a path
// holding a NUL, else the system's text with " (os error N)".
[[nodiscard]] TagResult<std::vector<std::string>> read_tags(const std::filesystem::path& path);

// Leaves exactly one colour tag of this program (or none without a label), in the tag
// language of the system's preferred languages. Nothing is written when the list stays
// the same; an empty list removes the attribute.
[[nodiscard]] TagResult<void> set_label_tag(const std::filesystem::path& path,
                                            std::optional<storage::culling::ColorLabel> label);
// The same in a given tag language.
[[nodiscard]] TagResult<void> set_label_tag_in(const std::filesystem::path& path,
                                               std::optional<storage::culling::ColorLabel> label,
                                               preferences::LanguagePreference language);

// The colour tag of a label in a language, its name alone, such as "Grün" (what Linux file
// managers read and write). is_color_tag also knows the name with a line feed and the
// colour's number ("Grün\n2"), the form other systems write and earlier builds wrote.
[[nodiscard]] std::string color_tag(storage::culling::ColorLabel label, preferences::LanguagePreference language);
[[nodiscard]] bool is_color_tag(std::string_view tag);

// The tag language of a preferred-language list: its first entry's language, or English.
[[nodiscard]] preferences::LanguagePreference tag_language(std::span<const std::string> preferred);

// The attribute's text form. Parsing skips empty tags and tags that are not UTF-8; a
// backslash before any other character, or at the end, stands for itself.
[[nodiscard]] std::vector<std::string> parse_tag_list(std::string_view attribute);
[[nodiscard]] std::string format_tag_list(std::span<const std::string> tags);

}  // namespace folio_harbor::image_engine::finder_tags
