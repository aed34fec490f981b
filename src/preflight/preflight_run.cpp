/*
 * Gathers every finding about an album into one IssueCollector and returns the finished result.
 * The first pass over the spreads looks at images, geometry and fonts; the cover, mirrored-photo
 * and lab checks follow, and a second pass looks at what the texts say and how they shape. The
 * collector is passed by reference through all of them, so a later check can ask what an earlier
 * one has pushed, as check_text_element does before reporting text that runs off the spine. Moving
 * a call can therefore change which issues come out, not just their order.
 */
#include "preflight/preflight_run.hpp"

#include <cmath>

#include "preflight/preflight_cover.hpp"
#include "preflight/preflight_text.hpp"
#include "text/white_space.hpp"
#include "text_engine/fonts.hpp"
#include "text_engine/system_fonts.hpp"

namespace folio_harbor::preflight {

using domain::album::ImageElement;
using domain::album::ShapeElement;
using domain::album::Spread;
using domain::album::TextElement;

namespace {

// Compared with a strict greater-than: ten counted elements on a spread give no issue, eleven do.
constexpr std::uint64_t kDenseSpreadThreshold = 10;
constexpr std::string_view kSystemPrefix = "system:";

// The text has to fit wholly into one page's safe rectangle. Lying partly in the left one and
// partly in the right one is not enough, and the right one is tried only when the spread has a
// right page.
void check_safe_area(const TextElement& text, const Spread& spread, IssueCollector& issues) {
    const Box b = element_bounds(text.x_mm, text.y_mm, text.width_mm, text.height_mm, text.rotation_deg);
    const auto& g = spread.geometry_mm;
    if (lies_within(b, g.left_page_safe_rect_mm, 0.001)) return;
    if (spread.right_page && lies_within(b, g.right_page_safe_rect_mm, 0.001)) return;
    issues.push(
        IssueLevel::Warning, "preflight.safe_area_text", spread.id, text.id,
        args({{"spreadNumber", spread.spread_number}, {"safeAreaMm", plain_rect_json(g.left_page_safe_rect_mm)}}));
}

// Applies only to visible, non-empty texts whose family id starts with "system:". At most one
// issue comes out, because a font that fell back is reported as missing and its embedding
// permission is then not looked at.
void check_font(const TextElement& text, const Spread& spread, IssueCollector& issues) {
    const std::string& family = text.style.font_family_id;
    if (family.size() < kSystemPrefix.size() || !family.starts_with(kSystemPrefix) || !text.visible ||
        text.content.empty())
        return;
    const auto resolved = text_engine::resolve(family);
    if (!resolved) return;
    std::string_view code;
    if (resolved->fell_back) {
        code = "preflight.font_missing";
    } else {
        // Without a loaded entry there is no embedding flag to read, so nothing is reported.
        const auto* loaded = text_engine::loaded(family);
        if (loaded == nullptr || loaded->embedding_permitted) return;
        code = "preflight.font_not_embeddable";
    }
    // The loop strips a repeated prefix too: "system:system:Serif" is shown as "Serif". The view
    // points into the element's own string, so no copy is needed before args().
    std::string_view name = family;
    while (name.starts_with(kSystemPrefix)) name.remove_prefix(kSystemPrefix.size());
    issues.push(IssueLevel::Warning, code, spread.id, text.id,
                args({{"spreadNumber", spread.spread_number}, {"fontName", name}}));
}

// Page count and page size are judged independently, so one album can get both issues. Neither
// carries a spread or element id, since they concern the whole album.
void check_lab_pages(const domain::album::Album& album, const PreflightLab& lab, IssueCollector& issues) {
    const std::uint64_t n = album.settings.page_count;
    // The order of these tests matters. A zero step is caught before the modulo would divide by
    // it, and n below min_pages is caught before the unsigned subtraction would wrap. With min 20,
    // max 80 and step 4, 32 pages pass (12 % 4 = 0) while 30 are reported (10 % 4 = 2).
    const bool off_step =
        lab.page_step == 0 || n < lab.min_pages || n > lab.max_pages || (n - lab.min_pages) % lab.page_step != 0;
    if (off_step)
        issues.push(IssueLevel::Warning, "preflight.page_count_step", std::nullopt, std::nullopt,
                    args({{"pageCount", n},
                          {"min", lab.min_pages},
                          {"max", lab.max_pages},
                          {"step", lab.page_step},
                          {"profileId", lab.product_id}}));
    // Width is held against width and height against height, so a page turned on its side is a
    // mismatch. A difference of exactly 0.5 mm still passes.
    const auto& size = album.settings.page_dimensions;
    if (std::abs(size.width_mm - lab.page_width_mm) > 0.5 || std::abs(size.height_mm - lab.page_height_mm) > 0.5)
        issues.push(IssueLevel::Warning, "preflight.page_size_mismatch", std::nullopt, std::nullopt,
                    args({{"albumWidthMm", size.width_mm},
                          {"albumHeightMm", size.height_mm},
                          {"profileWidthMm", lab.page_width_mm},
                          {"profileHeightMm", lab.page_height_mm},
                          {"profileId", lab.product_id}}));
}

// Content made only of white space counts as showing nothing, which is stricter than the plain
// empty() test in check_font.
bool shows_text(const TextElement& text) { return text.visible && !text::trim_white_space(text.content).empty(); }

}  // namespace

// The switch has no default, so a compiler can warn about an enumerator it does not handle. The
// last return only serves a value outside the enumeration.
std::string_view cover_mode_text(domain::album::CoverMode mode) {
    switch (mode) {
        case domain::album::CoverMode::Wrap: return "wrap";
        case domain::album::CoverMode::FrontPanel: return "front_panel";
        case domain::album::CoverMode::Window: return "window";
    }
    return "wrap";
}

void check_bleed_bounds(const std::string& element_id, std::string_view kind, const std::string& spread_id, double x,
                        double y, double width, double height, double rotation_deg,
                        const domain::album::PhysicalRectMm& bleed_rect, IssueCollector& issues) {
    // The rotated bounds are tested, not the stored frame, so a turned element can be reported
    // although its x, y, width and height lie inside. The message shows the same bounds.
    const Box b = element_bounds(x, y, width, height, rotation_deg);
    if (lies_within(b, bleed_rect, 0.001)) return;
    issues.push(
        IssueLevel::Warning, "preflight.bleed_element", spread_id, element_id,
        args({{"kind", kind}, {"bleedRectMm", plain_rect_json(bleed_rect)}, {"elementBoundsMm", plain_rect_json(b)}}));
}

// `lab` may be null; the lab rules are then skipped and everything else still runs.
PreflightResult run_preflight_with_analysis(const domain::album::Album& album, const assets::AssetIndex& assets,
                                            const PreflightLab* lab, const AnalysisMap& analyses) {
    IssueCollector issues;

    for (const Spread& spread : album.spreads) {
        const auto& bleed = spread.geometry_mm.spread_bleed_rect_mm;
        // A hidden image leaves the loop body before the increment and so does not add to the
        // density count.
        std::uint64_t checked = 0;
        for (const auto& element : spread.elements) {
            if (const auto* image = std::get_if<ImageElement>(&element)) {
                if (!image->visible) continue;
                check_image_element(*image, &spread, assets, "spread", analyses, ImagePlace::Spread, issues);
                check_bleed_bounds(image->id, "image", spread.id, image->x_mm, image->y_mm, image->width_mm,
                                   image->height_mm, image->rotation_deg, bleed, issues);
            } else if (const auto* text = std::get_if<TextElement>(&element)) {
                check_safe_area(*text, spread, issues);
                check_font(*text, spread, issues);
                check_bleed_bounds(text->id, "text", spread.id, text->x_mm, text->y_mm, text->width_mm, text->height_mm,
                                   text->rotation_deg, bleed, issues);
            } else if (const auto* shape = std::get_if<ShapeElement>(&element)) {
                check_bleed_bounds(shape->id, "shape", spread.id, shape->x_mm, shape->y_mm, shape->width_mm,
                                   shape->height_mm, shape->rotation_deg, bleed, issues);
            }
            ++checked;
        }
        if (checked > kDenseSpreadThreshold)
            issues.push(IssueLevel::Info, "preflight.dense_spread", spread.id, std::nullopt,
                        args({{"spreadNumber", spread.spread_number},
                              {"count", checked},
                              {"threshold", kDenseSpreadThreshold}}));
    }

    check_cover_elements(album, assets, analyses, issues);

    // One issue sums up the whole album, which is why it names no spread or element.
    if (const std::uint64_t flipped = flipped_photo_count(album); flipped > 0)
        issues.push(IssueLevel::Info, "preflight.flipped", std::nullopt, std::nullopt, args({{"count", flipped}}));

    if (lab != nullptr) {
        check_lab_pages(album, *lab, issues);
        check_cover_against_lab(album, *lab, issues);
        // The one Blocking issue pushed directly in this function; its other two are Info.
        if (!lab->icc_present)
            issues.push(IssueLevel::Blocking, "color.profile_missing", std::nullopt, std::nullopt,
                        args({{"paperId", lab->paper_id}, {"profileId", lab->product_id}}));
    }

    // `base` is built once per spread and extended by copy for each message. No spine is passed
    // here, so overflow is judged against the text's own box.
    for (const Spread& spread : album.spreads) {
        const json::Value base = args({{"context", "spread"}, {"spreadNumber", spread.spread_number}});
        for (const auto& element : spread.elements)
            if (const auto* text = std::get_if<TextElement>(&element); text != nullptr && shows_text(*text))
                check_text_element(*text, album.info, spread.id, std::nullopt, base, issues);
    }
    if (album.cover) {
        const auto& cover = *album.cover;
        const auto& spine = cover.geometry_mm.spine_rect;
        const json::Value base = args({{"context", "cover"}});
        for (const auto& element : cover.elements) {
            const auto* text = std::get_if<TextElement>(&element);
            if (text == nullptr || !shows_text(*text)) continue;
            // The centre decides whether a text belongs to the spine. Rotation turns the box about
            // this point, so the angle need not be considered. With a spine at 300 mm, 12 mm wide,
            // a text at x 290 and 30 mm wide has its centre at 305 and is a spine text. Modes
            // other than Wrap never get a span.
            const double centre = text->x_mm + text->width_mm / 2;
            std::optional<SpineSpan> on_spine;
            if (cover.mode == domain::album::CoverMode::Wrap && spine.x_mm - 0.01 <= centre &&
                centre <= spine.x_mm + spine.width_mm + 0.01)
                on_spine = SpineSpan{spine.x_mm, spine.width_mm};
            check_text_element(*text, album.info, std::nullopt, on_spine, base, issues);
        }
    }

    // finish() is called on an rvalue, so the collector must not be used after this.
    return std::move(issues).finish();
}

}  // namespace folio_harbor::preflight
