/*
 * Turns an album into finished JPEG files for sharing, or into small in-memory previews of its
 * first item. Both entry points validate the options, build the item list, check that its photos
 * resolve, settle whether the logo can be used and then call render_outputs, so a preview is drawn
 * by the same code as the export. The export writes each item's images before it renders the next,
 * so files appear on disk as the run advances. Failures travel back as ExportError values, while
 * logo problems only add a warning key and cancelling gives a normal summary.
 */
#include "export_engine/social/export.hpp"

#include <chrono>
#include <system_error>
#include <variant>

#include <fmt/format.h>

#include "export_engine/file_name.hpp"
#include "export_engine/social/carousel.hpp"
#include "export_engine/social/mockup.hpp"
#include "export_engine/social/story.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/target_path.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::export_engine::social {

namespace {

using domain::album::Album;

std::expected<void, ExportError> check_photo(const std::optional<std::string>& photo_id,
                                             const compose::AssetContext& assets) {
    // A frame with no photo, whether the id is absent or an empty string, passes the check; only
    // an id that is set and has no resolved path is an error.
    if (!photo_id || photo_id->empty()) return {};
    if (!assets.resolved_path(*photo_id)) {
        return std::unexpected(ExportError::rasterize(rasterizer::RasterizeError::missing_asset(*photo_id)));
    }
    return {};
}

// Stops at the first unresolved photo, elements before background. Elements and backgrounds of
// other kinds refer to no photo here and pass. The background is a pointer because a cover may
// have none, while a spread always passes its own.
std::expected<void, ExportError> check_surface(const std::vector<domain::album::SpreadElement>& elements,
                                               const domain::album::SpreadBackground* background,
                                               const compose::AssetContext& assets) {
    for (const auto& element : elements) {
        if (const auto* image = std::get_if<domain::album::ImageElement>(&element)) {
            if (auto ok = check_photo(image->photo_id, assets); !ok) return ok;
        }
    }
    if (background != nullptr) {
        if (const auto* image = std::get_if<domain::album::ImageBackground>(background)) {
            return check_photo(image->photo_id, assets);
        }
    }
    return {};
}

std::expected<std::vector<std::uint8_t>, ExportError> encoded(const compose::Raster& raster,
                                                              const ExportMetadata& metadata) {
    return compose::encode_jpeg(raster, metadata);
}

std::expected<void, ExportError> write_jpeg(const std::filesystem::path& path, const compose::Raster& raster,
                                            const ExportMetadata& metadata) {
    std::error_code ec;
    // Needed even though export_social has already made the share folder, because carousel images
    // go one level deeper, into a folder per item. A folder that already exists is not an error.
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return std::unexpected(ExportError::io_text(ec.message()));
    // Encoding comes before the write, so an encoding failure leaves whatever is at the path
    // untouched.
    auto bytes = encoded(raster, metadata);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto written = platform::fs::atomic_write_bytes(path, std::span<const std::uint8_t>(*bytes),
                                                    platform::fs::AtomicWriteOptions{.mode = 0644});
    if (!written) return std::unexpected(ExportError::io(written.error()));
    return {};
}

// With cover_only set, neither the scope nor include_cover is consulted. On success the list has
// at least one item, which preview_social relies on when it takes the front.
std::expected<std::vector<SocialItem>, ExportError> run_items(const Album& album, const SocialOptions& options,
                                                              const ExportScope& scope) {
    if (options.cover_only) {
        if (!album.cover) return std::unexpected(ExportError::cover_missing());
        return std::vector<SocialItem>{SocialItem::cover()};
    }
    return social_items(album, scope, options.include_cover);
}

}  // namespace

const json::Fields<SocialSummary>& json_record(json::Tag<SocialSummary>) {
    using S = SocialSummary;
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid. The quoted names are the JSON keys, so renaming one changes the
    // output its readers see.
    static const json::Fields<S> fields{
        "SocialSummary",
        json::field("files", &S::files),
        json::field("spreadCount", &S::spread_count),
        json::field("elapsedMs", &S::elapsed_ms),
        json::field("cancelled", &S::cancelled),
        json::field("warnings", &S::warnings),
    };
    return fields;
}

