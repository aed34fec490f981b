/*
 * Builds a layered document from several renders of the same surface: one of the whole for the
 * merged picture, one without its elements for the background, and one per element for its own
 * layers. build_psd_document checks its input first, then fills doc.layers from the bottom up: the
 * background, the elements by rising z-index through Folders, and the watermark last.
 * export_surface passes the finished document to write_psd_file, and export_spreads_psd repeats
 * that for the spreads of a scope. Render errors become ExportError on the way, with a cancel kept
 * apart from a failure.
 */
#include "export_engine/psd/psd_export.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>

#include <fmt/format.h>

#include "color/builtin.hpp"
#include "color/flatten.hpp"
#include "export_engine/file_name.hpp"
#include "export_engine/jpeg_export.hpp"
#include "export_engine/psd/writer.hpp"
#include "platform/fs/target_path.hpp"
#include "preferences/file_name_template.hpp"
#include "preflight/cover_canvas.hpp"
#include "rasterizer/element_layers.hpp"
#include "rasterizer/spread.hpp"
#include "rasterizer/text/watermark.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::export_engine::psd {

namespace {

using domain::album::Album;
using domain::album::SpreadElement;
using json::field_with_default;

// Rounds to the nearest step after clamping, so 0.5 gives 127.5 and then 128, and an opacity of
// 1.2 gives 255.
std::uint8_t opacity_byte(double opacity) { return std::uint8_t(std::lround(std::clamp(opacity, 0.0, 1.0) * 255)); }

// Right and bottom are exclusive edges. The sums are unsigned and wrap, so an origin that was
// negative before its conversion still gives the right edge: left -10 with width 30 ends at 20.
PsdRect rect_of(std::uint32_t left, std::uint32_t top, std::uint32_t width, std::uint32_t height) {
    return PsdRect{std::int32_t(left), std::int32_t(top), std::int32_t(left + width), std::int32_t(top + height)};
}

// Keeps a cancel distinguishable, because export_spreads_psd asks is_cancelled() to tell a stopped
// export from a failed one.
ExportError render_error(const rasterizer::RasterizeError& error) {
    if (error.kind() == rasterizer::RasterizeError::Kind::Cancelled) return ExportError::cancelled();
    return ExportError::rasterize(error);
}

// The merged picture of the surface as straight RGBA.
std::expected<rasterizer::RasterizedSpread, rasterizer::RasterizeError> render_surface(
    const Album& album, const PsdSurface& surface, std::uint32_t dpi, const preflight::assets::AssetIndex& assets,
    const std::atomic<bool>* cancel) {
    const rasterizer::RenderOptions render;
    if (const auto* index = std::get_if<std::size_t>(&surface))
        return rasterizer::rasterize_spread(album, *index, dpi, assets, render, cancel);
    // The cover result is repacked as a RasterizedSpread, so the caller handles both kinds of
    // surface with one type. The pixels are moved, not copied.
    auto cover = rasterizer::rasterize_cover(album, dpi, assets, render, cancel);
    if (!cover) return std::unexpected(std::move(cover.error()));
    return rasterizer::RasterizedSpread{std::move(cover->pixels), cover->frame, cover->width, cover->height,
                                        cover->dpi};
}

// Picks the name for an element that has none of its own: the photo's file stem, the first line of
// a text, or a label with `place`, the element's 1-based position in the stacking order. An image
// whose photo is unset or unresolved falls through to the label too.
std::string default_name(const SpreadElement& element, const PsdLabels& labels,
                         const preflight::assets::AssetIndex& assets, std::size_t place) {
    if (const auto* image = std::get_if<domain::album::ImageElement>(&element)) {
        if (image->photo_id) {
            if (auto path = assets.resolved_path(*image->photo_id); path && !path->stem().empty())
                return text::utf8_lossy(path->stem().native());
        }
        return fmt::format("{} {}", labels.image, place);
    }
    if (const auto* text_element = std::get_if<domain::album::TextElement>(&element)) {
        // Only the text before the first line feed counts, so content that begins with an empty
        // line gets the label. The carriage return of a CRLF ending is dropped as well, to keep it
        // out of the layer name.
        std::string_view line = text_element->content;
        if (const auto end = line.find('\n'); end != std::string_view::npos) {
            line = line.substr(0, end);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        }
        // The cut counts code points, not bytes, so a multi-byte character is never split. White
        // space decides only whether the label is used; the returned text keeps its own spaces.
        const std::string_view cut = text::truncate_code_points(line, 32);
        if (text::trim_white_space(cut).empty()) return fmt::format("{} {}", labels.text, place);
        return std::string(cut);
    }
    return fmt::format("{} {}", labels.shape, place);
}

// The properties shared by the element kinds, gathered so that the layer loop needs no visit of
// its own. `group` and `photo` point into the element itself, so a Common must not outlive the
// album it was read from; `photo` stays null for anything but an image.
struct Common {
    std::string name;
    bool visible = true;
    bool locked = false;
    PsdBlend blend = PsdBlend::Normal;
    std::uint8_t opacity = 255;
    const std::optional<std::string>* group = nullptr;
    const std::optional<std::string>* photo = nullptr;
};

Common common_of(const SpreadElement& element, std::string fallback) {
    return std::visit(
        [&fallback](const auto& e) {
            Common c;
            c.name = std::move(fallback);
            // A name of nothing but white space counts as no name, and the fallback stays.
            if (e.name) {
                const std::string_view trimmed = text::trim_white_space(*e.name);
                if (!trimmed.empty()) c.name = std::string(trimmed);
            }
            c.visible = e.visible;
            c.locked = e.locked;
            // The blend mode is carried over by its number, so the album's enumerators and those
            // of PsdBlend have to keep the same order. The writer then uses that number as an
            // index into its key table.
            c.blend = PsdBlend(std::uint8_t(e.blend_mode));
            c.opacity = opacity_byte(e.opacity);
            c.group = &e.group_id;
            if constexpr (std::is_same_v<std::decay_t<decltype(e)>, domain::album::ImageElement>) c.photo = &e.photo_id;
            return c;
        },
        element);
}

// Neither the index nor the cover is checked here; build_psd_document has refused a bad surface
// before it calls this.
const std::vector<SpreadElement>& surface_elements(const Album& album, const PsdSurface& surface) {
    if (const auto* index = std::get_if<std::size_t>(&surface)) return album.spreads[*index].elements;
    return album.cover->elements;
}

// Hands the collector positions in millimetres together with the canvas origin and the dpi, the
// same frame the merged render used, so the guides refer to the picture that is exported.
std::vector<PsdGuide> collect_guides(const Album& album, const PsdSurface& surface,
                                     const rasterizer::CanvasFrame& canvas, std::uint32_t dpi) {
    GuideCollector guides(canvas.x_mm, canvas.y_mm, dpi);
    const auto rect = [&guides](const domain::album::PhysicalRectMm& r) {
        guides.rect(r.x_mm, r.y_mm, r.width_mm, r.height_mm);
    };
    if (const auto* index = std::get_if<std::size_t>(&surface)) {
        const auto& g = album.spreads[*index].geometry_mm;
        rect(g.spread_trim_rect_mm);
        rect(g.left_page_safe_rect_mm);
        rect(g.right_page_safe_rect_mm);
        rect(g.gutter_zone_rect_mm);
        guides.vertical_mm(g.center_fold_x_mm);
    } else {
        const auto& cover = *album.cover;
        const auto content = preflight::cover::content_frame_mm(cover);
        rect(content);
        // The safe frame is the content frame drawn in on all four sides, hence twice the margin
        // off each dimension: 200 mm wide with a 5 mm margin starts 5 mm further in and is 190 mm
        // wide.
        if (cover.safe_mm > 0) {
            guides.rect(content.x_mm + cover.safe_mm, content.y_mm + cover.safe_mm,
                        content.width_mm - 2 * cover.safe_mm, content.height_mm - 2 * cover.safe_mm);
        }
        // Only a wrap cover gets spine guides, one at either edge. The hinge guides lie outside
        // the spine: a spine from 210 to 222 mm with an 8 mm hinge adds 202 and 230.
        if (cover.mode == domain::album::CoverMode::Wrap) {
            const auto& spine = cover.geometry_mm.spine_rect;
            guides.vertical_mm(spine.x_mm);
            guides.vertical_mm(spine.x_mm + spine.width_mm);
            if (cover.hinge_mm > 0) {
                guides.vertical_mm(spine.x_mm - cover.hinge_mm);
                guides.vertical_mm(spine.x_mm + spine.width_mm + cover.hinge_mm);
            }
        }
    }
    return std::move(guides).take();
}

}  // namespace

