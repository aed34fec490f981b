/*
 * Judges one text at a time: whether it is still a placeholder, whether its font supplies the
 * glyphs and whether it runs out of its box or off the spine. check_text_element leads;
 * is_placeholder compares the content with samples() and the album info, one shaping result serves
 * both the glyph and the overflow check, and display_text shortens the wording for messages. The
 * sample set is the only state kept between calls. flipped_photo_count stands apart and just walks
 * the album's images.
 */
#include "preflight/preflight_text.hpp"

#include <cmath>
#include <limits>

#include "i18n/i18n.hpp"
#include "rasterizer/text/text_marks.hpp"
#include "text/unicode_case.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"
#include "text_engine/language.hpp"

namespace folio_harbor::preflight {

using domain::album::AlbumInfoRole;

const std::set<std::string, std::less<>>& samples() {
    // Initialisation of a local static is guarded by the language, so concurrent first calls still
    // build one set. std::less<> lets is_placeholder look up a string_view without making a
    // string.
    static const std::set<std::string, std::less<>> texts = [] {
        std::set<std::string, std::less<>> out;
        for (auto& t : i18n::every("text.defaultContent")) out.insert(std::move(t));
        for (const auto& key : i18n::keys_with_prefix("lockup.sample."))
            for (auto& t : i18n::every(key)) out.insert(std::move(t));
        return out;
    }();
    return texts;
}

std::string display_text(std::string_view content) {
    std::string joined;
    std::string_view rest = content;
    while (!rest.empty()) {
        rest = text::trim_white_space_start(rest);
        std::size_t end = 0;
        while (end < rest.size()) {
            char32_t c = 0;
            std::size_t len = 1;
            // Only a decoded white space character ends a word; bytes that do not decode stay part
            // of it.
            if (text::decode_utf8(rest.substr(end), c, len) && text::is_white_space(c)) break;
            end += len;
        }
        // Only trailing white space was left. Going on would append a separator with no word after
        // it.
        if (end == 0) break;
        if (!joined.empty()) joined += ' ';
        joined += rest.substr(0, end);
        rest.remove_prefix(end);
    }
    // Lengths are in code points, so the cut cannot split a multi-byte character. Thirty come back
    // unchanged; of thirty-one, thirty are kept, and if the thirtieth is a space it is trimmed so
    // that the ellipsis follows the word directly.
    if (text::count_code_points(joined) <= 30) return joined;
    std::string cut(text::trim_white_space_end(text::truncate_code_points(joined, 30)));
    return cut + "\u2026";
}

namespace {

bool blank(std::string_view s) { return text::trim_white_space(s).empty(); }

// A text without a role is a placeholder when its wording is a sample, unless the album's real
// names or place read the same. A text with a role is judged by whether its album-info field is
// filled, whatever the content says.
bool is_placeholder(const domain::album::TextElement& element, const std::optional<domain::album::AlbumInfo>& info) {
    const std::string_view content = text::trim_white_space(element.content);
    if (!element.info_role) {
        if (!samples().contains(content)) return false;
        return !info ||
               (content != text::trim_white_space(info->names) && content != text::trim_white_space(info->place));
    }
    if (!info) return true;
    switch (*element.info_role) {
        case AlbumInfoRole::Names: return blank(info->names);
        case AlbumInfoRole::Date:
        case AlbumInfoRole::DateYear: return blank(info->date_iso);
        case AlbumInfoRole::Place: return blank(info->place);
        // A monogram needs letters: names such as "1 & 2" are not blank, yet count as unfilled
        // here.
        case AlbumInfoRole::Monogram: return !text::contains_alphabetic(info->names);
    }
    return false;
}

// Works on a copy, so the caller's base can be reused for the next text. A key in `extra` replaces
// the same key in the base, and a base that is no object counts as empty.
json::Value with(const json::Value& base, std::initializer_list<json::Member> extra) {
    json::Object object = base.as_object() != nullptr ? *base.as_object() : json::Object{};
    for (const auto& m : extra) object.insert_or_assign(m.key, m.value);
    return json::Value(std::move(object));
}

}  // namespace

void check_text_element(const domain::album::TextElement& element, const std::optional<domain::album::AlbumInfo>& info,
                        const std::optional<std::string>& spread_id, std::optional<SpineSpan> spine,
                        const json::Value& base_args, IssueCollector& issues) {
    // The message is built only for a text that has something to report: most have none.
    std::optional<json::Value> message_value;
    const auto message = [&]() -> const json::Value& {
        if (!message_value) message_value = with(base_args, {{"text", display_text(element.content)}});
        return *message_value;
    };
    if (is_placeholder(element, info))
        issues.push(IssueLevel::Warning, "preflight.text_placeholder", spread_id, element.id, message());

    // If shaping gives no result, the glyph and overflow checks are skipped; the placeholder issue
    // above does not depend on it.
    const auto shaped = rasterizer::shape_text_element_in(element, text_engine::published_language_tag());
    if (!shaped) return;
    std::string chars;
    // Substituted characters come first, then missing ones, all in one space-separated string, so
    // a text gets at most one glyph issue.
    for (const auto* list : {&shaped->substituted_chars, &shaped->missing_chars})
        for (const auto& c : *list) {
            if (!chars.empty()) chars += ' ';
            chars += c;
        }
    if (!chars.empty())
        issues.push(IssueLevel::Warning, "preflight.text_missing_glyph", spread_id, element.id,
                    with(message(), {{"chars", chars}}));
    // A spine text takes only this branch. Overflow of its own box is not lost, because
    // spine_text_overflows returns true for that as well. The holds() test keeps the same element
    // from being reported under both codes.
    if (spine) {
        if (spine_text_overflows(element, *shaped, spine->x, spine->width, 0) &&
            !issues.holds("preflight.spine_text_overflow", element.id))
            issues.push(IssueLevel::Warning, "cover.spine_text_overflow", std::nullopt, element.id, message());
    } else if (shaped->overflow) {
        issues.push(IssueLevel::Warning, "preflight.text_overflow", spread_id, element.id, message());
    }
}

// Takes the smallest rectangle around the lines' ink, turns it about the centre of the element's
// box and compares its horizontal extent with the spine less the inset.
bool spine_text_overflows(const domain::album::TextElement& element, const text_engine::ShapedTextMm& shaped,
                          double spine_x, double spine_width, double inset) {
    if (shaped.overflow) return true;
    // With no lines, `left` and `right` would stay infinite and the rotation below would have no
    // usable numbers.
    if (shaped.lines.empty()) return false;
    constexpr double inf = std::numeric_limits<double>::infinity();
    double left = inf, right = -inf;
    for (const auto& line : shaped.lines) {
        if (!std::isnan(line.x_mm)) left = std::min(left, static_cast<double>(line.x_mm));
        const float end = line.x_mm + line.ink_width_mm;
        if (!std::isnan(end)) right = std::max(right, static_cast<double>(end));
    }
    const double height = shaped.total_height_mm;
    const double w = element.width_mm, h = element.height_mm;
    // Degrees to radians.
    const double phi = element.rotation_deg * 0.017453292519943295;
    const double cx = element.x_mm + w / 2;
    double min_x = inf, max_x = -inf;
    for (const double u : {left, right})
        for (const double v : {0.0, height}) {
            // At 90 degrees the text's height becomes its horizontal extent. A box 10 mm high with
            // 10 mm of text centred at 306 spans 301 to 311, which fits a spine from 300 to 312
            // with no inset. An inset of 2 moves the left limit to 301.99, and the same text
            // overflows.
            const double x = (u - w / 2) * std::cos(phi) - (v - h / 2) * std::sin(phi) + cx;
            min_x = std::min(min_x, x);
            max_x = std::max(max_x, x);
        }
    return min_x < spine_x + inset - 0.01 || max_x > spine_x + spine_width - inset + 0.01;
}

std::uint64_t flipped_photo_count(const domain::album::Album& album) {
    std::uint64_t count = 0;
    const auto visit = [&](const std::vector<domain::album::SpreadElement>& elements) {
        for (const auto& element : elements) {
            const auto* image = std::get_if<domain::album::ImageElement>(&element);
            // A photo id of white space counts as no photo, and an image mirrored both ways counts
            // once.
            if (image != nullptr && image->visible && image->photo_id && !blank(*image->photo_id) &&
                (image->flip_h || image->flip_v))
                ++count;
        }
    };
    for (const auto& spread : album.spreads) visit(spread.elements);
    if (album.cover) visit(album.cover->elements);
    return count;
}

}  // namespace folio_harbor::preflight