// The cover, if asked for, comes first and the spreads follow in the order the scope resolves
// them. That order decides the rendering order, the order of the summary's files and which item a
// preview shows.
std::expected<std::vector<SocialItem>, ExportError> social_items(const Album& album, const ExportScope& scope,
                                                                 bool include_cover) {
    std::vector<SocialItem> items;
    if (include_cover) {
        if (!album.cover) return std::unexpected(ExportError::cover_missing());
        items.push_back(SocialItem::cover());
    }
    auto indexes = scope.resolve(album);
    if (!indexes) return std::unexpected(std::move(indexes.error()));
    for (std::size_t index : *indexes) items.push_back(SocialItem::spread_at(index));
    // Reached only when include_cover is off and the scope resolves to no spreads; a cover alone
    // is enough to share.
    if (items.empty()) return std::unexpected(ExportError::invalid_scope("nothing to share"));
    return items;
}

std::expected<void, ExportError> ensure_assets_available(const Album& album, const std::vector<SocialItem>& items,
                                                         const compose::AssetContext& assets) {
    for (const SocialItem& item : items) {
        if (item.is_cover()) {
            if (!album.cover) return std::unexpected(ExportError::cover_missing());
            const auto* background = album.cover->background ? &*album.cover->background : nullptr;
            if (auto ok = check_surface(album.cover->elements, background, assets); !ok) return ok;
            continue;
        }
        // This bound check has to precede the indexing below, since items come from the caller and
        // may not match this album.
        if (*item.spread >= album.spreads.size()) {
            return std::unexpected(ExportError::invalid_spread_index(*item.spread));
        }
        const auto& spread = album.spreads[*item.spread];
        if (auto ok = check_surface(spread.elements, &spread.background, assets); !ok) return ok;
    }
    return {};
}

// A logo that can't be used never fails the run: the result is none and one warning key is added.
// Callers must stamp with the returned value, not with options.logo, or the bad logo would turn up
// again as a stamping error.
std::optional<watermark_logo::LogoWatermark> usable_logo(const std::optional<watermark_logo::LogoWatermark>& logo,
                                                         std::vector<std::string>& warnings) {
    // No logo or a blank path means none was wanted, so no warning is given.
    if (!logo || text::trim_white_space(logo->image_path).empty()) return std::nullopt;
    std::error_code ec;
    const auto status = std::filesystem::status(logo->image_path, ec);
    if (ec || !std::filesystem::is_regular_file(status)) {
        warnings.emplace_back(kLogoMissing);
        return std::nullopt;
    }
    // A trial stamp on a throwaway 8 by 8 opaque white picture (256 bytes of RGBA) shows whether
    // the logo can be applied before any real image is rendered. The probe's pixels are then
    // discarded.
    std::vector<std::uint8_t> probe(8 * 8 * 4, 255);
    if (!watermark_logo::apply_logo_watermark(probe, 8, 8, *logo)) {
        warnings.emplace_back(kLogoUnreadable);
        return std::nullopt;
    }
    return logo;
}

