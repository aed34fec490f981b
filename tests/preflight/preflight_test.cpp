// The preflight: the issue order and forms, the spread checks, image and face checks, text
// checks and the lab's page rules, through the one entry point.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "preferences/published_values.hpp"
#include "preflight/acknowledgments.hpp"
#include "preflight/preflight_faces.hpp"
#include "preflight/preflight_fixture.hpp"
#include "preflight/preflight_image.hpp"
#include "preflight/preflight_run.hpp"
#include "preflight/preflight_text.hpp"
#include "storage/sqlite_storage.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::preflight {
namespace {

using namespace testing;
using image_engine::analysis::DetectedFace;
using image_engine::analysis::PhotoAnalysis;

// Builds small albums in memory, runs the preflight on them and compares the issues as text,
// either the full lines from summary or the bare codes. Where an album run would bring in other
// rules, the tests call the collector, the geometry helpers, check_face_rules or
// check_text_element directly. The expected strings rely on the order that finish gives the
// issues, so a change to the sort or to the number format shows up across many tests. The last two
// tests pass results on to acknowledgments::apply, which rebuilds the level and can_export from
// stored records. The resolution threshold is a global that one test changes and puts back.
PreflightResult run(const Album& album, const assets::AssetIndex& index = {}, const AnalysisMap& analyses = {},
                    const PreflightLab* lab = nullptr) {
    return run_preflight_with_analysis(album, index, lab, analyses);
}

// A space follows every code, so a single issue reads "preflight.low_dpi " with its trailing space
// and no issues read "". Expected values must keep that space.
std::string codes(const PreflightResult& r) {
    std::string out;
    for (const auto& i : r.issues) out += i.code + " ";
    return out;
}

TEST(PreflightIssues, FinishSortsByLevelCodeIdsAndArguments) {
    IssueCollector c;
    c.push(IssueLevel::Info, "preflight.flipped", std::nullopt, std::nullopt, args({{"count", 1u}}));
    // Ids are compared as text, not as numbers, so "s10" comes before "s9". An absent spread id
    // sorts ahead of both.
    c.push(IssueLevel::Warning, "preflight.low_dpi", "s9", "e", args({{"x", 1u}}));
    c.push(IssueLevel::Warning, "preflight.low_dpi", "s10", "e", args({{"x", 1u}}));
    c.push(IssueLevel::Warning, "preflight.low_dpi", std::nullopt, "e", args({{"x", 1u}}));
    c.push(IssueLevel::Blocking, "preflight.missing_file", "s1", "e", args({}));
    c.push(IssueLevel::Blocking, "preflight.empty_frame", "s1", "e", args({}));
    // These two differ in their arguments alone and are pushed in reverse, so the expected order
    // can come only from comparing the arguments.
    c.push(IssueLevel::Warning, "preflight.x", "s", "e", args({{"name", "ab"}}));
    c.push(IssueLevel::Warning, "preflight.x", "s", "e", args({{"name", "a"}}));
    // Keys sorted whatever the insertion order, nested objects too; NaN written as null.
    c.push(IssueLevel::Warning, "preflight.y", "s", "e",
           args({{"b", std::nan("")}, {"a", rect_json(10.12345, 5.6789, std::nan(""), 2)}}));
    // finish is called on a moved collector, which is not used again afterwards; the sorted result
    // is all that is read from here on.
    const PreflightResult r = std::move(c).finish();
    // Millimetre values are rounded to three decimals, 10.12345 to 10.123 and 5.6789 to 5.679, and
    // a whole double keeps its ".0". Unsigned counts are written without a decimal point.
    EXPECT_EQ(summary(r.issues),
              "B preflight.empty_frame s1/e {}\n"
              "B preflight.missing_file s1/e {}\n"
              "W preflight.low_dpi -/e {\"x\":1}\n"
              "W preflight.low_dpi s10/e {\"x\":1}\n"
              "W preflight.low_dpi s9/e {\"x\":1}\n"
              "W preflight.x s/e {\"name\":\"a\"}\n"
              "W preflight.x s/e {\"name\":\"ab\"}\n"
              "W preflight.y s/e {\"a\":{\"heightMm\":2.0,\"widthMm\":null,\"xMm\":10.123,\"yMm\":5.679},\"b\":null}\n"
              "I preflight.flipped -/- {\"count\":1}\n");
    EXPECT_FALSE(r.can_export);
    // The codes follow the sorted issues: empty_frame was pushed after missing_file but is listed
    // first.
    EXPECT_EQ(r.blocking_codes(), (std::vector<std::string>{"preflight.empty_frame", "preflight.missing_file"}));

    const PreflightResult empty = IssueCollector{}.finish();
    EXPECT_TRUE(empty.can_export);
    EXPECT_TRUE(empty.blocking_codes().empty());
}

TEST(PreflightGeometry, RotatedBoundsAndTolerance) {
    // The turn is about the element's centre, here (50, 10). At 90 degrees the 100 by 20 box
    // becomes 20 by 100, so left is 50 - 10 = 40 and top is 10 - 50 = -40.
    const Box b = element_bounds(0, 0, 100, 20, 90);
    EXPECT_NEAR(b.left, 40, 1e-9);
    EXPECT_NEAR(b.top, -40, 1e-9);
    EXPECT_NEAR(b.width, 20, 1e-9);
    EXPECT_NEAR(b.height, 100, 1e-9);
    // A negative width counts as zero, and an angle that is not finite counts as no turn, so the
    // height stays 3 instead of becoming NaN.
    const Box unturned = element_bounds(1, 2, -5, 3, std::numeric_limits<double>::infinity());
    EXPECT_EQ(unturned.width, 0);
    EXPECT_EQ(unturned.height, 3);

    // A text 0.0009 mm past the safe edge passes; 0.002 mm does not.
    for (const auto& [x, expected] :
         {std::pair{12.0 - 0.0009, ""}, std::pair{12.0 - 0.002, "preflight.safe_area_text "}}) {
        // The left page's safe area starts at x = 12 mm. The other edges of the text lie well
        // inside, so x alone decides the outcome.
        Spread s = two_page_spread("s1", 1);
        s.elements.push_back(text("t", "", x, 20, 100, 20));
        EXPECT_EQ(codes(run(album_with({s}))), expected) << x;
    }
    // Inside the right page's safe area passes; across the fold does not.
    Spread s = two_page_spread("s1", 1);
    s.elements.push_back(text("right", "", 320, 20, 100, 20));
    // This text runs from 250 to 350 mm, while the left page's safe area ends at 12 + 283 = 295
    // mm. The issue quotes that left rectangle.
    s.elements.push_back(text("across", "", 250, 20, 100, 20));
    EXPECT_EQ(summary(run(album_with({s})).issues),
              "W preflight.safe_area_text s1/across "
              "{\"safeAreaMm\":{\"heightMm\":276.0,\"widthMm\":283.0,\"xMm\":12.0,\"yMm\":12.0},\"spreadNumber\":1}\n");
}

TEST(PreflightRun, CountsCheckedElementsAndChecksBleed) {
    Spread s = two_page_spread("s1", 7);
    // Ten shapes bring the spread exactly to the density threshold of 10, which still passes.
    for (int i = 0; i < 10; ++i) {
        domain::album::ShapeElement shape;
        shape.id = "sh" + std::to_string(i);
        shape.visible = i % 2 == 0;  // hidden shapes and texts are still counted
        shape.x_mm = shape.y_mm = 20;
        shape.width_mm = shape.height_mm = 10;
        s.elements.push_back(shape);
    }
    ImageElement hidden = image("hidden", "", 20, 20, 10, 10);
    hidden.visible = false;  // neither checked nor counted
    s.elements.push_back(hidden);
    // An empty result also shows that the hidden image was left out of the count, since it would
    // have been the eleventh element.
    EXPECT_EQ(codes(run(album_with({s}))), "");

    // The hidden text does count, unlike the hidden image, and takes the spread from 10 to 11, one
    // above the threshold.
    TextElement invisible = text("t", "", 20, 20, 10, 10);
    invisible.visible = false;
    s.elements.push_back(invisible);
    EXPECT_EQ(summary(run(album_with({s})).issues),
              "I preflight.dense_spread s1/- {\"count\":11,\"spreadNumber\":7,\"threshold\":10}\n");

    Spread bleed = two_page_spread("s2", 2);
    domain::album::ShapeElement out;
    out.id = "out";
    // The bleed reaches 3 mm past the page, so its left edge is at -3. A shape starting at -4 goes
    // 1 mm beyond it.
    out.x_mm = -4;
    out.y_mm = 10;
    out.width_mm = out.height_mm = 10;
    bleed.elements.push_back(out);
    EXPECT_EQ(
        summary(run(album_with({bleed})).issues),
        "W preflight.bleed_element s2/out "
        "{\"bleedRectMm\":{\"heightMm\":306.0,\"widthMm\":606.0,\"xMm\":-3.0,\"yMm\":-3.0},"
        "\"elementBoundsMm\":{\"heightMm\":10.0,\"widthMm\":10.0,\"xMm\":-4.0,\"yMm\":10.0},\"kind\":\"shape\"}\n");
}

TEST(ImageChecks, EmptyPendingMissingAndResolution) {
    const test_support::ScratchDir scratch;
    const std::string file = scratch.file("photos/IMG_1.jpg");
    // "gone" has the same size and flags as "p1", but no file was created at its path. "wait"
    // shares the existing file with "p1", so the pending mark alone sets those two apart.
    assets::AssetIndex index({{"p1", file, 3000, 2000, 1, false},
                              {"gone", (scratch / "photos/gone.jpg").string(), 3000, 2000, 1, false},
                              {"wait", file, 3000, 2000, 1, false}});
    index.mark_pending("wait");

    Spread s = two_page_spread("s1", 1);
    // A photo id made of spaces counts as an empty frame. The slot number comes from the layout
    // data, and "no-meta" below, which has none, is reported with slot 0.
    ImageElement blank = image("blank", "  ", 20, 20, 254, 169.333);
    blank.layout_meta = domain::album::ElementLayoutMeta{};
    blank.layout_meta->slot_index = 4;
    s.elements.push_back(blank);
    s.elements.push_back(image("no-meta", "", 20, 20, 254, 169.333));
    // 254 mm is 10 inches, so 3000 pixels give 300 dpi. At 381 mm, or 15 inches, the same pixels
    // give 200 dpi, below the minimum of 250.
    s.elements.push_back(image("ok", "p1", 20, 20, 254, 169.333));     // 300 dpi
    s.elements.push_back(image("big", "p1", 20, 20, 381, 254));        // 200 dpi
    s.elements.push_back(image("missing", "gone", 20, 20, 381, 254));  // missing, and 200 dpi
    s.elements.push_back(image("pending", "wait", 20, 20, 10, 10));
    s.elements.push_back(image("unknown", "nothing", 20, 20, 10, 10));  // missing, no resolution check
    const auto issues = run(album_with({s}), index).issues;
    // The photo name is the file name from the index. An id the index doesn't know has no file
    // name, so the id itself is shown.
    EXPECT_EQ(
        summary(issues),
        "B preflight.empty_frame s1/blank {\"context\":\"spread\",\"slotIndex\":4}\n"
        "B preflight.empty_frame s1/no-meta {\"context\":\"spread\",\"slotIndex\":0}\n"
        "B preflight.missing_file s1/missing {\"context\":\"spread\",\"photoId\":\"gone\",\"photoName\":\"gone.jpg\"}\n"
        "B preflight.missing_file s1/unknown "
        "{\"context\":\"spread\",\"photoId\":\"nothing\",\"photoName\":\"nothing\"}\n"
        "B preflight.permission_pending s1/pending "
        "{\"context\":\"spread\",\"photoId\":\"wait\",\"photoName\":\"IMG_1.jpg\"}\n"
        "W preflight.low_dpi s1/big {\"effectiveDpi\":200.0,\"minimumDpi\":250.0,\"photoName\":\"IMG_1.jpg\"}\n"
        "W preflight.low_dpi s1/missing {\"effectiveDpi\":200.0,\"minimumDpi\":250.0,\"photoName\":\"gone.jpg\"}\n");

    // A resolution equal to the threshold passes.
    preferences::LOW_DPI_WARNING = 300;
    Spread exact = two_page_spread("s1", 1);
    exact.elements.push_back(image("ok", "square", 20, 20, 25.4, 25.4));
    // 300 pixels over 25.4 mm, one inch, are exactly 300 dpi. The entry must be in the index
    // before the run, or the frame would be reported as missing.
    index.insert({"square", file, 300, 300, 1, false});
    EXPECT_EQ(codes(run(album_with({exact}), index)), "");
    preferences::LOW_DPI_WARNING = 250;
}

TEST(ImageChecks, EffectiveResolutionRules) {
    // The frame is 10 by 10 inches, which makes the expected values easy to check: 3000 pixels
    // across it are 300 dpi.
    ImageElement e = image("e", "p", 0, 0, 254, 254);
    e.fit_mode = domain::album::ImageFitMode::Fit;
    // A photo side of zero pixels gives no value rather than a resolution of 0, so callers must
    // test the result before using it.
    EXPECT_FALSE(effective_dpi(e, 0, 3000).has_value());
    // In fit mode the 2:1 photo covers 10 by 5 inches of the square frame, and both 3000 / 10 and
    // 1500 / 5 give 300.
    EXPECT_NEAR(*effective_dpi(e, 3000, 1500), 300, 1e-9);  // fit: the photo's own shape
    e.fit_mode = domain::album::ImageFitMode::Fill;
    // Half of each side is shown, so 1500 of the 3000 pixels are spread over 10 inches, which is
    // 150 dpi.
    e.crop = {0.25, 0.25, 0.5, 0.5};
    EXPECT_NEAR(*effective_dpi(e, 3000, 3000), 150, 1e-9);
    e.crop = {0, 0, 1, 1};
    e.straighten_deg = 20;
    const double at_twenty = *effective_dpi(e, 3000, 3000);
    e.straighten_deg = 15;
    // The comparison is exact on purpose: 20 degrees must give the very same number as 15, because
    // the angle is limited to 15 before it is used.
    EXPECT_EQ(at_twenty, *effective_dpi(e, 3000, 3000));
    // Straightening shrinks the visible part of the photo, so fewer pixels fill the same frame and
    // the value falls below the unturned 300.
    EXPECT_LT(at_twenty, 300);
    // A NaN angle counts as no straightening and must not spread into the result.
    e.straighten_deg = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NEAR(*effective_dpi(e, 3000, 3000), 300, 1e-9);
    e.width_mm = 0;
    EXPECT_FALSE(effective_dpi(e, 3000, 3000).has_value());
}

// The box is given in fractions of the photo, not in millimetres: x = 0.4 in an uncropped 100 mm
// frame lies 40 mm from the frame's left edge. The default confidence is high enough for the
// gutter rule to block.
DetectedFace face(std::string id, double x, double y, double w, double h, float confidence = 0.9f) {
    return {std::move(id), {x, y, w, h}, confidence};
}

// Face issues of one spread image.
std::string face_issues(const ImageElement& element, const PhotoAnalysis& analysis) {
    Spread s = two_page_spread("s1", 3);
    s.elements.push_back(element);
    IssueCollector c;
    // The face rules are called without an asset index or a file, so no missing-file or resolution
    // issue can mix with the result. The spread number 3 reappears in the expected arguments.
    check_face_rules(element, s, "p", analysis, s.id, element.id, c);
    return summary(c.issues());
}

TEST(FaceChecks, GutterFacesByConfidenceAndArea) {
    // The frame covers 250 to 350 mm and the gutter 295 to 305. A face from 0.4 to 0.6 of the
    // photo lands at 290 to 310 and spans the whole gutter.
    const ImageElement across = image("e", "p", 250, 100, 100, 100);
    EXPECT_EQ(face_issues(across, {{face("f1", 0.4, 0.4, 0.2, 0.2)}, {}}),
              "B preflight.gutter_face s1/e {\"confidence\":0.9,\"faceId\":\"f1\","
              "\"faceRectMm\":{\"heightMm\":20.0,\"widthMm\":20.0,\"xMm\":290.0,\"yMm\":140.0},"
              "\"frameRectMm\":{\"heightMm\":100.0,\"widthMm\":100.0,\"xMm\":250.0,\"yMm\":100.0},"
              "\"gutterRectMm\":{\"heightMm\":300.0,\"widthMm\":10.0,\"xMm\":295.0,\"yMm\":0.0},"
              "\"photoId\":\"p\",\"spreadNumber\":3}\n");
    // The same face in the same place gives no issue at a confidence of 0.7, so the position alone
    // is not enough.
    EXPECT_EQ(face_issues(across, {{face("f1", 0.4, 0.4, 0.2, 0.2, 0.7f)}, {}}), "");
    // Two faces in the gutter: two issues.
    const auto two = face_issues(across, {{face("a", 0.4, 0.1, 0.2, 0.2), face("b", 0.4, 0.6, 0.2, 0.2)}, {}});
    // Each reported issue is one line of the summary, so counting line ends counts the issues.
    EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 2) << two;
    // An intersection of exactly 0.5 mm² (0.25 × 2 mm) is not enough; 1.5 mm² is.
    const ImageElement binary = image("e", "p", 250, 100, 128, 128);
    // The frame is 128 mm wide so that these fractions are exact in binary and rounding cannot
    // move the limit case. The face starts at 279.25 mm and is 16 mm wide, so it ends at 295.25,
    // 0.25 mm into the gutter, with a height of 2 mm.
    EXPECT_EQ(face_issues(binary, {{face("f", 29.25 / 128, 0.5, 0.125, 1.0 / 64)}, {}}), "");
    // From 279.5 mm the face reaches 295.5 mm, so 0.5 mm by 2 mm of it, 1 mm², lies in the gutter.
    EXPECT_NE(face_issues(binary, {{face("f", 29.5 / 128, 0.5, 0.125, 1.0 / 64)}, {}}), "");
    // Mirrored, the face at the photo's left edge lands at the frame's right edge, in the gutter.
    ImageElement left = image("e", "p", 210, 100, 100, 100);
    // The frame covers 210 to 310 mm, so the face lies at 215 to 225. Mirrored, 0.05 to 0.15
    // becomes 0.85 to 0.95, which is 295 to 305 mm, exactly the gutter.
    const PhotoAnalysis edge{{face("f", 0.05, 0.4, 0.1, 0.2)}, {}};
    EXPECT_EQ(face_issues(left, edge), "");
    left.flip_h = true;
    EXPECT_NE(face_issues(left, edge).find("preflight.gutter_face"), std::string::npos);
    // A frame turned by 90 degrees carries its face into the gutter.
    ImageElement turned = image("e", "p", 250, 100, 100, 40);
    // Unturned, the face lies at 330 to 350 mm, clear of the gutter. Its centre is 40 mm to the
    // right of the frame's centre at x = 300; a quarter turn moves it above or below that centre,
    // so it then covers 290 to 310 mm.
    const PhotoAnalysis end{{face("f", 0.8, 0.25, 0.2, 0.5)}, {}};
    EXPECT_EQ(face_issues(turned, end), "");
    turned.rotation_deg = 90;
    EXPECT_NE(face_issues(turned, end).find("preflight.gutter_face"), std::string::npos);
}

