#pragma once

// The output colour settings of a lab paper, as the export and proof commands receive them
// and the colour pipelines read them.

#include <optional>
#include <string>
#include <string_view>

namespace folio_harbor::color {

enum class BuiltInProfile { srgb, adobe_rgb, display_p3 };
enum class RenderIntent { perceptual, relative_colorimetric };
enum class IccHandling { convert_embed, convert_no_embed, embed_working };

struct ProfileRef {
    enum class Kind { built_in, catalog, user };
    Kind kind = Kind::built_in;
    BuiltInProfile id = BuiltInProfile::srgb;  // for built_in
    std::string sha256;                        // for catalog and user
};

struct OutputColorSpec {
    ProfileRef profile;
    RenderIntent intent = RenderIntent::perceptual;
    bool black_point_compensation = false;
    IccHandling handling = IccHandling::convert_embed;
};

[[nodiscard]] std::string_view to_string(BuiltInProfile value);
[[nodiscard]] std::string_view to_string(RenderIntent value);
[[nodiscard]] std::string_view to_string(IccHandling value);
[[nodiscard]] std::optional<BuiltInProfile> parse_builtin_profile(std::string_view text);
[[nodiscard]] std::optional<RenderIntent> parse_render_intent(std::string_view text);
[[nodiscard]] std::optional<IccHandling> parse_icc_handling(std::string_view text);

}  // namespace folio_harbor::color
