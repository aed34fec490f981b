/*
 * Turns face rectangles into polygons and judges them by where they lie and how much area survives
 * clipping. FrameView::of settles the crop that is really shown; face_quad and printed_part then
 * work in the unrotated frame, and to_spread comes last because it adds the frame's rotation and
 * position. check_face_rules runs a photo's faces through these steps once and shares the results
 * between its gutter rule and its cut rule. The polygon helpers keep no state and are also used by
 * the cover check.
 */
#include "preflight/preflight_faces.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace folio_harbor::preflight {

namespace analysis = image_engine::analysis;

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
// A polygon of 256 points on the ellipse covers about 99.99 % of it, so the approximation stays
// far below the 2 % cut threshold.
constexpr std::size_t kEllipsePoints = 256;

// Turns p by `degrees` about the centre; below 1e-9 degrees nothing turns.
Point turned(Point p, Point centre, double degrees) {
    // Handing back p itself avoids rounding, so a point exactly on the frame's edge still passes
    // the bounds test in printed_part.
    if (std::abs(degrees) < 1e-9) return p;
    const double c = std::cos(degrees * kDegree);
    const double s = std::sin(degrees * kDegree);
    const double dx = p.x - centre.x;
    const double dy = p.y - centre.y;
    return {dx * c - dy * s + centre.x, dx * s + dy * c + centre.y};
}

// With positive sizes this corner order gives a positive signed_area.
Polygon rectangle(double x, double y, double w, double h) { return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}; }

double rect_area(const analysis::NormRect& r) { return std::max(0.0, r.width) * std::max(0.0, r.height); }

// Rectangles that merely touch, or lie apart, share 0. Spans of 0 to 0.4 and 0.3 to 0.6 share a
// width of 0.1.
double overlap(const analysis::NormRect& a, const analysis::NormRect& b) {
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0.0;
}

// Tells by address, not by value, whether the face is an element of this list; a copied face would
// not be found.
bool contains(const std::vector<analysis::DetectedFace>& list, const analysis::DetectedFace* face) {
    return !list.empty() && face >= list.data() && face < list.data() + list.size();
}

// Whether a larger, confident face covers at least 80 % of this one.
bool hidden(const analysis::DetectedFace* face, const analysis::PhotoAnalysis& a) {
    const auto hides = [&](const analysis::DetectedFace& g) {
        // The larger area must be strictly larger, or two equal detections would hide each other
        // and both be lost. A face of 0.1 by 0.1 needs an overlap of at least 0.008.
        return &g != face && g.confidence >= 0.5f && rect_area(g.rect) > rect_area(face->rect) &&
               overlap(g.rect, face->rect) >= 0.8 * rect_area(face->rect);
    };
    // The plain list can hide only faces from the detailed list, while the detailed list can hide
    // faces from either.
    if (contains(a.detailed_faces, face) && std::ranges::any_of(a.faces, hides)) return true;
    return std::ranges::any_of(a.detailed_faces, hides);
}

// Every point of the polygon is finite and on one side of the rectangle, or on its edge: what
// of it is in the rectangle has no area.
bool apart(const Polygon& polygon, const domain::album::PhysicalRectMm& r) {
    if (polygon.empty()) return false;
    double min_x = polygon[0].x, max_x = min_x, min_y = polygon[0].y, max_y = min_y;
    for (const Point& p : polygon) {
        // Answering false sends a polygon with unusable coordinates on to the real clip instead of
        // dismissing it.
        if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
        min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
    }
    return max_x <= r.x_mm || min_x >= r.x_mm + r.width_mm || max_y <= r.y_mm || min_y >= r.y_mm + r.height_mm;
}

}  // namespace

