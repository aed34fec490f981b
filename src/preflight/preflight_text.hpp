#pragma once

// The text checks: a text still holding sample content or an unfilled album-info field, a
// font lacking glyphs, text overflowing its box, and text on the cover's spine running off
// it. Also the count of mirrored photos.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "domain/album/album.hpp"
#include "domain/spread/text_element.hpp"
#include "preflight/preflight.hpp"
#include "text_engine/shaping.hpp"

namespace folio_harbor::preflight {

// The spine's left edge and width on the cover, mm.
struct SpineSpan {
    double x = 0, width = 0;
};

// The sample texts of every language ("text.defaultContent" and the "lockup.sample." keys),
// untrimmed; built once per process.
[[nodiscard]] const std::set<std::string, std::less<>>& samples();

// The content with white space runs made one space, cut after 30 characters with "…".
[[nodiscard]] std::string display_text(std::string_view content);

// `base_args`: {"context": "spread", "spreadNumber": n} or {"context": "cover"}.
void check_text_element(const domain::album::TextElement& element, const std::optional<domain::album::AlbumInfo>& info,
                        const std::optional<std::string>& spread_id, std::optional<SpineSpan> spine,
                        const json::Value& base_args, IssueCollector& issues);

// Whether the shaped text leaves the spine (inset on both sides) horizontally.
[[nodiscard]] bool spine_text_overflows(const domain::album::TextElement& element,
                                        const text_engine::ShapedTextMm& shaped, double spine_x, double spine_width,
                                        double inset);

// Visible images of the spreads and the cover with a photo and a mirror flag.
[[nodiscard]] std::uint64_t flipped_photo_count(const domain::album::Album& album);

}  // namespace folio_harbor::preflight
