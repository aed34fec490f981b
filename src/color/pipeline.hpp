#pragma once

// The output colour pipeline of a print export: sRGB working pixels and colours into the
// lab's output profile, and the profile bytes the print file carries.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "color/color_error.hpp"
#include "color/lcms_support.hpp"
#include "color/output_settings.hpp"

namespace folio_harbor::color {

namespace profiles {
class ProfileStore;
}

class OutputPipeline {
public:
    static constexpr std::size_t kChunkPixels = 65'536;

    // No settings, or `embed_working`: no transform, the working profile embedded, and the
    // store not consulted.
    [[nodiscard]] static std::expected<OutputPipeline, ColorError> create(BuiltInProfile working,
                                                                          const std::optional<OutputColorSpec>& spec,
                                                                          const profiles::ProfileStore& store);

    // Converts whole RGB triples in place (one or two trailing bytes stay) in chunks of
    // 65,536 pixels over the shared pool; does nothing without a transform.
    void transform_rgb8_in_place(std::span<std::uint8_t> pixels) const;

    // One colour of three floats in 0..1; unchanged without a transform.
    [[nodiscard]] std::array<float, 3> transform_float(std::array<float, 3> rgb) const;

    [[nodiscard]] bool converts() const { return rgb8_ != nullptr; }
    [[nodiscard]] const std::vector<std::uint8_t>& output_icc() const { return output_icc_; }
    [[nodiscard]] bool skip_embed() const { return skip_embed_; }

private:
    lcms::Transform rgb8_;
    lcms::Transform float_;
    std::vector<std::uint8_t> output_icc_;
    bool skip_embed_ = false;
};

// "sRGB IEC61966-2.1" for the built-in sRGB bytes, else the profile's description, else
// "Custom output profile".
[[nodiscard]] std::string profile_description(std::span<const std::uint8_t> icc);

// "#rgb", "#rrggbb" or "#rrggbbaa" (alpha not read), blanks around allowed; channels in 0..1.
[[nodiscard]] std::optional<std::array<float, 3>> parse_hex_rgb(std::string_view text);

}  // namespace folio_harbor::color