FrameView FrameView::of(const domain::album::ImageElement& e) {
    FrameView v;
    v.crop_x = e.crop.x;
    v.crop_y = e.crop.y;
    v.crop_width = e.crop.width;
    v.crop_height = e.crop.height;
    v.frame_width = e.width_mm;
    v.frame_height = e.height_mm;
    v.x = e.x_mm;
    v.y = e.y_mm;
    v.rotation_deg = e.rotation_deg;
    v.flip_h = e.flip_h;
    v.flip_v = e.flip_v;
    v.ellipse = e.frame_shape == domain::album::FrameShape::Ellipse;
    // Returning here leaves straighten_deg at 0 and the crop as stored, so a fitted photo is
    // treated as not straightened.
    if (e.fit_mode == domain::album::ImageFitMode::Fit || !std::isfinite(e.straighten_deg)) return v;
    // effective_dpi uses the same limits; they must change together, or the resolution would be
    // worked out for a different crop than the faces.
    const double theta = std::clamp(e.straighten_deg, -15.0, 15.0);
    if (theta == 0) return v;
    v.straighten_deg = theta;
    const double fw = e.width_mm, fh = e.height_mm, cw = e.crop.width, ch = e.crop.height;
    // Guards the divisions below. The angle is already set, but the crop stays unshrunk.
    if (!(std::isfinite(fw) && std::isfinite(fh) && fw > 0 && fh > 0) || !(cw > 0 && ch > 0)) return v;
    const double r = fh / fw;
    const double c = std::abs(std::cos(theta * kDegree));
    const double s = std::abs(std::sin(theta * kDegree));
    // How much wider and higher the frame's bounding box becomes when the frame is turned by
    // theta. A square frame at 10 degrees gives about 1.158 for both.
    const double kx = c + r * s;
    const double ky = c + s / r;
    const double k = straighten_shrink(fw, fh, cw, ch, theta);
    const double nw = cw / k, nh = ch / k;
    // Half the extent of the turned crop, in fractions of the photo. Since k is at least cw * kx
    // and ch * ky, neither exceeds 0.5 beyond rounding, and a valid centre exists.
    const double ox = kx * nw / 2, oy = ky * nh / 2;
    // Moves the centre just far enough to keep the turned crop inside the photo. A square frame at
    // 10 degrees with a 0.5 by 0.5 crop starting at x = 0 has its centre moved from 0.25 to about
    // 0.29. Unlike std::clamp, this order of min and max stays defined if rounding puts ox
    // slightly above 0.5.
    const double centre_x = std::min(std::max(e.crop.x + cw / 2, ox), 1 - ox);
    const double centre_y = std::min(std::max(e.crop.y + ch / 2, oy), 1 - oy);
    v.crop_x = centre_x - nw / 2;
    v.crop_y = centre_y - nh / 2;
    v.crop_width = nw;
    v.crop_height = nh;
    return v;
}

// One factor serves both sides, so the crop keeps its proportions. In a square frame at 10 degrees
// the full photo must shrink by about 1.158, while a 0.5 by 0.5 crop needs about 0.58 and stays at
// 1. Both frame sides must be positive, which the callers check first.
double straighten_shrink(double fw, double fh, double cw, double ch, double theta_deg) {
    const double r = fh / fw;
    const double c = std::abs(std::cos(theta_deg * kDegree));
    const double s = std::abs(std::sin(theta_deg * kDegree));
    return std::max({1.0, cw * (c + r * s), ch * (c + s / r)});
}

std::optional<Polygon> FrameView::face_quad(const analysis::NormRect& rect) const {
    if (!(crop_width > 0) || !(crop_height > 0)) return std::nullopt;
    const double fw = frame_width, fh = frame_height;
    // Fractions of the photo become millimetres of the frame. With a crop from 0.25, 0.5 wide, in
    // a 100 mm frame, a face at 0.5 that is 0.1 wide gets ex = 20 and tx = 50.
    const double ex = rect.width / crop_width * fw;
    const double ey = rect.height / crop_height * fh;
    if (!std::isfinite(ex) || !std::isfinite(ey) || !(ex > 0) || !(ey > 0)) return std::nullopt;
    const double tx = (rect.x - crop_x) / crop_width * fw;
    const double ty = (rect.y - crop_y) / crop_height * fh;
    // Mirroring makes the old right edge the new left one, hence the width is subtracted too: 100
    // - 50 - 20 = 30.
    const double x0 = flip_h ? fw - tx - ex : tx;
    const double y0 = flip_v ? fh - ty - ey : ty;
    Polygon quad = rectangle(x0, y0, ex, ey);
    // The turn follows the mirroring; in the other order a single flip would reverse its
    // direction. The quad may reach past the frame, because the cut rule needs its full area.
    for (Point& p : quad) p = turned(p, {fw / 2, fh / 2}, straighten_deg);
    return quad;
}

