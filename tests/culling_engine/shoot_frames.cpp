// corvane-shoot-frames FOLDER [COUNT [WIDTH HEIGHT [DISTINCT]]]: a generated shoot of COUNT
// (default 200) camera frames, each a RAW (TIFF-structured, with a thumbnail and a larger
// preview) and an in-camera JPEG of the same picture, made by the culling tests' camera-file
// builder. The shoot holds distinct moments 30 s apart, bursts of five frames of one moment
// 0.2 s apart, and blurred frames of an otherwise sharp moment. Prints one JSON object: the
// frame names by kind.
// WIDTH x HEIGHT (default 1024 x 683) is the pictures' size. With camera sizes, every
// other frame is a JPEG alone, the RAWs carry a 1616 px preview beside the full-size one,
// and every third moment shows a face from the OpenCV sample photo when it is installed.
// DISTINCT (default COUNT) pictures are rendered; later frames reuse their pixels with
// their own capture data, so a large shoot is made quickly.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "culling_engine/support/mini_tiff.hpp"
#include "image_io/jpeg_encode.hpp"
#include "image_io/picture.hpp"

namespace {

using folio_harbor::culling_engine::test::Bytes;
using folio_harbor::culling_engine::test::MiniTiff;
using folio_harbor::culling_engine::test::Shot;

constexpr std::uint32_t kWidth = 1024;  // the large preview of a RAW is at least 1000 px wide
constexpr std::uint32_t kHeight = 683;

struct Rgb {
    std::vector<std::uint8_t> px;
    std::uint32_t w = 0, h = 0;
};

std::uint32_t next(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// A sharp scene of one moment: a sky-to-ground ramp with hard-edged blocks and fine stripes,
// all placed by the moment's seed; `shift` moves it a few pixels (a burst's hand shake).
Rgb scene(std::uint32_t moment, int shift, std::uint32_t w, std::uint32_t h) {
    Rgb out{std::vector<std::uint8_t>(std::size_t{w} * h * 3), w, h};
    std::uint32_t s = moment * 2654435761u + 1;
    const int hue = static_cast<int>(next(s) % 120);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &out.px[(std::size_t{y} * w + x) * 3];
            const int v = 70 + static_cast<int>(y * 110 / h);
            p[0] = static_cast<std::uint8_t>(std::clamp(v + hue - 60, 0, 255));
            p[1] = static_cast<std::uint8_t>(v);
            p[2] = static_cast<std::uint8_t>(std::clamp(200 - v / 2 + hue / 3, 0, 255));
        }
    for (int b = 0; b < 14; ++b) {
        const int bw = 20 + static_cast<int>(next(s) % (w / 5)), bh = 20 + static_cast<int>(next(s) % (h / 4));
        const int bx = static_cast<int>(next(s) % (w - bw)) + shift,
                  by = static_cast<int>(next(s) % (h - bh)) + shift / 2;
        const std::uint8_t c[3] = {static_cast<std::uint8_t>(next(s) % 200 + 30),
                                   static_cast<std::uint8_t>(next(s) % 200 + 30),
                                   static_cast<std::uint8_t>(next(s) % 200 + 30)};
        const bool striped = b % 3 == 0;
        for (int y = std::max(by, 0); y < std::min<int>(by + bh, static_cast<int>(h)); ++y)
            for (int x = std::max(bx, 0); x < std::min<int>(bx + bw, static_cast<int>(w)); ++x) {
                std::uint8_t* p = &out.px[(std::size_t(y) * w + std::size_t(x)) * 3];
                const bool dark = striped && ((x - bx) / 2) % 2 == 0;
                for (int k = 0; k < 3; ++k) p[k] = dark ? static_cast<std::uint8_t>(c[k] / 4) : c[k];
            }
    }
    return out;
}

// A box blur of the radius, three passes (close to a Gaussian): a frame shot out of focus.
Rgb blurred(Rgb in, int radius) {
    Rgb tmp = in;
    auto pass = [&](const Rgb& src, Rgb& dst, bool across) {
        const int n = static_cast<int>(across ? src.w : src.h), m = static_cast<int>(across ? src.h : src.w);
        for (int j = 0; j < m; ++j)
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                auto at = [&](int i) -> std::uint8_t {
                    i = std::clamp(i, 0, n - 1);
                    const std::size_t x = across ? std::size_t(i) : std::size_t(j),
                                      y = across ? std::size_t(j) : std::size_t(i);
                    return src.px[(y * src.w + x) * 3 + std::size_t(k)];
                };
                for (int i = -radius; i <= radius; ++i) sum += at(i);
                for (int i = 0; i < n; ++i) {
                    const std::size_t x = across ? std::size_t(i) : std::size_t(j),
                                      y = across ? std::size_t(j) : std::size_t(i);
                    dst.px[(y * dst.w + x) * 3 + std::size_t(k)] = static_cast<std::uint8_t>(sum / (2 * radius + 1));
                    sum += at(i + radius + 1) - at(i - radius);
                }
            }
    };
    for (int i = 0; i < 3; ++i) {
        pass(in, tmp, true);
        pass(tmp, in, false);
    }
    return in;
}

