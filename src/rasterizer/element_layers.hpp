#pragma once

// The layered export's view of a spread or cover: every element painted alone, fully opaque
// and with the normal blend mode, and handed back cut to the smallest rectangle that holds
// its pixels, with its drop shadow apart, an optional frame mask for a photo, and the opacity
// the layer is to carry.
//
// Each element is painted on a canvas covering only its own box of the frame's pixel grid
// (its turned frame, grown by its keyline, stroke and shadow reach and by an uncropped photo's
// reach beyond its frame, clipped to the frame), at
// an integer offset: the painters draw in the coordinates of the whole canvas, so the pixels
// are those of a spread-sized canvas without its memory (three of those are 1.2 GB at
// 600 dpi). Text, whose lines may leave their box, is painted on the whole frame.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/spread/element.hpp"
#include "rasterizer/decode.hpp"
#include "rasterizer/geometry.hpp"
#include "rasterizer/photo_source.hpp"
#include "rasterizer/prefetch.hpp"
#include "rasterizer/rasterize_error.hpp"
#include "rasterizer/text/pixmap.hpp"

namespace folio_harbor::rasterizer {

// Straight RGBA, rows top to bottom, placed at (left, top) pixels from the frame's corner.
struct LayerPixels {
    std::vector<std::uint8_t> pixels;
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One coverage byte a pixel; all zero and no bytes when the frame covers nothing.
struct LayerMask {
    std::vector<std::uint8_t> coverage;
    std::uint32_t left = 0;
    std::uint32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct ElementLayer {
    std::optional<LayerPixels> pixels;  // none when the element left every pixel transparent
    std::optional<LayerPixels> shadow;
    std::optional<LayerMask> mask;  // photos only, with editable masks or uncropped pixels
    double opacity = 1.0;           // the element's, clamped to [0, 1]
};

enum class MaskLayers { Off, Editable };
enum class CropLayers { Cropped, Uncropped };

// A rectangle of a canvas's pixels, right and bottom excluded.
struct PixelBox {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    [[nodiscard]] bool empty() const { return right <= left || bottom <= top; }
};

// The pixels of a w x h canvas of the frame that an element may touch: its frame turned about
// its centre, grown by its keyline, stroke and shadow reach (and an uncropped photo's reach),
// clipped to the canvas; the whole canvas for a text, whose lines may leave their box.
[[nodiscard]] PixelBox element_pixel_box(const domain::album::SpreadElement& element, const CanvasFrame& frame,
                                         std::uint32_t dpi, std::uint32_t w, std::uint32_t h, CropLayers crop);

class LayerRenderer {
public:
    LayerRenderer(const PhotoSource& photo_source, const CanvasFrame& frame, std::uint32_t dpi, MaskLayers masks,
                  CropLayers crop);

    // Starts a prefetcher over the ids (repeats and blank ids are fine); a previous one is
    // stopped after the new one has started.
    void start_prefetch(const std::vector<std::string>& photo_ids);

    [[nodiscard]] std::expected<ElementLayer, RasterizeError> render(const domain::album::SpreadElement& element);

    // The photos decoded so far; the caller drops a photo after its last layer.
    [[nodiscard]] PhotoCache& photos() { return photos_; }

private:
    const PhotoSource& photo_source_;
    CanvasFrame frame_;
    std::uint32_t dpi_;
    MaskLayers masks_;
    CropLayers crop_;
    PhotoCache photos_;
    std::unique_ptr<PhotoPrefetcher> prefetcher_;
};

// The non-transparent rectangle of a premultiplied canvas, made straight; none when every
// pixel is transparent. Places are on the canvas grid (the canvas's origin included).
[[nodiscard]] std::optional<LayerPixels> extract_rgba(const Pixmap& canvas);

}  // namespace folio_harbor::rasterizer