// The defaults given here repeat the member initialisers of PsdExportOptions, so a changed default
// has to be changed in both places. The table is built on the first call and shared afterwards.
const json::Fields<PsdExportOptions>& json_record(json::Tag<PsdExportOptions>) {
    static const json::Fields<PsdExportOptions> fields{
        "PsdExportOptions",
        field_with_default("dpi", &PsdExportOptions::dpi, 300U),
        field_with_default("editableMasks", &PsdExportOptions::editable_masks, true),
        field_with_default("uncroppedPixels", &PsdExportOptions::uncropped_pixels, false),
        field_with_default("guides", &PsdExportOptions::guides, true),
        field_with_default("watermark", &PsdExportOptions::watermark, std::optional<Watermark>{}),
        field_with_default("metadata", &PsdExportOptions::metadata, ExportMetadata{}),
        field_with_default("labels", &PsdExportOptions::labels, PsdLabels{}),
    };
    return fields;
}

const json::Fields<PsdFileSummary>& json_record(json::Tag<PsdFileSummary>) {
    static const json::Fields<PsdFileSummary> fields{
        "PsdFileSummary",
        json::field("path", &PsdFileSummary::path),
        json::field("widthPx", &PsdFileSummary::width_px),
        json::field("heightPx", &PsdFileSummary::height_px),
        json::field("dpi", &PsdFileSummary::dpi),
        json::field("bytes", &PsdFileSummary::bytes),
        json::field("layers", &PsdFileSummary::layers),
        json::field("watermarked", &PsdFileSummary::watermarked),
    };
    return fields;
}

