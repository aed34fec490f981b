#pragma once

// The native half of the offline viewer pages: assembling a page from a carried template
// (the opening html tag, the shared stylesheet and scripts inlined, HTML escaping), the
// no-script views' blocks, the viewer words and the minting of package codes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "preferences/language_preference.hpp"

namespace folio_harbor::export_engine::offline_viewer {

// The alphabet of package codes: no 0, O, 1, I or L.
inline constexpr std::string_view kCodeAlphabet = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
inline constexpr std::size_t kCodeLength = 6;

// The carried texts, as the program embeds them.
[[nodiscard]] std::string_view shell_css();
[[nodiscard]] std::string_view shell_js();
[[nodiscard]] std::string_view reply_message_js();
[[nodiscard]] std::string_view viewer_words_json();

// "&" "<" ">" and the double quote as entities (the ampersand first); the apostrophe stays,
// so the result fits text content and double-quoted attributes only.
[[nodiscard]] std::string escape_html(std::string_view text);

// The text as one line, as the reply script's `cleanText` makes it: NFC, every line break
// (CR LF, CR, LF, U+2028, U+2029, U+0085) as " / ", direction and invisible characters
// removed, the other spaces plain, control characters removed, runs of spaces one, trimmed;
// with `max_units`, cut to that many UTF-16 units without splitting a character.
[[nodiscard]] std::string clean_line(std::string_view text, std::optional<std::size_t> max_units = std::nullopt);

// The header line of a reply message ("Corvane <heading> · <title> · <label>", the title left
// out when empty), as the pages' scripts write it, so that the line the no-script views show
// reads back as a reply.
[[nodiscard]] std::string reply_header_line(std::string_view heading, std::string_view title, std::string_view label);

// `<html lang="xx">`, with ` class="locked"` for a locked package.
[[nodiscard]] std::string html_open(preferences::LanguagePreference language, bool locked);

// The template with the shell stylesheet, the reply-message script (without its module tail)
// and the shell script put in place of their placeholders, each occurrence in turn.
[[nodiscard]] std::string inline_shell(std::string_view page_template);

// The viewer word of the language, else the English one, else empty.
[[nodiscard]] std::string fallback_word(preferences::LanguagePreference language, std::string_view key);

// The note block of the no-script views; empty without a note or when locked.
[[nodiscard]] std::string no_script_note(preferences::LanguagePreference language,
                                         const std::optional<std::string>& note, bool locked);

struct NoScriptPage {
    std::size_t position = 0;
    std::string caption;
    std::string image_source;
};

struct NoScriptSection {
    preferences::LanguagePreference language = preferences::LanguagePreference::En;
    std::string heading;
    std::string title;
    std::string label;
    std::optional<std::string> note;
    bool locked = false;
};

// The album proof's no-script view.
[[nodiscard]] std::string no_script_section(const NoScriptSection& section, const std::vector<NoScriptPage>& pages);
// The same, appended to `out` (the pages' pictures are large: callers stream them).
void append_no_script_section(std::string& out, const NoScriptSection& section, const std::vector<NoScriptPage>& pages);

// Six characters of kCodeAlphabet from SHA-256 of "<seed>|<attempt>".
[[nodiscard]] std::string mint_code(std::string_view seed, std::uint32_t attempt);

}  // namespace folio_harbor::export_engine::offline_viewer
