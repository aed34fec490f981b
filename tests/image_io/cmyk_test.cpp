// CMYK JPEGs as print workflows write them (Adobe's inverted samples): shown through the
// profile they embed, and through the default CMYK profile when they embed none, so the
// picture comes back close to the RGB original it was separated from.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>

#include "color/cmyk.hpp"
#include "image_io/decode.hpp"
#include "image_io/fixtures.hpp"

namespace folio_harbor::image_io {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A 64 × 64 picture of saturated and mid-tone patches, 3 bytes a pixel.
Bytes patches() {
    const std::uint8_t colours[8][3] = {{200, 30, 40},   {30, 160, 60},   {40, 60, 190}, {230, 200, 40},
                                        {120, 120, 120}, {250, 240, 230}, {90, 40, 120}, {20, 150, 170}};
    Bytes rgb(64 * 64 * 3);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const auto& c = colours[(y / 32) * 4 + x / 16];
            for (int k = 0; k < 3; ++k) rgb[(y * 64 + x) * 3 + k] = c[k];
        }
    }
    return rgb;
}

struct Separated {
    Bytes file;       // the JPEG
    Bytes on_screen;  // its inks as the press profile shows them (what a colour-managed viewer shows)
};

// The picture separated into CMYK through `profile` (inverted, as Adobe stores it) and
// written as a JPEG that embeds `embedded`.
Separated cmyk_jpeg(const Bytes& rgb, const Bytes& profile, const Bytes& embedded) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE cmyk = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    EXPECT_NE(cmyk, nullptr);
    cmsHTRANSFORM separate = cmsCreateTransform(srgb, TYPE_RGB_8, cmyk, TYPE_CMYK_8_REV, INTENT_RELATIVE_COLORIMETRIC,
                                                cmsFLAGS_BLACKPOINTCOMPENSATION);
    cmsHTRANSFORM show = cmsCreateTransform(cmyk, TYPE_CMYK_8_REV, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
                                            cmsFLAGS_BLACKPOINTCOMPENSATION);
    Bytes samples(64 * 64 * 4);
    Bytes on_screen(64 * 64 * 3);
    cmsDoTransform(separate, rgb.data(), samples.data(), 64 * 64);
    cmsDoTransform(show, samples.data(), on_screen.data(), 64 * 64);
    cmsDeleteTransform(show);
    cmsDeleteTransform(separate);
    cmsCloseProfile(cmyk);
    cmsCloseProfile(srgb);

    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long out_size = 0;
    jpeg_mem_dest(&info, &out, &out_size);
    info.image_width = 64;
    info.image_height = 64;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (!embedded.empty()) jpeg_write_icc_profile(&info, embedded.data(), static_cast<unsigned>(embedded.size()));
    while (info.next_scanline < 64) {
        JSAMPROW row = samples.data() + info.next_scanline * 64 * 4;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes file(out, out + out_size);
    std::free(out);
    return {std::move(file), std::move(on_screen)};
}

// Root mean square difference of the decoded picture from the original, in % of full scale.
double rmse_percent(const Bytes& rgb, const color::DecodedImage& decoded) {
    EXPECT_EQ(decoded.width, 64u);
    EXPECT_EQ(decoded.height, 64u);
    double sum = 0;
    for (std::size_t i = 0; i < 64 * 64; ++i) {
        for (int k = 0; k < 3; ++k) {
            const double d = double(rgb[i * 3 + k]) - double(decoded.bytes[i * 4 + k]);
            sum += d * d;
        }
    }
    return 100.0 * std::sqrt(sum / (64 * 64 * 3)) / 255.0;
}

TEST(CmykJpeg, ShownThroughItsOwnProfileOrTheDefaultOne) {
    const Bytes rgb = patches();
    // Separated for a press far from the default's, and saying so: only its own profile
    // shows it as the press would print it.
    const Bytes press = fixtures::read_bytes("/usr/share/color/icc/ghostscript/ps_cmyk.icc");
    const Bytes fallback = fixtures::read_bytes(color::cmyk::kDefaultCmykProfilePath);
    const Separated own = cmyk_jpeg(rgb, press, press);
    const Separated plain = cmyk_jpeg(rgb, fallback, {});
    struct Case {
        const char* name;
        const Separated& separated;
    } cases[] = {{"embedded profile", own}, {"no profile: the default", plain}};
    for (const Case& c : cases) {
        const auto decoded = decode_native(c.separated.file);
        ASSERT_TRUE(decoded.has_value()) << c.name;
        EXPECT_EQ(decoded->model, ColorModel::Cmyk) << c.name;
        EXPECT_FALSE(decoded->icc.has_value() && !decoded->icc->empty()) << c.name;  // the pixels are sRGB now
        // Within the JPEG's own loss of what its profile shows.
        EXPECT_LT(rmse_percent(c.separated.on_screen, decoded->image), 1.5) << c.name;
    }
    // The default press profile holds these colours: the file shows close to the original.
    EXPECT_LT(rmse_percent(rgb, decode_native(plain.file)->image), 3.5);
}

}  // namespace
}  // namespace folio_harbor::image_io
