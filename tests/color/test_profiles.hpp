#pragma once

// Profiles made for the colour tests.

#include <cstdint>
#include <vector>

#include <lcms2.h>

namespace folio_harbor::color::testing {

// An RGB printer profile whose gamut is much smaller than sRGB's (saturated sRGB red lies
// outside it), gamma 2.2, described as "Test Printer RGB".
inline std::vector<std::uint8_t> small_gamut_printer() {
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.50, 0.33, 1.0}, {0.32, 0.50, 1.0}, {0.20, 0.18, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, cmsNoLanguage, cmsNoCountry, "Test Printer RGB");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(gamma);
    return bytes;
}

}  // namespace folio_harbor::color::testing
