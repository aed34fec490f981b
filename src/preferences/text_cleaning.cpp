/*
 * Cleans free text in two stages: filter decodes it, drops unwanted characters and re-encodes the
 * rest as valid UTF-8, then a cut and trims bring it to length. The filter runs first, so dropped
 * characters do not count towards the limit.
 */
#include "preferences/text_cleaning.hpp"

#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::preferences {

namespace {

constexpr std::size_t kMetadataMaxChars = 500;
constexpr std::size_t kMessageMaxChars = 1000;

bool is_c0_or_c1(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
bool is_line_or_paragraph_separator(char32_t c) { return c == 0x2028 || c == 0x2029; }

// Copies the text, dropping the characters `drop` names; malformed bytes become U+FFFD.
template <class Drop>
std::string filter(std::string_view text, Drop drop) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = 0;
        std::size_t len = 1;
        // A malformed sequence is skipped one byte at a time, so the loop still advances: a lone
        // E2 82 at the end becomes two U+FFFD.
        if (!text::decode_utf8(text.substr(pos), c, len)) {
            c = 0xFFFD;
            len = 1;
        }
        if (!drop(c)) text::append_utf8(out, c);
        pos += len;
    }
    return out;
}

std::string trim_cut_trim(std::string_view text, std::size_t max_chars) {
    const std::string_view trimmed = text::trim_white_space(text);
    // The cut can leave a space last, hence the second trim: "ab cd" cut at 3 gives "ab ",
    // returned as "ab".
    const std::string_view cut = text::truncate_code_points(trimmed, max_chars);
    return std::string(text::trim_white_space_end(cut));
}

}  // namespace

std::string one_line(std::string_view text, std::size_t max_chars) {
    const std::string kept =
        filter(text, [](char32_t c) { return is_c0_or_c1(c) || is_line_or_paragraph_separator(c); });
    return trim_cut_trim(kept, max_chars);
}

std::string sanitize_metadata_text(std::string_view text) {
    const std::string kept = filter(text, [](char32_t c) { return is_c0_or_c1(c); });
    // Cutting comes before trimming here, so leading spaces use up the limit: 10 spaces and 495
    // letters keep 490 letters.
    const std::string_view cut = text::truncate_code_points(kept, kMetadataMaxChars);
    return std::string(text::trim_white_space(cut));
}

std::string message_template(std::string_view text) {
    std::string unified;
    unified.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Line ends are unified before the filter, which would drop a CR and join its lines:
        // "a\r\nb\rc" becomes "a\nb\nc".
        if (text[i] == '\r') {
            unified += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            unified += text[i];
        }
    }
    const std::string kept =
        filter(unified, [](char32_t c) { return (is_c0_or_c1(c) && c != '\n') || is_line_or_paragraph_separator(c); });
    return trim_cut_trim(kept, kMessageMaxChars);
}

}  // namespace folio_harbor::preferences
