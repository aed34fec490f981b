/*
 * Builds the text of the offline viewer pages: it inlines the embedded stylesheet and scripts into
 * a template, writes the section for readers without scripts and derives package codes. The
 * embedded word table is parsed once, on first use, and then shared by the html tag and the
 * no-script blocks. Heading and title pass through clean_line to match the reply script, and texts
 * pass through escape_html before they enter the no-script markup.
 */
#include "export_engine/offline_viewer/shell.hpp"

#include <array>
#include <span>

#include <fmt/format.h>

#include "color/digest.hpp"
#include "json/parse.hpp"
#include "json/value.hpp"
#include "text/quote.hpp"
#include "text/unicode_normalize.hpp"
#include "text/utf8.hpp"

extern "C" {
extern const char corvane_client_shell_css[];
extern const unsigned long corvane_client_shell_css_size;
extern const char corvane_client_shell_js[];
extern const unsigned long corvane_client_shell_js_size;
extern const char corvane_client_reply_message_js[];
extern const unsigned long corvane_client_reply_message_js_size;
extern const char corvane_client_viewer_words_json[];
extern const unsigned long corvane_client_viewer_words_json_size;
}

namespace folio_harbor::export_engine::offline_viewer {
namespace {

using preferences::LanguagePreference;

constexpr std::string_view kModuleMarker = "//@@ES_MODULE_EXPORT";

// Parsed on the first call and kept for the life of the program. A table that does not parse
// becomes a default json::Value, so callers test is_object before they look anything up.
const json::Value& viewer_words() {
    static const json::Value words = [] {
        auto parsed = json::parse(viewer_words_json());
        return parsed ? std::move(*parsed) : json::Value();
    }();
    return words;
}

// Copies the stretches between markers into a new string, so inserted text is not searched again.
// The marker must not be empty, as the search would then stay where it is. Text without a marker
// is left untouched.
void replace_all(std::string& text, std::string_view marker, std::string_view with) {
    std::string out;
    std::size_t from = 0;
    bool any = false;
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, from)) {
        if (!any) out.reserve(text.size() + with.size());
        any = true;
        out.append(text, from, at - from);
        out.append(with);
        from = at + marker.size();
    }
    if (!any) return;
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

}  // namespace

std::string_view shell_css() { return {corvane_client_shell_css, corvane_client_shell_css_size}; }
std::string_view shell_js() { return {corvane_client_shell_js, corvane_client_shell_js_size}; }
std::string_view reply_message_js() { return {corvane_client_reply_message_js, corvane_client_reply_message_js_size}; }
std::string_view viewer_words_json() {
    return {corvane_client_viewer_words_json, corvane_client_viewer_words_json_size};
}

std::string escape_html(std::string_view text) { return text::escaped_for_markup(text); }

// One pass builds the line and counts its UTF-16 units. A space is only noted in space_pending and
// written when another character follows, which joins runs and drops spaces at both ends. The
// letter a, CR LF, a space and b become "a / b", 5 units.
std::string clean_line(std::string_view text, std::optional<std::size_t> max_units) {
    const std::string nfc = text::normalized(text, text::NormalizationForm::C);
    std::string out;
    out.reserve(nfc.size());
    bool space_pending = false;
    std::size_t units = 0;
    const auto put_space = [&] {
        if (!out.empty()) space_pending = true;
    };
    const auto put = [&](std::string_view bytes, std::size_t width) {
        if (space_pending) {
            out += ' ';
            ++units;
            space_pending = false;
        }
        out.append(bytes);
        units += width;
    };
    std::size_t at = 0;
    while (at < nfc.size()) {
        char32_t c = 0;
        std::size_t len = 1;
        if (!text::decode_utf8(std::string_view(nfc).substr(at), c, len)) c = 0xFFFD;
        // A failed decode of length 1 is told from a real U+FFFD, which takes three bytes; the
        // stray byte is replaced by the whole character, not copied.
        const std::string_view bytes =
            c == 0xFFFD && len == 1 ? std::string_view("\xEF\xBF\xBD") : std::string_view(nfc).substr(at, len);
        at += len;
        // Line breaks are tested first because CR, LF and U+0085 also lie in the control ranges
        // dropped further down; the tab is caught among the spaces for the same reason.
        if (c == U'\r' || c == U'\n' || c == 0x2028 || c == 0x2029 || c == 0x85) {
            if (c == U'\r' && at < nfc.size() && nfc[at] == '\n') ++at;
            put_space();
            put("/", 1);
            space_pending = true;
        } else if (c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
                   (c >= 0x2066 && c <= 0x2069) || (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF ||
                   c == 0xAD) {
        } else if (c == U' ' || c == U'\t' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
                   c == 0x205F || c == 0x3000) {
            put_space();
        } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
        } else {
            put(bytes, c >= 0x10000 ? 2 : 1);
        }
    }
    // The cut takes whole characters: with max_units 2, the letter a and an emoji measure 3 units,
    // the emoji would raise kept from 1 to 3, so only the a stays.
    if (!max_units || units <= *max_units) return out;
    std::size_t kept = 0;
    std::size_t end = 0;
    while (end < out.size()) {
        char32_t c = 0;
        std::size_t len = 1;
        text::decode_utf8(std::string_view(out).substr(end), c, len);
        const std::size_t width = c >= 0x10000 ? 2 : 1;
        if (kept + width > *max_units) break;
        kept += width;
        end += len;
    }
    // The script trims before it cuts: a cut may end in a space, as there.
    return out.substr(0, end);
}

