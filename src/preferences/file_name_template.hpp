#pragma once

// The template language of per-spread export file names.
//
//   {project}            the project word given to the rendering (lower case only)
//   {n}                  the spread number in decimal
//   {n:W}                the number zero-padded to at least W digits, W one or two ASCII
//                        digits (0 or 00: no padding; a longer number is never cut)
//
// Every other character, braces that form neither token included, is literal text.

#include <cstdint>
#include <string>
#include <string_view>

namespace folio_harbor::preferences::file_name_template {

inline constexpr std::string_view kDefaultFileNameTemplate = "{project}_spread_{n:02}";
inline constexpr std::size_t kMaxTemplateChars = 120;

// True when the template is 1 to 120 characters, has no white space at either end, neither
// begins nor ends with ".", holds "{project}" and at least one index token, and, once its index
// tokens are removed, holds no "/", ":", "\" or NUL.
[[nodiscard]] bool is_valid_file_name_template(std::string_view file_template);

// The template with every index token removed; everything else copied unchanged.
[[nodiscard]] std::string strip_index_tokens(std::string_view file_template);

// The file name (without extension) for one spread. Does not check the template.
[[nodiscard]] std::string render_file_name_template(std::string_view file_template, std::string_view project_word,
                                                    std::uint64_t number);

}  // namespace folio_harbor::preferences::file_name_template
