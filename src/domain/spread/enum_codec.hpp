#pragma once

// JSON names of the spread enumerations. Each reads from its name or from an object whose
// single key is the name (value null, or also {} where the format allows it) and is
// written as the plain name.

#include "domain/spread/enums.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album {

const json::EnumNames<SpreadKind>& json_enum(json::Tag<SpreadKind>);
const json::EnumNames<BlendMode>& json_enum(json::Tag<BlendMode>);
const json::EnumNames<ImageFitMode>& json_enum(json::Tag<ImageFitMode>);
const json::EnumNames<FrameShape>& json_enum(json::Tag<FrameShape>);
const json::EnumNames<SlotRole>& json_enum(json::Tag<SlotRole>);
const json::EnumNames<SmartCropMode>& json_enum(json::Tag<SmartCropMode>);
const json::EnumNames<ToneFilterPreset>& json_enum(json::Tag<ToneFilterPreset>);
const json::EnumNames<TextAlign>& json_enum(json::Tag<TextAlign>);
const json::EnumNames<ShapeKind>& json_enum(json::Tag<ShapeKind>);
const json::EnumNames<AlbumInfoRole>& json_enum(json::Tag<AlbumInfoRole>);
const json::EnumNames<SpreadStyle>& json_enum(json::Tag<SpreadStyle>);
const json::EnumNames<PageSide>& json_enum(json::Tag<PageSide>);
const json::EnumNames<PageKind>& json_enum(json::Tag<PageKind>);

// The written name of a value, e.g. "soft_light".
template <class E>
std::string_view enum_name(E value) {
    return json_enum(json::Tag<E>{}).to_name(value);
}

}  // namespace folio_harbor::domain::album
