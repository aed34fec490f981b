/*
 * Reduces two Lab colours to one number for how different they look. It rescales both a values by
 * a shared factor, takes chroma and hue from the result, divides the lightness, chroma and hue
 * differences by weights found at the pair's mean, and joins them with a chroma-hue cross term.
 * Nothing is kept between calls.
 */
#include "color/delta_e.hpp"

#include <cmath>
#include <numbers>

namespace folio_harbor::color::delta_e {
namespace {

constexpr double kPow25To7 = 6'103'515'625.0;
constexpr double kDeg = 180.0 / std::numbers::pi;
constexpr double kRad = std::numbers::pi / 180.0;

// atan2 gives -180 to 180, so negative angles are lifted by a full turn: b = -1, a = 0 gives -90,
// then 270. A neutral colour has no hue and gets 0, which the mean hue below relies on.
double hue_degrees(double b, double a) {
    if (a == 0 && b == 0) return 0;
    double h = std::atan2(b, a) * kDeg;
    if (h < 0) h += 360.0;
    return h;
}

}  // namespace

double delta_e_2000(const Lab& c1, const Lab& c2) {
    const double chroma1 = std::hypot(c1.a, c1.b);
    const double chroma2 = std::hypot(c2.a, c2.b);
    const double mean_c7 = std::pow((chroma1 + chroma2) / 2.0, 7.0);
    // Falls from 0.5 for neutral pairs towards 0 for vivid ones; at a mean chroma of 25 it is
    // about 0.146.
    const double g = 0.5 * (1.0 - std::sqrt(mean_c7 / (mean_c7 + kPow25To7)));
    const double a1 = (1.0 + g) * c1.a;
    const double a2 = (1.0 + g) * c2.a;
    const double cp1 = std::hypot(a1, c1.b);
    const double cp2 = std::hypot(a2, c2.b);
    const double h1 = hue_degrees(c1.b, a1);
    const double h2 = hue_degrees(c2.b, a2);

    const double dl = c2.l - c1.l;
    const double dc = cp2 - cp1;
    double dh = 0;
    if (cp1 * cp2 != 0) {
        dh = h2 - h1;
        // Takes the short way round the circle: hues 350 and 10 differ by -340, which becomes 20.
        if (dh > 180.0)
            dh -= 360.0;
        else if (dh < -180.0)
            dh += 360.0;
    }
    const double d_big_h = 2.0 * std::sqrt(cp1 * cp2) * std::sin(dh / 2.0 * kRad);

    const double mean_l = (c1.l + c2.l) / 2.0;
    const double mean_cp = (cp1 + cp2) / 2.0;
    // If either colour is neutral its hue is 0, so the plain sum is the other colour's hue and
    // must not be halved.
    double mean_h = h1 + h2;
    if (cp1 * cp2 != 0) {
        if (std::fabs(h1 - h2) <= 180.0)
            mean_h = (h1 + h2) / 2.0;
        else if (h1 + h2 < 360.0)
            mean_h = (h1 + h2 + 360.0) / 2.0;
        else
            mean_h = (h1 + h2 - 360.0) / 2.0;
    }
    const double t = 1.0 - 0.17 * std::cos((mean_h - 30.0) * kRad) + 0.24 * std::cos(2.0 * mean_h * kRad) +
                     0.32 * std::cos((3.0 * mean_h + 6.0) * kRad) - 0.20 * std::cos((4.0 * mean_h - 63.0) * kRad);
    const double d_theta = 30.0 * std::exp(-std::pow((mean_h - 275.0) / 25.0, 2.0));
    const double mean_cp7 = std::pow(mean_cp, 7.0);
    const double rc = 2.0 * std::sqrt(mean_cp7 / (mean_cp7 + kPow25To7));
    const double l50 = (mean_l - 50.0) * (mean_l - 50.0);
    const double sl = 1.0 + 0.015 * l50 / std::sqrt(20.0 + l50);
    const double sc = 1.0 + 0.045 * mean_cp;
    const double sh = 1.0 + 0.015 * mean_cp * t;
    const double rt = -std::sin(2.0 * d_theta * kRad) * rc;

    const double tl = dl / sl;
    const double tc = dc / sc;
    const double th = d_big_h / sh;
    return std::sqrt(tl * tl + tc * tc + th * th + rt * tc * th);
}

}  // namespace folio_harbor::color::delta_e
