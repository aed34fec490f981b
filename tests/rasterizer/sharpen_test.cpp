#include "rasterizer/sharpen.hpp"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace folio_harbor::rasterizer {
namespace {

using domain::album::SharpenMedium;
using domain::album::SharpenStrength;

TEST(SharpenParams, TableOfMediaStrengthsAndEnlargements) {
    struct Case {
        SharpenStrength strength;
        SharpenMedium medium;
        std::uint32_t dpi;
        float scale;
        float radius, amount, threshold;
    } cases[] = {
        {SharpenStrength::Standard, SharpenMedium::Matte, 300, 1.0f, 1.2f, 1.0f, 3.0f},
        {SharpenStrength::Standard, SharpenMedium::Matte, 300, 0.25f, 1.2f, 1.0f, 3.0f},
        {SharpenStrength::High, SharpenMedium::Screen, 300, 1.0f, 0.5f, 0.84f, 2.0f},
        {SharpenStrength::Low, SharpenMedium::Glossy, 600, 1.0f, 1.6f, 0.42f, 3.0f},
        {SharpenStrength::Standard, SharpenMedium::Matte, 300, 2.0f, 1.2f, 0.5f, 3.0f},
        {SharpenStrength::Standard, SharpenMedium::Matte, 300, 10.0f / 3.0f, 1.2f, 0.3f, 3.0f},
        {SharpenStrength::Standard, SharpenMedium::Matte, 300, 8.0f, 1.2f, 0.3f, 3.0f},
        {SharpenStrength::High, SharpenMedium::Glossy, 300, 4.0f, 0.8f, 0.294f, 3.0f},
    };
    for (const Case& c : cases) {
        const auto p = params_for(c.strength, c.medium, c.dpi, c.scale);
        ASSERT_TRUE(p);
        EXPECT_FLOAT_EQ(p->radius, c.radius);
        EXPECT_NEAR(p->amount, c.amount, 1e-6) << c.scale;
        EXPECT_FLOAT_EQ(p->threshold, c.threshold);
    }
    EXPECT_FALSE(params_for(SharpenStrength::High, SharpenMedium::Off, 300, 1.0f));
}

std::vector<std::uint8_t> grey(std::uint32_t w, std::uint32_t h, std::uint8_t v) {
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4, v);
    for (std::size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    return px;
}

const SharpenParams kMatte{1.2f, 1.0f, 3.0f};

TEST(Sharpen, ThresholdRampsInBetweenOnceAndTwiceTheThreshold) {
    // A single grey spike of height Δ on grey 100. Its luma differs from its blurred luma by
    // (1 - w0²)·Δ with w0 the centre weight of the σ = 1.2 Gaussian (0.33252), i.e. 0.8894·Δ.
    struct Case {
        int spike;
        int centre;
    } cases[] = {
        {3, 103},  // 2.67 levels: below the threshold, unchanged
        {5, 107},  // 4.45 levels: ramp (4.45 - 3) / 3 = 0.48, +2.15
        {7, 113},  // 6.23 levels: past twice the threshold, the full +6.23
    };
    for (const Case& c : cases) {
        auto px = grey(15, 15, 100);
        std::uint8_t* centre = &px[(7 * 15 + 7) * 4];
        centre[0] = centre[1] = centre[2] = std::uint8_t(100 + c.spike);
        sharpen_luma_rgba(px, 15, 15, kMatte);
        EXPECT_EQ(centre[0], c.centre) << c.spike;
        EXPECT_EQ(centre[1], c.centre);
        EXPECT_EQ(centre[2], c.centre);
        EXPECT_EQ(centre[3], 255);
        // Far from the spike nothing changes.
        EXPECT_EQ(px[0], 100);
    }
}

TEST(Sharpen, HardEdgeOvershootsEquallyAndClamps) {
    // Left half black, right half white, a coloured stripe beside the edge to see the
    // channels move together.
    const std::uint32_t w = 20, h = 4;
    std::vector<std::uint8_t> px(w * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &px[(y * w + x) * 4];
            const std::uint8_t v = x < 10 ? 100 : 140;
            p[0] = v, p[1] = std::uint8_t(v - 20), p[2] = std::uint8_t(v + 10), p[3] = 200;
        }
    auto sharpened = px;
    sharpen_luma_rgba(sharpened, w, h, kMatte);
    for (std::uint32_t x : {9u, 10u}) {
        const std::uint8_t* before = &px[(2 * w + x) * 4];
        const std::uint8_t* after = &sharpened[(2 * w + x) * 4];
        const int d = after[0] - before[0];
        EXPECT_NE(d, 0);
        EXPECT_EQ(after[1] - before[1], d);
        EXPECT_EQ(after[2] - before[2], d);
        EXPECT_EQ(after[3], 200);   // alpha never changes
        EXPECT_EQ(d < 0, x == 9u);  // dark side darker, light side lighter
    }
    // A black-to-white edge is clamped to 0 and 255.
    std::vector<std::uint8_t> bw(w * h * 4);
    for (std::uint32_t i = 0; i < w * h; ++i) {
        const std::uint8_t v = (i % w) < 10 ? 0 : 255;
        bw[i * 4] = bw[i * 4 + 1] = bw[i * 4 + 2] = v;
        bw[i * 4 + 3] = 255;
    }
    auto before = bw;
    sharpen_luma_rgba(bw, w, h, SharpenParams{1.2f, 3.0f, 3.0f});
    EXPECT_EQ(bw, before);
}

TEST(Sharpen, NothingHappensForFlatTinyOrMisSizedBuffers) {
    auto one = grey(1, 1, 90);
    const auto one_before = one;
    sharpen_luma_rgba(one, 1, 1, kMatte);
    EXPECT_EQ(one, one_before);

    std::mt19937 random(3);
    std::vector<std::uint8_t> noisy(10 * 10 * 4);
    for (auto& b : noisy) b = std::uint8_t(random());
    auto short_buffer = std::vector<std::uint8_t>(noisy.begin(), noisy.end() - 1);
    const auto short_before = short_buffer;
    sharpen_luma_rgba(short_buffer, 10, 10, kMatte);
    EXPECT_EQ(short_buffer, short_before);
    auto zero_amount = noisy;
    sharpen_luma_rgba(zero_amount, 10, 10, SharpenParams{1.2f, 0.0f, 3.0f});
    EXPECT_EQ(zero_amount, noisy);
}

// The sharpening from its definition with a direct 2D Gaussian, in double precision.
std::vector<std::uint8_t> reference(std::vector<std::uint8_t> px, std::uint32_t w, std::uint32_t h,
                                    const SharpenParams& p) {
    const double sigma = std::max(p.radius, 0.5f);
    const int n = std::max(int(std::ceil(3 * sigma)), 1);
    std::vector<double> wt(2 * n + 1);
    double sum = 0;
    for (int i = -n; i <= n; ++i) sum += wt[i + n] = std::exp(-i * i / (2 * sigma * sigma));
    for (double& v : wt) v /= sum;
    auto luma = [&](int x, int y) {
        x = std::clamp(x, 0, int(w) - 1), y = std::clamp(y, 0, int(h) - 1);
        const std::uint8_t* q = &px[(std::size_t(y) * w + x) * 4];
        return 0.2126 * q[0] + 0.7152 * q[1] + 0.0722 * q[2];
    };
    std::vector<std::uint8_t> out = px;
    for (int y = 0; y < int(h); ++y)
        for (int x = 0; x < int(w); ++x) {
            double blurred = 0;
            for (int j = -n; j <= n; ++j)
                for (int i = -n; i <= n; ++i) blurred += wt[j + n] * wt[i + n] * luma(x + i, y + j);
            const double d = luma(x, y) - blurred;
            const double e = std::abs(d) - p.threshold;
            if (e <= 0) continue;
            const double delta = d * p.amount * std::min(e / p.threshold, 1.0);
            for (int c = 0; c < 3; ++c) {
                std::uint8_t& v = out[(std::size_t(y) * w + x) * 4 + c];
                v = std::uint8_t(std::clamp(std::round(v + delta), 0.0, 255.0));
            }
        }
    return out;
}

TEST(Sharpen, ScalarAndSimdAgreeWithTheDefinition) {
    struct Case {
        std::uint32_t w, h;
        SharpenParams params;
    } cases[] = {
        {67, 45, {1.2f, 1.0f, 3.0f}},   // matte at 300 dpi
        {33, 70, {0.5f, 0.84f, 2.0f}},  // screen: the minimum σ
        {101, 9, {3.2f, 0.7f, 3.0f}},   // glossy at 1200 dpi, wider than the image is high
        {5, 5, {1.6f, 1.0f, 0.0f}},     // no threshold
        // Many bands of rows sharpened side by side: each must blur its neighbours' rows as
        // they were, not as sharpened; and a blur reaching past the next band.
        {40, 200, {3.2f, 1.5f, 1.0f}},
        {20, 75, {12.0f, 1.5f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " r " << c.params.radius);
        std::mt19937 random(c.w * 13 + c.h);
        // Smooth gradients with noise, so most differences sit near the thresholds.
        std::vector<std::uint8_t> px(std::size_t(c.w) * c.h * 4);
        for (std::uint32_t y = 0; y < c.h; ++y)
            for (std::uint32_t x = 0; x < c.w; ++x)
                for (int ch = 0; ch < 4; ++ch)
                    px[(y * c.w + x) * 4 + ch] =
                        ch == 3 ? 255
                                : std::uint8_t(std::clamp(int(x * 3 + y * 2 + ch * 30 + int(random() % 13)), 0, 255));
        auto simd = px, scalar = px;
        sharpen_luma_rgba(simd, c.w, c.h, c.params, SharpenKernels::Dispatch);
        sharpen_luma_rgba(scalar, c.w, c.h, c.params, SharpenKernels::Scalar);
        const auto want = reference(px, c.w, c.h, c.params);
        int worst_simd = 0, worst_reference = 0;
        for (std::size_t i = 0; i < px.size(); ++i) {
            worst_simd = std::max(worst_simd, std::abs(simd[i] - scalar[i]));
            worst_reference = std::max(worst_reference, std::abs(scalar[i] - want[i]));
        }
        EXPECT_LE(worst_simd, 1);
        EXPECT_LE(worst_reference, 1);
    }
}

}  // namespace
}  // namespace folio_harbor::rasterizer
