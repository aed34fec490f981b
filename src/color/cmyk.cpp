#include "color/cmyk.hpp"

#include <mutex>
#include <vector>

#include "platform/fs/read.hpp"

namespace folio_harbor::color::cmyk {
namespace {

// A CMYK profile Little CMS opens, or none.
lcms::Profile cmyk_profile(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return nullptr;
    auto profile = lcms::open(bytes);
    if (!profile || cmsGetColorSpace(profile->get()) != cmsSigCmykData) return nullptr;
    return std::move(*profile);
}

// The default profile's bytes, read once per process (empty when the file is missing).
std::span<const std::uint8_t> default_profile_bytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        auto read = platform::fs::read_file(kDefaultCmykProfilePath, {.cap = std::size_t(8) << 20});
        if (!read) return std::vector<std::uint8_t>();
        return std::vector<std::uint8_t>(read->begin(), read->end());
    }();
    return bytes;
}

}  // namespace

std::optional<CmykToSrgb> CmykToSrgb::create(std::span<const std::uint8_t> embedded, bool inverted) {
    lcms::silence_errors();
    lcms::Profile source = cmyk_profile(embedded);
    if (!source) source = cmyk_profile(default_profile_bytes());
    if (!source) return std::nullopt;
    lcms::Profile srgb(cmsCreate_sRGBProfile());
    if (!srgb) return std::nullopt;
    // Relative colorimetric with black point compensation: the photo's whites and blacks
    // land on the screen's, as an editor shows a CMYK file.
    cmsHTRANSFORM transform =
        cmsCreateTransform(source.get(), inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb.get(), TYPE_RGBA_8,
                           INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION);
    if (transform == nullptr) return std::nullopt;
    return CmykToSrgb(lcms::Transform(transform));
}

void CmykToSrgb::convert(const std::uint8_t* cmyk, std::uint8_t* rgba, std::size_t pixels) const {
    // The transform writes colour only; the alpha of every pixel is set first.
    for (std::size_t i = 0; i < pixels; ++i) rgba[i * 4 + 3] = 255;
    cmsDoTransform(transform_.get(), cmyk, rgba, static_cast<cmsUInt32Number>(pixels));
}

}  // namespace folio_harbor::color::cmyk
