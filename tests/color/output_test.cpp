/*
 * Tests the Adobe RGB profile and the function that builds matrix profiles. The profile's
 * primaries and gamma are measured by sending pixels through Little CMS instead of reading its
 * tags, several threads must get the same buffer, and descriptions are read back from both good
 * and bad bytes.
 */
#include "color/output.hpp"

#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace folio_harbor::color::output {
namespace {

TEST(BuiltinProfiles, AdobeIsOneRgbProfileNamedAdobeRgbWithItsPrimaries) {
    const auto bytes = builtin_icc::adobe();
    ASSERT_GT(bytes.size(), 128u);
    EXPECT_EQ(icc_description(bytes), "Adobe RGB (1998)");

    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
    // Pure red of Adobe RGB lies at the chromaticity (0.64, 0.33) in XYZ (D50-adapted, so
    // allow for the adaptation).
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    // Output is one cmsCIEXYZ of doubles per pixel, so the results can be written straight into
    // that struct.
    cmsHTRANSFORM to_xyz = cmsCreateTransform(profile, TYPE_RGB_8, xyz, TYPE_XYZ_DBL, INTENT_ABSOLUTE_COLORIMETRIC, 0);
    ASSERT_NE(to_xyz, nullptr);
    const std::uint8_t red[3] = {255, 0, 0};
    cmsCIEXYZ out{};
    cmsDoTransform(to_xyz, red, &out, 1);
    const double sum = out.X + out.Y + out.Z;
    EXPECT_NEAR(out.X / sum, 0.64, 0.01);
    EXPECT_NEAR(out.Y / sum, 0.33, 0.01);
    // Mid grey follows the 563/256 gamma: 128/255 ^ 2.2 of the white's luminance.
    const std::uint8_t grey[3] = {128, 128, 128};
    const std::uint8_t white[3] = {255, 255, 255};
    cmsCIEXYZ g{}, w{};
    cmsDoTransform(to_xyz, grey, &g, 1);
    cmsDoTransform(to_xyz, white, &w, 1);
    // Dividing by white removes the scale, leaving the curve alone: 128/255 is about 0.502, and to
    // the power 2.199 that is about 0.220.
    EXPECT_NEAR(g.Y / w.Y, std::pow(128.0 / 255.0, 563.0 / 256.0), 0.005);
    cmsDeleteTransform(to_xyz);
    cmsCloseProfile(xyz);
    cmsCloseProfile(profile);
}

TEST(BuiltinProfiles, ConcurrentFirstUsesSeeTheOneBuild) {
    // Sized before the threads start and not resized after, so each thread writes its own slot
    // without a lock.
    std::vector<const std::uint8_t*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = builtin_icc::adobe().data(); });
    // Every thread must be joined before seen is read below.
    for (auto& thread : threads) thread.join();
    for (const auto* data : seen) EXPECT_EQ(data, seen.front());
}

TEST(MatrixProfile, DescriptionIsTheGivenTextAndBadBytesHaveNone) {
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    const auto bytes = matrix_profile({0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}, linear, "Test linear");
    // The profile is already serialized in bytes, so the curve is no longer needed.
    cmsFreeToneCurve(linear);
    EXPECT_EQ(icc_description(bytes), "Test linear");
    const std::vector<std::uint8_t> junk(200, 7);
    // Bytes that are no profile, and no bytes at all, give nullopt instead of an empty text.
    EXPECT_EQ(icc_description(junk), std::nullopt);
    EXPECT_EQ(icc_description({}), std::nullopt);
}

}  // namespace
}  // namespace folio_harbor::color::output
