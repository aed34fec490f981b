// The installed backend's feature print on generated bursts: the distances the culling
// engine compares with (below 0.2 the same moment, below 0.35 frames of one scene, other
// scenes far beyond) must keep those meanings for the prints this backend makes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "image_engine/vision/provider.hpp"

namespace folio_harbor::image_engine::vision {
namespace {

// A scene: a lit background and shapes of several sizes and colours, one of them the
// subject. Rendered through a camera that can shift, zoom, move the subject, change the
// exposure and add sensor noise.
struct Shape {
    double cx, cy, rx, ry;
    std::uint8_t r, g, b;
    bool box;
    double stripes;  // a fine pattern inside the shape, period in pixels (0: none)
};

struct Scene {
    std::array<std::uint8_t, 3> top{}, bottom{};
    std::vector<Shape> shapes;
};

Scene make_scene(std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0, 1);
    const auto colour = [&] { return std::uint8_t(20 + u(rng) * 220); };
    Scene scene;
    scene.top = {colour(), colour(), colour()};
    scene.bottom = {colour(), colour(), colour()};
    const int n = 14 + int(u(rng) * 10);
    for (int i = 0; i < n; ++i) {
        const double size = i == 0 ? 0.22 : 0.03 + u(rng) * 0.12;
        scene.shapes.push_back({u(rng), u(rng), size * (0.6 + u(rng) * 0.8), size * (0.6 + u(rng) * 0.8), colour(),
                                colour(), colour(), u(rng) < 0.5, u(rng) < 0.4 ? 3 + u(rng) * 8 : 0});
    }
    return scene;
}

struct Camera {
    double dx = 0, dy = 0;  // shift, fraction of the width
    double zoom = 1;        // > 1 closer
    double subject_dx = 0;  // the subject's move, fraction of the width
    double gain = 1;        // exposure
    double noise = 0;       // standard deviation, 8-bit levels
    std::uint32_t noise_seed = 1;
};

UprightPicture render(const Scene& scene, const Camera& camera, std::size_t w = 1200, std::size_t h = 800) {
    UprightPicture out;
    out.width = w;
    out.height = h;
    out.rgb.resize(w * h * 3);
    std::mt19937 rng(camera.noise_seed);
    std::normal_distribution<double> noise(0, camera.noise > 0 ? camera.noise : 1);
    const double aspect = double(h) / double(w);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            // Scene coordinates: x in 0..1, y in 0..aspect.
            const double sx = (double(x) / double(w) - 0.5) / camera.zoom + 0.5 + camera.dx;
            const double sy = (double(y) / double(w) - aspect / 2) / camera.zoom + aspect / 2 + camera.dy;
            const double t = std::clamp(sy / aspect, 0.0, 1.0);
            double c[3];
            for (int k = 0; k < 3; ++k) c[k] = scene.top[std::size_t(k)] * (1 - t) + scene.bottom[std::size_t(k)] * t;
            // The subject (shape 0) stands in front of everything else.
            for (std::size_t n = 0; n < scene.shapes.size(); ++n) {
                const std::size_t i = (n + 1) % scene.shapes.size();
                const Shape& s = scene.shapes[i];
                const double cx = s.cx + (i == 0 ? camera.subject_dx : 0), cy = s.cy * aspect;
                const double ux = (sx - cx) / s.rx, uy = (sy - cy) / s.ry;
                const bool inside = s.box ? std::abs(ux) < 1 && std::abs(uy) < 1 : ux * ux + uy * uy < 1;
                if (!inside) continue;
                const double stripe = s.stripes > 0 && std::fmod(sx * double(w) / s.stripes, 2.0) < 1.0 ? 0.75 : 1.0;
                c[0] = s.r * stripe;
                c[1] = s.g * stripe;
                c[2] = s.b * stripe;
            }
            for (int k = 0; k < 3; ++k) {
                const double v = c[k] * camera.gain + (camera.noise > 0 ? noise(rng) : 0);
                out.rgb[(y * w + x) * 3 + std::size_t(k)] = std::uint8_t(std::clamp(v, 0.0, 255.0));
            }
        }
    return out;
}

double distance(const std::vector<float>& a, const std::vector<float>& b) {
    if (a.size() != b.size()) return INFINITY;
    double sum = 0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += double(a[i] - b[i]) * double(a[i] - b[i]);
    return std::sqrt(sum);
}

TEST(FeaturePrintBands, BurstsScenesAndOtherScenesFallIntoTheirDistanceBands) {
    auto backend = ensure_vision_loaded();
    ASSERT_TRUE(backend) << backend.error();
    const auto print_of = [&](const UprightPicture& picture) {
        const auto result = (*backend)->analyse(picture.view(), {.print = true});
        EXPECT_TRUE(result && result->print);
        return result && result->print ? *result->print : std::vector<float>{};
    };

    // Frames of one moment: a hand-held burst (a little shake and noise, the exposure
    // breathing); frames of one scene: recomposed, zoomed or with the subject moved.
    const struct {
        const char* what;
        Camera camera;
        double low, high;  // the band the distance to the reference frame must fall in
    } cases[] = {
        {"burst: shake", {.dx = 0.004, .dy = 0.003, .noise = 3, .noise_seed = 2}, 0, 0.2},
        {"burst: noise at a high ISO", {.noise = 9, .noise_seed = 3}, 0, 0.2},
        {"burst: exposure a sixth of a stop brighter", {.gain = 1.12, .noise = 3, .noise_seed = 4}, 0, 0.2},
        {"burst: subject moves a little", {.subject_dx = 0.015, .noise = 3, .noise_seed = 5}, 0, 0.2},
        {"scene: recomposed", {.dx = 0.06, .dy = 0.03, .noise = 3, .noise_seed = 6}, 0.2, 0.35},
        {"scene: zoomed in", {.zoom = 1.18, .noise = 3, .noise_seed = 7}, 0.2, 0.35},
    };
    std::string table;
    for (std::uint32_t seed : {11u, 23u, 37u, 41u}) {
        const Scene scene = make_scene(seed);
        const std::vector<float> reference = print_of(render(scene, {.noise = 3}));
        ASSERT_EQ(reference.size(), 324u) << "the print of version 2";
        for (const auto& c : cases) {
            const double d = distance(reference, print_of(render(scene, c.camera)));
            table += fmt::format("seed {:3} {:45} {:.3f}\n", seed, c.what, d);
            EXPECT_GE(d, c.low) << c.what << ", scene " << seed;
            EXPECT_LT(d, c.high) << c.what << ", scene " << seed;
        }
        // Another scene lies far beyond the scene bound (most beyond 0.85, the widest bound
        // any rule compares with).
        for (std::uint32_t other : {101u, 202u, 303u}) {
            const double d = distance(reference, print_of(render(make_scene(seed * 1000 + other), {.noise = 3})));
            table += fmt::format("seed {:3} {:45} {:.3f}\n", seed, "another scene", d);
            EXPECT_GT(d, 0.6) << "scene " << seed << " against " << seed * 1000 + other;
        }
    }
    std::fputs(table.c_str(), stdout);
}

}  // namespace
}  // namespace folio_harbor::image_engine::vision