TEST(FaceChecks, TheWorstCutFaceIsReportedOnce) {
    ImageElement e = image("e", "p", 20, 20, 100, 100);
    // The left half of the photo fills the 100 mm frame, so a full photo width would measure 200
    // mm. The face from 0.4 to 0.6 covers 100 to 140 mm, the frame ends at 120, and half of the
    // face is cut.
    e.crop = {0, 0, 0.5, 1};
    EXPECT_EQ(face_issues(e, {{face("f", 0.4, 0.4, 0.2, 0.2)}, {}}),
              "W preflight.face_cut s1/e {\"cutRatio\":0.5,\"faceId\":\"f\","
              "\"faceRectMm\":{\"heightMm\":20.0,\"widthMm\":40.0,\"xMm\":100.0,\"yMm\":60.0},"
              "\"frameRectMm\":{\"heightMm\":100.0,\"widthMm\":100.0,\"xMm\":20.0,\"yMm\":20.0},"
              "\"photoId\":\"p\",\"spreadNumber\":3}\n");
    // Equal cuts: the first face is reported.
    const auto both = face_issues(e, {{face("first", 0.4, 0.1, 0.2, 0.2), face("second", 0.4, 0.6, 0.2, 0.2)}, {}});
    EXPECT_NE(both.find("\"faceId\":\"first\""), std::string::npos) << both;
    EXPECT_EQ(std::count(both.begin(), both.end(), '\n'), 1);
    // A cut of 0.0204 rounds to 0.020 and is not reported: 0.0204 of 40 mm is 0.816 mm.
    ImageElement slight = image("e", "p", 20, 20, 100, 100);
    slight.crop = {0, 0, 0.5, 1};
    // The face ends at about 0.50408 of the photo and the crop at 0.5, so 0.00408 of its 0.2 width
    // is lost. The tiny subtraction keeps the ratio just under 0.0204. After rounding it equals
    // 0.020, which is not yet reported.
    EXPECT_EQ(face_issues(slight, {{face("f", 0.3 + 0.0204 * 0.2 - 0.0000001, 0.4, 0.2, 0.2)}, {}}), "");
    // A face hidden inside a larger confident detailed face gives way to it.
    const auto hidden =
        face_issues(e, {{face("small", 0.38, 0.38, 0.2, 0.2)}, {face("large", 0.35, 0.35, 0.25, 0.25)}});
    // Both boxes lose the same share, 0.08 of 0.2 and 0.10 of 0.25, or 0.4 each. The id "large"
    // therefore comes from the replacement and not from a worse cut.
    EXPECT_NE(hidden.find("\"faceId\":\"large\""), std::string::npos) << hidden;
    // In an ellipse frame a face in the frame's corner is not printed at all.
    ImageElement round = image("e", "p", 20, 20, 100, 100);
    // The face covers the frame's first 10 mm in both directions. Its point nearest the centre is
    // 40 mm away on each axis, about 56.6 mm in all, while the ellipse's radius is 50, so nothing
    // of it is printed and the cut ratio is 1.0.
    const PhotoAnalysis corner{{face("f", 0.0, 0.0, 0.1, 0.1)}, {}};
    EXPECT_EQ(face_issues(round, corner), "");
    round.frame_shape = domain::album::FrameShape::Ellipse;
    EXPECT_NE(face_issues(round, corner).find("\"cutRatio\":1.0"), std::string::npos);
}

