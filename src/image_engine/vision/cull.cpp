/*
 * Turns a decoded picture into tightly packed upright RGB, hands it to the loaded vision backend
 * and converts the answer into face boxes, openings and prints. Both preview and closeup fetch the
 * backend before copying pixels, so a provider that fails to load costs no copy. Boxes travel as
 * fractions of the upright picture, while landmarks come back in its pixels, so the upright size
 * goes along to scale the eye boxes. The openings are ratios of landmark distances and need no
 * picture size.
 */
#include "image_engine/vision/cull.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "image_engine/vision/provider.hpp"
#include "image_io/rgba_image.hpp"

namespace folio_harbor::image_engine::vision::cull {
namespace {

// Returns RGB rows without gaps, whatever the stride of the source. An orientation of 1 and any
// value outside 1 to 8 count as upright.
UprightPicture upright(const image_io::CgImage& picture, int orientation) {
    const image_io::RgbaView view = picture.view();
    if (orientation < 2 || orientation > 8) {
        // Already upright: straight to RGB, without an RGBA copy to turn.
        UprightPicture out;
        out.width = view.width;
        out.height = view.height;
        out.rgb.resize(std::size_t(view.width) * view.height * 3);
        for (std::size_t y = 0; y < view.height; ++y) {
            const std::uint8_t* from = view.pixels + y * view.stride;
            std::uint8_t* to = &out.rgb[y * view.width * 3];
            for (std::size_t x = 0; x < view.width; ++x) std::memcpy(to + x * 3, from + x * 4, 3);
        }
        return out;
    }
    image_io::RgbaImage copy;
    copy.width = view.width;
    copy.height = view.height;
    copy.pixels.resize(std::size_t(view.width) * view.height * 4);
    for (std::size_t y = 0; y < view.height; ++y)
        std::memcpy(&copy.pixels[y * view.width * 4], view.pixels + y * view.stride, std::size_t(view.width) * 4);
    const int o = orientation >= 1 && orientation <= 8 ? orientation : 1;
    const image_io::RgbaImage turned = image_io::apply_orientation(std::move(copy), std::uint16_t(o));
    UprightPicture out;
    // A quarter turn exchanges the sides, so the size comes from the turned image and not from the
    // view: 6000 × 4000 with orientation 6 becomes 4000 × 6000.
    out.width = turned.width;
    out.height = turned.height;
    out.rgb.resize(out.width * out.height * 3);
    for (std::size_t i = 0; i < out.width * out.height; ++i) std::memcpy(&out.rgb[i * 3], &turned.pixels[i * 4], 3);
    return out;
}

// Any kind other than Unavailable, a bad image included, counts as a failed request; the backend's
// text is kept in both cases.
AnalysisError failure_of(const BackendFailure& failure) {
    return failure.kind == BackendFailureKind::Unavailable ? AnalysisError::provider_unavailable(failure.text)
                                                           : AnalysisError::request_failed(failure.text);
}

// Needs at least one point, since an empty list would divide by zero; openings_of checks both eyes
// before calling.
BackendPoint centre(std::span<const BackendPoint> points) {
    BackendPoint m;
    for (const auto& p : points) {
        m.x += p.x;
        m.y += p.y;
    }
    return {m.x / double(points.size()), m.y / double(points.size())};
}

std::optional<NormRect> eye_box(std::span<const BackendPoint> points, double width, double height) {
    if (points.size() < 2 || !(width > 0) || !(height > 0)) return std::nullopt;
    double min_x = points[0].x, max_x = points[0].x, min_y = points[0].y, max_y = points[0].y;
    for (const auto& p : points) {
        min_x = std::min(min_x, p.x);
        max_x = std::max(max_x, p.x);
        min_y = std::min(min_y, p.y);
        max_y = std::max(max_y, p.y);
    }
    // Points without horizontal extent give no box, but a height of 0 is accepted. In a 1000 × 500
    // picture, points (100, 50) and (140, 60) give {0.1, 0.1, 0.04, 0.02}.
    if (!(max_x > min_x)) return std::nullopt;
    return NormRect{min_x / width, min_y / height, (max_x - min_x) / width, (max_y - min_y) / height};
}

// One NaN coordinate would spoil a centre, so such points are dropped before measuring. What
// remains may then be too few for opening, which gives none.
std::vector<BackendPoint> finite_points(const std::vector<BackendPoint>& points) {
    std::vector<BackendPoint> out;
    for (const auto& p : points)
        if (std::isfinite(p.x) && std::isfinite(p.y)) out.push_back(p);
    return out;
}

}  // namespace

std::pair<double, double> upright_size(const image_io::CgImage& picture, int orientation) {
    const double w = picture.width(), h = picture.height();
    return orientation >= 5 && orientation <= 8 ? std::pair{h, w} : std::pair{w, h};
}

// Takes the farthest pair of points as the long axis, then measures how far the points spread
// across it. Because the axis follows the points, a tilted eye gives the same ratio as a level
// one.
std::optional<double> opening(std::span<const BackendPoint> points) {
    if (points.size() < 4) return std::nullopt;
    std::size_t a = 0, b = 0;
    double widest = -1;
    for (std::size_t i = 0; i < points.size(); ++i)
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            const double d = std::hypot(points[j].x - points[i].x, points[j].y - points[i].y);
            if (d > widest) {
                widest = d;
                a = i;
                b = j;
            }
        }
    // Coinciding points leave 0 here, and distances that are all NaN leave the starting -1;
    // neither gives an axis to divide by.
    if (!(widest > 0) || !std::isfinite(widest)) return std::nullopt;
    const double ux = (points[b].x - points[a].x) / widest, uy = (points[b].y - points[a].y) / widest;
    double high = -INFINITY, low = INFINITY;
    for (const auto& p : points) {
        // Signed distance from the axis, as the cross product with its unit vector. For (0, 0),
        // (10, 2), (30, 0), (20, -1) the axis is 30 long, the distances run from -1 to 2 and the
        // result is 3 / 30 = 0.1.
        const double d = (p.y - points[a].y) * ux - (p.x - points[a].x) * uy;
        if (std::isnan(d)) continue;
        high = std::max(high, d);
        low = std::min(low, d);
    }
    return (high - low) / widest;
}