std::expected<PsdDocument, ExportError> build_psd_document(const Album& album, const PsdSurface& surface,
                                                           const PsdExportOptions& options,
                                                           const preflight::assets::AssetIndex& assets,
                                                           const std::atomic<bool>* cancel) {
    // Both limits are allowed: 150 and 600 pass, 149 and 601 do not. This check and the surface
    // check come before the first render, and the later unchecked uses of the index and of
    // album.cover rely on them.
    if (options.dpi < 150 || options.dpi > 600) return std::unexpected(ExportError::invalid_dpi(options.dpi));
    if (const auto* index = std::get_if<std::size_t>(&surface)) {
        if (*index >= album.spreads.size()) return std::unexpected(ExportError::invalid_spread_index(*index));
    } else if (!album.cover) {
        return std::unexpected(ExportError::cover_missing());
    }
    const std::uint32_t dpi = options.dpi;

    auto merged = render_surface(album, surface, dpi, assets, cancel);
    if (!merged) return std::unexpected(render_error(merged.error()));
    const rasterizer::CanvasFrame canvas = merged->frame;
    const std::uint32_t width = merged->width, height = merged->height;
    // The brightness is measured before the watermark is drawn into the merged pixels. The
    // separate watermark layer further down is drawn from this same value; measured later, it
    // would include the mark itself.
    const double luma = rasterizer::mean_luma_of_straight_rgba(merged->pixels, width, height);
    std::optional<rasterizer::WatermarkMark> mark;
    if (options.watermark)
        mark = rasterizer::WatermarkMark{options.watermark->text, options.watermark->opacity, options.watermark->tiled};
    if (mark) {
        if (auto drawn = rasterizer::apply_watermark(*merged, *mark); !drawn)
            return std::unexpected(ExportError::rasterize(drawn.error()));
    }

    PsdDocument doc;
    doc.width = width;
    doc.height = height;
    doc.dpi = dpi;
    if (options.guides) doc.guides = collect_guides(album, surface, canvas, dpi);
    // The merged image is stored without alpha, three bytes per pixel, so transparent areas are
    // laid over white here.
    doc.composite = color::rgba_to_rgb_over_white(merged->pixels);
    // Swapping with an empty vector releases the RGBA buffer at once, which clear() would not do.
    // At four bytes per pixel it would otherwise stay allocated through the background and element
    // renders.
    std::vector<std::uint8_t>().swap(merged->pixels);

    // The background: the surface without its elements.
    {
        // The elements are removed from a copy, since the album is const and its elements are
        // still needed below. The block ends the copy's life before the element loop starts.
        Album bare = album;
        if (const auto* index = std::get_if<std::size_t>(&surface))
            bare.spreads[*index].elements.clear();
        else
            bare.cover->elements.clear();
        // No cancel flag is passed to this render, so its error needs no mapping by render_error;
        // a cancel raised meanwhile is first looked at in the element loop.
        auto background = render_surface(bare, surface, dpi, assets, nullptr);
        if (!background) return std::unexpected(ExportError::rasterize(background.error()));
        PsdLayer layer;
        layer.name = layer_name(options.labels.background);
        layer.pixels = std::move(background->pixels);
        layer.rect = rect_of(0, 0, background->width, background->height);
        doc.layers.push_back(std::move(layer));
    }

    rasterizer::LayerRenderer renderer(
        assets, canvas, dpi, options.editable_masks ? rasterizer::MaskLayers::Editable : rasterizer::MaskLayers::Off,
        options.uncropped_pixels ? rasterizer::CropLayers::Uncropped : rasterizer::CropLayers::Cropped);
    const std::vector<SpreadElement>& elements = surface_elements(album, surface);
    std::vector<std::size_t> order(elements.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Sorts indices instead of elements, and stably, so elements of equal z-index keep their order
    // in the album: z-indices 2, 1, 1 give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(), [&elements](std::size_t a, std::size_t b) {
        return domain::album::element_z_index(elements[a]) < domain::album::element_z_index(elements[b]);
    });
    // Ids are listed once per use in stacking order, duplicates included, because the element loop
    // searches the rest of this list to learn whether a photo is needed again.
    std::vector<std::string> prefetch;
    for (const std::size_t i : order) {
        if (const auto* image = std::get_if<domain::album::ImageElement>(&elements[i]); image && image->photo_id)
            prefetch.push_back(*image->photo_id);
    }
    renderer.start_prefetch(prefetch);

    Folders folders(options.labels.group);
    std::size_t photo_uses = 0;
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (rasterizer::is_cancelled(cancel)) return std::unexpected(ExportError::cancelled());
        const SpreadElement& element = elements[order[k]];
        // The place passed on is k + 1, counted in the sorted order, so numbered names rise from
        // the bottom of the stack to the top.
        const Common c = common_of(element, default_name(element, options.labels, assets, k + 1));
        auto rendered = renderer.render(element);
        if (!rendered) {
            // A hidden element may lack its photo: it is left out of the document and the export
            // goes on. The same error on a visible element, or another error on a hidden one, ends
            // the export.
            if (rendered.error().kind() == rasterizer::RasterizeError::Kind::MissingAsset && !c.visible) continue;
            return std::unexpected(ExportError::rasterize(rendered.error()));
        }
        std::vector<PsdLayer> layers;
        // The shadow is pushed before the element's own layer and therefore lies beneath it. It
        // follows the element's visibility and lock, while blend mode and opacity keep the
        // defaults of PsdLayer.
        if (rendered->shadow) {
            PsdLayer shadow;
            shadow.name = layer_name(c.name + " \u2014 " + options.labels.shadow);
            shadow.rect = rect_of(rendered->shadow->left, rendered->shadow->top, rendered->shadow->width,
                                  rendered->shadow->height);
            shadow.pixels = std::move(rendered->shadow->pixels);
            shadow.visible = c.visible;
            shadow.locked = c.locked;
            layers.push_back(std::move(shadow));
        }
        if (rendered->pixels) {
            PsdLayer own;
            own.name = layer_name(c.name);
            own.rect = rect_of(rendered->pixels->left, rendered->pixels->top, rendered->pixels->width,
                               rendered->pixels->height);
            own.pixels = std::move(rendered->pixels->pixels);
            // The mask has its own rectangle, which need not match that of the pixels; the writer
            // stores it as a fifth channel.
            if (rendered->mask) {
                own.mask = PsdMask{
                    std::move(rendered->mask->coverage),
                    rect_of(rendered->mask->left, rendered->mask->top, rendered->mask->width, rendered->mask->height)};
            }
            own.visible = c.visible;
            own.locked = c.locked;
            own.blend = c.blend;
            own.opacity = c.opacity;
            layers.push_back(std::move(own));
        }
        // Ungrouped layers go through Folders as well, so that it sees the whole stack in order
        // and not just the grouped part.
        if (c.group != nullptr && c.group->has_value())
            folders.add_grouped(**c.group, std::move(layers));
        else
            folders.add_ungrouped(std::move(layers));
        // Drop the photo after its last use in the stacking order.
        if (c.photo != nullptr && c.photo->has_value()) {
            ++photo_uses;
            const std::string& id = **c.photo;
            const bool used_later =
                std::find(prefetch.begin() + std::ptrdiff_t(photo_uses), prefetch.end(), id) != prefetch.end();
            if (!used_later) renderer.photos().erase(id);
        }
    }
    for (PsdLayer& layer : std::move(folders).finish()) doc.layers.push_back(std::move(layer));

    // Blank text or zero opacity adds no layer, and neither does a mark that leaves nothing to
    // extract. The mark goes onto an empty canvas of full size and is then cut down to the part
    // extract_rgba returns. Being pushed after the folders are finished, it ends up on top.
    if (mark && !text::trim_white_space(mark->text).empty() && mark->opacity > 0) {
        rasterizer::Pixmap layer_canvas(width, height);
        if (layer_canvas.pixels.empty())
            return std::unexpected(
                ExportError::rasterize(rasterizer::RasterizeError::invalid_geometry("empty canvas")));
        if (auto drawn = rasterizer::draw_watermark_mark_with_luma(layer_canvas, canvas, dpi, *mark, luma); !drawn)
            return std::unexpected(ExportError::rasterize(drawn.error()));
        if (auto cut = rasterizer::extract_rgba(layer_canvas)) {
            PsdLayer top;
            top.name = layer_name(options.labels.watermark);
            top.rect = rect_of(cut->left, cut->top, cut->width, cut->height);
            top.pixels = std::move(cut->pixels);
            top.locked = true;
            doc.layers.push_back(std::move(top));
        }
    }
    // Ids are given out only when the list is complete, so they are unique, start at 1 and follow
    // the layer order, folder entries included.
    for (std::size_t i = 0; i < doc.layers.size(); ++i) doc.layers[i].layer_id = std::uint32_t(i + 1);

    const ExportMetadata cleaned = options.metadata.sanitized();
    if (!cleaned.is_empty()) doc.xmp = metadata::xmp_packet(cleaned, std::nullopt);
    doc.copyright = !cleaned.copyright_notice.empty();
    doc.icc_profile.assign(color::SRGB_ICC.begin(), color::SRGB_ICC.end());
    return doc;
}

