/*
 * Simulates a print on screen and finds the colours the print cannot hold. Creation opens the
 * working, print, display and Lab profiles and builds six transforms, or fails as a whole. Two of
 * them chain working pixels through print values to display pixels; the other four send pixels to
 * the print profile and back, then bring the originals and the returned colours into Lab, where
 * their distance is measured. Both pixel methods work in chunks with buffers of their own and only
 * read the transforms.
 */
#include "color/proof.hpp"

#include <atomic>
#include <string>

#include "color/builtin.hpp"
#include "color/delta_e.hpp"

namespace folio_harbor::color::proof {
namespace {

ColorError stage_failed(const char* stage, std::string_view text) {
    return ColorError::icc("color.transform_failed: " + std::string(stage) + ": " + std::string(text));
}

// Gives a null transform when Little CMS refuses the combination, for instance a print profile
// that is not RGB, since the formats used here are; the caller has to test the result.
lcms::Transform transform(const lcms::Profile& from, cmsUInt32Number in_format, const lcms::Profile& to,
                          cmsUInt32Number out_format, cmsUInt32Number intent, bool black_point) {
    cmsUInt32Number flags = cmsFLAGS_NOCACHE;
    if (black_point) flags |= cmsFLAGS_BLACKPOINTCOMPENSATION;
    return lcms::Transform(cmsCreateTransform(from.get(), in_format, to.get(), out_format, intent, flags));
}

}  // namespace

std::expected<ProofPipeline, ColorError> ProofPipeline::create(BuiltInProfile working,
                                                               std::span<const std::uint8_t> print_icc,
                                                               const OutputColorSpec& spec, bool simulate_paper_white,
                                                               bool simulate_ink_black) {
    auto working_profile = lcms::open(builtin_icc_bytes(working));
    if (!working_profile) return std::unexpected(stage_failed("working profile", working_profile.error()));
    auto print = lcms::open(print_icc);
    if (!print) return std::unexpected(stage_failed("print profile", print.error()));
    auto display = lcms::open(builtin_icc::p3());
    if (!display) return std::unexpected(stage_failed("display profile", display.error()));
    lcms::Profile lab(cmsCreateLab4Profile(cmsD50_xyY()));
    if (!lab) return std::unexpected(stage_failed("lab profile", lcms::kCreationFailedText));

    const cmsUInt32Number intent = spec.intent == RenderIntent::perceptual ? 0 : 1;
    const bool bpc = spec.black_point_compensation;
    ProofPipeline p;
    p.to_print_ = transform(*working_profile, TYPE_RGB_8, *print, TYPE_RGB_FLT, intent, bpc);
    // The relative intent maps paper white to display white, while the absolute one keeps the
    // paper's tint visible. Black point compensation would likewise map the print's darkest tone
    // to the display's black, so showing the ink's black means leaving it off.
    p.to_display_ = transform(*print, TYPE_RGB_FLT, *display, TYPE_RGB_8,
                              simulate_paper_white ? INTENT_ABSOLUTE_COLORIMETRIC : INTENT_RELATIVE_COLORIMETRIC,
                              !simulate_ink_black);
    // The gamut test uses relative colorimetric both ways, whatever intent the settings name: a
    // perceptual rendering may also shift colours the print can hold, and those would then be
    // marked.
    p.gamut_to_print_ = transform(*working_profile, TYPE_RGB_8, *print, TYPE_RGB_FLT, 1, bpc);
    // The way back stays in floats, so that rounding to 8 bits adds nothing to the measured
    // difference.
    p.gamut_back_ = transform(*print, TYPE_RGB_FLT, *working_profile, TYPE_RGB_FLT, 1, bpc);
    p.lab_source_ = transform(*working_profile, TYPE_RGB_8, lab, TYPE_Lab_DBL, 1, false);
    p.lab_round_trip_ = transform(*working_profile, TYPE_RGB_FLT, lab, TYPE_Lab_DBL, 1, false);
    if (!p.to_print_ || !p.to_display_ || !p.gamut_to_print_ || !p.gamut_back_ || !p.lab_source_ || !p.lab_round_trip_)
        return std::unexpected(stage_failed("transform", lcms::kCreationFailedText));
    return p;
}

void ProofPipeline::proof_rgb8_in_place(std::span<std::uint8_t> pixels) const {
    lcms::for_each_chunk(pixels.size() / 3, kChunkPixels, [&](std::size_t begin, std::size_t end) {
        const auto count = static_cast<cmsUInt32Number>(end - begin);
        std::vector<float> print(static_cast<std::size_t>(count) * 3, 0.0f);
        std::uint8_t* chunk = pixels.data() + begin * 3;
        cmsDoTransform(to_print_.get(), chunk, print.data(), count);
        cmsDoTransform(to_display_.get(), print.data(), chunk, count);
    });
}

GamutResult ProofPipeline::gamut_mask(std::span<const std::uint8_t> pixels) const {
    const std::size_t n = pixels.size() / 3;
    GamutResult result;
    // An empty image gives an empty mask and a ratio of 0; going on would divide zero by zero.
    if (n == 0) return result;
    result.mask.assign(n, 0);
    // Chunks may run at the same time. Each writes only its own stretch of the mask and adds its
    // count here once, at its end, rather than for each pixel.
    std::atomic<std::size_t> outside{0};
    lcms::for_each_chunk(n, kChunkPixels, [&](std::size_t begin, std::size_t end) {
        const auto count = static_cast<cmsUInt32Number>(end - begin);
        const std::size_t m = count;
        std::vector<float> print(m * 3, 0.0f), back(m * 3, 0.0f);
        std::vector<cmsCIELab> source(m), round_trip(m);
        const std::uint8_t* chunk = pixels.data() + begin * 3;
        cmsDoTransform(gamut_to_print_.get(), chunk, print.data(), count);
        cmsDoTransform(gamut_back_.get(), print.data(), back.data(), count);
        cmsDoTransform(lab_source_.get(), chunk, source.data(), count);
        cmsDoTransform(lab_round_trip_.get(), back.data(), round_trip.data(), count);
        std::size_t local = 0;
        for (std::size_t i = 0; i < m; ++i) {
            const double d = delta_e::delta_e_2000({source[i].L, source[i].a, source[i].b},
                                                   {round_trip[i].L, round_trip[i].a, round_trip[i].b});
            // The limit itself still counts as inside: a difference of exactly 2.0 leaves the mask
            // at 0.
            if (d > kOutOfGamutDeltaE) {
                result.mask[begin + i] = 255;
                ++local;
            }
        }
        outside += local;
    });
    // The share of whole pixels marked: 3 of 12 give 0.25.
    result.out_of_gamut_ratio = static_cast<double>(outside.load()) / static_cast<double>(n);
    return result;
}

}  // namespace folio_harbor::color::proof
