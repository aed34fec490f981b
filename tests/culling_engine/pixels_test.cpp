#include "culling_engine/pixels.hpp"

#include "culling_engine/calibration.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace folio_harbor::culling_engine::pixels {
namespace {

// A grey picture with its own bytes; `stride` above `width` pads every row with 255s.
struct Picture {
    std::vector<std::uint8_t> bytes;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t stride = 0;

    Picture(std::uint64_t w, std::uint64_t h, std::uint8_t grey = 0, std::uint64_t row = 0)
        : bytes((row ? row : w) * h, 255), width(w), height(h), stride(row ? row : w) {
        for (std::uint64_t y = 0; y < h; ++y)
            for (std::uint64_t x = 0; x < w; ++x) at(x, y) = grey;
    }
    std::uint8_t& at(std::uint64_t x, std::uint64_t y) { return bytes[y * stride + x]; }
    [[nodiscard]] GrayPlane plane() const { return {bytes.data(), bytes.size(), width, height, stride}; }
};

TEST(LapStats, ClipsOnePixelInsideAndNeedsEightColumnsAndRows) {
    EXPECT_FALSE(lap_stats(Picture(9, 9, 100).plane()));
    EXPECT_FALSE(lap_stats(Picture(10, 9, 100).plane()));

    // A white border around black: the 8 x 8 region sees only black, yet its edge pixels'
    // Laplacians take the white neighbours.
    Picture framed(10, 10, 255);
    for (int y = 1; y < 9; ++y)
        for (int x = 1; x < 9; ++x) framed.at(x, y) = 0;
    const auto stats = lap_stats(framed.plane());
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->mean, 0.0);
    EXPECT_EQ(stats->contrast, 0.0);
    EXPECT_GT(stats->variance, 0.0);

    const auto uniform = lap_stats(Picture(40, 30, 77).plane());
    ASSERT_TRUE(uniform);
    EXPECT_EQ(uniform->variance, 0.0);
    EXPECT_EQ(uniform->contrast, 0.0);
    EXPECT_EQ(uniform->mean, 77.0);

    // A checkerboard: every Laplacian is +-1020 and the grey values are 0 or 255.
    Picture checker(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) checker.at(x, y) = (x + y) % 2 ? 255 : 0;
    const auto board = lap_stats(checker.plane());
    ASSERT_TRUE(board);
    EXPECT_DOUBLE_EQ(board->variance, 1020.0 * 1020.0);
    EXPECT_DOUBLE_EQ(board->contrast, 127.5);
    EXPECT_DOUBLE_EQ(board->mean, 127.5);

    // A region: clipped to the plane, and the same result through a padded stride.
    Picture padded(20, 20, 0, 32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) padded.at(x, y) = checker.at(x, y);
    const PixelRect region{5, 4, 100, 100};
    const auto in_checker = lap_stats(checker.plane(), region);
    const auto in_padded = lap_stats(padded.plane(), region);
    ASSERT_TRUE(in_checker && in_padded);
    EXPECT_EQ(in_checker->variance, in_padded->variance);
    EXPECT_EQ(in_checker->mean, in_padded->mean);
    EXPECT_FALSE(lap_stats(checker.plane(), PixelRect{~std::uint64_t{0} - 3, 0, 10, 10}));

    // A plane shorter than its rows has no result.
    GrayPlane short_plane = checker.plane();
    short_plane.len -= 1;
    EXPECT_FALSE(lap_stats(short_plane));
}

TEST(SharpestTile, TilesThatLoseTooMuchToTheBorderGiveNothing) {
    Picture checker(96, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) checker.at(x, y) = (x + y) % 2 ? 255 : 0;
    EXPECT_FALSE(sharpest_tile(Picture(72, 48, 128).plane(), 12, 8));
    EXPECT_FALSE(sharpest_tile(checker.plane(), 8, 12));
    const auto best = sharpest_tile(checker.plane(), 12, 8);
    ASSERT_TRUE(best);
    EXPECT_DOUBLE_EQ(*best, 1020.0 * 1020.0);

    // Only tiles that touch no edge count: a sharp corner tile is not seen.
    Picture corner(96, 64, 128);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) corner.at(x, y) = (x + y) % 2 ? 255 : 0;
    const auto flat = sharpest_tile(corner.plane(), 12, 8);
    ASSERT_TRUE(flat);
    EXPECT_LT(*flat, 1.0);
    // The sharpest of the inner tiles wins, wherever it is.
    Picture inner = corner;
    for (int y = 40; y < 48; ++y)
        for (int x = 56; x < 64; ++x) inner.at(x, y) = (x + y) % 2 ? 200 : 100;
    EXPECT_GT(*sharpest_tile(inner.plane(), 12, 8), 100000.0);
}

