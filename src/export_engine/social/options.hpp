#pragma once
// The one record that describes a social image export or preview: the format (carousel,
// mock-up or story, tagged by "kind", each with its own settings), the background colour,
// the cover switches, the logo and text watermark and the metadata every JPEG carries.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "export_engine/export_error.hpp"
#include "export_engine/metadata.hpp"
#include "export_engine/progress.hpp"
#include "export_engine/watermark_logo.hpp"
#include "json/record.hpp"

namespace folio_harbor::export_engine::social {

enum class CarouselFit : std::uint8_t { Fit, Fill };
enum class StoryBackground : std::uint8_t { Blur, Solid };
enum class MockupBackground : std::uint8_t { OffWhite, LightGray, Graphite, WarmBeige };

const json::EnumNames<CarouselFit>& json_enum(json::Tag<CarouselFit>);
const json::EnumNames<StoryBackground>& json_enum(json::Tag<StoryBackground>);
const json::EnumNames<MockupBackground>& json_enum(json::Tag<MockupBackground>);

struct CarouselFormat {
    std::uint8_t slices = 2;
    CarouselFit fit = CarouselFit::Fit;
    std::uint32_t margin_px = 0;
    bool logo_on_all_slices = false;
    friend bool operator==(const CarouselFormat&, const CarouselFormat&) = default;
};
struct MockupFormat {
    MockupBackground background = MockupBackground::OffWhite;
    bool contact_sheet = false;
    friend bool operator==(const MockupFormat&, const MockupFormat&) = default;
};
struct StoryFormat {
    StoryBackground background = StoryBackground::Blur;
    bool title = false;
    friend bool operator==(const StoryFormat&, const StoryFormat&) = default;
};
const json::Fields<CarouselFormat>& json_record(json::Tag<CarouselFormat>);
const json::Fields<MockupFormat>& json_record(json::Tag<MockupFormat>);
const json::Fields<StoryFormat>& json_record(json::Tag<StoryFormat>);

struct SocialFormat : std::variant<CarouselFormat, MockupFormat, StoryFormat> {
    using variant::variant;
};
const json::TaggedVariants<SocialFormat>& json_variant(json::Tag<SocialFormat>);

inline constexpr std::string_view kDefaultBackgroundHex = "#F2EFE9";
inline constexpr std::uint32_t kMaxMarginPx = 200;

struct SocialOptions {
    SocialFormat format;  // required
    std::string background_hex = std::string(kDefaultBackgroundHex);
    bool include_cover = false;
    bool cover_only = false;
    std::optional<watermark_logo::LogoWatermark> logo;
    std::optional<Watermark> watermark;
    ExportMetadata metadata;

    // The first failing check as "invalid_social_options"; changes nothing.
    [[nodiscard]] std::expected<void, ExportError> validate() const;
};
const json::Fields<SocialOptions>& json_record(json::Tag<SocialOptions>);

// The options as compact JSON in their fixed key order (the preview key hashes it): the
// format with its tag first, then the record's keys; metadata as copyrightNotice, creator.
[[nodiscard]] std::string options_key_json(const SocialOptions& options);

}  // namespace folio_harbor::export_engine::social
