/*
 * Checks and fills in templates for export file names. One recogniser, index_token_at, decides
 * what counts as an index token for validation, stripping and rendering, so the three cannot
 * disagree. Rendering replaces the project token first and the index tokens in a second pass over
 * that result.
 */
#include "preferences/file_name_template.hpp"

#include <optional>

#include <fmt/format.h>

#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::preferences::file_name_template {

namespace {

constexpr std::string_view kProjectToken = "{project}";

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A recognised token: how many bytes of the template it covers, and the padding asked for.
struct IndexToken {
    std::size_t length = 0;
    // Zero-padding width; 0 for none.
    unsigned width = 0;
};

// The index token starting at `pos`, if one does: "{n}", or "{n:" with a run of one or two
// digits and "}".
std::optional<IndexToken> index_token_at(std::string_view text, std::size_t pos) {
    if (text.substr(pos, 2) != "{n") return std::nullopt;
    const std::size_t after_n = pos + 2;
    if (after_n < text.size() && text[after_n] == '}') return IndexToken{3, 0};
    if (after_n >= text.size() || text[after_n] != ':') return std::nullopt;
    // For "{n:02}" at position 0 the digits start at 3 and end stops at 5, on the brace: two
    // digits, width 2, length 6. "{n:}" and "{n:002}" fail the digit count and remain literal
    // text.
    std::size_t end = after_n + 1;
    while (end < text.size() && is_ascii_digit(text[end])) ++end;
    const std::size_t digits = end - (after_n + 1);
    if (digits < 1 || digits > 2 || end >= text.size() || text[end] != '}') return std::nullopt;
    unsigned width = 0;
    for (std::size_t i = after_n + 1; i < end; ++i) width = width * 10 + static_cast<unsigned>(text[i] - '0');
    return IndexToken{end + 1 - pos, width};
}

}  // namespace

// A single pass that does not look again at what it has joined: "{n{n}}" loses its inner token and
// comes out as "{n}".
std::string strip_index_tokens(std::string_view file_template) {
    std::string out;
    out.reserve(file_template.size());
    std::size_t pos = 0;
    while (pos < file_template.size()) {
        if (const auto token = index_token_at(file_template, pos)) {
            pos += token->length;
            continue;
        }
        out += file_template[pos];
        ++pos;
    }
    return out;
}

bool is_valid_file_name_template(std::string_view file_template) {
    // The limit counts code points, not bytes, so accented letters count once.
    const std::size_t chars = text::count_code_points(file_template);
    if (chars < 1 || chars > kMaxTemplateChars) return false;
    if (text::trim_white_space(file_template).size() != file_template.size()) return false;
    // front() and back() need a non-empty template, which the length check above has ensured.
    if (file_template.front() == '.' || file_template.back() == '.') return false;
    if (file_template.find(kProjectToken) == std::string_view::npos) return false;
    bool has_index = false;
    for (std::size_t pos = 0; pos < file_template.size() && !has_index; ++pos) {
        has_index = index_token_at(file_template, pos).has_value();
    }
    if (!has_index) return false;
    // The tokens are removed first because "{n:02}" contains a colon of its own, which would
    // otherwise refuse every padded template.
    for (const char c : strip_index_tokens(file_template)) {
        if (c == '/' || c == ':' || c == '\\' || c == '\0') return false;
    }
    return true;
}

std::string render_file_name_template(std::string_view file_template, std::string_view project_word,
                                      std::uint64_t number) {
    // The project word becomes part of the text searched next, so an index token inside the word
    // is replaced by the number as well.
    std::string named;
    named.reserve(file_template.size() + project_word.size());
    for (std::size_t pos = 0; pos < file_template.size();) {
        if (file_template.substr(pos, kProjectToken.size()) == kProjectToken) {
            named += project_word;
            pos += kProjectToken.size();
        } else {
            named += file_template[pos++];
        }
    }

    std::string out;
    out.reserve(named.size() + 8);
    for (std::size_t pos = 0; pos < named.size();) {
        if (const auto token = index_token_at(named, pos)) {
            // The inner braces take the width from the second argument: 7 with width 2 gives "07",
            // and 123 with width 2 stays "123".
            out += fmt::format("{:0{}}", number, token->width);
            pos += token->length;
        } else {
            out += named[pos++];
        }
    }
    return out;
}

}  // namespace folio_harbor::preferences::file_name_template
