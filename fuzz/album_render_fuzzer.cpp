// Renders small albums from album documents: the first spread whole, its left page and a
// region, the cover, every element of the spread as a layer, and a watermark from the album's
// name. Every photo id resolves to one small picture, so decoding, resampling, straightening
// and frame shapes all run. The resolution is chosen so that the spread's canvas stays within
// 65,536 pixels, and documents with many elements or elements that would need larger
// pixmaps are passed over, so memory and time stay bounded whatever the input (a run must
// stay well under the fuzzer's slow-unit limit even under the sanitizers); renders may fail,
// but only with an error value.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include <png.h>

#include "domain/album/album.hpp"
#include "rasterizer/element_layers.hpp"
#include "rasterizer/spread.hpp"
#include "rasterizer/text/watermark.hpp"

namespace album = folio_harbor::domain::album;
namespace rasterizer = folio_harbor::rasterizer;

namespace {

// Every id is the same picture: 24 x 16 pixels of a few colours, some translucent.
class OnePhoto final : public rasterizer::PhotoSource {
public:
    OnePhoto() {
        path_ = std::filesystem::temp_directory_path() / "corvane-fuzz-album-render.png";
        FILE* f = std::fopen(path_.c_str(), "wb");
        if (f == nullptr) return;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, f);
        png_set_IHDR(png, info, 24, 16, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<std::uint8_t> row(24 * 4);
        for (std::uint32_t y = 0; y < 16; ++y) {
            for (std::uint32_t x = 0; x < 24; ++x) {
                row[x * 4] = std::uint8_t(x * 10), row[x * 4 + 1] = std::uint8_t(y * 15);
                row[x * 4 + 2] = std::uint8_t(128), row[x * 4 + 3] = std::uint8_t(x < 20 ? 255 : 100);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
    }
    std::optional<std::filesystem::path> resolved_path(std::string_view id) const override {
        if (id == "missing") return std::nullopt;
        return path_;
    }
    std::uint16_t exif_orientation(std::string_view id) const override { return std::uint16_t(id.size() % 10); }

private:
    std::filesystem::path path_;
};

constexpr double kMaxCanvasPixels = 1 << 16;
constexpr double kMaxElementSide = 128;
constexpr std::size_t kMaxElements = 24;

// Whether every element fits the pixmap limits of this target at the resolution.
bool elements_fit(const std::vector<album::SpreadElement>& elements, double k) {
    if (elements.size() > kMaxElements) return false;
    for (const auto& e : elements) {
        const bool fits = std::visit(
            [&](const auto& x) {
                return std::abs(x.width_mm * k) <= kMaxElementSide && std::abs(x.height_mm * k) <= kMaxElementSide;
            },
            e);
        if (!fits) return false;
    }
    return true;
}

// The largest resolution (at most 24 dpi) at which the frame and every element stay within
// the limits; none when even 1 dpi is too much.
std::optional<std::uint32_t> dpi_for(const rasterizer::CanvasFrame& frame,
                                     const std::vector<album::SpreadElement>& elements) {
    for (std::uint32_t dpi = 24; dpi >= 1; dpi /= 2) {
        const double w = rasterizer::px(frame.width_mm, dpi), h = rasterizer::px(frame.height_mm, dpi);
        if (w * h <= kMaxCanvasPixels && elements_fit(elements, dpi / 25.4)) return dpi;
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const OnePhoto photos;
    auto read = album::read_album_from_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!read) return 0;
    const album::Album& a = *read;
    rasterizer::RenderOptions options;
    options.sharpening = {album::SharpenMedium::Glossy, album::SharpenStrength::High};
    if (!a.spreads.empty()) {
        const rasterizer::CanvasFrame sheet = rasterizer::spread_frame(a.spreads[0]);
        const auto dpi = dpi_for(sheet, a.spreads[0].elements);
        if (dpi) {
            auto spread = rasterizer::rasterize_spread(a, 0, *dpi, photos, options);
            if (spread) {
                if (spread->pixels.size() != std::size_t(spread->width) * spread->height * 4) __builtin_trap();
                (void)rasterizer::apply_watermark(*spread, {a.settings.name, 0.5f, a.settings.name.size() % 2 == 1});
            }
            (void)rasterizer::rasterize_page(a, 0, album::PageSide::Left, *dpi, photos, options);
            (void)rasterizer::rasterize_spread_region(
                a, 0, *dpi, photos, options,
                {sheet.x_mm + sheet.width_mm / 4, sheet.y_mm, sheet.width_mm / 2, sheet.height_mm / 3});
            // Photos cut to their frames or kept beyond them, by turns.
            rasterizer::LayerRenderer layers(
                photos, sheet, *dpi, rasterizer::MaskLayers::Editable,
                size % 2 == 0 ? rasterizer::CropLayers::Cropped : rasterizer::CropLayers::Uncropped);
            for (const auto& e : a.spreads[0].elements) (void)layers.render(e);
        }
    }
    if (a.cover) {
        const rasterizer::CanvasFrame frame = rasterizer::CanvasFrame::cover(*a.cover);
        const auto dpi = dpi_for(frame, a.cover->elements);
        if (dpi) {
            (void)rasterizer::rasterize_cover(a, *dpi, photos, options);
        }
    }
    return 0;
}
