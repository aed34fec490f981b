// corvane-shoot-frames FOLDER [COUNT]: a generated shoot of COUNT (default 200) camera frames,
// each a RAW (TIFF-structured, with a thumbnail and a larger preview) and an in-camera JPEG of
// the same picture, made by the culling tests' camera-file builder. The shoot holds distinct
// moments 30 s apart, bursts of five frames of one moment 0.2 s apart, and blurred frames of
// an otherwise sharp moment. Prints one JSON object: the frame names by kind.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "culling_engine/support/mini_tiff.hpp"
#include "image_io/jpeg_encode.hpp"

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
        std::fprintf(stderr, "usage: corvane-shoot-frames FOLDER [COUNT]\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const int count = argc > 2 ? std::atoi(argv[2]) : 200;
    std::vector<std::string> bursts, blurs, plain;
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
            Rgb picture = scene(moment, burst ? f * 2 : 0, kWidth, kHeight);
            if (blur) picture = blurred(std::move(picture), 6);
            MiniTiff raw;
            const std::size_t ifd0 = folio_harbor::culling_engine::test::add_shot(raw, shot);
            const std::size_t ifd1 = raw.add_ifd();
            raw.jpeg_preview(ifd1, jpeg(scaled(picture, 160, 107)));
            const std::size_t sub = raw.add_ifd(false);
            raw.strip_preview(sub, jpeg(picture));
            raw.sub_ifds(ifd0, {sub});
            folio_harbor::culling_engine::test::write_file(folder / (stem + ".CR2"), raw.build());
            MiniTiff exif(false);
            folio_harbor::culling_engine::test::add_shot(exif, shot);
            folio_harbor::culling_engine::test::write_file(
                folder / (stem + ".JPG"), folio_harbor::culling_engine::test::with_exif(jpeg(picture), exif.build()));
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
