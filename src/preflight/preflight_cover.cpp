/*
 * Runs two independent passes over the album's cover and reports through the IssueCollector handed
 * in. check_cover_elements takes the visible elements one at a time, sends images on to
 * check_image_element, and compares rotated bounds with the canvas and, for text, with the safe
 * area. In window mode it also projects the faces of filled images onto the cover through
 * FrameView. check_cover_against_lab needs the lab's data: it first judges the cover as a whole,
 * then walks the text of a wrap cover and sorts it into spine text and hinge text.
 */
#include "preflight/preflight_cover.hpp"

#include <algorithm>
#include <cmath>

#include "preflight/cover_canvas.hpp"
#include "preflight/preflight_faces.hpp"
#include "preflight/preflight_text.hpp"
#include "rasterizer/text/text_marks.hpp"
#include "text/white_space.hpp"
#include "text_engine/language.hpp"

namespace folio_harbor::preflight {

using domain::album::CoverMode;
using domain::album::ImageElement;
using domain::album::TextElement;

namespace {

Box bounds_of(const domain::album::SpreadElement& element) {
    return std::visit(
        [](const auto& e) { return element_bounds(e.x_mm, e.y_mm, e.width_mm, e.height_mm, e.rotation_deg); }, element);
}

bool visible(const domain::album::SpreadElement& element) {
    return std::visit([](const auto& e) { return e.visible; }, element);
}

// The largest of 0 and the distances by which `inner` passes each edge of `outer`.
double overshoot(const Box& inner, const Box& outer) {
    // The worst side counts, not the sum: passing the left edge by 3 and the bottom by 2 gives 3.
    return std::max({0.0, outer.left - inner.left, outer.top - inner.top, inner.right() - outer.right(),
                     inner.bottom() - outer.bottom()});
}

// Reports faces whose printed part leaves the safe area of a window cover. A photo without an
// analysis is passed over silently.
void check_window_faces(const ImageElement& element, const domain::album::CoverSpec& cover, const Box& safe,
                        const AnalysisMap& analyses, IssueCollector& issues) {
    const std::string photo_id = element.photo_id.value_or("");
    const auto found = analyses.find(photo_id);
    if (found == analyses.end()) return;
    const FrameView view = FrameView::of(element);
    for (const auto* face : found->second.main_faces()) {
        // Written as a negation so that a confidence that is not a number is skipped too; exactly
        // 0.7 is kept.
        if (!(face->confidence >= 0.7f)) continue;
        const auto quad = view.face_quad(face->rect);
        if (!quad) continue;
        // The clip has to come before to_spread, because the frame is an upright rectangle at the
        // origin only in its own coordinates.
        Polygon printed = view.printed_part(*quad);
        for (Point& p : printed) p = view.to_spread(p);
        // Fewer than three points means that nothing of the face is printed; bounding_box would
        // return infinite values for an empty polygon.
        if (printed.size() < 3) continue;
        // Against an upright safe area the box gives the same overshoot as the polygon, since each
        // side of the box touches one of its points.
        const Box placed = bounding_box(printed);
        const double intrudes = overshoot(placed, safe);
        if (!(intrudes > 0)) continue;
        issues.push(IssueLevel::Warning, "cover.face_near_window_edge", std::nullopt, element.id,
                    args({{"photoId", photo_id},
                          {"faceId", face->id},
                          {"marginMm", cover.safe_mm},
                          {"intrudesMm", round_to(intrudes, 2)},
                          {"faceRectMm", rect_json(placed)}}));
    }
}

}  // namespace

void check_cover_elements(const domain::album::Album& album, const assets::AssetIndex& assets,
                          const AnalysisMap& analyses, IssueCollector& issues) {
    if (!album.cover) return;
    const auto& cover = *album.cover;
    const auto canvas = *cover::cover_canvas_mm(album);
    const Box whole{0, 0, canvas[0], canvas[1]};
    const auto frame = cover::content_frame_mm(cover);
    // A negative margin counts as 0, so the safe area cannot grow beyond the content frame.
    const double s = std::max(cover.safe_mm, 0.0);
    // A 200 mm wide frame with a 5 mm margin leaves 190 mm. With a 120 mm margin the width stops
    // at 0 instead of turning negative.
    const Box safe{frame.x_mm + s, frame.y_mm + s, std::max(frame.width_mm - 2 * s, 0.0),
                   std::max(frame.height_mm - 2 * s, 0.0)};
    const auto& spine = cover.geometry_mm.spine_rect;
    const std::string_view mode = cover_mode_text(cover.mode);

    for (const auto& element : cover.elements) {
        if (!visible(element)) continue;
        const Box b = bounds_of(element);
        const auto* image = std::get_if<ImageElement>(&element);
        if (image != nullptr)
            check_image_element(*image, nullptr, assets, "cover", analyses, ImagePlace::Cover, issues);
        const double off = overshoot(b, whole);
        // The explicit return type makes this a reference to the element's own id; plain deduction
        // would copy the string.
        const std::string& id = std::visit([](const auto& e) -> const std::string& { return e.id; }, element);
        // Up to 0.5 mm past the canvas is tolerated. Text reported here skips the safe area test
        // below, so one misplacement does not give two issues.
        if (off > 0.5) {
            // The canvas starts at 0,0, so its width and height are also its right and bottom
            // edges. A box that merely touches an edge from outside counts as entirely off.
            const bool entirely = b.left >= whole.width || b.top >= whole.height || b.right() <= 0 || b.bottom() <= 0;
            issues.push(IssueLevel::Warning, entirely ? "cover.element_off_canvas" : "cover.element_outside_canvas",
                        std::nullopt, id,
                        args({{"mode", mode},
                              {"overshootMm", round_to(off, 2)},
                              {"entirely", entirely},
                              {"boundsMm", rect_json(b)}}));
        } else if (std::holds_alternative<TextElement>(element)) {
            // Wrap text centred on the spine is exempt from the safe area, since
            // check_cover_against_lab measures it against the spine instead. With a spine at 210
            // mm and 12 mm wide, centres from 210 to 222 count.
            const double centre = b.left + b.width / 2;
            const bool on_spine =
                cover.mode == CoverMode::Wrap && spine.x_mm <= centre && centre <= spine.x_mm + spine.width_mm;
            const double outside = overshoot(b, safe);
            if (!on_spine && outside > 0.5)
                issues.push(IssueLevel::Warning, "cover.text_outside_safe", std::nullopt, id,
                            args({{"safeMm", cover.safe_mm},
                                  {"overshootMm", round_to(outside, 2)},
                                  {"boundsMm", rect_json(b)}}));
        }
        // Stands outside the chain above, so the faces are examined even when the image was
        // already reported as leaving the canvas.
        if (image != nullptr && cover.mode == CoverMode::Window && image->fit_mode == domain::album::ImageFitMode::Fill)
            check_window_faces(*image, cover, safe, analyses, issues);
    }
}

void check_cover_against_lab(const domain::album::Album& album, const PreflightLab& lab, IssueCollector& issues) {
    const std::uint64_t pages = album.settings.page_count;
    if (!album.cover) {
        issues.push(IssueLevel::Warning, "preflight.cover_missing", std::nullopt, std::nullopt,
                    args({{"profileId", lab.product_id}}));
        // Everything below reads the cover, so a missing one ends the check with this single
        // warning.
        return;
    }
    const auto& cover = *album.cover;
    if (cover.mode == CoverMode::Wrap) {
        // The lab's width function may be unset, or may give no width for this page count; both
        // end in the same blocking issue.
        const auto expected = lab.spine_width_mm ? lab.spine_width_mm(pages) : std::nullopt;
        if (!expected) {
            issues.push(IssueLevel::Blocking, "cover.spine_out_of_range", std::nullopt, std::nullopt,
                        args({{"pageCount", pages}, {"profileId", lab.product_id}}));
        } else if (std::abs(cover.spine_width_mm - *expected) > 0.5) {
            // Half a millimetre either way is accepted: against an expected 12.0, a spine of 12.5
            // passes and 12.6 blocks.
            issues.push(IssueLevel::Blocking, "preflight.spine_mismatch", std::nullopt, std::nullopt,
                        args({{"albumSpineMm", cover.spine_width_mm},
                              {"expectedSpineMm", *expected},
                              {"pageCount", pages},
                              {"profileId", lab.product_id}}));
            // Names no issue itself, so it has to follow directly after the push it belongs to.
            issues.set_last_fix_action("apply_auto_spine");
        }
    }
    if (lab.cover) {
        // A cover without a print surface gets just this note; its mode is not compared.
        if (!lab.cover->printable)
            issues.push(IssueLevel::Info, "cover.no_print_surface", std::nullopt, std::nullopt,
                        args({{"profileId", lab.product_id}}));
        else if (lab.cover->mode != cover.mode)
            issues.push(IssueLevel::Warning, "cover.mode_mismatch", std::nullopt, std::nullopt,
                        args({{"mode", cover_mode_text(cover.mode)},
                              {"expectedMode", cover_mode_text(lab.cover->mode)},
                              {"profileId", lab.product_id}}));
    }
    if (cover.mode != CoverMode::Wrap || cover.elements.empty()) return;

    const double sx = cover.geometry_mm.spine_rect.x_mm;
    const double sw = cover.geometry_mm.spine_rect.width_mm;
    const double hinge = cover.hinge_mm;
    const double inset = lab.cover ? lab.cover->spine_safe_mm : 0.0;
    // Used for the message alone; the overflow test takes the width and the inset separately. A 12
    // mm spine with a 2 mm inset leaves 8, a 3 mm one leaves 0.
    const double available = std::max(sw - 2 * inset, 0.0);
    bool spine_has_text = false;
    for (const auto& element : cover.elements) {
        const auto* text = std::get_if<TextElement>(&element);
        if (text == nullptr || !text->visible || text::trim_white_space(text->content).empty()) continue;
        const double c = text->x_mm + text->width_mm / 2;
        if (sx - 0.01 <= c && c <= sx + sw + 0.01) {
            // Set before shaping, so the thin spine warning does not depend on whether the text
            // could be shaped.
            spine_has_text = true;
            const auto shaped = rasterizer::shape_text_element_in(*text, text_engine::published_language_tag());
            if (shaped && spine_text_overflows(*text, *shaped, sx, sw, inset))
                issues.push(IssueLevel::Blocking, "preflight.spine_text_overflow", std::nullopt, text->id,
                            args({{"spineMm", sw}, {"safeMm", inset}, {"availableMm", available}}));
            // Spine text is finished here and is never tested against the hinges.
            continue;
        }
        if (!(hinge > 0)) continue;
        const Box b = element_bounds(text->x_mm, text->y_mm, text->width_mm, text->height_mm, text->rotation_deg);
        // The 0.01 mm slack keeps a box that just touches a hinge from counting. With the spine at
        // 200 to 210 and a hinge of 8, the limits are l0 199.99, r0 210.01, hb 192.01 and hf
        // 217.99. Text from 150 to 195 is in the back hinge and 215 to 260 in the front one, while
        // 150 to 192 is clear. Text from 150 to 215 has its centre off the spine but spans it and
        // both inner hinge edges.
        const double l0 = sx - 0.01, r0 = sx + sw + 0.01;
        const double hb = sx - hinge + 0.01, hf = sx + sw + hinge - 0.01;
        const bool spans = b.left < l0 && b.right() > r0 && (b.left < hf || b.right() > hb);
        const bool back = b.left < l0 && b.right() <= r0 && b.right() > hb;
        const bool front = b.left >= l0 && b.right() > r0 && b.left < hf;
        if (spans || back || front)
            issues.push(IssueLevel::Warning, "preflight.cover_element_in_hinge", std::nullopt, text->id,
                        args({{"hingeMm", hinge}}));
    }
    // Comes after the loop so that it is given once, however many texts sit on the spine; exactly
    // 5 mm passes.
    if (spine_has_text && sw < 5.0)
        issues.push(IssueLevel::Warning, "preflight.spine_too_thin_for_text", std::nullopt, std::nullopt,
                    args({{"spineMm", sw}, {"minMm", 5.0}}));
}

}  // namespace folio_harbor::preflight
