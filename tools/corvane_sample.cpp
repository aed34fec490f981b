// corvane-sample OUT_DIR: makes the sample project's folder that the application ships: 20
// photos in OUT_DIR/photos (sample_01.jpg ... sample_20.jpg: landscapes and portraits of soft
// colour fields, made here so nothing is copied from elsewhere) and OUT_DIR/sample-album.json,
// the built-in album with one photo a page naming them "sample_01" ... "sample_20".

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "domain/album/album.hpp"
#include "domain/album/create_album.hpp"
#include "domain/spread/image_element.hpp"
#include "image_io/jpeg_encode.hpp"
#include "json/record.hpp"

namespace fh = folio_harbor;
namespace fs = std::filesystem;

namespace {

// Bounds both the photo loop and the placement loop, so the ids in the album match the files
// written.
constexpr int kPhotos = 20;

// A soft two-colour field with a bright disc: enough structure for thumbnails and crops.
std::vector<std::uint8_t> picture(std::uint32_t w, std::uint32_t h, int n) {
    // Only the fractional part matters to the sines below: n = 1 gives 0.618 and n = 2 gives
    // 0.236, so consecutive pictures get clearly different colours.
    const double hue = n * 0.618034;
    // Stays within 0.05 to 0.95, so no channel of the two base colours reaches pure black or full
    // brightness.
    auto channel = [](double h, double shift) { return 0.5 + 0.45 * std::sin(6.2831853 * (h + shift)); };
    const double a[3] = {channel(hue, 0.0), channel(hue, 0.33), channel(hue, 0.67)};
    // Half a turn flips the sine, which makes each channel of b one minus that of a: 0.8 pairs
    // with 0.2.
    const double b[3] = {channel(hue + 0.5, 0.0), channel(hue + 0.5, 0.33), channel(hue + 0.5, 0.67)};
    // The centre lies 30 to 70 percent across and 35 to 65 percent down, which with the radius
    // below keeps the whole disc inside the frame.
    const double cx = w * (0.3 + 0.4 * std::fmod(hue, 1.0)), cy = h * (0.35 + 0.3 * std::fmod(hue * 3, 1.0));
    const double r = std::min(w, h) * 0.18;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const double t = (static_cast<double>(x) / w + static_cast<double>(y) / h) / 2.0;
            const double d = std::hypot(x - cx, y - cy);
            // Full inside the disc, then a step down to 0.6 at its edge and a fading halo beyond
            // it.
            const double glow = d < r ? 1.0 : std::exp(-(d - r) / (r * 0.6)) * 0.6;
            for (int c = 0; c < 3; ++c) {
                // Blends towards white by at most half: inside the disc a base of 0.2 becomes 0.2
                // * 0.5 + 0.5 = 0.6.
                const double v = (a[c] * (1 - t) + b[c] * t) * (1 - glow * 0.5) + glow * 0.5;
                rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c] =
                    static_cast<std::uint8_t>(std::clamp(v, 0.0, 1.0) * 255.0 + 0.5);
            }
        }
    }
    return rgb;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: corvane-sample OUT_DIR\n", stderr);
        return 2;
    }
    const fs::path out = argv[1];
    std::error_code ec;
    // An existing folder is not an error, so the tool can be run again over its own output. This
    // also creates OUT_DIR, where the album file goes later.
    fs::create_directories(out / "photos", ec);
    if (ec) {
        std::fprintf(stderr, "corvane-sample: %s\n", ec.message().c_str());
        return 1;
    }
    for (int n = 1; n <= kPhotos; ++n) {
        // Every third picture is upright: 3, 6 and so on up to 18, six in all.
        const bool portrait = n % 3 == 0;
        const std::uint32_t w = portrait ? 1067 : 1600, h = portrait ? 1600 : 1067;
        const auto jpeg = fh::image_io::encode_jpeg_rgb(picture(w, h, n), w, h, {.quality = 85});
        if (!jpeg) return 1;
        std::ofstream file(out / "photos" / fmt::format("sample_{:02}.jpg", n), std::ios::binary);
        file.write(reinterpret_cast<const char*>(jpeg->data()), static_cast<std::streamsize>(jpeg->size()));
        if (!file) return 1;
    }

    auto settings = fh::domain::album::default_album_settings();
    settings.name = "Sample Album";
    auto album = fh::domain::album::create_album_from_settings(settings).value();
    album.id = "folioharbor-sample-project";
    // Runs on across spreads, two photos to each, and ends the placing after the last photo even
    // if spreads remain.
    int n = 1;
    for (auto& spread : album.spreads) {
        // The trim width spans both facing pages, hence the half.
        const double page_w = spread.trim_dimensions.width_mm / 2.0;
        const double page_h = spread.trim_dimensions.height_mm;
        for (int side = 0; side < 2 && n <= kPhotos; ++side, ++n) {
            fh::domain::album::ImageElement image;
            image.id = fmt::format("sample_image_{:02}", n);
            const double margin = 20.0;
            // Measured from the spread's left edge: with 300 mm pages, the left image starts at 20
            // and the right one at 320, each 260 wide.
            image.x_mm = side * page_w + margin;
            image.y_mm = margin;
            image.width_mm = page_w - 2 * margin;
            image.height_mm = page_h - 2 * margin;
            // Must keep the same two-digit padding as the file names above, or the album would
            // name photos that don't exist.
            image.photo_id = fmt::format("sample_{:02}", n);
            image.z_index = side;
            spread.elements.emplace_back(image);
        }
    }
    std::ofstream json(out / "sample-album.json", std::ios::binary);
    json << fh::json::write_pretty(album);
    return json ? 0 : 1;
}
