/*
 * Turns album spreads and single photos into marked WebP copies. spread_copy renders a trim area
 * and hands the canvas to finish, while photo_canvas only decodes a picture and leaves finish to
 * its caller. finish works in a fixed order: marks, flattening, encoding. A photo with no usable
 * picture comes back as a Skip value, whereas decoding, marking and encoding failures travel as
 * error texts. No state is kept between calls.
 */
#include "gallery/web_copy.hpp"

#include <algorithm>
#include <cmath>

#include "color/flatten.hpp"
#include "export_engine/proof_package/manifest.hpp"
#include "image_io/develop.hpp"
#include "image_io/webp_encode.hpp"
#include "platform/blake3_hash.hpp"
#include "platform/fs/read.hpp"
#include "rasterizer/text/watermark.hpp"

namespace folio_harbor::gallery::web_copy {
namespace {

namespace emb = culling_engine::embedded;
namespace develop = image_io::develop;
using rasterizer::RasterizedSpread;

// A usable JPEG below this long edge is too small whatever was asked for above it.
constexpr std::uint32_t kSmallestUseful = 1000;

rasterizer::RenderOptions spread_render_options() {
    rasterizer::RenderOptions render;
    render.sharpening = domain::album::OutputSharpening{};  // off
    return render;
}

bool plain_id(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == ':' || c == '_';
    });
}

// A limit above the largest signed 32-bit value is lowered before the cast, which would otherwise
// make it negative. A decoding failure becomes an error text, not a Skip.
std::expected<PhotoPicture, std::string> decoded(const develop::DevelopSource& source, std::uint32_t long_edge) {
    const auto edge = static_cast<std::int32_t>(std::min<std::uint32_t>(long_edge, 0x7fffffff));
    auto rgba = develop::srgb_rgba(source, edge);
    if (!rgba) return std::unexpected(std::move(rgba.error()));
    return PhotoPicture{detail::canvas_of(std::move(rgba->pixels), rgba->width, rgba->height)};
}

}  // namespace

Skipped skipped_entry(std::string name, const Skip& skip) {
    Skipped entry{std::move(name), skip.reason, std::nullopt};
    if (skip.reason == SkipReason::smallPreview) entry.long_edge = skip.long_edge.value_or(0);
    return entry;
}

std::expected<std::vector<std::uint8_t>, std::string> encode_webp(std::span<const std::uint8_t> rgb,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  float quality) {
    if (width == 0 || height == 0 || rgb.size() != std::uint64_t{width} * height * 3) {
        return std::unexpected(std::string("webp: buffer size"));
    }
    // NaN and the infinities become 75, since NaN would pass through clamp and has no rounded
    // value. Finite input is clamped first: 120 gives 100, 74.6 gives 75.
    const int q = std::isfinite(quality) ? static_cast<int>(std::lround(std::clamp(quality, 0.0F, 100.0F))) : 75;
    auto bytes = image_io::encode_webp(rgb, width, height, q);
    if (!bytes || bytes->empty()) return std::unexpected(std::string("webp: encode failed"));
    return bytes;
}

std::expected<void, std::string> apply_marks(RasterizedSpread& canvas, const Marks& marks) {
    // Both marks write into the caller's pixels, so when the text mark fails a logo is already
    // stamped. A canvas that came back with an error should be dropped, as finish does with its
    // own.
    if (marks.logo) {
        auto stamped = export_engine::watermark_logo::apply_logo_watermark(canvas.pixels, canvas.width, canvas.height,
                                                                           *marks.logo);
        if (!stamped) return std::unexpected(stamped.error().message());
    }
    if (marks.text) {
        const rasterizer::WatermarkMark mark{marks.text->text, marks.text->opacity, marks.text->tiled};
        if (auto drawn = rasterizer::apply_watermark(canvas, mark); !drawn) {
            return std::unexpected(drawn.error().message());
        }
    }
    return {};
}

std::expected<WebCopy, std::string> finish(RasterizedSpread canvas, const Marks& marks) {
    if (auto marked = apply_marks(canvas, marks); !marked) return std::unexpected(std::move(marked.error()));
    if (canvas.pixels.size() != std::uint64_t{canvas.width} * canvas.height * 4) {
        return std::unexpected(std::string("webp: buffer size"));
    }
    // Has to come after the check for four bytes a pixel and leave packed RGB in the same buffer,
    // because encode_webp accepts exactly three: 8,386,560 bytes for 2048 × 1365.
    color::flatten_over_white_in_place(canvas.pixels);
    auto webp = encode_webp(canvas.pixels, canvas.width, canvas.height, kQuality);
    if (!webp) return std::unexpected(std::move(webp.error()));
    return WebCopy{std::move(*webp), {}};
}