FaceOpenings openings_of(const BackendFace& face, double width, double height) {
    const auto l = finite_points(face.left_eye), r = finite_points(face.right_eye);
    const auto outer = finite_points(face.outer_lips), inner = finite_points(face.inner_lips);
    FaceOpenings o;
    o.left_eye = opening(l);
    o.right_eye = opening(r);
    o.mouth = opening(inner);
    // Mouth width is counted in distances between the eye centres, so the size of the face in
    // pixels cancels out: a 60 px mouth with eyes 75 px apart gives 0.8. It stays absent without
    // both eyes or when their centres coincide.
    if (!outer.empty() && !l.empty() && !r.empty()) {
        const BackendPoint cl = centre(l), cr = centre(r);
        const double d = std::hypot(cr.x - cl.x, cr.y - cl.y);
        double span = 0;
        for (std::size_t i = 0; i < outer.size(); ++i)
            for (std::size_t j = i + 1; j < outer.size(); ++j)
                span = std::max(span, std::hypot(outer[j].x - outer[i].x, outer[j].y - outer[i].y));
        if (d > 0) o.mouth_width = span / d;
    }
    // A box needs 2 points and an opening 4, so an eye can have a box without an opening.
    o.left_eye_box = eye_box(l, width, height);
    o.right_eye_box = eye_box(r, width, height);
    return o;
}

std::expected<VisionPreview, AnalysisError> preview(const image_io::CgImage& picture, int orientation,
                                                    std::size_t max_faces, bool with_print, double detect_long_edge,
                                                    const FaceScan& scan) {
    auto backend = ensure_vision_loaded();
    if (!backend) return std::unexpected(AnalysisError::provider_unavailable(backend.error()));
    const UprightPicture up = upright(picture, orientation);
    BackendRequest request;
    // With max_faces 0 the face search is off, and the call can still ask for the print.
    request.faces = max_faces > 0;
    request.landmarks = true;
    request.print = with_print;
    request.max_faces = max_faces;
    request.detect_long_edge = detect_long_edge;
    request.largest_hog_face = scan.largest_hog_face;
    request.cascades_with_hog_face = scan.cascades_with_hog_face;
    request.smallest_profile_face = scan.smallest_profile_face;
    for (const NormRect& r : scan.expected_faces) request.expected_faces.push_back({r.x, r.y, r.width, r.height});
    if (scan.region)
        request.region = BackendBox{scan.region->x, scan.region->y, scan.region->width, scan.region->height};
    const BackendOutcome outcome = (*backend)->analyse(up.view(), request);
    if (!outcome) return std::unexpected(failure_of(outcome.error()));
    VisionPreview result;
    result.print = outcome->print;
    std::vector<BackendFace> faces = outcome->faces;
    // Sorting comes before the cut so that the largest faces survive it; the stable sort keeps the
    // backend's order for equal areas.
    std::stable_sort(faces.begin(), faces.end(), [](const BackendFace& x, const BackendFace& y) {
        return x.box.width * x.box.height > y.box.width * y.box.height;
    });
    if (faces.size() > max_faces) faces.resize(max_faces);
    for (const BackendFace& f : faces) {
        VisionFace face;
        face.rect = {f.box.x, f.box.y, f.box.width, f.box.height};
        face.confidence = f.confidence;
        face.roll = f.roll;
        face.yaw = f.yaw;
        face.pitch = f.pitch;
        face.quality = f.quality;
        face.openings = openings_of(f, double(up.width), double(up.height));
        result.faces.push_back(std::move(face));
    }
    return result;
}

std::optional<std::vector<NormRect>> eyes_in(const image_io::GrayBitmap& upright) {
    auto backend = ensure_vision_loaded();
    // The row layout must fit in the buffer before its bare pointer is handed over. An unavailable
    // backend is reported as no answer here, not as an error.
    if (!backend || upright.pixels.size() < upright.bytes_per_row * upright.height) return std::nullopt;
    const auto found =
        (*backend)->find_eyes(upright.pixels.data(), upright.width, upright.height, upright.bytes_per_row);
    if (!found) return std::nullopt;
    // An empty list means the search ran and found no eyes, unlike the absent result above.
    std::vector<NormRect> out;
    for (const BackendBox& b : *found) out.push_back({b.x, b.y, b.width, b.height});
    return out;
}

std::expected<VisionCloseup, AnalysisError> closeup(const image_io::CgImage& picture, int orientation,
                                                    const NormRect& face) {
    auto backend = ensure_vision_loaded();
    if (!backend) return std::unexpected(AnalysisError::provider_unavailable(backend.error()));
    const UprightPicture up = upright(picture, orientation);
    const BackendOutcome outcome = (*backend)->closeup(up.view(), {face.x, face.y, face.width, face.height}, true);
    if (!outcome) return std::unexpected(failure_of(outcome.error()));
    VisionCloseup result;
    result.print = outcome->print;
    // Just the backend's first face is measured. Finding none is still a success: the openings
    // stay absent and the print is kept.
    if (!outcome->faces.empty()) result.openings = openings_of(outcome->faces[0], double(up.width), double(up.height));
    return result;
}

}  // namespace folio_harbor::image_engine::vision::cull
