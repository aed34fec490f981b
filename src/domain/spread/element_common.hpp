#pragma once

// The frame and properties every element of a spread or the cover carries, and the
// field rules they share in each element's record.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include "domain/spread/effects.hpp"
#include "domain/spread/enum_codec.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album {

struct ElementCommon {
    // The frame.
    std::string id;
    double x_mm = 0.0;
    double y_mm = 0.0;
    double width_mm = 0.0;
    double height_mm = 0.0;
    double rotation_deg = 0.0;
    std::int32_t z_index = 0;
    bool locked = false;
    double opacity = 1.0;
    std::optional<ElementLayoutMeta> layout_meta;
    // The properties written after the element's own keys.
    bool visible = true;
    std::optional<std::string> group_id;
    BlendMode blend_mode = BlendMode::Normal;
    std::optional<DropShadowSpec> shadow;
    std::optional<std::string> name;

    friend bool operator==(const ElementCommon&, const ElementCommon&) = default;
};

namespace element_fields {

// The keys every element starts with, id to layoutMeta.
template <class E>
auto frame() {
    using C = ElementCommon;
    return std::make_tuple(
        json::field<E, std::string>("id", &C::id), json::field<E, double>("xMm", &C::x_mm),
        json::field<E, double>("yMm", &C::y_mm), json::field<E, double>("widthMm", &C::width_mm),
        json::field<E, double>("heightMm", &C::height_mm), json::field<E, double>("rotationDeg", &C::rotation_deg),
        json::field<E, std::int32_t>("zIndex", &C::z_index), json::field<E, bool>("locked", &C::locked),
        json::field<E, double>("opacity", &C::opacity),
        json::field<E, std::optional<ElementLayoutMeta>>("layoutMeta", &C::layout_meta).omit_when_none());
}

// The keys every element writes after its own, visible to name.
template <class E>
auto properties() {
    using C = ElementCommon;
    return std::make_tuple(json::field_with_default<E, bool>("visible", &C::visible, true),
                           json::optional_field<E, std::optional<std::string>>("groupId", &C::group_id),
                           json::field_with_default<E, BlendMode>("blendMode", &C::blend_mode, BlendMode::Normal),
                           json::optional_field<E, std::optional<DropShadowSpec>>("shadow", &C::shadow),
                           json::optional_field<E, std::optional<std::string>>("name", &C::name).omit_when_none());
}

// One field table from tuples of fields, in their order.
template <class E, class... Parts>
json::Fields<E> record(std::string struct_name, Parts&&... parts) {
    return std::apply([&](auto&&... specs) { return json::Fields<E>(std::move(struct_name), std::move(specs)...); },
                      std::tuple_cat(std::forward<Parts>(parts)...));
}

}  // namespace element_fields

}  // namespace folio_harbor::domain::album
