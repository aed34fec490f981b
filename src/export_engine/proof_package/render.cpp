/*
 * Renders the cover and spreads of an album, encodes them as data URLs and joins them with a page
 * template into one HTML document. render_proof_package drives the work page by page, so a raster
 * is dropped before the next one is made and only its encoded forms are kept. Watermarks go on
 * before encoding, so picture and thumbnail both carry them. Once all pages exist the manifest is
 * built, and the template is cut at its markers and sent piece by piece to a sink, with
 * assemble_html as the sink that collects a string.
 */
#include "export_engine/proof_package/render.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "color/pipeline.hpp"
#include "color/profiles.hpp"
#include "export_engine/jpeg.hpp"
#include "export_engine/jpeg_export.hpp"
#include "export_engine/offline_viewer/shell.hpp"
#include "export_engine/watermark_logo.hpp"
#include "image_io/resample.hpp"
#include "image_io/webp_encode.hpp"
#include "json/write.hpp"
#include "platform/rfc3339.hpp"
#include "rasterizer/text/watermark.hpp"
#include "text/base64.hpp"

extern "C" {
extern const char corvane_client_proof_page_html[];
extern const unsigned long corvane_client_proof_page_html_size;
}

namespace folio_harbor::export_engine::proof_package {
namespace {

using domain::album::Album;
using rasterizer::RasterizedSpread;

// Longest side of a thumbnail in pixels; a page no larger than this is encoded at its own size.
constexpr std::uint32_t kThumbEdge = 320;

// Shared by the cover and the spreads, so both are rendered with the same settings.
rasterizer::RenderOptions page_render_options() {
    rasterizer::RenderOptions render;
    render.sharpening = domain::album::OutputSharpening{};  // off, standard
    render.reduced_decode = true;
    return render;
}

// Draws on the page in place, the logo first and the text after it, so the text lies on top where
// they meet. After an error the page may already carry the logo; both callers then discard it.
std::expected<void, ExportError> stamp(RasterizedSpread& page, const ProofPackageOptions& options) {
    if (options.logo_watermark) {
        auto stamped =
            watermark_logo::apply_logo_watermark(page.pixels, page.width, page.height, *options.logo_watermark);
        if (!stamped) return stamped;
    }
    if (options.watermark) {
        const rasterizer::WatermarkMark mark{options.watermark->text, options.watermark->opacity,
                                             options.watermark->tiled};
        if (auto drawn = rasterizer::apply_watermark(page, mark); !drawn) {
            return std::unexpected(ExportError::rasterize(drawn.error()));
        }
    }
    return {};
}

std::int64_t round_away(double v) { return static_cast<std::int64_t>(std::round(v)); }

// Built when the first JPEG is encoded and reused for later ones; the language makes the
// initialisation of a local static safe across threads.
const color::OutputPipeline& srgb_pipeline() {
    static const color::OutputPipeline pipeline = [] {
        auto made =
            color::OutputPipeline::create(color::BuiltInProfile::srgb, std::nullopt, color::profiles::ProfileStore({}));
        return std::move(*made);
    }();
    return pipeline;
}

// Used for WebP only. The blend takes colours that are not premultiplied, and adding 127 rounds
// the division: black at alpha 128 gives (255 × 127 + 127) / 255 = 127. At alpha 255 the value
// comes back unchanged. The caller must have checked that the buffer holds four bytes for each
// pixel.
std::vector<std::uint8_t> rgb_over_white(const RasterizedSpread& page) {
    const std::size_t n = std::size_t{page.width} * page.height;
    std::vector<std::uint8_t> rgb(n * 3);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t a = page.pixels[i * 4 + 3];
        for (std::size_t c = 0; c < 3; ++c) {
            const std::uint32_t v = page.pixels[i * 4 + c];
            rgb[i * 3 + c] = static_cast<std::uint8_t>((v * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return rgb;
}

// The cover's number is 0, so it gets a word of its own instead of a number.
std::string caption_of(const ProofSpread& page, preferences::LanguagePreference language) {
    if (page.cover) return offline_viewer::fallback_word(language, "cover");
    return fmt::format("{} {}", offline_viewer::fallback_word(language, "spread"), page.number);
}

}  // namespace

std::string_view proof_page_template() { return {corvane_client_proof_page_html, corvane_client_proof_page_html_size}; }

// Finds the whole resolution that brings the longer side close to the wanted pixels. For 300 mm
// and 1600 px it is 1600 × 25.4 / 300 = 135.47, so 135, and the side comes to about 1594 px, not
// exactly 1600.
std::uint32_t page_dpi(double width_mm, double height_mm, std::uint32_t long_edge_px) {
    // A NaN side gives way to the other one; std::max would let the argument order decide, since
    // comparisons with NaN are false.
    double longer = std::isnan(width_mm) ? height_mm : std::isnan(height_mm) ? width_mm : std::max(width_mm, height_mm);
    const double dpi = std::round(static_cast<double>(long_edge_px) * 25.4 / longer);
    // The negated test also catches NaN, and a zero side gives infinity, which ends at 600. Both
    // limits must come before the cast, because converting NaN or a value out of range to an
    // integer is undefined.
    if (!(dpi >= 1)) return 1;
    if (dpi > 600) return 600;
    return static_cast<std::uint32_t>(dpi);
}

// A trim rectangle with an area wins. Without one, a Wrap cover uses the box around its three
// panels and other modes the front panel.
RegionMm cover_region(const domain::album::CoverSpec& cover) {
    const auto& g = cover.geometry_mm;
    auto region = [](const domain::album::PhysicalRectMm& r) {
        return RegionMm{r.x_mm, r.y_mm, r.width_mm, r.height_mm};
    };
    if (g.trim_rect_mm.width_mm > 0 && g.trim_rect_mm.height_mm > 0) return region(g.trim_rect_mm);
    if (cover.mode != domain::album::CoverMode::Wrap) return region(g.front_rect);
    // Taking the smallest and largest edges makes the order of the panels irrelevant: back 0 to
    // 200, spine 200 to 210 and front 210 to 410 give a width of 410.
    const double left = std::min({g.back_rect.x_mm, g.spine_rect.x_mm, g.front_rect.x_mm});
    const double top = std::min({g.back_rect.y_mm, g.spine_rect.y_mm, g.front_rect.y_mm});
    const double right = std::max({g.back_rect.x_mm + g.back_rect.width_mm, g.spine_rect.x_mm + g.spine_rect.width_mm,
                                   g.front_rect.x_mm + g.front_rect.width_mm});
    const double bottom =
        std::max({g.back_rect.y_mm + g.back_rect.height_mm, g.spine_rect.y_mm + g.spine_rect.height_mm,
                  g.front_rect.y_mm + g.front_rect.height_mm});
    return RegionMm{left, top, right - left, bottom - top};
}

// Hands the trim rectangle to the rasterizer as the canvas, so nothing has to be cut afterwards,
// unlike the cover.
std::expected<RasterizedSpread, ExportError> render_page(const Album& album, std::size_t spread_index,
                                                         const ProofPackageOptions& options,
                                                         const preflight::assets::AssetIndex& assets) {
    if (spread_index >= album.spreads.size()) return std::unexpected(ExportError::invalid_spread_index(spread_index));
    const auto& trim = album.spreads[spread_index].geometry_mm.spread_trim_rect_mm;
    const std::uint32_t dpi = page_dpi(trim.width_mm, trim.height_mm, options.long_edge_px);
    auto page = rasterizer::rasterize_spread_region(
        album, spread_index, dpi, assets, page_render_options(),
        rasterizer::CanvasFrame{trim.x_mm, trim.y_mm, trim.width_mm, trim.height_mm});
    if (!page) return std::unexpected(ExportError::rasterize(page.error()));
    if (auto marked = stamp(*page, options); !marked) return std::unexpected(std::move(marked.error()));
    return std::move(*page);
}

// The cover is rasterized whole and then cut down to its region; the resolution is taken from the
// region, so it is the cut picture that meets the wanted long edge.
std::expected<RasterizedSpread, ExportError> render_cover_page(const Album& album, const ProofPackageOptions& options,
                                                               const preflight::assets::AssetIndex& assets) {
    if (!album.cover) return std::unexpected(ExportError::invalid_scope("the album has no cover"));
    const RegionMm region = cover_region(*album.cover);
    const std::uint32_t dpi = page_dpi(region.width, region.height, options.long_edge_px);
    auto canvas = rasterizer::rasterize_cover(album, dpi, assets, page_render_options());
    if (!canvas) return std::unexpected(ExportError::rasterize(canvas.error()));
    const double px = dpi / 25.4;
    const std::int64_t cw = canvas->width;
    const std::int64_t ch = canvas->height;
    // Positions count from the corner of the canvas frame, not from zero: at 127 dpi, 5 px per mm,
    // a region 3 mm inside the frame starts at pixel 15.
    const std::int64_t left = std::clamp<std::int64_t>(round_away((region.left - canvas->frame.x_mm) * px), 0, cw - 1);
    const std::int64_t top = std::clamp<std::int64_t>(round_away((region.top - canvas->frame.y_mm) * px), 0, ch - 1);
    // left and top must be settled first, since they limit what is left for the size. Rounding
    // position and size separately could otherwise reach a pixel past the canvas; the lower limit
    // keeps at least one pixel.
    const std::int64_t w = std::clamp<std::int64_t>(round_away(region.width * px), 1, cw - left);
    const std::int64_t h = std::clamp<std::int64_t>(round_away(region.height * px), 1, ch - top);
    RasterizedSpread page;
    page.width = static_cast<std::uint32_t>(w);
    page.height = static_cast<std::uint32_t>(h);
    page.dpi = dpi;
    // Worked out from the rounded pixels rather than copied from the region, because hotspots_of
    // measures the photo areas against this frame and they must match the picture as it was cut.
    page.frame = rasterizer::CanvasFrame{canvas->frame.x_mm + left / px, canvas->frame.y_mm + top / px, w / px, h / px};
    page.pixels.resize(static_cast<std::size_t>(w * h * 4));
    for (std::int64_t y = 0; y < h; ++y) {
        // Copied row by row, since a canvas row is cw pixels long and a page row only w.
        const auto* from = canvas->pixels.data() + static_cast<std::size_t>(((top + y) * cw + left) * 4);
        std::copy(from, from + w * 4, page.pixels.data() + static_cast<std::size_t>(y * w * 4));
    }
    canvas->pixels = {};
    // Stamped after the cut, so the mark is placed on the picture that is kept and not partly on
    // what was cut away.
    if (auto marked = stamp(page, options); !marked) return std::unexpected(std::move(marked.error()));
    return page;
}

// JPEG takes the RGBA pixels through the sRGB pipeline, while WebP gets them already flattened
// onto white.
std::expected<std::string, ExportError> encode_page(const RasterizedSpread& page, ProofImageFormat format,
                                                    std::uint8_t quality) {
    // The code below indexes by width × height, so a short buffer or a zero side is refused; a
    // longer buffer passes.
    if (page.pixels.size() < std::size_t{page.width} * page.height * 4 || page.width == 0 || page.height == 0) {
        return std::unexpected(ExportError::invalid_scope("page pixels do not match its size"));
    }
    if (format == ProofImageFormat::Jpeg) {
        jpeg::Raster raster{page.pixels, page.width, page.height, page.dpi};
        auto bytes = jpeg::encode_raster_jpeg_unchecked(raster, quality, srgb_pipeline(), ExportMetadata{});
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        return "data:image/jpeg;base64," +
               text::encode_base64(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    }
    const std::vector<std::uint8_t> rgb = rgb_over_white(page);
    auto bytes = image_io::encode_webp(rgb, page.width, page.height, quality);
    if (!bytes) return std::unexpected(ExportError::webp_encode(bytes.error()));
    return "data:image/webp;base64," +
           text::encode_base64(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

std::expected<std::string, ExportError> encode_thumb(const RasterizedSpread& page, ProofImageFormat format,
                                                     std::uint8_t quality) {
    // Checked here as well, because the division and the resize use the page before encode_page
    // would test it.
    if (page.width == 0 || page.height == 0 || page.pixels.size() < std::size_t{page.width} * page.height * 4) {
        return std::unexpected(ExportError::invalid_scope("page pixels do not match its size"));
    }
    // A 1600 × 800 page gives 0.2 and a 320 × 160 thumbnail. A page of 300 px gives more than 1
    // and is passed on as it is, so nothing is enlarged.
    const double s = static_cast<double>(kThumbEdge) / std::max(page.width, page.height);
    if (s >= 1) return encode_page(page, format, quality);
    RasterizedSpread thumb;
    thumb.width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(page.width * s)));
    thumb.height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(page.height * s)));
    thumb.dpi = page.dpi;
    thumb.frame = page.frame;
    thumb.pixels = image_io::resize_rgba(
        image_io::RgbaView{page.pixels.data(), page.width, page.height, std::size_t{page.width} * 4}, thumb.width,
        thumb.height);
    return encode_page(thumb, format, quality);
}

std::string script_safe_json(std::string_view json) {
    std::string out;
    out.reserve(json.size() + 64);
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        // Left as it is, a "</script>" in a title or note would end the script element around the
        // data.
        if (c == '<') {
            out += "\\u003c";
        } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
                   (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
            // U+2028 and U+2029 are the bytes E2 80 A8 and E2 80 A9. Older JavaScript engines take
            // them as line ends, which would break a string literal. The extra step of 2 and the
            // loop's own pass over all three bytes.
            out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Copies the template to the sink and puts the values in at the markers. The pieces are views that
// may refer to temporaries, so a sink must use or copy them before it returns.
std::expected<void, ExportError> assemble_html_into(const ProofManifest& manifest,
                                                    const std::function<void(std::string_view)>& sink) {
    const std::string data = script_safe_json(json::write_compact(manifest_to_value(manifest)));
    std::vector<offline_viewer::NoScriptPage> pages;
    pages.reserve(manifest.spreads.size());
    offline_viewer::NoScriptSection section{manifest.locale,      manifest.reply.heading, manifest.title,
                                            manifest.reply.label, manifest.note,          manifest.pin.has_value()};
    // Escaped for the markup only; the data block carries the title unescaped by HTML rules,
    // because it is read as JSON.
    const std::string title = offline_viewer::escape_html(manifest.title);
    const std::string open = offline_viewer::html_open(manifest.locale, manifest.pin.has_value());
    const std::string page = offline_viewer::inline_shell(proof_page_template());

    struct Marker {
        std::string_view text;
        int kind;
    };
    // Matched as exact text, so these strings and the template must change together: a marker that
    // is not found is passed over without an error.
    constexpr std::array<Marker, 4> markers{Marker{"<html lang=\"en\">", 0}, Marker{"{{TITLE}}", 1},
                                            Marker{"/*PROOF_DATA*/ null; /*END_PROOF_DATA*/", 2},
                                            Marker{"<!--@@NO_SCRIPT-->", 3}};
    std::size_t from = 0;
    for (;;) {
        std::size_t best = std::string::npos;
        const Marker* found = nullptr;
        for (const Marker& m : markers) {
            // Only the template is searched, not the inserted values, so a title that itself
            // contains "{{TITLE}}" is written as it stands.
            const std::size_t at = page.find(m.text, from);
            // The nearest marker wins, whatever its place in the list; npos is the largest value,
            // so a missing marker cannot pass this test.
            if (at < best) {
                best = at;
                found = &m;
            }
        }
        if (found == nullptr) break;
        sink(std::string_view(page).substr(from, best - from));
        switch (found->kind) {
            case 0: sink(open); break;
            case 1: sink(title); break;
            case 2:
                sink(data);
                // The marker text takes in the placeholder's own semicolon, so it has to be
                // written again.
                sink(";");
                break;
            default: {
                // The pictures are large: the section is written figure by figure.
                std::string head;
                // Built without pages, the section is its head followed directly by the closing
                // tags. These are cut off by length and sent after the last figure, so tail must
                // be exactly the text the section ends with.
                offline_viewer::append_no_script_section(head, section, {});
                const std::string_view tail = "</div></section>";
                sink(std::string_view(head).substr(0, head.size() - tail.size()));
                // The ids count positions in manifest.spreads, cover included, which is also the
                // order of the "spreads" array in the data.
                for (std::size_t i = 0; i < manifest.spreads.size(); ++i) {
                    const ProofSpread& spread = manifest.spreads[i];
                    const std::string caption = offline_viewer::escape_html(caption_of(spread, manifest.locale));
                    sink(fmt::format("<figure><img id=\"pg-{}\" loading=\"lazy\" decoding=\"async\" alt=\"{}\" src=\"",
                                     i, caption));
                    // Base64 data URLs hold none of these characters, so the search saves a copy
                    // of each large picture. When a copy is needed, it is a temporary that lives
                    // until the sink returns.
                    sink(spread.picture.find_first_of("&<>\"") == std::string::npos
                             ? std::string_view(spread.picture)
                             : std::string_view(offline_viewer::escape_html(spread.picture)));
                    sink(fmt::format("\"><figcaption>{}</figcaption></figure>", caption));
                }
                sink(tail);
            }
        }
        from = best + found->text.size();
    }
    // Sends what follows the last marker, or the whole template if none was found.
    sink(std::string_view(page).substr(from));
    return {};
}

std::expected<std::string, ExportError> assemble_html(const ProofManifest& manifest) {
    std::string out;
    std::size_t pictures = 0;
    for (const ProofSpread& s : manifest.spreads) pictures += s.picture.size() + s.thumb.size();
    // Only an estimate, to spare the growing string repeated copies of the pictures; too low a
    // value costs time, not correctness.
    out.reserve(proof_page_template().size() + 200000 + pictures);
    auto done = assemble_html_into(manifest, [&](std::string_view piece) { out.append(piece); });
    if (!done) return std::unexpected(std::move(done.error()));
    return out;
}

// Changes the reply code without rendering again; the id, the PIN and the pages stay. The code is
// also part of the finished page, so the HTML is assembled anew, unless it is empty because the
// package was made without keeping it.
std::expected<void, ExportError> ProofPackage::recode(std::uint32_t attempt) {
    manifest.reply = album_reply(manifest.package_id, attempt, manifest.locale);
    if (html.empty()) return {};
    auto html_again = assemble_html(manifest);
    if (!html_again) return std::unexpected(std::move(html_again.error()));
    html = std::move(*html_again);
    return {};
}

// Options, preflight and the presence of a spread are checked before any rendering, so bad input
// fails early; a cover alone is not enough. The first error ends the build and no partial package
// is returned.
std::expected<ProofPackage, ExportError> render_proof_package(const Album& album, const ProofPackageOptions& options,
                                                              const preflight::assets::AssetIndex& assets,
                                                              const ProofProgress& progress,
                                                              const std::atomic<bool>* cancel, bool keep_html) {
    if (auto valid = options.validate(); !valid) return std::unexpected(std::move(valid.error()));
    if (auto gate = jpeg::ensure_preflight(album, assets); !gate) return std::unexpected(std::move(gate.error()));
    if (album.spreads.empty()) return std::unexpected(ExportError::invalid_scope("the album has no spreads"));
    // The duration uses the steady clock, since the system clock, read next for the build time,
    // may be set back while the pages render.
    const auto started = std::chrono::steady_clock::now();
    const std::string generated_at = platform::format_rfc3339_utc(std::chrono::system_clock::now());
    // The id and the manifest must use this same time string, or the id could not be worked out
    // again from the album id and time in the manifest.
    std::string package_id = package_id_of(album.id, generated_at);
    const auto total = static_cast<std::uint32_t>(album.spreads.size());
    // The total counts spreads only, so the cover reports 0 done and an album of 10 spreads runs
    // from 0 to 10. An empty callback is allowed.
    auto send = [&](std::uint32_t done, std::string_view stage, std::string_view label) {
        if (progress) progress(ExportProgress::make(done, total, stage, label));
    };

    std::vector<ProofSpread> pages;
    pages.reserve(album.spreads.size() + 1);
    // Picture and thumbnail come from the same raster, and both are encoded before the record is
    // built, so a failure adds nothing to the pages.
    auto add_page = [&](const RasterizedSpread& rendered, std::string id, std::uint64_t number, bool is_cover,
                        const std::vector<domain::album::SpreadElement>& elements) -> std::expected<void, ExportError> {
        auto picture = encode_page(rendered, options.image_format, options.quality);
        if (!picture) return std::unexpected(std::move(picture.error()));
        auto thumb = encode_thumb(rendered, options.image_format, options.quality);
        if (!thumb) return std::unexpected(std::move(thumb.error()));
        ProofSpread page;
        page.id = std::move(id);
        page.number = number;
        page.width_px = rendered.width;
        page.height_px = rendered.height;
        page.thumb = std::move(*thumb);
        page.cover = is_cover;
        page.photos = hotspots_of(elements, RegionMm{rendered.frame.x_mm, rendered.frame.y_mm, rendered.frame.width_mm,
                                                     rendered.frame.height_mm});
        page.picture = std::move(*picture);
        pages.push_back(std::move(page));
        return {};
    };

    // Added before the spreads, so the cover comes first in the data and in the no-script section.
    if (album.cover) {
        send(0, "rasterizing", "Cover");
        auto cover = render_cover_page(album, options, assets);
        if (!cover) return std::unexpected(std::move(cover.error()));
        if (auto added = add_page(*cover, "cover", 0, true, album.cover->elements); !added) {
            return std::unexpected(std::move(added.error()));
        }
    }
    for (std::size_t i = 0; i < album.spreads.size(); ++i) {
        // Looked at once before each spread, so a request made during rendering takes effect when
        // the next spread begins.
        if (cancel != nullptr && cancel->load()) return std::unexpected(ExportError::cancelled());
        const auto& spread = album.spreads[i];
        const std::string label = fmt::format("Spread {}", spread.spread_number);
        // Each spread reports twice, with i done at its start and i + 1 once it is encoded. The
        // label shows the album's own spread number, which is separate from i.
        send(static_cast<std::uint32_t>(i), "rasterizing", label);
        auto page = render_page(album, i, options, assets);
        if (!page) return std::unexpected(std::move(page.error()));
        if (auto added = add_page(*page, spread.id, spread.spread_number, false, spread.elements); !added) {
            return std::unexpected(std::move(added.error()));
        }
        send(static_cast<std::uint32_t>(i + 1), "encoded", label);
    }

    ProofPackage package;
    package.manifest = manifest_of(album, options, std::move(package_id), generated_at, std::move(pages));
    if (keep_html) {
        auto html = assemble_html(package.manifest);
        if (!html) return std::unexpected(std::move(html.error()));
        package.html = std::move(*html);
    }
    package.elapsed_ms = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    package.watermarked = options.watermark.has_value() || options.logo_watermark.has_value();
    return package;
}

}  // namespace folio_harbor::export_engine::proof_package