// Gives the images of one item in file order: the slides of a carousel, or exactly one picture for
// a mockup or story. Stamping is the last step, so the marks lie on top of the finished layout.
// The logo passed in should already have gone through usable_logo.
std::expected<std::vector<compose::Raster>, ExportError> render_outputs(
    const Album& album, SocialItem item, const SocialOptions& options,
    const std::optional<watermark_logo::LogoWatermark>& logo, const compose::AssetContext& assets) {
    // Parsed before the format is looked at, so unreadable colour text fails a mockup too,
    // although a mockup is drawn with its own background setting.
    auto colour = compose::parse_hex(options.background_hex);
    if (!colour) return std::unexpected(std::move(colour.error()));
    std::vector<compose::Raster> out;
    if (const auto* carousel = std::get_if<CarouselFormat>(&options.format)) {
        // The cover is a single panel and is never cut, whatever slice count the options hold.
        const std::uint8_t slices = item.is_cover() ? 1 : carousel->slices;
        auto slides = carousel::render_carousel(album, item, slices, carousel->fit == CarouselFit::Fill,
                                                carousel->margin_px, *colour, assets);
        if (!slides) return std::unexpected(std::move(slides.error()));
        for (std::size_t i = 0; i < slides->size(); ++i) {
            // With logo_on_all_slices off, only the last slide carries the logo: of three slides,
            // i = 2 gets it and 0 and 1 don't. The text watermark goes on every slide either way.
            const bool with_logo = logo && (carousel->logo_on_all_slices || i + 1 == slides->size());
            auto stamped = compose::stamp((*slides)[i], with_logo ? logo : std::nullopt, options.watermark);
            if (!stamped) return std::unexpected(std::move(stamped.error()));
        }
        return std::move(*slides);
    }
    // A starting value only; both branches below replace it. The error type is used because a
    // default-constructed expected would count as a success holding an empty picture.
    std::expected<compose::Raster, ExportError> one = std::unexpected(ExportError::cover_missing());
    if (const auto* mock = std::get_if<MockupFormat>(&options.format)) {
        one = mockup::render_mockup(album, item, mock->background, assets);
    } else {
        const auto& story_format = std::get<StoryFormat>(options.format);
        const std::optional<std::string> title =
            story_format.title ? std::optional<std::string>(album.settings.name) : std::nullopt;
        one = story::render_story(album, item, story_format.background, *colour, title, assets);
    }
    if (!one) return std::unexpected(std::move(one.error()));
    if (auto stamped = compose::stamp(*one, logo, options.watermark); !stamped) {
        return std::unexpected(std::move(stamped.error()));
    }
    out.push_back(std::move(*one));
    return out;
}

std::string base_name(SocialItem item) {
    if (item.is_cover()) return "cover";
    // The stored index is zero-based and the name one-based: index 0 gives spread_01, index 11
    // spread_12 and index 99 spread_100.
    return fmt::format("spread_{:02}", *item.spread + 1);
}

// For the spread at index 4 and a count of 3, a carousel gives carousel_spread_05/01.jpg to
// 03.jpg, while a mockup gives the single file mockup_spread_05.jpg. Outside a carousel the count
// is ignored, which fits the one picture render_outputs returns.
std::vector<std::filesystem::path> output_paths(const std::filesystem::path& folder, const SocialFormat& format,
                                                SocialItem item, std::size_t count) {
    const std::string base = base_name(item);
    if (std::holds_alternative<CarouselFormat>(format)) {
        std::vector<std::filesystem::path> paths;
        for (std::size_t i = 1; i <= count; ++i)
            paths.push_back(folder / ("carousel_" + base) / fmt::format("{:02}.jpg", i));
        return paths;
    }
    const char* prefix = std::holds_alternative<MockupFormat>(format) ? "mockup_" : "story_";
    return {folder / (prefix + base + ".jpg")};
}

std::filesystem::path share_folder(const std::filesystem::path& output_dir, const Album& album) {
    return output_dir / platform::fs::fitted_name(file_name::slugify(album.settings.name), "_share");
}