Polygon FrameView::printed_part(const Polygon& polygon) const {
    // A face wholly inside the frame's rectangle is its own clip (the clip keeps every point
    // on the inner side, in order): most faces are, and they skip the clip.
    const bool sized = std::isfinite(frame_width) && std::isfinite(frame_height) && frame_width > 0 && frame_height > 0;
    const bool within = sized && std::ranges::all_of(polygon, [&](const Point& p) {
                            return p.x >= 0 && p.x <= frame_width && p.y >= 0 && p.y <= frame_height;
                        });
    // The shortcut replaces the rectangle clip alone; an ellipse frame still goes through the oval
    // below.
    Polygon inside = within ? polygon : clip_polygon(polygon, rectangle(0, 0, frame_width, frame_height));
    if (!ellipse || inside.size() < 3) return inside;
    Polygon oval;
    oval.reserve(kEllipsePoints);
    for (std::size_t i = 0; i < kEllipsePoints; ++i) {
        const double a = static_cast<double>(i) / kEllipsePoints * 2 * std::numbers::pi;
        oval.push_back(
            {frame_width / 2 + frame_width / 2 * std::cos(a), frame_height / 2 + frame_height / 2 * std::sin(a)});
    }
    return clip_polygon(inside, oval);
}

Point FrameView::to_spread(Point p) const {
    const Point half{frame_width / 2, frame_height / 2};
    // The turn is about the frame's centre and comes before the shift, because x and y are the
    // top-left corner of the unrotated frame.
    const Point local = turned(p, half, rotation_deg);
    return {local.x + x, local.y + y};
}

double signed_area(const Polygon& polygon) {
    double sum = 0;
    const std::size_t n = polygon.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point& a = polygon[i];
        // The modulo closes the ring from the last point back to the first.
        const Point& b = polygon[(i + 1) % n];
        sum += a.x * b.y - b.x * a.y;
    }
    return sum / 2;
}

double polygon_area(const Polygon& polygon) { return polygon.size() < 3 ? 0.0 : std::abs(signed_area(polygon)); }

// The axes are filtered separately, so a point with an unusable x still counts for y. An empty
// polygon gives infinite values, so callers make sure there are points first.
Box bounding_box(const Polygon& polygon) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    double min_x = inf, min_y = inf, max_x = -inf, max_y = -inf;
    for (const Point& p : polygon) {
        if (!std::isnan(p.x)) min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
        if (!std::isnan(p.y)) min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
    }
    return {min_x, min_y, max_x - min_x, max_y - min_y};
}

Polygon clip_polygon(const Polygon& subject, const Polygon& clip) {
    // Flips the side test for a clip of the opposite winding, so that d is never negative for a
    // point inside.
    const double sign = signed_area(clip) < 0 ? -1.0 : 1.0;
    const std::size_t n = clip.size();
    // Against a convex subject each edge adds one point at most; the two buffers swap roles
    // edge by edge, so a clip allocates them once.
    Polygon output;
    output.reserve(subject.size() + n);
    output.assign(subject.begin(), subject.end());
    Polygon input;
    input.reserve(subject.size() + n);
    for (std::size_t i = 0; i < n && !output.empty(); ++i) {
        const Point a = clip[i];
        const Point b = clip[(i + 1) % n];
        const auto d = [&](Point p) { return sign * ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)); };
        // The result of the previous edge becomes the input of this one.
        std::swap(input, output);
        output.clear();
        for (std::size_t k = 0; k < input.size(); ++k) {
            const Point c = input[k];
            const Point p = input[k == 0 ? input.size() - 1 : k - 1];
            const double dc = d(c), dp = d(p);
            // Called only when one end is inside or on the edge and the other strictly outside, so
            // the divisor cannot be 0. With dp = -1 and dc = 3, t is 0.25.
            const auto cut = [&] {
                const double t = dp / (dp - dc);
                return Point{p.x + (c.x - p.x) * t, p.y + (c.y - p.y) * t};
            };
            // Points on the edge count as inside. The crossing goes in before c to keep the ring
            // in order. A polygon that just touches the clip can therefore keep three or more
            // points without any area, which is why callers that need area measure it.
            if (dc >= 0) {
                if (dp < 0) output.push_back(cut());
                output.push_back(c);
            } else if (dp >= 0) {
                output.push_back(cut());
            }
        }
    }
    return output;
}

