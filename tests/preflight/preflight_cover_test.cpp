// The cover checks: elements on the canvas and in the safe area, faces at a window's edge,
// and the cover against a lab (spine width, cover option, hinges, spine text).

#include <gtest/gtest.h>

#include <string>

#include "preflight/cover_canvas.hpp"
#include "preflight/preflight_fixture.hpp"
#include "preflight/preflight_run.hpp"

namespace folio_harbor::preflight {
namespace {

using namespace testing;
using domain::album::CoverMode;
using domain::album::CoverSpec;

// A wrap cover: back 0..300, spine 300..310, front 310..610, 300 high; 15 mm wrap, 5 mm safe.
Album wrap_album() {
    CoverSpec cover;
    cover.mode = CoverMode::Wrap;
    cover.wrap_mm = 15;
    cover.bleed_mm = 3;
    cover.safe_mm = 5;
    cover.hinge_mm = 8;
    cover.spine_width_mm = 10;
    cover.geometry_mm.back_rect = {15, 15, 300, 300};
    cover.geometry_mm.spine_rect = {315, 15, 10, 300};
    cover.geometry_mm.front_rect = {325, 15, 300, 300};
    Album a = album_with({});
    a.cover = cover;
    return a;
}

std::string cover_issues(const Album& album, const PreflightLab* lab = nullptr) {
    return summary(run_preflight_with_analysis(album, {}, lab, {}).issues);
}

TEST(CoverChecks, CanvasOfEachMode) {
    const Album wrap = wrap_album();
    EXPECT_EQ(*cover::cover_canvas_mm(wrap), (std::array<double, 2>{640, 330}));
    Album trimmed = wrap;
    trimmed.cover->geometry_mm.trim_rect_mm = {0, 0, 600.0004, 300};
    EXPECT_EQ(*cover::cover_canvas_mm(trimmed), (std::array<double, 2>{630, 330}));
    Album panel = wrap;
    panel.cover->mode = CoverMode::FrontPanel;
    EXPECT_EQ(*cover::cover_canvas_mm(panel), (std::array<double, 2>{306, 306}));
    EXPECT_FALSE(cover::cover_canvas_mm(album_with({})).has_value());
}

TEST(CoverChecks, ElementsOffTheCanvasAndTextOutsideTheSafeArea) {
    Album a = wrap_album();
    auto& elements = a.cover->elements;
    domain::album::ShapeElement edge;  // 0.5 mm over: nothing
    edge.id = "edge";
    edge.x_mm = 630.5;
    edge.y_mm = 20;
    edge.width_mm = edge.height_mm = 10;
    elements.push_back(edge);
    domain::album::ShapeElement over = edge;  // 0.6 mm over
    over.id = "over";
    over.x_mm = 630.6;
    elements.push_back(over);
    domain::album::ShapeElement away = edge;  // wholly right of the canvas
    away.id = "away";
    away.x_mm = 700;
    elements.push_back(away);
    elements.push_back(text("far", "Far", 635, 40, 10, 10));      // off canvas: only that issue
    elements.push_back(text("unsafe", "Title", 16, 40, 50, 10));  // 4 mm into the 5 mm margin
    elements.push_back(text("spine", "S", 316, 40, 8, 50));       // on the spine: exempt
    EXPECT_EQ(cover_issues(a),
              "W cover.element_off_canvas -/away {\"boundsMm\":{\"heightMm\":10.0,\"widthMm\":10.0,\"xMm\":700.0,"
              "\"yMm\":20.0},\"entirely\":true,\"mode\":\"wrap\",\"overshootMm\":70.0}\n"
              "W cover.element_outside_canvas -/far {\"boundsMm\":{\"heightMm\":10.0,\"widthMm\":10.0,\"xMm\":635.0,"
              "\"yMm\":40.0},\"entirely\":false,\"mode\":\"wrap\",\"overshootMm\":5.0}\n"
              "W cover.element_outside_canvas -/over {\"boundsMm\":{\"heightMm\":10.0,\"widthMm\":10.0,\"xMm\":630.6,"
              "\"yMm\":20.0},\"entirely\":false,\"mode\":\"wrap\",\"overshootMm\":0.6}\n"
              "W cover.text_outside_safe -/unsafe {\"boundsMm\":{\"heightMm\":10.0,\"widthMm\":50.0,\"xMm\":16.0,"
              "\"yMm\":40.0},\"overshootMm\":4.0,\"safeMm\":5.0}\n");

    // A negative safe margin counts as 0 but is reported as stored.
    a.cover->safe_mm = -2;
    a.cover->elements = {text("unsafe", "Title", 14, 40, 50, 10)};
    EXPECT_EQ(cover_issues(a),
              "W cover.text_outside_safe -/unsafe {\"boundsMm\":{\"heightMm\":10.0,\"widthMm\":50.0,\"xMm\":14.0,"
              "\"yMm\":40.0},\"overshootMm\":1.0,\"safeMm\":-2.0}\n");
}

PreflightLab lab_with_spine(double width) {
    PreflightLab lab;
    lab.product_id = "book";
    lab.page_width_mm = lab.page_height_mm = 300;
    lab.min_pages = 20;
    lab.max_pages = 100;
    lab.page_step = 2;
    lab.spine_width_mm = [width](std::uint64_t) { return width < 0 ? std::nullopt : std::optional(width); };
    return lab;
}

TEST(CoverChecks, SpineWidthAgainstTheLab) {
    const Album a = wrap_album();
    const PreflightLab same = lab_with_spine(10.5);
    EXPECT_EQ(cover_issues(a, &same), "");
    const PreflightLab off = lab_with_spine(10.51);
    EXPECT_EQ(cover_issues(a, &off),
              "B preflight.spine_mismatch -/- {\"albumSpineMm\":10.0,\"expectedSpineMm\":10.51,\"pageCount\":20,"
              "\"profileId\":\"book\"} fix=apply_auto_spine\n");
    const PreflightLab none = lab_with_spine(-1);
    EXPECT_EQ(cover_issues(a, &none), "B cover.spine_out_of_range -/- {\"pageCount\":20,\"profileId\":\"book\"}\n");
    Album panel = a;
    panel.cover->mode = CoverMode::FrontPanel;
    EXPECT_EQ(cover_issues(panel, &none), "");  // the spine counts only in wrap mode
    EXPECT_EQ(cover_issues(album_with({}), &same), "W preflight.cover_missing -/- {\"profileId\":\"book\"}\n");
}

TEST(CoverChecks, CoverOptionHingesAndSpineText) {
    PreflightLab lab = lab_with_spine(10);
    lab.cover = PreflightLab::CoverOption{false, CoverMode::Window, 1};
    Album a = wrap_album();
    EXPECT_EQ(cover_issues(a, &lab), "I cover.no_print_surface -/- {\"profileId\":\"book\"}\n");
    lab.cover->printable = true;
    EXPECT_EQ(cover_issues(a, &lab),
              "W cover.mode_mismatch -/- {\"expectedMode\":\"window\",\"mode\":\"wrap\",\"profileId\":\"book\"}\n");
    lab.cover->mode = CoverMode::Wrap;

    // Back text ending inside the back hinge zone (315 - 8 .. 315), front text starting in the
    // front one, text clear of both, and text on a 4 mm spine (reported once as too thin).
    a.cover->geometry_mm.spine_rect = {315, 15, 4, 300};
    a.cover->elements = {text("back", "Back", 250, 100, 60, 10), text("front", "Front", 322, 100, 60, 10),
                         text("clear", "Clear", 100, 100, 60, 10), text("s1", "A", 315, 100, 4, 5),
                         text("s2", "B", 315, 200, 4, 5)};
    const std::string out = cover_issues(a, &lab);
    EXPECT_NE(out.find("W preflight.cover_element_in_hinge -/back {\"hingeMm\":8.0}"), std::string::npos) << out;
    EXPECT_NE(out.find("W preflight.cover_element_in_hinge -/front {\"hingeMm\":8.0}"), std::string::npos) << out;
    EXPECT_EQ(out.find("/clear"), std::string::npos) << out;
    EXPECT_NE(out.find("W preflight.spine_too_thin_for_text -/- {\"minMm\":5.0,\"spineMm\":4.0}"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("spine_too_thin_for_text"), out.rfind("spine_too_thin_for_text"));
    // Both spine texts overflow the 1 mm inset: blocking, and the text check says nothing more.
    EXPECT_NE(out.find("B preflight.spine_text_overflow -/s1 {\"availableMm\":2.0,\"safeMm\":1.0,\"spineMm\":4.0}"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("cover.spine_text_overflow"), std::string::npos) << out;

    a.cover->hinge_mm = 0;
    EXPECT_EQ(cover_issues(a, &lab).find("cover_element_in_hinge"), std::string::npos);
}

}  // namespace
}  // namespace folio_harbor::preflight