std::expected<PsdFileSummary, ExportError> export_surface(const Album& album, const PsdSurface& surface,
                                                          const OutputTarget& target, const PsdExportOptions& options,
                                                          const preflight::assets::AssetIndex& assets,
                                                          const std::atomic<bool>* cancel) {
    // The document is complete before the target is opened, so a failed or cancelled build creates
    // no output file. The cancel flag is not consulted during writing.
    auto doc = build_psd_document(album, surface, options, assets, cancel);
    if (!doc) return std::unexpected(std::move(doc.error()));
    auto bytes = write_psd_file(target, *doc);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return PsdFileSummary{text::utf8_lossy(target.path.native()),
                          doc->width,
                          doc->height,
                          doc->dpi,
                          *bytes,
                          std::uint32_t(doc->layers.size()),
                          options.watermark.has_value()};
}

std::expected<ExportSummary, ExportError> export_spreads_psd(
    const Album& album, const std::filesystem::path& output_dir, const PsdExportOptions& options,
    const preflight::assets::AssetIndex& assets, const ExportScope& scope,
    const std::optional<std::string>& file_template, const ProgressSink& progress, const std::atomic<bool>* cancel) {
    // Template, dpi and preflight are checked once, before the first spread, so that a bad request
    // fails without leaving some of its files behind.
    if (file_template && !preferences::file_name_template::is_valid_file_name_template(*file_template))
        return std::unexpected(ExportError::invalid_file_name_template(*file_template));
    if (options.dpi < 150 || options.dpi > 600) return std::unexpected(ExportError::invalid_dpi(options.dpi));
    if (auto gate = jpeg::ensure_preflight(album, assets); !gate) return std::unexpected(std::move(gate.error()));
    const std::string slug = file_name::slugify(album.settings.name);
    return jpeg::for_each_spread_file(
        album, output_dir, scope, cancel,
        [&](std::size_t index, std::size_t place, std::size_t count) -> jpeg::SpreadFileResult {
            const std::uint64_t number = album.spreads[index].spread_number;
            // `place` counts from 0, so a spread reports its own place when it starts and the next
            // one when it is written: the first of five sends 0 and then 1.
            jpeg::report_progress(progress, place, count, "layers", fmt::format("Spread {}", number));
            // The callback builds the name from the piece of the slug it is handed, not from
            // `slug`, so the spread number stays whole when the slug is shortened. Slug "summer"
            // and number 3 give "summer_spread_03"; number 120 keeps all its digits.
            const std::string file = platform::fs::fitted_file_name(slug, ".psd", [&](std::string_view cut) {
                if (file_template)
                    return preferences::file_name_template::render_file_name_template(*file_template, cut, number);
                return fmt::format("{}_spread_{:02}", cut, number);
            });
            auto written = export_surface(album, index, output_dir / file, options, assets, cancel);
            if (!written) {
                // An empty optional tells the loop that the export was cancelled, whereas an
                // unexpected value means that it failed.
                if (written.error().is_cancelled()) return std::optional<std::string>{};
                return std::unexpected(std::move(written.error()));
            }
            jpeg::report_progress(progress, place + 1, count, "encoded", file);
            return std::move(written->path);
        });
}

}  // namespace folio_harbor::export_engine::psd
