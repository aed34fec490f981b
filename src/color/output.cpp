/*
 * Builds RGB matrix profiles with Little CMS and hands them out as plain bytes. adobe makes a tone
 * curve, matrix_profile wraps it with primaries and a description, and serialize_profile turns the
 * open handle into a vector. Failures in those last two show up as an empty vector, so callers
 * test for emptiness.
 */
#include "color/output.hpp"

#include "color/lcms_support.hpp"

#include <limits>
#include <mutex>

namespace folio_harbor::color::output {

std::vector<std::uint8_t> serialize_profile(cmsHPROFILE profile) {
    cmsUInt32Number size = 0;
    // The first call, without a buffer, only asks for the size; the second fills a vector of that
    // size.
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0) return {};
    std::vector<std::uint8_t> bytes(size, 0);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) return {};
    return bytes;
}

std::vector<std::uint8_t> matrix_profile(Chromaticity red, Chromaticity green, Chromaticity blue,
                                         const cmsToneCurve* curve, std::string_view description) {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{red.x, red.y, 1.0}, {green.x, green.y, 1.0}, {blue.x, blue.y, 1.0}};
    // One curve serves all three channels. The casts are needed because the library's array
    // parameter is not const; the caller still owns the curve and frees it.
    cmsToneCurve* curves[3] = {const_cast<cmsToneCurve*>(curve), const_cast<cmsToneCurve*>(curve),
                               const_cast<cmsToneCurve*>(curve)};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    if (profile == nullptr) return {};
    std::vector<std::uint8_t> bytes;
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    // A string_view need not end in NUL, but the C call needs that.
    const std::string ascii(description);
    // Serialises only once the description is in place. If a step fails, bytes stays empty and the
    // cleanup below still runs.
    if (text != nullptr && cmsMLUsetASCII(text, cmsNoLanguage, cmsNoCountry, ascii.c_str()) &&
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, text))
        bytes = serialize_profile(profile);
    if (text != nullptr) cmsMLUfree(text);
    cmsCloseProfile(profile);
    return bytes;
}

namespace builtin_icc {

std::span<const std::uint8_t> adobe() {
    // A function-local static: its one build is thread-safe, and it is never freed.
    static const std::vector<std::uint8_t> bytes = [] {
        cmsToneCurve* gamma = cmsBuildGamma(nullptr, 563.0 / 256.0);
        auto built = matrix_profile({0.64, 0.33}, {0.21, 0.71}, {0.15, 0.06}, gamma, "Adobe RGB (1998)");
        cmsFreeToneCurve(gamma);
        return built;
    }();
    // The span points into the static vector, so it stays valid after the return.
    return bytes;
}

}  // namespace builtin_icc

std::optional<std::string> icc_description(std::span<const std::uint8_t> icc) {
    auto text = lcms::description(icc);
    // An empty description counts as none, so a returned text has at least one character.
    if (text && text->empty()) return std::nullopt;
    return text;
}

}  // namespace folio_harbor::color::output
