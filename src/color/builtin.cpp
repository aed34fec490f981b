/*
 * Hands out ICC profile bytes by enum value; Display P3 is assembled through Little CMS on the
 * first request and kept in a function-local static, so simultaneous first calls still build it
 * once.
 */
#include "color/builtin.hpp"

#include <vector>

#include "color/output.hpp"

namespace folio_harbor::color {

namespace builtin_icc {

std::span<const std::uint8_t> p3() {
    static const std::vector<std::uint8_t> bytes = [] {
        const cmsFloat64Number params[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
        // Type 4 is (aX + b)^g from d upwards and cX below, with parameters ordered g, a, b, c, d.
        cmsToneCurve* curve = cmsBuildParametricToneCurve(nullptr, 4, params);
        auto built = output::matrix_profile({0.68, 0.32}, {0.265, 0.69}, {0.15, 0.06}, curve, "Display P3");
        cmsFreeToneCurve(curve);
        return built;
    }();
    return bytes;
}

}  // namespace builtin_icc

std::span<const std::uint8_t> builtin_icc_bytes(BuiltInProfile profile) {
    switch (profile) {
        case BuiltInProfile::adobe_rgb: return output::builtin_icc::adobe();
        case BuiltInProfile::display_p3: return builtin_icc::p3();
        case BuiltInProfile::srgb: break;
    }
    return SRGB_ICC;
}

}  // namespace folio_harbor::color