TEST(FaceChecks, ClippingKeepsTheInsideOfEitherWinding) {
    const Polygon square{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Polygon clockwise{{5, 5}, {5, 15}, {15, 15}, {15, 5}};
    const Polygon counter{{5, 5}, {15, 5}, {15, 15}, {5, 15}};
    // The squares overlap from 5 to 10 on both axes, an area of 25, and the point order of the
    // clip polygon must not change that.
    EXPECT_NEAR(polygon_area(clip_polygon(square, clockwise)), 25, 1e-9);
    EXPECT_NEAR(polygon_area(clip_polygon(square, counter)), 25, 1e-9);
    // With no overlap the result has no points at all, so callers can test for an empty polygon.
    EXPECT_TRUE(clip_polygon(square, {{20, 20}, {30, 20}, {30, 30}}).empty());
    // A straightened frame shrinks its crop and keeps it inside the photo.
    ImageElement e = image("e", "p", 0, 0, 100, 100);
    e.straighten_deg = 10;
    const FrameView v = FrameView::of(e);
    EXPECT_LT(v.crop_width, 1);
    EXPECT_GE(v.crop_x, 0);
    // The small allowance covers rounding in the sum of offset and width; the crop itself must not
    // pass the photo's edge.
    EXPECT_LE(v.crop_x + v.crop_width, 1 + 1e-12);
    EXPECT_EQ(v.straighten_deg, 10);
    // Degenerate faces give no quad and no issue.
    EXPECT_FALSE(v.face_quad({0.5, 0.5, 0, 0.1}).has_value());
    EXPECT_FALSE(v.face_quad({0.5, 0.5, std::nan(""), 0.1}).has_value());
}

TEST(FaceChecks, ThePrintedPartIsTheClipToTheFrame) {
    // A frame of 100 × 50 mm; faces inside it, on its edges, across them and outside.
    ImageElement e = image("e", "p", 0, 0, 100, 50);
    // The frame is neither turned nor straightened and starts at the origin, so the plain
    // rectangle below describes the same area and can check printed_part through clip_polygon.
    const FrameView v = FrameView::of(e);
    const Polygon frame{{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    // The areas are worked out by hand. The diamond across the top has diagonals of 20 and an area
    // of 200; the tip above the frame is 10 wide and 5 high, so 25 is lost and 175 remains.
    const struct {
        const char* name;
        Polygon face;
        double area;
    } cases[] = {
        {"inside", {{10, 10}, {30, 10}, {30, 20}, {10, 20}}, 200},
        {"on the corner", {{0, 0}, {20, 0}, {20, 10}, {0, 10}}, 200},
        {"the whole frame", frame, 5000},
        {"across the right edge", {{90, 10}, {110, 10}, {110, 20}, {90, 20}}, 100},
        {"turned across the top", {{50, -5}, {60, 5}, {50, 15}, {40, 5}}, 175},
        {"outside", {{110, 10}, {120, 10}, {120, 20}, {110, 20}}, 0},
        {"a hair outside", {{10, 10}, {100.000001, 10}, {100.000001, 20}, {10, 20}}, 900},
    };
    for (const auto& c : cases) {
        const Polygon printed = v.printed_part(c.face);
        const Polygon clipped = clip_polygon(c.face, frame);
        // The sizes must match before the loop, which uses one index for both polygons. An ASSERT
        // ends the test here instead of reading past the end of the shorter one.
        ASSERT_EQ(printed.size(), clipped.size()) << c.name;
        for (std::size_t i = 0; i < printed.size(); ++i) {
            // The coordinates are compared exactly, without a tolerance: printed_part must give
            // the same points in the same order as the general clip, not merely the same area.
            EXPECT_EQ(printed[i].x, clipped[i].x) << c.name << " point " << i;
            EXPECT_EQ(printed[i].y, clipped[i].y) << c.name << " point " << i;
        }
        EXPECT_NEAR(polygon_area(printed), c.area, 1e-6) << c.name;
    }
    // In an ellipse frame even a face wholly inside the rectangle loses its corners.
    e.frame_shape = domain::album::FrameShape::Ellipse;
    // The point (0, 0) lies outside the ellipse, while (20, 10) lies inside it, since 0.6² + 0.6²
    // = 0.72 is below 1. The face is therefore cut in part and keeps less than its full 200 mm².
    const Polygon corner{{0, 0}, {20, 0}, {20, 10}, {0, 10}};
    EXPECT_LT(polygon_area(FrameView::of(e).printed_part(corner)), 200);
}

TEST(TextChecks, DisplayTextAndPlaceholders) {
    EXPECT_EQ(display_text("  two\n\n words\t here "), "two words here");
    // The text is cut after 30 characters, here 29 letters and the space. The space is dropped
    // before the ellipsis, so 29 letters remain.
    EXPECT_EQ(display_text(std::string(29, 'a') + " bbbbbbbbbbbbbbb"), std::string(29, 'a') + "\u2026");
    EXPECT_EQ(display_text(std::string(45, 'x')), std::string(30, 'x') + "\u2026");

    // Runs the text check on one element with a fresh collector and tells whether the placeholder
    // code was raised for that element's id. Other issues, such as overflow, do not affect the
    // answer.
    const auto placeholder = [](TextElement t, std::optional<domain::album::AlbumInfo> info) {
        IssueCollector c;
        check_text_element(t, info, "s", std::nullopt, args({{"context", "spread"}}), c);
        return c.holds("preflight.text_placeholder", t.id);
    };
    // The surrounding spaces don't hide the sample text; it is recognised as it would be without
    // them.
    const TextElement sample = text("t", " Your text here ", 20, 20, 100, 20);
    EXPECT_TRUE(placeholder(sample, std::nullopt));
    EXPECT_TRUE(placeholder(text("t", "Ihr Text hier", 20, 20, 100, 20), std::nullopt));
    EXPECT_FALSE(placeholder(text("t", "Our wedding", 20, 20, 100, 20), std::nullopt));
    // Only the first field, the names, is filled in. A text equal to sample names is then the
    // couple's real name and no longer a placeholder.
    const domain::album::AlbumInfo names{"A & B", "", ""};
    TextElement sample_names = text("t", "A & B", 20, 20, 100, 20);
    EXPECT_TRUE(placeholder(sample_names, std::nullopt));
    EXPECT_FALSE(placeholder(sample_names, names));
    sample_names.info_role = domain::album::AlbumInfoRole::Names;
    EXPECT_FALSE(placeholder(sample_names, names));
    EXPECT_TRUE(placeholder(sample_names, std::nullopt));
    // The date role looks at the album's own data, and these have names but no date, so the text
    // still counts as a placeholder.
    TextElement date = text("t", "2025", 20, 20, 100, 20);
    date.info_role = domain::album::AlbumInfoRole::Date;
    EXPECT_TRUE(placeholder(date, names));
    TextElement monogram = text("t", "AB", 20, 20, 100, 20);
    monogram.info_role = domain::album::AlbumInfoRole::Monogram;
    // A monogram needs a letter in the names. "12 & 34!" has none, so the text stays a
    // placeholder, while the accented letter in "1 É" is enough.
    EXPECT_TRUE(placeholder(monogram, domain::album::AlbumInfo{"12 & 34!", "", ""}));
    EXPECT_FALSE(placeholder(monogram, domain::album::AlbumInfo{"1 \u00C9", "", ""}));
}

TEST(TextChecks, OverflowGlyphsAndTheSpine) {
    IssueCollector c;
    // These arguments are the common start of the issues raised for a text; the check adds its
    // own, such as the text or the missing characters, to them.
    const auto base = args({{"context", "spread"}, {"spreadNumber", 2u}});
    check_text_element(text("long", std::string(400, 'w'), 20, 20, 10, 4), std::nullopt, "s", std::nullopt, base, c);
    // The two characters from a rare script stand between plain letters. The test relies on the
    // fonts in use having no glyph for them.
    check_text_element(text("glyph", "a\U00013000b\U00013001", 20, 20, 100, 20), std::nullopt, "s", std::nullopt, base,
                       c);
    const std::string out = summary(c.issues());
    EXPECT_NE(out.find("W preflight.text_overflow s/long {\"context\":\"spread\",\"spreadNumber\":2,\"text\":\"" +
                       std::string(30, 'w') + "\u2026\"}"),
              std::string::npos)
        << out;
    // Only the characters without a glyph are listed, separated by a space; "a" and "b" are left
    // out.
    EXPECT_NE(out.find("\"chars\":\"\U00013000 \U00013001\""), std::string::npos) << out;

    // On a spine the box overflow is told only through the spine test.
    IssueCollector spine;
    // The box covers 90 to 130 mm and the spine 100 to 120, so the text's place is wrong for the
    // spine as well as its size. Exactly one issue is expected, under the cover code.
    const TextElement wide = text("w", "Wide spine title", 90, 10, 40, 10);
    check_text_element(wide, std::nullopt, std::nullopt, SpineSpan{100, 20}, args({{"context", "cover"}}), spine);
    EXPECT_EQ(summary(spine.issues()),
              "W cover.spine_text_overflow -/w {\"context\":\"cover\",\"text\":\"Wide spine title\"}\n");
    // The shaped text is filled in by hand, so the limit below does not depend on a font's real
    // widths.
    text_engine::ShapedTextMm shaped;
    shaped.lines.push_back({"x", 0, 0, 0, 20.0f, false});
    shaped.total_height_mm = 5;
    TextElement fits = text("f", "x", 100, 0, 20, 5);
    // The box starts at 100 mm. A spine starting at 100.009 leaves it 0.009 mm outside, which
    // passes; 0.011 mm does not, so the tolerance lies between the two.
    EXPECT_FALSE(spine_text_overflows(fits, shaped, 100.009, 20, 0));
    EXPECT_TRUE(spine_text_overflows(fits, shaped, 100.011, 20, 0));
}

TEST(PreflightRun, FlippedPhotosAndTheLabsPageRules) {
    Spread s = two_page_spread("s1", 1);
    for (int i = 0; i < 3; ++i) {
        // Of the three mirrored images the second is hidden and the third has a blank photo id, so
        // only the first counts as a flipped photo.
        ImageElement e = image("m" + std::to_string(i), i == 2 ? " " : "p", 20, 20, 10, 10);
        e.flip_h = true;
        e.visible = i != 1;
        s.elements.push_back(e);
    }
    Album album = album_with({s});
    EXPECT_EQ(flipped_photo_count(album), 1u);

    PreflightLab lab;
    lab.product_id = "book";
    lab.paper_id = "matte";
    lab.page_width_mm = 300;
    lab.page_height_mm = 300;
    lab.min_pages = 20;
    lab.max_pages = 100;
    lab.page_step = 2;
    // Gives the codes for an album without spreads at the given page count and width. It has no
    // cover either, so that code is filtered out. The lab is captured by reference, so later
    // changes to it apply to the next call.
    const auto lab_codes = [&](std::uint32_t pages, double width) {
        Album a = album_with({});
        a.settings.page_count = pages;
        a.settings.page_dimensions = {width, 300};
        std::string out;
        for (const auto& i : run(a, {}, {}, &lab).issues)
            if (i.code != "preflight.cover_missing") out += i.code + " ";
        return out;
    };
    // 24 pages are the minimum of 20 plus two steps of 2. A width 0.5 mm off the lab's 300 still
    // passes, and 0.6 mm below does not.
    EXPECT_EQ(lab_codes(24, 300.5), "");
    EXPECT_EQ(lab_codes(25, 300), "preflight.page_count_step ");
    // 102 is a whole number of steps from 20 but lies above the maximum of 100; the range and the
    // step share one code.
    EXPECT_EQ(lab_codes(102, 300), "preflight.page_count_step ");
    EXPECT_EQ(lab_codes(24, 300.6), "preflight.page_size_mismatch ");
    // A step of zero cannot be used as a divisor, so it has to be handled before any remainder is
    // taken. It is reported even for 24 pages.
    lab.page_step = 0;
    EXPECT_EQ(lab_codes(24, 300), "preflight.page_count_step ");
    lab.page_step = 2;
    lab.icc_present = false;
    // The missing colour profile blocks the export and names both the paper and the product; the
    // missing cover is only a warning.
    EXPECT_EQ(summary(run(album_with({}), {}, {}, &lab).issues),
              "B color.profile_missing -/- {\"paperId\":\"matte\",\"profileId\":\"book\"}\n"
              "W preflight.cover_missing -/- {\"profileId\":\"book\"}\n");
}

TEST(Acknowledgments, ApplyTurnsMatchingGutterFacesIntoWarnings) {
    IssueCollector c;
    c.push(IssueLevel::Blocking, "preflight.gutter_face", "s1", "e1", args({{"faceId", "f"}}));
    // This issue has no spread id, so a record for spread "s1" cannot match it even though the
    // element and the code agree.
    c.push(IssueLevel::Blocking, "preflight.gutter_face", std::nullopt, "e1", args({}));
    const PreflightResult found = std::move(c).finish();
    EXPECT_EQ(acknowledgments::apply(found, {}), found);

    // The record names another element, e2, so it leaves both issues blocking.
    storage::PreflightAcknowledgment other{"u", "s1", "e2", "preflight.gutter_face", "t", "user"};
    const auto unmatched = acknowledgments::apply(found, {other});
    EXPECT_FALSE(unmatched.can_export);
    // A match needs the spread, the element and the code. The first field differs from the other
    // record's and plays no part.
    storage::PreflightAcknowledgment match{"any", "s1", "e1", "preflight.gutter_face", "t", "user"};
    const auto applied = acknowledgments::apply(found, {other, match});
    EXPECT_EQ(summary(applied.issues),
              "B preflight.gutter_face -/e1 {}\n"
              "W preflight.gutter_face s1/e1 {\"acknowledged\":true,\"faceId\":\"f\"}\n");
    // One acknowledged issue is not enough: the one without a spread still blocks, and can_export
    // follows from the levels left after the change.
    EXPECT_FALSE(applied.can_export);

    IssueCollector only;
    only.push(IssueLevel::Blocking, "preflight.gutter_face", "s1", "e1", args({}));
    EXPECT_TRUE(acknowledgments::apply(std::move(only).finish(), {match}).can_export);
}

TEST(Acknowledgments, ARecordedGutterFaceIsAWarningInTheNextRunOfThatProject) {
    const test_support::ScratchDir scratch;
    const std::string file = scratch.file("photos/a.jpg");
    Spread s = two_page_spread("s1", 1);
    s.elements.push_back(image("across", "p", 250, 100, 100, 100));
    const Album album = album_with({s});
    // 4000 pixels over 100 mm are about 1016 dpi, far above the minimum, so the face in the gutter
    // is the only issue to expect.
    const assets::AssetIndex index({{"p", file, 4000, 4000, 1, false}});
    const AnalysisMap analyses{{"p", PhotoAnalysis{{face("f1", 0.4, 0.4, 0.2, 0.2)}, {}}}};
    const auto project = scratch / "Book.albumproj";
    {
        // The database is a local of this block and is closed at its end, so the load below opens
        // the project file afresh.
        auto database = storage::SqliteStorage::open(project);
        ASSERT_TRUE(database.has_value());
        ASSERT_TRUE(database->save_album(album).has_value());
    }
    const auto first = acknowledgments::apply(run(album, index, analyses), acknowledgments::load_for_project(project));
    EXPECT_EQ(first.blocking_codes(), std::vector<std::string>{"preflight.gutter_face"});
    {
        auto database = storage::SqliteStorage::open(project);
        ASSERT_TRUE(database.has_value());
        // The name given for the user is blank, so the record is stored under the default "user".
        const auto stored = acknowledgments::record(*database, "s1", "across", "preflight.gutter_face", " ",
                                                    "2026-01-01T00:00:00+00:00");
        ASSERT_TRUE(stored.has_value()) << stored.error().display();
        EXPECT_EQ(stored->acknowledged_by, "user");
    }
    // Album, index and analyses are the same as in the first run. Only the stored record can
    // account for the different result.
    const auto second = acknowledgments::apply(run(album, index, analyses), acknowledgments::load_for_project(project));
    EXPECT_TRUE(second.can_export);
    // The size is asserted because the next lines read the first issue.
    ASSERT_EQ(second.issues.size(), 1u);
    EXPECT_EQ(second.issues[0].level, IssueLevel::Warning);
    EXPECT_TRUE(json::write_compact(second.issues[0].message_args).starts_with("{\"acknowledged\":true,"));

    // Nothing to load gives nothing, and no file is made.
    EXPECT_TRUE(acknowledgments::load_for_project(std::nullopt).empty());
    EXPECT_TRUE(acknowledgments::load_for_project(scratch / "Absent.albumproj").empty());
    // Opening an SQLite database can create the file by default, so the load must deal with an
    // absent project before it opens anything.
    EXPECT_FALSE(std::filesystem::exists(scratch / "Absent.albumproj"));
    // This path exists but is a folder, and it also gives an empty list rather than an error.
    EXPECT_TRUE(acknowledgments::load_for_project(scratch / "photos").empty());
}

}  // namespace
}  // namespace folio_harbor::preflight
