#pragma once

// Faces against the print: does a face fall into the binding's gutter, and does a frame's
// crop cut a face off. Each face rectangle (fractions of the photo) is mapped through the
// frame's crop, straightening and mirror flags into the frame (millimetres, origin at the
// unrotated frame's top-left), clipped to what is printed (the frame rectangle, and the
// inscribed ellipse for an ellipse frame), and for the gutter placed on the spread by the
// frame's position and rotation.

#include <optional>
#include <string>
#include <vector>

#include "domain/spread/image_element.hpp"
#include "domain/spread/spread.hpp"
#include "image_engine/photo_analysis.hpp"
#include "preflight/preflight.hpp"

namespace folio_harbor::preflight {

struct Point {
    double x = 0, y = 0;
};
using Polygon = std::vector<Point>;

// How one image element shows its photo.
struct FrameView {
    double crop_x = 0, crop_y = 0, crop_width = 1, crop_height = 1;
    double frame_width = 0, frame_height = 0;
    double straighten_deg = 0;
    double x = 0, y = 0;
    double rotation_deg = 0;
    bool flip_h = false, flip_v = false;
    bool ellipse = false;

    // The view of an element; a straightened photo shrinks its crop so that the turned
    // photo still covers the frame.
    [[nodiscard]] static FrameView of(const domain::album::ImageElement& element);
    // The face as a quadrilateral in frame coordinates, or none for an empty crop or face.
    [[nodiscard]] std::optional<Polygon> face_quad(const image_engine::analysis::NormRect& rect) const;
    // The part of a frame polygon that is printed.
    [[nodiscard]] Polygon printed_part(const Polygon& polygon) const;
    // A frame point on the spread (or cover).
    [[nodiscard]] Point to_spread(Point p) const;
};

// The factor by which a crop (cw × ch of the photo) shrinks so that the photo, turned by
// `theta_deg`, still covers a fw × fh frame: at least 1.
[[nodiscard]] double straighten_shrink(double fw, double fh, double cw, double ch, double theta_deg);

// Sutherland-Hodgman clipping against a convex polygon of either winding.
[[nodiscard]] Polygon clip_polygon(const Polygon& subject, const Polygon& clip);
// Half the absolute shoelace sum (0 below 3 points).
[[nodiscard]] double polygon_area(const Polygon& polygon);
// The shoelace sum's half, with its sign.
[[nodiscard]] double signed_area(const Polygon& polygon);
// Bounding box, skipping coordinates that are not numbers.
[[nodiscard]] Box bounding_box(const Polygon& polygon);

// The gutter rule (every qualifying face, blocking) and the cut rule (the worst cut face,
// a warning) for one spread image in fill mode.
void check_face_rules(const domain::album::ImageElement& element, const domain::album::Spread& spread,
                      const std::string& photo_id, const image_engine::analysis::PhotoAnalysis& analysis,
                      const std::optional<std::string>& spread_id, const std::string& element_id,
                      IssueCollector& issues);

}  // namespace folio_harbor::preflight