TEST(WeakestDetail, SeesDetailLostAlongOneDirection) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> grey(40, 215);
    Picture noise(50, 40);
    Picture lines(50, 40);  // every row one grey: blurred completely along x
    for (int y = 0; y < 40; ++y) {
        const auto row = static_cast<std::uint8_t>(grey(random));
        for (int x = 0; x < 50; ++x) {
            noise.at(x, y) = static_cast<std::uint8_t>(grey(random));
            lines.at(x, y) = row;
        }
    }
    const auto crisp = weakest_detail(noise.plane());
    const auto smeared = weakest_detail(lines.plane());
    ASSERT_TRUE(crisp && smeared);
    EXPECT_GT(*crisp, 1.0);
    EXPECT_EQ(*smeared, 0.0);
    EXPECT_GT(lap_stats(lines.plane())->variance, 1000.0);

    // The same picture at half the contrast gives the same figure.
    Picture halved = noise;
    for (auto& b : halved.bytes) b = static_cast<std::uint8_t>(b / 2 * 2);
    Picture quarter = halved;
    for (auto& b : quarter.bytes) b = static_cast<std::uint8_t>(b / 2);
    EXPECT_DOUBLE_EQ(*weakest_detail(halved.plane()), *weakest_detail(quarter.plane()));

    EXPECT_FALSE(weakest_detail(Picture(50, 40, 90).plane()));  // flat
    EXPECT_FALSE(weakest_detail(Picture(7, 40, 90).plane()));
}

TEST(Exposure, HistogramFigures) {
    Picture halves(64, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 32; x < 64; ++x) halves.at(x, y) = 255;
    const ExposureStats split = exposure(halves.plane());
    EXPECT_DOUBLE_EQ(split.mean, 127.5);
    EXPECT_DOUBLE_EQ(split.blown, 0.5);
    EXPECT_DOUBLE_EQ(split.range, 255.0);

    const ExposureStats white = exposure(Picture(30, 20, 255).plane());
    EXPECT_EQ(white.blown, 1.0);
    EXPECT_EQ(white.range, 0.0);
    EXPECT_EQ(exposure(Picture(30, 20, 250).plane()).blown, 1.0);
    EXPECT_EQ(exposure(Picture(30, 20, 249).plane()).blown, 0.0);

    const ExposureStats empty = exposure(Picture(30, 0).plane());
    EXPECT_EQ(empty.mean, 0.0);
    EXPECT_EQ(empty.blown, 0.0);
    EXPECT_EQ(empty.range, 0.0);

    // The padding of a row is not counted, nor rows past the bytes there are.
    const ExposureStats padded = exposure(Picture(30, 20, 0, 40).plane());
    EXPECT_EQ(padded.mean, 0.0);
    EXPECT_EQ(padded.blown, 0.0);
    Picture ramp(100, 3, 0, 128);
    for (int x = 0; x < 100; ++x) ramp.at(x, 2) = 200;
    GrayPlane cut = ramp.plane();
    cut.len = 2 * 128 + 50;  // the last row holds 50 of its 100 pixels
    EXPECT_DOUBLE_EQ(exposure(cut).mean, 200.0 * 50 / 250);
    // The 1st and 99th percentiles of 100 pixels: 98 at 10, one at 20, one at 250.
    Picture tails(100, 1, 10);
    tails.at(0, 0) = 20;
    tails.at(1, 0) = 250;
    EXPECT_EQ(exposure(tails.plane()).range, 10.0);
    tails.at(2, 0) = 0;
    EXPECT_EQ(exposure(tails.plane()).range, 20.0);
}

