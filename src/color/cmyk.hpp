#pragma once

// CMYK photo samples to sRGB through a colour profile: the photo's own when it embeds a
// valid CMYK profile, else the computer's default CMYK profile (the printing-press profile
// the system's colour folder carries). Without either, the caller keeps its plain
// conversion.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "color/lcms_support.hpp"

namespace folio_harbor::color::cmyk {

// Where the default CMYK profile is read from (Debian's libgs-common).
inline constexpr const char* kDefaultCmykProfilePath = "/usr/share/color/icc/ghostscript/default_cmyk.icc";

class CmykToSrgb {
public:
    // `embedded` may be empty or hold a profile of another colour space (then the default
    // serves). `inverted`: samples stored as 255 - ink, as Adobe's JPEGs store them.
    [[nodiscard]] static std::optional<CmykToSrgb> create(std::span<const std::uint8_t> embedded, bool inverted);

    // Converts `pixels` CMYK samples into RGBA (alpha 255).
    void convert(const std::uint8_t* cmyk, std::uint8_t* rgba, std::size_t pixels) const;

private:
    explicit CmykToSrgb(lcms::Transform transform) : transform_(std::move(transform)) {}
    lcms::Transform transform_;
};

}  // namespace folio_harbor::color::cmyk