// The joined text is cleaned again, so the limit of 80 units includes "Corvane " and leaves 72 for
// the heading; an empty heading gives plain "Corvane". The label goes in as given.
std::string reply_header_line(std::string_view heading, std::string_view title, std::string_view label) {
    const std::string product = clean_line("Corvane " + clean_line(heading), 80);
    const std::string shown = clean_line(title, 80);
    if (shown.empty()) return fmt::format("{} \u00b7 {}", product, label);
    return fmt::format("{} \u00b7 {} \u00b7 {}", product, shown, label);
}

// A language without a table of its own is declared as English, because fallback_word then shows
// English words.
std::string html_open(LanguagePreference language, bool locked) {
    std::string_view code = preferences::language_code(language);
    const json::Value& words = viewer_words();
    if (!words.is_object() || words.find(code) == nullptr) code = "en";
    return fmt::format("<html lang=\"{}\"{}>", code, locked ? " class=\"locked\"" : "");
}

// The replacements run one after another over the growing page, so a later placeholder inside an
// earlier inserted text is replaced too. A reply script without the module marker goes in whole.
std::string inline_shell(std::string_view page_template) {
    std::string out(page_template);
    const std::string_view reply = reply_message_js();
    const std::size_t marker = reply.find(kModuleMarker);
    replace_all(out, "/*@@SHELL_CSS*/", shell_css());
    replace_all(out, "/*@@REPLY_MESSAGE*/", marker == std::string_view::npos ? reply : reply.substr(0, marker));
    replace_all(out, "/*@@SHELL_JS*/", shell_js());
    return out;
}

// English steps in only when the key is absent from the language's table; an entry that is present
// but not a string gives an empty word.
std::string fallback_word(LanguagePreference language, std::string_view key) {
    const json::Value& words = viewer_words();
    auto lookup = [&](std::string_view code) -> const json::Value* {
        const json::Value* table = words.is_object() ? words.find(code) : nullptr;
        return table != nullptr && table->is_object() ? table->find(key) : nullptr;
    };
    const json::Value* word = lookup(preferences::language_code(language));
    if (word == nullptr) word = lookup("en");
    if (word == nullptr || !word->is_string()) return {};
    return *word->as_string();
}

std::string no_script_note(LanguagePreference language, const std::optional<std::string>& note, bool locked) {
    if (!note || locked) return {};
    return fmt::format(
        "<div class=\"nojs-note\" data-testid=\"offline-no-script-note\"><p class=\"nojs-note-title\">{}</p>"
        "<p class=\"nojs-note-text\">{}</p></div>",
        escape_html(fallback_word(language, "noteTitle")), escape_html(*note));
}

void append_no_script_section(std::string& out, const NoScriptSection& s, const std::vector<NoScriptPage>& pages) {
    auto word = [&](std::string_view key) { return escape_html(fallback_word(s.language, key)); };
    const std::string line = escape_html(reply_header_line(s.heading, s.title, s.label));
    out += "<section id=\"nojs\" class=\"nojs\" data-testid=\"offline-no-script\">";
    out += "<h1>" + word("noScriptTitle") + "</h1>";
    out += no_script_note(s.language, s.note, s.locked);
    out += "<p>" + word("noScriptWhy") + "</p><p>" + word("noScriptHow") + "</p>";
    if (s.locked) {
        out += "<p class=\"nojs-lock\">" + word("locked") + "</p>";
    } else {
        out += "<h2>" + word("manualTitle") + "</h2><p>" + word("manualHow") +
               "</p><pre class=\"nojs-line\" data-testid=\"offline-no-script-label\">" + line + "</pre><p>" +
               word("manualLines") + "</p><pre class=\"nojs-example\">" + word("manualExample") + "</pre>";
    }
    out += "<div id=\"pages\">";
    for (const NoScriptPage& page : pages) {
        const std::string caption = escape_html(page.caption);
        // The position becomes the element's id, so it must differ from page to page for the ids
        // to stay unique.
        out += fmt::format("<figure><img id=\"pg-{}\" loading=\"lazy\" decoding=\"async\" alt=\"{}\" src=\"",
                           page.position, caption);
        out += escape_html(page.image_source);
        out += fmt::format("\"><figcaption>{}</figcaption></figure>", caption);
    }
    out += "</div></section>";
}

std::string no_script_section(const NoScriptSection& section, const std::vector<NoScriptPage>& pages) {
    std::string out;
    append_no_script_section(out, section, pages);
    return out;
}

// The first 16 hexadecimal digits of the digest form a 64-bit number, written in base 31 with the
// lowest digit first. A value of 40 gives 9, so "B", then 1, so "3", then zeros: "B32222". Equal
// seed and attempt give equal codes.
std::string mint_code(std::string_view seed, std::uint32_t attempt) {
    const std::string text = fmt::format("{}|{}", seed, attempt);
    const std::string hex = color::sha256_hex(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < 16; ++i) {
        const char c = hex[i];
        v = (v << 4) | static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    std::string code;
    code.reserve(kCodeLength);
    for (std::size_t i = 0; i < kCodeLength; ++i) {
        code += kCodeAlphabet[v % kCodeAlphabet.size()];
        v /= kCodeAlphabet.size();
    }
    return code;
}

}  // namespace folio_harbor::export_engine::offline_viewer