// An eye cut-out of 64 x 40 (the eye 40 px wide, centred): cheek skin at 150, the opening
// between the upper lid's edge `lid_y` and the lower lid `low_y` white with a dark iris, a
// lash line along the edge, and above it either an open lid's crease shade or a lowered
// lid's lit skin.
Picture eye_cutout(int lid_y, int low_y, std::uint8_t above) {
    Picture p(64, 40, 150);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) {
            std::uint8_t v = 150;
            if (y < lid_y - 1)
                v = above;
            else if (y > lid_y + 1 && y < low_y) {
                const double r = std::hypot(x - 32.0, y - 20.0);
                v = r < 3 ? 20 : r < 8.8 ? 60 : (x > 12 && x < 52 ? 200 : 150);
            } else if (y >= lid_y - 1 && y <= lid_y + 1 && x > 10 && x < 54) {
                v = 30;
            }
            p.at(std::uint64_t(x), std::uint64_t(y)) = v;
        }
    return p;
}

TEST(LidBrightness, TellsALitLoweredLidFromTheShadeAboveAnOpenOne) {
    struct Case {
        const char* name;
        Picture cut;
        bool lit;  // above 0.85, else below 0.8
    };
    const Case cases[] = {
        {"open", eye_cutout(13, 26, 95), false},
        {"narrow open", eye_cutout(16, 24, 95), false},
        {"narrow open, pale brow", eye_cutout(16, 24, 110), false},
        {"lowered 60 %", eye_cutout(18, 26, 165), true},
        {"closed", eye_cutout(24, 26, 165), true},
    };
    for (const Case& c : cases) {
        const auto lid = lid_brightness(c.cut.plane());
        ASSERT_TRUE(lid) << c.name;
        ASSERT_TRUE(std::isfinite(*lid)) << c.name;
        if (c.lit)
            EXPECT_GT(*lid, 0.85) << c.name;
        else
            EXPECT_LT(*lid, 0.8) << c.name;
    }
}

TEST(LidBrightness, NothingForTooSmallShortOrBlackCutOuts) {
    EXPECT_EQ(lid_brightness(Picture(15, 40, 120).plane()), std::nullopt);
    EXPECT_EQ(lid_brightness(Picture(64, 9, 120).plane()), std::nullopt);
    // Skin at 0: no ratio to give, never an infinite one.
    EXPECT_EQ(lid_brightness(Picture(64, 40, 0).plane()), std::nullopt);
    // Bytes shorter than the rows say.
    Picture cut = eye_cutout(13, 26, 95);
    GrayPlane short_plane = cut.plane();
    short_plane.len -= 1;
    EXPECT_EQ(lid_brightness(short_plane), std::nullopt);
    // A padded plane reads as its picture.
    Picture padded(64, 40, 0, 80);
    for (std::uint64_t y = 0; y < 40; ++y)
        for (std::uint64_t x = 0; x < 64; ++x) padded.at(x, y) = cut.at(x, y);
    EXPECT_EQ(lid_brightness(padded.plane()), lid_brightness(cut.plane()));
}

// A closed eye's cut-out: a lid of grey `lid` down to row 22, a lash line of `liner` rows
// there, cheek skin at 150 below; the skin's fine texture (±`texture`) over all of it.
Picture closed_cutout(std::uint8_t lid, int liner, int texture) {
    Picture p(64, 40, 150);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x) {
            int v = y < 22 ? lid : 150;
            if (y >= 22 && y < 22 + liner && x > 10 && x < 54) v = 25;
            if (texture > 0) v += (x * 7 + y * 13) % (2 * texture + 1) - texture;
            p.at(std::uint64_t(x), std::uint64_t(y)) = std::uint8_t(std::clamp(v, 0, 255));
        }
    return p;
}

TEST(EyeCues, AnOpenEyeShowsAnIrisScleraAndUprightEdgesNoClosedLidDoes) {
    struct Case {
        const char* name;
        Picture cut;
        bool open;
    };
    const Case cases[] = {
        {"open", eye_cutout(13, 26, 95), true},
        {"narrow open", eye_cutout(16, 24, 95), true},
        {"closed, skin-coloured lid", closed_cutout(150, 2, 0), false},
        {"closed, textured skin", closed_cutout(150, 2, 6), false},
        {"closed, heavy lash line", closed_cutout(140, 4, 3), false},
        {"closed, dark made-up lid", closed_cutout(70, 4, 3), false},
    };
    for (const Case& c : cases) {
        const EyeCues cues = eye_cues(c.cut.plane());
        ASSERT_TRUE(cues.iris && cues.sclera && cues.upright_edges) << c.name;
        if (c.open) {
            EXPECT_GT(*cues.iris, 0.3) << c.name;
            EXPECT_GT(*cues.sclera, 1.2) << c.name;
            EXPECT_GT(*cues.upright_edges, 4.0) << c.name;
        } else {
            EXPECT_LT(*cues.iris, 0.1) << c.name;
            EXPECT_LT(*cues.sclera, 1.1) << c.name;
            EXPECT_LT(*cues.upright_edges, 2.0) << c.name;
        }
    }
}