// An error at any point returns no summary, but files written before it stay in the folder. A
// cancel is a success with the flag set, so callers must look at `cancelled` and not only at
// whether a value came back.
std::expected<SocialSummary, ExportError> export_social(const Album& album, const std::filesystem::path& output_dir,
                                                        const SocialOptions& options, const ExportScope& scope,
                                                        const compose::AssetContext& assets,
                                                        const ProgressSink& progress,
                                                        const std::function<bool()>& is_cancelled) {
    if (auto valid = options.validate(); !valid) return std::unexpected(std::move(valid.error()));
    auto items = run_items(album, options, scope);
    if (!items) return std::unexpected(std::move(items.error()));
    // All items are checked before the folder is made or anything is rendered, so a missing photo
    // in the last spread stops the run before it has written a file.
    if (auto ok = ensure_assets_available(album, *items, assets); !ok) return std::unexpected(std::move(ok.error()));
    SocialSummary summary;
    const auto logo = usable_logo(options.logo, summary.warnings);
    const std::filesystem::path folder = share_folder(output_dir, album);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return std::unexpected(ExportError::io_text(ec.message()));

    const auto* mock = std::get_if<MockupFormat>(&options.format);
    const bool sheet = mock != nullptr && mock->contact_sheet;
    // The contact sheet counts as one more step. Three mockups with a sheet report 0 of 4 up to 3
    // of 4 during the loop, and 4 of 4 once the sheet is written.
    const auto total = static_cast<std::uint32_t>(items->size() + (sheet ? 1 : 0));
    // Set before the loop, so after a cancel it still tells how many items were planned, not how
    // many were finished.
    summary.spread_count = static_cast<std::uint32_t>(items->size());
    const auto started = std::chrono::steady_clock::now();
    auto send = [&](std::uint32_t completed, std::string_view stage, std::string_view label) {
        if (progress) progress(ExportProgress::make(completed, total, stage, label));
    };
    auto cancelled = [&] { return is_cancelled && is_cancelled(); };
    std::uint32_t completed = 0;
    for (const SocialItem& item : *items) {
        if (cancelled()) {
            summary.cancelled = true;
            break;
        }
        const std::string base = base_name(item);
        send(completed, "rendering", base);
        auto rasters = render_outputs(album, item, options, logo, assets);
        if (!rasters) return std::unexpected(std::move(rasters.error()));
        // The paths are built from the number of rasters actually returned, so paths[i] exists for
        // each i in the loop below.
        const auto paths = output_paths(folder, options.format, item, rasters->size());
        for (std::size_t i = 0; i < rasters->size(); ++i) {
            if (auto wrote = write_jpeg(paths[i], (*rasters)[i], options.metadata); !wrote) {
                return std::unexpected(std::move(wrote.error()));
            }
            (*rasters)[i].pixels = {};
            summary.files.push_back(paths[i].string());
        }
        // Progress counts items, not files: a carousel item moves it by one step however many
        // slides it wrote.
        ++completed;
        send(completed, "encoded", base);
    }
    if (sheet && !summary.cancelled) {
        // The cancel callback is handed on because the sheet covers all the items in one call,
        // during which the loop's own check no longer runs.
        auto drawn = mockup::render_contact_sheet(album, *items, mock->background, assets, cancelled);
        // A cancel inside the sheet arrives as an error and is turned back into the flag here, so
        // the caller still gets the list of mockups already written. Other errors end the run.
        if (!drawn && drawn.error().is_cancelled()) {
            summary.cancelled = true;
        } else if (!drawn) {
            return std::unexpected(std::move(drawn.error()));
        } else {
            if (auto stamped = compose::stamp(*drawn, logo, options.watermark); !stamped) {
                return std::unexpected(std::move(stamped.error()));
            }
            const std::filesystem::path path = folder / "mockup_contact_sheet.jpg";
            if (auto wrote = write_jpeg(path, *drawn, options.metadata); !wrote) {
                return std::unexpected(std::move(wrote.error()));
            }
            summary.files.push_back(path.string());
            send(total, "encoded", "contact sheet");
        }
    }
    const auto elapsed = std::chrono::steady_clock::now() - started;
    summary.elapsed_ms =
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    return summary;
}

std::expected<SocialPreviewImages, ExportError> preview_social(const Album& album, const SocialOptions& options,
                                                               const ExportScope& scope,
                                                               const compose::AssetContext& assets) {
    if (auto valid = options.validate(); !valid) return std::unexpected(std::move(valid.error()));
    auto items = run_items(album, options, scope);
    if (!items) return std::unexpected(std::move(items.error()));
    // Only the first item is checked and drawn, so a photo missing from a later spread doesn't
    // block the preview, though it would stop the export.
    const std::vector<SocialItem> first{items->front()};
    if (auto ok = ensure_assets_available(album, first, assets); !ok) return std::unexpected(std::move(ok.error()));
    SocialPreviewImages out;
    const auto logo = usable_logo(options.logo, out.warnings);
    auto rasters = render_outputs(album, first.front(), options, logo, assets);
    if (!rasters) return std::unexpected(std::move(rasters.error()));
    for (compose::Raster& raster : *rasters) {
        // Shrinking comes after stamping, so the logo and watermark keep the proportions they have
        // in the exported picture.
        auto small = compose::downscale(raster, kPreviewEdge);
        if (!small) return std::unexpected(std::move(small.error()));
        raster.pixels = {};
        out.images.push_back(std::move(*small));
    }
    return out;
}

}  // namespace folio_harbor::export_engine::social
