#pragma once

// The output colour settings of a lab paper, as the export and proof commands receive them
// and the colour pipelines read them. Lab catalogs use these same types for their papers and
// resolved lab settings.
//
// JSON: the enumerations are their lower-case names. A ProfileRef is one object tagged by
// `kind` ("built_in" with `id`, "catalog" or "user" with `sha256`), the tag anywhere and other
// keys ignored when read, the tag first when written. OutputColorSpec reads its four keys
// (all required, others ignored) and writes compact text in the order profile, intent,
// blackPointCompensation, handling: that text is part of the soft-proof cache key, so its
// bytes must not change.

#include <optional>
#include <string>
#include <string_view>

#include "json/record.hpp"

namespace folio_harbor::color {

enum class BuiltInProfile { srgb, adobe_rgb, display_p3 };
enum class RenderIntent { perceptual, relative_colorimetric };
enum class IccHandling { convert_embed, convert_no_embed, embed_working };

struct ProfileRef {
    enum class Kind { built_in, catalog, user };
    Kind kind = Kind::built_in;
    BuiltInProfile id = BuiltInProfile::srgb;  // for built_in
    std::string sha256;                        // for catalog and user

    friend bool operator==(const ProfileRef&, const ProfileRef&) = default;
};

struct OutputColorSpec {
    ProfileRef profile;
    RenderIntent intent = RenderIntent::perceptual;
    bool black_point_compensation = false;
    IccHandling handling = IccHandling::convert_embed;

    friend bool operator==(const OutputColorSpec&, const OutputColorSpec&) = default;
};

[[nodiscard]] std::string_view to_string(BuiltInProfile value);
[[nodiscard]] std::string_view to_string(RenderIntent value);
[[nodiscard]] std::string_view to_string(IccHandling value);
[[nodiscard]] std::optional<BuiltInProfile> parse_builtin_profile(std::string_view text);
[[nodiscard]] std::optional<RenderIntent> parse_render_intent(std::string_view text);
[[nodiscard]] std::optional<IccHandling> parse_icc_handling(std::string_view text);

const json::EnumNames<BuiltInProfile>& json_enum(json::Tag<BuiltInProfile>);
const json::EnumNames<RenderIntent>& json_enum(json::Tag<RenderIntent>);
const json::EnumNames<IccHandling>& json_enum(json::Tag<IccHandling>);
bool json_read(json::Reader& r, ProfileRef& out);
void json_write(json::Writer& w, const ProfileRef& ref);
const json::Fields<OutputColorSpec>& json_record(json::Tag<OutputColorSpec>);

}  // namespace folio_harbor::color