std::expected<WebCopy, std::string> spread_copy(const domain::album::Album& album, std::size_t spread_index,
                                                const preflight::assets::AssetIndex& assets, const Marks& marks) {
    if (spread_index >= album.spreads.size()) return std::unexpected(std::string("no such spread"));
    const auto& spread = album.spreads[spread_index];
    const auto& trim = spread.geometry_mm.spread_trim_rect_mm;
    const std::uint32_t dpi = detail::spread_dpi(trim.width_mm, trim.height_mm);
    auto canvas = rasterizer::rasterize_spread_region(
        album, spread_index, dpi, assets, spread_render_options(),
        rasterizer::CanvasFrame{trim.x_mm, trim.y_mm, trim.width_mm, trim.height_mm});
    if (!canvas) return std::unexpected(canvas.error().message());

    // The boxes are measured against the same trim rectangle that was rendered above, so they line
    // up with the picture. Change both regions together.
    auto hotspots = export_engine::proof_package::hotspots_of(
        spread.elements, export_engine::proof_package::RegionMm{trim.x_mm, trim.y_mm, trim.width_mm, trim.height_mm});
    // Sorting before the cut makes the boxes that are kept depend on the ids, not on the element
    // order. Ids compare as text, so "p10" comes before "p2".
    std::stable_sort(hotspots.begin(), hotspots.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    if (hotspots.size() > kMaxBoxes) hotspots.resize(kMaxBoxes);
    std::vector<wire::SpreadBox> boxes;
    boxes.reserve(hotspots.size());
    for (const auto& spot : hotspots) boxes.push_back(detail::box_of(spot.id, spot.x, spot.y, spot.w, spot.h));

    auto copy = finish(std::move(*canvas), marks);
    if (!copy) return copy;
    copy->boxes = std::move(boxes);
    return copy;
}

std::expected<PhotoPicture, std::string> photo_canvas(const culling_engine::signals::CullFrame& frame,
                                                      std::uint32_t long_edge) {
    // A camera JPEG wins over the RAW and has no minimum size here. If it fails to decode, the
    // call fails without trying the RAW.
    if (const auto* jpeg = frame.camera_jpeg(); jpeg != nullptr) return decoded(*jpeg, long_edge);
    if (!frame.raw) return PhotoPicture{Skip::no_preview()};
    const auto opened = platform::fs::open_regular_file(*frame.raw, platform::fs::FollowLinks::Yes);
    if (!opened) return PhotoPicture{Skip::no_preview()};
    const emb::Container container = emb::read_container(opened->fd.get());
    const auto chosen = detail::best_preview(container.previews);
    if (!chosen) return PhotoPicture{Skip::no_preview()};
    const emb::EmbeddedJpeg& preview = container.previews[*chosen];
    // The length is what the container states, so it is bounded before the read. Exactly 128 MiB
    // still passes.
    if (preview.length == 0 || preview.length > kMaxPreviewBytes) return PhotoPicture{Skip::no_preview()};
    auto bytes = emb::read_up_to(opened->fd.get(), preview.offset, preview.length);
    if (bytes.size() != preview.length) return PhotoPicture{Skip::no_preview()};
    bytes = emb::with_orientation(std::move(bytes), container.info.orientation);
    const auto header = emb::jpeg_frame(bytes);
    // Without a readable JPEG header u is 0 and the skip reports that size. When 2048 px are asked
    // for, the floor is 1000, so a 999 px preview is skipped; when 800 are asked for, 800 is
    // enough.
    const std::uint32_t u = header ? std::max(header->width, header->height) : 0;
    if (u < std::min(long_edge, kSmallestUseful)) return PhotoPicture{Skip::small_preview(u)};
    return decoded(std::span<const std::uint8_t>(bytes), long_edge);
}

namespace detail {

std::uint32_t photo_dpi(std::uint32_t width, std::uint32_t height) {
    const double longer = std::max(width, height);
    // 2048 px gives 173.4, rounded to 173. Sides up to 5 px round to 0 and are raised to 1, which
    // keeps canvas_of from dividing by zero.
    const double dpi = std::round(longer * 25.4 / 300.0);
    return dpi < 1 ? 1 : static_cast<std::uint32_t>(dpi);
}

std::uint32_t spread_dpi(double width_mm, double height_mm) {
    const double longer = std::max(width_mm, height_mm);
    // Rounding down keeps the long edge from passing 2048 px: 600 mm gives 86 dpi, about 2031 px.
    // An 80 mm side gives 650 and is held at 600; a zero side divides to infinity and also ends at
    // 600.
    const double dpi = std::floor(52'019.2 / longer);
    if (!(dpi >= 1)) return 1;  // also NaN
    if (dpi > 600) return 600;
    return static_cast<std::uint32_t>(dpi);
}

wire::SpreadBox box_of(const std::string& element_id, double x, double y, double w, double h) {
    if (plain_id(element_id)) return wire::SpreadBox{element_id, x, y, w, h, std::nullopt};
    // The replacement is 34 characters long and passes plain_id itself. The real id is stored
    // beside it because a hash cannot be turned back.
    return wire::SpreadBox{"e." + platform::blake3_hex(element_id).substr(0, 32), x, y, w, h, element_id};
}

std::optional<std::size_t> best_preview(std::span<const emb::EmbeddedJpeg> previews) {
    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < previews.size(); ++i) {
        if (!best) {
            best = i;
            continue;
        }
        const auto& p = previews[i];
        const auto& b = previews[*best];
        const std::uint32_t pe = std::max(p.width, p.height);
        const std::uint32_t be = std::max(b.width, b.height);
        // The >= lets the later entry win a full tie: of 1600 × 1200 and 1200 × 1600 with equal
        // byte counts, the second is chosen.
        if (pe > be || (pe == be && p.length >= b.length)) best = i;
    }
    return best;
}

RasterizedSpread canvas_of(std::vector<std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
    RasterizedSpread canvas;
    canvas.pixels = std::move(rgba);
    canvas.width = width;
    canvas.height = height;
    canvas.dpi = photo_dpi(width, height);
    // Needs canvas.dpi set by the line before. At 173 dpi a 2048 px side measures 300.7 mm, not
    // exactly 300, because the dpi is a whole number.
    canvas.frame = rasterizer::CanvasFrame{0.0, 0.0, width * 25.4 / canvas.dpi, height * 25.4 / canvas.dpi};
    return canvas;
}

}  // namespace detail

}  // namespace folio_harbor::gallery::web_copy