TEST(EyeCues, NothingIsReadFromTooSmallShortOrBlackCutOuts) {
    const auto none = [](const EyeCues& c) { return !c.iris && !c.sclera && !c.upright_edges; };
    EXPECT_TRUE(none(eye_cues(Picture(31, 40, 120).plane())));
    EXPECT_TRUE(none(eye_cues(Picture(64, 19, 120).plane())));
    EXPECT_TRUE(none(eye_cues(Picture(64, 40, 0).plane())));
    Picture cut = eye_cutout(13, 26, 95);
    GrayPlane short_plane = cut.plane();
    short_plane.len -= 1;
    EXPECT_TRUE(none(eye_cues(short_plane)));
    // A padded plane reads as its picture.
    Picture padded(64, 40, 0, 80);
    for (std::uint64_t y = 0; y < 40; ++y)
        for (std::uint64_t x = 0; x < 64; ++x) padded.at(x, y) = cut.at(x, y);
    const EyeCues a = eye_cues(padded.plane()), b = eye_cues(cut.plane());
    EXPECT_EQ(a.iris, b.iris);
    EXPECT_EQ(a.sclera, b.sclera);
    EXPECT_EQ(a.upright_edges, b.upright_edges);
}

// A 64 x 40 cut-out of discs (dark iris-like spots on skin), `count` of them, contrast
// `depth`, then box-blurred `blur` px along the rows (motion) or both ways (defocus).
Picture spots(int count, double depth, int blur, bool both_ways) {
    std::vector<double> v(64 * 40, 150.0);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ux(8, 56), uy(8, 32);
    for (int k = 0; k < count; ++k) {
        const double cx = ux(rng), cy = uy(rng), r = 3 + k % 4;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 64; ++x)
                if (std::hypot(x - cx, y - cy) <= r) v[std::size_t(y * 64 + x)] = 150.0 - depth;
    }
    const auto pass = [&](bool rows) {
        std::vector<double> out = v;
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 64; ++x) {
                double sum = 0;
                for (int k = -blur; k <= blur; ++k) {
                    const int xx = rows ? std::clamp(x + k, 0, 63) : x, yy = rows ? y : std::clamp(y + k, 0, 39);
                    sum += v[std::size_t(yy * 64 + xx)];
                }
                out[std::size_t(y * 64 + x)] = sum / (2 * blur + 1);
            }
        v = out;
    };
    if (blur > 0) {
        pass(true);
        if (both_ways) pass(false);
    }
    Picture p(64, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
            p.at(x, y) = std::uint8_t(std::lround(std::clamp(v[std::size_t(y * 64 + x)], 0.0, 255.0)));
    return p;
}

TEST(ReblurSharpness, ReadsHowSteepTheEdgesAreNotHowManyOrHowStrong) {
    const double sharp = *reblur_sharpness(spots(12, 80, 0, false).plane());
    // Few faint spots or many strong ones: the same steep edges.
    for (const auto& [count, depth] : {std::pair{3, 30.0}, std::pair{5, 60.0}, std::pair{24, 100.0}}) {
        const auto r = reblur_sharpness(spots(count, depth, 0, false).plane());
        ASSERT_TRUE(r) << count << " spots of " << depth;
        EXPECT_NEAR(*r, sharp, 0.08) << count << " spots of " << depth;
    }
    EXPECT_GT(sharp, 0.5);
    EXPECT_LE(sharp, 1.0);
    // A blur along the rows (motion) or both ways (defocus) reads lower, more blur lower still,
    // whatever the contrast.
    double last = sharp;
    for (int blur : {1, 2, 4}) {
        for (bool both : {false, true}) {
            const auto r = reblur_sharpness(spots(12, 80, blur, both).plane());
            ASSERT_TRUE(r) << blur;
            EXPECT_LT(*r, sharp - 0.15) << "blur " << blur << (both ? " both ways" : " along rows");
            const auto faint = reblur_sharpness(spots(12, 30, blur, both).plane());
            ASSERT_TRUE(faint);
            EXPECT_NEAR(*faint, *r, 0.08) << "blur " << blur;
        }
        const double r = *reblur_sharpness(spots(12, 80, blur, true).plane());
        EXPECT_LT(r, last) << blur;
        last = r;
    }
}

