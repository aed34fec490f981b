// The horizon detector of the OpenCV backend on drawn scenes: a tilted horizon over ground
// whose own pattern and objects stay level, as in a shoot where only the horizon is sloped,
// and ground with no horizon at all.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <numbers>
#include <optional>
#include <stdexcept>
#include <vector>

#include "image_engine/vision/horizon.hpp"
#include "image_engine/vision/provider.hpp"
#include "image_io/jpeg_encode.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::image_engine::vision {
namespace {

struct Scene {
    std::vector<std::uint8_t> rgb;
    std::uint32_t w = 0, h = 0;
    [[nodiscard]] RgbView view() const { return {rgb.data(), w, h, std::size_t(w) * 3}; }
};

// Sky above a horizon through the centre at `degrees` (lower at its right end when positive),
// or none; below it a tiled ground whose row steps change sign from tile to tile, and level
// blocks with strong horizontal edges, some reaching over the horizon.
Scene scene(std::uint32_t w, std::uint32_t h, std::optional<double> degrees) {
    Scene s{std::vector<std::uint8_t>(std::size_t(w) * h * 3), w, h};
    struct Block {
        std::uint32_t x, y, bw, bh;
        std::uint8_t grey;
    };
    std::vector<Block> blocks;
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    for (int i = 0; i < 14; ++i)
        blocks.push_back({next() % w, h / 2 - h / 20 + next() % (h / 2), w / 30 + next() % (w / 7),
                          h / 20 + next() % (h / 6), std::uint8_t(30 + next() % 200)});
    const double slope = degrees ? std::tan(*degrees * std::numbers::pi / 180) : 0;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &s.rgb[(std::size_t(y) * w + x) * 3];
            const bool sky = degrees && y + 0.5 < h / 2.0 + (x + 0.5 - w / 2.0) * slope;
            if (sky) {
                const auto v = std::uint8_t(160 + 40 * y / h);
                p[0] = std::uint8_t(v - 30), p[1] = std::uint8_t(v - 5), p[2] = std::uint8_t(v + 35);
            } else {
                const auto g = std::uint8_t(70 + 3 * (((x / 9) * 7 + (y / 7) * 13) % 23));
                p[0] = g, p[1] = std::uint8_t(g + 20), p[2] = std::uint8_t(g * 2 / 3);
            }
            for (const Block& b : blocks)
                if (x >= b.x && x < b.x + b.bw && y >= b.y && y < b.y + b.bh) p[0] = p[1] = p[2] = b.grey;
        }
    return s;
}

const VisionBackend& backend() {
    static const auto loaded = ensure_vision_loaded();
    if (!loaded) throw std::runtime_error(loaded.error());
    return **loaded;
}

TEST(HorizonDetector, FindsATiltedHorizonOverLevelGround) {
    for (const double tilt : {0.0, 2.5, -5.5}) {
        const Scene s = scene(1500, 1000, tilt);
        const auto found = backend().horizon(s.view());
        ASSERT_TRUE(found && found->has_value()) << tilt;
        EXPECT_NEAR((*found)->angle * 180 / std::numbers::pi, tilt, 0.3);
        EXPECT_GE((*found)->confidence, 0.5f) << tilt;
    }
}

TEST(HorizonDetector, GroundWithoutAHorizonProposesNothing) {
    const Scene ground = scene(1500, 1000, std::nullopt);
    const auto found = backend().horizon(ground.view());
    ASSERT_TRUE(found);
    if (found->has_value()) {
        EXPECT_LT((*found)->confidence, 0.5f);
    }
    const Scene flat{std::vector<std::uint8_t>(300 * 200 * 3, 128), 300, 200};
    const auto none = backend().horizon(flat.view());
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
}

TEST(HorizonDetector, ReadsTheTiltOfAPhotoFile) {
    const test_support::ScratchDir dir;
    const Scene s = scene(3000, 2000, 5.5);
    const auto bytes = image_io::encode_jpeg_rgb(s.rgb, s.w, s.h, {});
    ASSERT_TRUE(bytes);
    const auto path = dir / "tilted.jpg";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    const auto seen = detect_horizon(path);
    ASSERT_TRUE(seen) << seen.error().coded();
    ASSERT_TRUE(seen->has_value());
    EXPECT_NEAR((*seen)->angle * 180 / std::numbers::pi, 5.5, 0.3);
    EXPECT_FALSE(detect_horizon(dir / "gone.jpg"));
}

}  // namespace
}  // namespace folio_harbor::image_engine::vision
