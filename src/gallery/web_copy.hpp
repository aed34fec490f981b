#pragma once

// The pictures a client gallery shows: lossy WebP copies, at most 2048 px on the long edge,
// with the photographer's logo and text watermark burnt in and transparency flattened over
// white. A spread copy also lists its photo boxes. Every function works on its arguments
// only and may run on several threads at once.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "culling_engine/embedded.hpp"
#include "culling_engine/signals.hpp"
#include "domain/album/album.hpp"
#include "export_engine/progress.hpp"
#include "export_engine/watermark_logo.hpp"
#include "gallery/store.hpp"
#include "gallery/wire.hpp"
#include "preflight/assets.hpp"
#include "rasterizer/spread.hpp"

namespace folio_harbor::gallery::web_copy {

// The long edge a gallery asks for, and the quality of its copies.
inline constexpr std::uint32_t kLongEdge = 2048;
inline constexpr float kQuality = 75.0F;
// An embedded preview above this many bytes is refused without being read.
inline constexpr std::uint64_t kMaxPreviewBytes = std::uint64_t{128} << 20;
// The boxes kept of one spread.
inline constexpr std::size_t kMaxBoxes = 60;

// The logo goes on first, the text watermark over it; either may be absent.
struct Marks {
    std::optional<export_engine::watermark_logo::LogoWatermark> logo;
    std::optional<export_engine::Watermark> text;
};

struct WebCopy {
    std::vector<std::uint8_t> webp;
    std::vector<wire::SpreadBox> boxes;  // empty for photos
};

// Why no copy was made of a photo: the picture available is smaller than required
// (long_edge is its long edge, set only then), there is none, or it could not be used.
struct Skip {
    SkipReason reason = SkipReason::unreadable;
    std::optional<std::uint32_t> long_edge;

    [[nodiscard]] static Skip small_preview(std::uint32_t long_edge) {
        return Skip{SkipReason::smallPreview, long_edge};
    }
    [[nodiscard]] static Skip no_preview() { return Skip{SkipReason::noPreview, std::nullopt}; }
    [[nodiscard]] static Skip unreadable() { return Skip{SkipReason::unreadable, std::nullopt}; }

    friend bool operator==(const Skip&, const Skip&) = default;
};

// The gallery record's entry for a skipped photo.
[[nodiscard]] Skipped skipped_entry(std::string name, const Skip& skip);

// A photo's canvas, or the reason none was made.
using PhotoPicture = std::variant<rasterizer::RasterizedSpread, Skip>;

// WebP bytes of packed RGB rows; "webp: buffer size" when a side is 0 or the buffer is not
// exactly width × height × 3 bytes, "webp: encode failed" when the encoder gives nothing.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_webp(std::span<const std::uint8_t> rgb,
                                                                                std::uint32_t width,
                                                                                std::uint32_t height, float quality);

// The marks onto the canvas pixels, in place; with no marks the canvas is unchanged.
[[nodiscard]] std::expected<void, std::string> apply_marks(rasterizer::RasterizedSpread& canvas, const Marks& marks);

// Marks, flattens over white and encodes at quality 75; the copy has no boxes.
[[nodiscard]] std::expected<WebCopy, std::string> finish(rasterizer::RasterizedSpread canvas, const Marks& marks);

// The spread's trim area at no more than 600 dpi and about 2048 px on the long edge, marked,
// with the boxes of its first 60 photo elements by id; "no such spread" past the end.
[[nodiscard]] std::expected<WebCopy, std::string> spread_copy(const domain::album::Album& album,
                                                              std::size_t spread_index,
                                                              const preflight::assets::AssetIndex& assets,
                                                              const Marks& marks);

// The photo as an opaque sRGB canvas at most long_edge px on its long edge, sized as a print
// of about 300 mm: from the camera JPEG when there is a usable one, else from the RAW's
// largest embedded preview (noPreview without one; smallPreview when it is under
// min(long_edge, 1000) px). A failure text when decoding fails.
[[nodiscard]] std::expected<PhotoPicture, std::string> photo_canvas(const culling_engine::signals::CullFrame& frame,
                                                                    std::uint32_t long_edge);

// Parts open for tests.
namespace detail {

// The resolution of a photo canvas: max(1, round(L × 25.4 / 300)) for the long edge L.
[[nodiscard]] std::uint32_t photo_dpi(std::uint32_t width, std::uint32_t height);
// The resolution of a spread copy: floor(2048 × 25.4 / M) for the long side M in mm, in 1..600.
[[nodiscard]] std::uint32_t spread_dpi(double width_mm, double height_mm);
// The box of one photo element: the id itself when it is 1..64 bytes of letters, digits and
// "-.:_", else "e." and 32 hex digits of its BLAKE3 hash with the id kept in element_id.
[[nodiscard]] wire::SpreadBox box_of(const std::string& element_id, double x, double y, double w, double h);
// The preview chosen: the largest long edge, then the most bytes, then the later one.
[[nodiscard]] std::optional<std::size_t> best_preview(std::span<const culling_engine::embedded::EmbeddedJpeg> previews);
// The canvas of decoded pixels: dpi and millimetre area of a 300 mm print.
[[nodiscard]] rasterizer::RasterizedSpread canvas_of(std::vector<std::uint8_t> rgba, std::uint32_t width,
                                                     std::uint32_t height);

}  // namespace detail

}  // namespace folio_harbor::gallery::web_copy