TEST(ReblurSharpness, NothingForFlatSmallOrShortPlanesOrBadTaps) {
    EXPECT_EQ(reblur_sharpness(Picture(64, 40, 120).plane()), std::nullopt);
    EXPECT_EQ(reblur_sharpness(spots(12, 80, 0, false).plane(), 4), std::nullopt);
    EXPECT_EQ(reblur_sharpness(spots(12, 80, 0, false).plane(), 1), std::nullopt);
    Picture small(12, 12);
    for (std::uint64_t x = 6; x < 12; ++x)
        for (std::uint64_t y = 0; y < 12; ++y) small.at(x, y) = 200;
    EXPECT_EQ(reblur_sharpness(small.plane()), std::nullopt);
    Picture cut = spots(12, 80, 0, false);
    GrayPlane short_plane = cut.plane();
    short_plane.len -= 1;
    EXPECT_EQ(reblur_sharpness(short_plane), std::nullopt);
    Picture padded(64, 40, 0, 80);
    for (std::uint64_t y = 0; y < 40; ++y)
        for (std::uint64_t x = 0; x < 64; ++x) padded.at(x, y) = cut.at(x, y);
    EXPECT_EQ(reblur_sharpness(padded.plane()), reblur_sharpness(cut.plane()));
}

// Dark discs and bars on skin grey, 160 x 100 (an eye's cut-out at a 6,000 px frame's pixels),
// smoothed by a Gaussian of `blur` px, with luma grain of `grain` grey levels.
Picture discs(double blur, double grain, double contrast = 110) {
    const int w = 160, h = 100;
    std::vector<double> v(std::size_t(w * h), 170.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool disc = std::hypot(x - 48, y - 50) <= 14 || std::hypot(x - 112, y - 50) <= 14;
            const bool bar = y >= 18 && y < 24 && ((x >= 25 && x < 70) || (x >= 90 && x < 135));
            if (disc || bar) v[std::size_t(y * w + x)] = 170.0 - contrast;
        }
    if (blur > 0) {
        const int reach = int(std::ceil(3 * blur));
        std::vector<double> taps;
        double sum = 0;
        for (int k = -reach; k <= reach; ++k) sum += taps.emplace_back(std::exp(-0.5 * k * k / (blur * blur)));
        for (double& t : taps) t /= sum;
        for (const bool rows : {true, false}) {
            std::vector<double> out(v.size());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    double acc = 0;
                    for (int k = -reach; k <= reach; ++k) {
                        const int xx = rows ? std::clamp(x + k, 0, w - 1) : x,
                                  yy = rows ? y : std::clamp(y + k, 0, h - 1);
                        acc += taps[std::size_t(k + reach)] * v[std::size_t(yy * w + xx)];
                    }
                    out[std::size_t(y * w + x)] = acc;
                }
            v = out;
        }
    }
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, grain > 0 ? grain : 1);
    Picture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.at(std::uint64_t(x), std::uint64_t(y)) = std::uint8_t(
                std::lround(std::clamp(v[std::size_t(y * w + x)] + (grain > 0 ? noise(rng) : 0.0), 0.0, 255.0)));
    return p;
}

TEST(EdgeBlur, ReadsTheBlursWidthWhateverTheGrainOrTheContrast) {
    // Wider with the blur, step by step: clean, a slight blur, a mild one, a strong defocus; the
    // strong one plainly wider than the slight one.
    std::vector<double> widths;
    for (const double blur : {0.0, 1.5, 3.0, 6.0}) {
        const auto read = edge_blur(discs(blur, 0).plane());
        ASSERT_TRUE(read) << blur;
        if (!widths.empty()) {
            EXPECT_GT(read->at, widths.back() + 0.3) << blur;
        }
        widths.push_back(read->at);
        // Grain of a high ISO (6 grey levels) takes a sixth off it at most, and a third of the
        // contrast reads as the same blur.
        const auto grainy = edge_blur(discs(blur, 6).plane());
        const auto faint = edge_blur(discs(blur, 0, 40).plane());
        ASSERT_TRUE(grainy) << blur;
        ASSERT_TRUE(faint) << blur;
        EXPECT_GT(grainy->at, 0.85 * read->at - 0.3) << "grain, blur " << blur;
        EXPECT_LT(grainy->at, read->at + 1.0) << "grain, blur " << blur;
        EXPECT_NEAR(faint->at, read->at, 0.3 + 0.1 * blur) << "faint, blur " << blur;
    }
    EXPECT_GT(widths[3], 2 * widths[1]);
    // In units of a 6,000 px frame: the same discs at half a unit a pixel read twice as wide.
    const auto half = edge_blur(discs(3.0, 0).plane(), 0.5);
    ASSERT_TRUE(half);
    EXPECT_NEAR(half->at, 2 * widths[2], 0.3 * widths[2]);
}

