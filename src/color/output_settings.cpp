#include "color/output_settings.hpp"

#include <array>
#include <utility>

namespace folio_harbor::color {
namespace {

template <typename E, std::size_t N>
std::optional<E> find(const std::array<std::pair<E, std::string_view>, N>& table, std::string_view text) {
    for (const auto& [value, name] : table)
        if (name == text) return value;
    return std::nullopt;
}

template <typename E, std::size_t N>
std::string_view name_of(const std::array<std::pair<E, std::string_view>, N>& table, E value) {
    for (const auto& [v, name] : table)
        if (v == value) return name;
    return {};
}

constexpr std::array<std::pair<BuiltInProfile, std::string_view>, 3> kBuiltIn{{
    {BuiltInProfile::srgb, "srgb"},
    {BuiltInProfile::adobe_rgb, "adobe_rgb"},
    {BuiltInProfile::display_p3, "display_p3"},
}};
constexpr std::array<std::pair<RenderIntent, std::string_view>, 2> kIntent{{
    {RenderIntent::perceptual, "perceptual"},
    {RenderIntent::relative_colorimetric, "relative_colorimetric"},
}};
constexpr std::array<std::pair<IccHandling, std::string_view>, 3> kHandling{{
    {IccHandling::convert_embed, "convert_embed"},
    {IccHandling::convert_no_embed, "convert_no_embed"},
    {IccHandling::embed_working, "embed_working"},
}};

}  // namespace

std::string_view to_string(BuiltInProfile value) { return name_of(kBuiltIn, value); }
std::string_view to_string(RenderIntent value) { return name_of(kIntent, value); }
std::string_view to_string(IccHandling value) { return name_of(kHandling, value); }
std::optional<BuiltInProfile> parse_builtin_profile(std::string_view text) { return find(kBuiltIn, text); }
std::optional<RenderIntent> parse_render_intent(std::string_view text) { return find(kIntent, text); }
std::optional<IccHandling> parse_icc_handling(std::string_view text) { return find(kHandling, text); }

}  // namespace folio_harbor::color