Rgb scaled(const Rgb& in, std::uint32_t w, std::uint32_t h) {
    Rgb out{std::vector<std::uint8_t>(std::size_t{w} * h * 3), w, h};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int k = 0; k < 3; ++k)
                out.px[(std::size_t{y} * w + x) * 3 + std::size_t(k)] =
                    in.px[(std::size_t{y * in.h / h} * in.w + x * in.w / w) * 3 + std::size_t(k)];
    return out;
}

// The face of an OpenCV sample photo pasted into the picture at a third of its width.
void paste_face(Rgb& picture, std::uint32_t moment) {
    static const std::optional<Rgb> face = []() -> std::optional<Rgb> {
        std::FILE* f = std::fopen("/usr/share/doc/opencv-doc/opencv4/html/face_swapped.jpg", "rb");
        if (!f) return std::nullopt;
        std::vector<std::uint8_t> bytes;
        std::uint8_t chunk[65536];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + n);
        std::fclose(f);
        const auto loaded = folio_harbor::image_io::load_srgb_picture(bytes, 0);
        if (!loaded) return std::nullopt;
        const auto& image = loaded->image;
        Rgb out{std::vector<std::uint8_t>(std::size_t{image.width} * image.height * 3), image.width, image.height};
        for (std::size_t i = 0; i < std::size_t{image.width} * image.height; ++i)
            for (int k = 0; k < 3; ++k) out.px[i * 3 + std::size_t(k)] = image.pixels[i * 4 + std::size_t(k)];
        return out;
    }();
    if (!face) return;
    const std::uint32_t w = picture.w / 3, h = face->h * w / face->w;
    const Rgb small = scaled(*face, w, h);
    const std::uint32_t left = (moment * 97) % (picture.w - w), top = (moment * 53) % (picture.h - h);
    for (std::uint32_t y = 0; y < h; ++y)
        std::copy_n(&small.px[std::size_t{y} * w * 3], std::size_t{w} * 3,
                    &picture.px[(std::size_t{top + y} * picture.w + left) * 3]);
}

Bytes jpeg(const Rgb& picture) {
    auto bytes = folio_harbor::image_io::encode_jpeg_rgb(picture.px, picture.w, picture.h, {.quality = 88});
    if (!bytes) throw std::runtime_error("the encoder refused a frame");
    return std::move(*bytes);
}

std::string names(const std::vector<std::string>& list) {
    std::string out;
    for (const auto& n : list) out += (out.empty() ? "\"" : ",\"") + n + "\"";
    return "[" + out + "]";
}

}  // namespace