TEST(EdgeBlur, NothingForFlatSmallOrShortPlanes) {
    EXPECT_EQ(edge_blur(Picture(160, 100, 120).plane()), std::nullopt);
    EXPECT_EQ(edge_blur(Picture(20, 100, 120).plane()), std::nullopt);
    Picture cut = discs(0, 0);
    GrayPlane short_plane = cut.plane();
    short_plane.len -= 1;
    EXPECT_EQ(edge_blur(short_plane), std::nullopt);
    EXPECT_EQ(edge_blur(cut.plane(), 0), std::nullopt);
}

// A rim cut-out: 3.2 eye widths across and 2.2 down with a 32 px eye in its middle (an
// almond of sclera round a dark iris, or a shut lid's lash line), a brow above, cheeks shaded
// downwards with a fine texture, and optionally a glasses frame's rim (2 px, `rim` grey) round
// the eye, as wide as a lens.
Picture rim_cutout(std::optional<int> rim, bool closed = false, int skin = 150) {
    Picture p(102, 70);
    const double cx = 51, cy = 35;
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 102; ++x) {
            const double dx = x - cx, dy = y - cy;
            double v = skin - 0.35 * std::max(0.0, dy) + double((x * 7 + y * 13) % 7 - 3);
            if (y >= 8 && y < 13 && std::abs(dx) < 30) v = 70;  // the brow
            if (!closed && (dx / 16) * (dx / 16) + (dy / 6) * (dy / 6) < 1) v = 210;
            if (!closed && dx * dx + dy * dy < 36) v = 55;
            if (closed && std::abs(dy - 0.004 * dx * dx) < 1.2 && std::abs(dx) < 16) v = 30;
            if (rim) {
                const double r = std::hypot(dx / 36, (dy - 1.5) / 21.6);
                if (std::abs(r - 1) * 30 < 1.0) v = *rim;
            }
            p.at(std::uint64_t(x), std::uint64_t(y)) = std::uint8_t(std::clamp(v, 0.0, 255.0));
        }
    return p;
}

TEST(RimLine, ReadsAGlassesRimBelowTheEyeNotTheEyeLidsOrCheek) {
    struct Case {
        const char* name;
        Picture cut;
        bool rim;
    };
    const Case cases[] = {
        {"open eye", rim_cutout(std::nullopt), false},
        {"shut lid", rim_cutout(std::nullopt, true), false},
        {"dark skin", rim_cutout(std::nullopt, false, 70), false},
        {"dark rim", rim_cutout(40), true},
        {"grey rim", rim_cutout(110), true},
        {"faint rim", rim_cutout(135), true},
        {"light rim on dark skin", rim_cutout(150, false, 80), true},
        {"dark rim, shut lid", rim_cutout(40, true), true},
    };
    for (const Case& c : cases) {
        const auto line = rim_line(c.cut.plane(), 32);
        ASSERT_TRUE(line) << c.name;
        EXPECT_EQ(calibration::wears_glasses(line), c.rim) << c.name << " " << *line;
    }
}

TEST(RimLine, NothingForASmallEyeACutOutTooSmallForTheArcsOrAFlatOne) {
    const Picture cut = rim_cutout(40);
    EXPECT_EQ(rim_line(cut.plane(), 15), std::nullopt);
    EXPECT_EQ(rim_line(cut.plane(), 48), std::nullopt);
    EXPECT_EQ(rim_line(Picture(102, 70, 120).plane(), 32), std::nullopt);
    GrayPlane short_plane = cut.plane();
    short_plane.len -= 1;
    EXPECT_EQ(rim_line(short_plane, 32), std::nullopt);
}

}  // namespace
}  // namespace folio_harbor::culling_engine::pixels
