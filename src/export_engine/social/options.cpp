/*
 * Describes the social options to the JSON layer, checks their limits and builds the text that
 * identifies a set of options. Each json_ function returns a reference to a table built on its
 * first call and kept until the program ends. options_key_json relies on these tables through
 * json::to_value, so a changed name or default here can also change the key text.
 */
#include "export_engine/social/options.hpp"

#include <fmt/format.h>

#include "export_engine/social/compose.hpp"
#include "json/write.hpp"

namespace folio_harbor::export_engine::social {

using json::field_with_default;

// These strings are the JSON spelling of the enumerators. Renaming one makes JSON written earlier
// unreadable under the old name, while renaming the enumerator itself has no such effect.
const json::EnumNames<CarouselFit>& json_enum(json::Tag<CarouselFit>) {
    static const json::EnumNames<CarouselFit> names{"CarouselFit",
                                                    {{CarouselFit::Fit, "fit"}, {CarouselFit::Fill, "fill"}}};
    return names;
}

const json::EnumNames<StoryBackground>& json_enum(json::Tag<StoryBackground>) {
    static const json::EnumNames<StoryBackground> names{
        "StoryBackground", {{StoryBackground::Blur, "blur"}, {StoryBackground::Solid, "solid"}}};
    return names;
}

const json::EnumNames<MockupBackground>& json_enum(json::Tag<MockupBackground>) {
    static const json::EnumNames<MockupBackground> names{"MockupBackground",
                                                         {{MockupBackground::OffWhite, "off_white"},
                                                          {MockupBackground::LightGray, "light_gray"},
                                                          {MockupBackground::Graphite, "graphite"},
                                                          {MockupBackground::WarmBeige, "warm_beige"}}};
    return names;
}

// The defaults repeat the member initialisers of CarouselFormat. The two have to change together,
// or a record built in code and one read from JSON with keys left out would differ.
const json::Fields<CarouselFormat>& json_record(json::Tag<CarouselFormat>) {
    using F = CarouselFormat;
    static const json::Fields<F> fields{
        "CarouselFormat",
        field_with_default("slices", &F::slices, std::uint8_t{2}),
        field_with_default("fit", &F::fit, CarouselFit::Fit),
        field_with_default("marginPx", &F::margin_px, std::uint32_t{0}),
        field_with_default("logoOnAllSlices", &F::logo_on_all_slices, false),
    };
    return fields;
}

const json::Fields<MockupFormat>& json_record(json::Tag<MockupFormat>) {
    using F = MockupFormat;
    static const json::Fields<F> fields{
        "MockupFormat",
        field_with_default("background", &F::background, MockupBackground::OffWhite),
        field_with_default("contactSheet", &F::contact_sheet, false),
    };
    return fields;
}

const json::Fields<StoryFormat>& json_record(json::Tag<StoryFormat>) {
    using F = StoryFormat;
    static const json::Fields<F> fields{
        "StoryFormat",
        field_with_default("background", &F::background, StoryBackground::Blur),
        field_with_default("title", &F::title, false),
    };
    return fields;
}

// The names carry no type, so they belong to the variant's alternatives by position: carousel,
// mock-up, story. Reordering the alternatives without reordering this list would swap the tags.
const json::TaggedVariants<SocialFormat>& json_variant(json::Tag<SocialFormat>) {
    static const json::TaggedVariants<SocialFormat> variants{"SocialFormat", "kind", {"carousel", "mockup", "story"}};
    return variants;
}

// Only the format has to be given. An unset logo or watermark is left out of the written object,
// which options_key_json makes up for.
const json::Fields<SocialOptions>& json_record(json::Tag<SocialOptions>) {
    using O = SocialOptions;
    static const json::Fields<O> fields{
        "SocialOptions",
        json::field("format", &O::format),
        field_with_default("backgroundHex", &O::background_hex, std::string(kDefaultBackgroundHex)),
        field_with_default("includeCover", &O::include_cover, false),
        field_with_default("coverOnly", &O::cover_only, false),
        json::optional_field("logo", &O::logo),
        json::optional_field("watermark", &O::watermark),
        field_with_default("metadata", &O::metadata),
    };
    return fields;
}

// Stops at the first failure. The background colour is checked for every format, even one that
// does not paint with it; the numeric limits apply to a carousel alone.
std::expected<void, ExportError> SocialOptions::validate() const {
    if (auto colour = compose::parse_hex(background_hex); !colour) return std::unexpected(std::move(colour.error()));
    const auto* carousel = std::get_if<CarouselFormat>(&format);
    if (carousel == nullptr) return {};
    // 2 and 3 pass, 1 and 4 fail.
    if (carousel->slices < 2 || carousel->slices > 3) {
        return std::unexpected(
            ExportError::invalid_social_options(fmt::format("slices {} (allowed 2\u20133)", carousel->slices)));
    }
    // The limit itself is allowed, so 200 passes and 201 fails. The value is unsigned and needs no
    // lower check.
    if (carousel->margin_px > kMaxMarginPx) {
        return std::unexpected(ExportError::invalid_social_options(
            fmt::format("margin {} px (max {})", carousel->margin_px, kMaxMarginPx)));
    }
    return {};
}

// Serialises through the normal tables, then evens out the parts whose shape could vary, so that
// equal options give equal text.
std::string options_key_json(const SocialOptions& options) {
    json::Value value = json::to_value(options);
    json::Object* object = value.as_object();
    json::Value metadata(
        json::Object{{"copyrightNotice", options.metadata.copyright_notice}, {"creator", options.metadata.creator}});
    // Replaces whatever the metadata's own table wrote with exactly these two members, so the key
    // does not depend on how that record is serialised elsewhere.
    object->insert_or_assign("metadata", std::move(metadata));
    // Absent settings are written as null so that every key is present.
    if (object->find("logo") == nullptr) object->insert_or_assign("logo", json::Value());
    if (object->find("watermark") == nullptr) object->insert_or_assign("watermark", json::Value());
    json::Object ordered;
    // Copying into a fresh object sets the order of the keys. A key missing from this list is
    // dropped, so a new member of SocialOptions must be added here as well; otherwise two options
    // that differ only in it would share one key.
    for (const char* key : {"format", "backgroundHex", "includeCover", "coverOnly", "logo", "watermark", "metadata"}) {
        const json::Value* member = object->find(key);
        ordered.insert_or_assign(key, member != nullptr ? *member : json::Value());
    }
    return json::write_compact(json::Value(std::move(ordered)));
}

}  // namespace folio_harbor::export_engine::social