int main(int argc, char** argv) try {
    if (argc < 2) {
        std::fprintf(stderr, "usage: corvane-shoot-frames FOLDER [COUNT [WIDTH HEIGHT [DISTINCT]]]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 200;
    const std::uint32_t width = argc > 4 ? std::uint32_t(std::atoi(argv[3])) : kWidth;
    const std::uint32_t height = argc > 4 ? std::uint32_t(std::atoi(argv[4])) : kHeight;
    const int distinct = argc > 5 ? std::max(1, std::atoi(argv[5])) : count;
    if (width < 64 || height < 64) {
        std::fprintf(stderr, "corvane-shoot-frames: WIDTH and HEIGHT must be at least 64\n");
        return 2;
    }
    const bool camera_size = std::max(width, height) > 2000;
    std::vector<std::string> bursts, blurs, plain;
    // The encoded pictures of the first DISTINCT frames: picture, 1616 px preview, thumbnail.
    struct Encoded {
        Bytes full, preview, thumb;
    };
    std::vector<Encoded> rendered;
    double seconds = 0;
    std::uint32_t moment = 0;
    for (int i = 1; i <= count;) {
        // Every sixth moment is a burst of five frames; every seventh of the others is blurred.
        ++moment;
        const bool burst = moment % 6 == 3 && i + 4 <= count;
        const bool blur = !burst && moment % 7 == 5;
        const int frames = burst ? 5 : 1;
        for (int f = 0; f < frames; ++f, ++i) {
            const std::string stem = fmt::format("IMG_{:04}", i);
            const double at = seconds + f * 0.2;
            Shot shot;
            const auto whole = static_cast<long>(at);
            shot.date = fmt::format("2026:06:20 {:02}:{:02}:{:02}", 14 + whole / 3600, whole / 60 % 60, whole % 60);
            shot.subseconds = fmt::format("{:02}", static_cast<int>(std::lround((at - std::floor(at)) * 100)) % 100);
            shot.make = "Corvane";
            shot.iso = 400;
            shot.focal_35mm = 50;
            shot.exposure = {{1, 250}};
            shot.f_number = {{28, 10}};
            if (static_cast<int>(rendered.size()) < distinct) {
                Rgb picture = scene(moment, burst ? f * 2 : 0, width, height);
                if (camera_size && moment % 3 == 1) paste_face(picture, moment);
                if (blur) picture = blurred(std::move(picture), camera_size ? 12 : 6);
                const std::uint32_t pw = 1616, ph = std::max<std::uint32_t>(1, height * 1616 / width);
                rendered.push_back({jpeg(picture), camera_size ? jpeg(scaled(picture, pw, ph)) : Bytes{},
                                    jpeg(scaled(picture, 160, std::max<std::uint32_t>(1, height * 160 / width)))});
            }
            const Encoded& e = rendered[std::size_t(i - 1) % rendered.size()];
            const bool with_raw = !camera_size || i % 2 == 1;
            if (with_raw) {
                MiniTiff raw;
                const std::size_t ifd0 = folio_harbor::culling_engine::test::add_shot(raw, shot);
                const std::size_t ifd1 = raw.add_ifd();
                raw.jpeg_preview(ifd1, e.thumb);
                std::vector<std::size_t> subs;
                if (!e.preview.empty()) {
                    subs.push_back(raw.add_ifd(false));
                    raw.strip_preview(subs.back(), e.preview);
                }
                subs.push_back(raw.add_ifd(false));
                raw.strip_preview(subs.back(), e.full);
                raw.sub_ifds(ifd0, subs);
                folio_harbor::culling_engine::test::write_file(folder / (stem + ".CR2"), raw.build());
            }
            MiniTiff exif(false);
            folio_harbor::culling_engine::test::add_shot(exif, shot);
            folio_harbor::culling_engine::test::write_file(
                folder / (stem + ".JPG"), folio_harbor::culling_engine::test::with_exif(e.full, exif.build()));
            (burst ? bursts : blur ? blurs : plain).push_back(stem);
        }
        seconds += burst ? 5 : 30;
    }
    std::printf("{\"bursts\":%s,\"blurred\":%s,\"plain\":%s}\n", names(bursts).c_str(), names(blurs).c_str(),
                names(plain).c_str());
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "corvane-shoot-frames: %s\n", e.what());
    return 1;
}