void check_face_rules(const domain::album::ImageElement& element, const domain::album::Spread& spread,
                      const std::string& photo_id, const analysis::PhotoAnalysis& analysis,
                      const std::optional<std::string>& spread_id, const std::string& element_id,
                      IssueCollector& issues) {
    const FrameView view = FrameView::of(element);
    const auto frame_rect = [&] { return rect_json(element.x_mm, element.y_mm, element.width_mm, element.height_mm); };
    const auto& g = spread.geometry_mm.gutter_zone_rect_mm;
    const Polygon gutter = rectangle(g.x_mm, g.y_mm, g.width_mm, g.height_mm);
    // Takes the polygon by value, so the cached printed parts and quads stay in frame coordinates.
    const auto to_spread = [&](Polygon polygon) {
        for (Point& p : polygon) p = view.to_spread(p);
        return polygon;
    };

    // Both rules below look at the same faces, quads and printed parts: each is made once.
    const std::vector<const analysis::DetectedFace*> faces = analysis.main_faces();
    std::vector<std::optional<Polygon>> quads;
    quads.reserve(faces.size());
    for (const auto* face : faces) quads.push_back(view.face_quad(face->rect));
    std::vector<std::optional<Polygon>> printed_parts(faces.size());
    // Clips on first use and keeps the result. It dereferences quads[i], so both loops test the
    // quad before calling. The vector has its full size from the start, so the returned references
    // stay valid.
    const auto printed_of = [&](std::size_t i) -> const Polygon& {
        if (!printed_parts[i]) printed_parts[i] = view.printed_part(*quads[i]);
        return *printed_parts[i];
    };

    for (std::size_t i = 0; i < faces.size(); ++i) {
        const auto* face = faces[i];
        if (face->confidence < 0.5f || !quads[i]) continue;
        const Polygon& printed = printed_of(i);
        // The gutter rule wants more than 0.7; exactly 0.7 is not enough here.
        if (!(face->confidence > 0.7f) || printed.size() < 3) continue;
        const Polygon placed = to_spread(printed);
        // A cheap box test that spares the clip for faces clear of the gutter.
        if (apart(placed, g)) continue;
        const Polygon in_gutter = clip_polygon(placed, gutter);
        // The limit is an area in square millimetres: a strip 20 mm long and 0.02 mm wide (0.4)
        // passes, one 0.05 mm wide (1.0) blocks.
        if (in_gutter.size() < 3 || !(polygon_area(in_gutter) > 0.5)) continue;
        issues.push(IssueLevel::Blocking, "preflight.gutter_face", spread_id, element_id,
                    args({{"spreadNumber", spread.spread_number},
                          {"photoId", photo_id},
                          {"faceId", face->id},
                          {"confidence", round_to(face->confidence, 3)},
                          {"faceRectMm", rect_json(bounding_box(placed))},
                          {"frameRectMm", frame_rect()},
                          {"gutterRectMm", rect_json(g.x_mm, g.y_mm, g.width_mm, g.height_mm)}}));
    }

    const analysis::DetectedFace* worst = nullptr;
    double worst_cut = 0;
    Polygon worst_quad;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const auto* face = faces[i];
        // A face mostly covered by a larger one is left out, so that it cannot become the worst
        // cut in its place.
        if (hidden(face, analysis)) continue;
        const auto& quad = quads[i];
        // A quad without area would make the ratio below divide by 0.
        if (!quad || signed_area(*quad) == 0) continue;
        const double whole = polygon_area(*quad);
        const double printed = polygon_area(printed_of(i));
        // A face of 400 square millimetres with 380 printed gives 0.05. The threshold and the
        // comparison use the rounded value, the same one that is reported.
        const double cut = round_to(std::clamp(1 - printed / whole, 0.0, 1.0), 3);
        if (!(cut > 0.02)) continue;
        // Strictly greater, so the first of equally cut faces is kept.
        if (worst == nullptr || cut > worst_cut) {
            worst = face;
            worst_cut = cut;
            worst_quad = *quad;
        }
    }
    if (worst == nullptr) return;
    // The reported rectangle is that of the whole face, not of its printed part as in the gutter
    // issue.
    issues.push(IssueLevel::Warning, "preflight.face_cut", spread_id, element_id,
                args({{"spreadNumber", spread.spread_number},
                      {"photoId", photo_id},
                      {"faceId", worst->id},
                      {"cutRatio", worst_cut},
                      {"faceRectMm", rect_json(bounding_box(to_spread(worst_quad)))},
                      {"frameRectMm", frame_rect()}}));
}

}  // namespace folio_harbor::preflight
