#pragma once

// The small enumerations of spread content. Each is written as the plain string of its
// value and read from that string (or from the one-key object form, see enum_codec.hpp).

#include <cstdint>

namespace folio_harbor::domain::album {

// What a spread is: a spread of the book block, or the cover shown as a spread.
enum class SpreadKind : std::uint8_t { InnerSpread, CoverSpread };

// How an element is composited onto what lies beneath it (separable blend modes).
enum class BlendMode : std::uint8_t {
    Normal,
    Multiply,
    Screen,
    Overlay,
    SoftLight,
    HardLight,
    Darken,
    Lighten,
};

// How a photo fills its frame.
enum class ImageFitMode : std::uint8_t { Fill, Fit };

// Outline of an image frame.
enum class FrameShape : std::uint8_t { Rect, Ellipse };

// Whether an image belongs to the spread's layout or lies freely on it.
enum class SlotRole : std::uint8_t { GridSlot, FreeLayer };

// How the crop of an image was chosen.
enum class SmartCropMode : std::uint8_t { Auto, Manual };

// The preset looks of an image's tone filter.
enum class ToneFilterPreset : std::uint8_t {
    None,
    MonoClassic,
    MonoHighContrast,
    WarmEditorial,
    MatteFilm,
};

// Horizontal alignment of text lines in their frame.
enum class TextAlign : std::uint8_t { Left, Center, Right };

// The figure a shape element draws.
enum class ShapeKind : std::uint8_t { Rect, Line, Ellipse };

// Which item of the album information a text element shows.
enum class AlbumInfoRole : std::uint8_t { Names, Date, DateYear, Monogram, Place };

// The album-wide choice between dense and airy spreads.
enum class SpreadStyle : std::uint8_t { Tight, Airy };

// Which half of its spread a page occupies.
enum class PageSide : std::uint8_t { Left, Right };

// What a page is.
enum class PageKind : std::uint8_t { Inner, CoverFront, CoverBack };

}  // namespace folio_harbor::domain::album
