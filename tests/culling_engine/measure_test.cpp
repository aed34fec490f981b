#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "culling_engine/calibration.hpp"
#include "culling_engine/decide.hpp"
#include "culling_engine/embedded.hpp"
#include "culling_engine/frame_builder.hpp"
#include "culling_engine/measure.hpp"
#include "culling_engine/support/mini_tiff.hpp"
#include "image_engine/vision/fake_backend.hpp"
#include "image_engine/vision/provider.hpp"
#include "image_io/culling_image.hpp"
#include "image_io/fixtures.hpp"
#include "image_io/jpeg_encode.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::culling_engine {
namespace {

using signals::CullFrame;
using test_support::ScratchDir;

// One face in the middle, eyes as narrow ellipses of six points, lips open.
constexpr const char* kScript = R"({
  "faces": [{"box": [0.3, 0.2, 0.4, 0.5], "confidence": 0.95, "roll": 0.1, "quality": 0.6,
             "leftEye": [[0.40, 0.40], [0.42, 0.39], [0.44, 0.39], [0.46, 0.40], [0.44, 0.41], [0.42, 0.41]],
             "rightEye": [[0.54, 0.40], [0.56, 0.39], [0.58, 0.39], [0.60, 0.40], [0.58, 0.41], [0.56, 0.41]]}],
  "print": [1, 0],
  "closeup": {"leftEye": [[0.30, 0.40], [0.34, 0.37], [0.38, 0.37], [0.42, 0.40], [0.38, 0.43], [0.34, 0.43]],
              "rightEye": [[0.58, 0.40], [0.62, 0.37], [0.66, 0.37], [0.70, 0.40], [0.66, 0.43], [0.62, 0.43]],
              "innerLips": [[0.40, 0.70], [0.50, 0.66], [0.60, 0.70], [0.50, 0.74]],
              "outerLips": [[0.38, 0.70], [0.62, 0.70]]}
})";

// What write_jpeg draws about the eyes: skin just around each, or a wider skin as far as the
// cheeks, bare or with a glasses frame's rims round the eyes.
enum class Around { eyes, wide_skin, rims };

// With `eyes`, two open eyes (sclera, iris, pupil) on skin where the script's close-up puts
// them, so that the eyes' pixels agree with their landmarks; with `tilt` (radians, clockwise
// on the picture) the eyes turned by it about their midpoint, as on a tilted head.
void write_jpeg(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h, bool eyes = false, double tilt = 0,
                Around around = Around::eyes) {
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    // Blocks of a few dozen pixels with a fine texture: detail at every scale measured.
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                rgb[(y * w + x) * 3 + c] = std::uint8_t(((x / 37 + y / 29) % 2) * 150 + 40 + (x * 7 + y * 13) % 31);
    if (eyes) {
        // The close-up spans the face box widened by 0.4 of it on each side: x 0.14-0.86, y 0-0.9.
        const double e = 0.12 * 0.72 * w;
        const double mx = (0.14 + 0.5 * 0.72) * w, my = 0.40 * 0.9 * h;
        const double ct = std::cos(tilt), st = std::sin(tilt);
        const bool wide = around != Around::eyes;
        // Skin first, then each eye (and its rim) over it: the wide skins of the two eyes meet.
        for (const bool skin_pass : {true, false}) {
            if (skin_pass && !wide) continue;
            for (const double ex : {0.36, 0.64}) {
                const double off = (ex - 0.5) * 0.72 * w;
                const double cx = mx + off * ct, cy = my + off * st;
                for (std::size_t y = 0; y < h; ++y)
                    for (std::size_t x = 0; x < w; ++x) {
                        const double px = (double(x) - cx) / e, py = (double(y) - cy) / e;
                        if (std::hypot(px, py) > (wide ? 2.2 : 1.5)) continue;
                        const double dx = px * ct + py * st, dy = -px * st + py * ct;  // along the eye line
                        if (std::abs(dx) > (wide ? 1.75 : 1.2) || std::abs(dy) > (wide ? 1.25 : 0.8)) continue;
                        const double r = std::hypot(dx, dy);
                        const bool inside = dx * dx / 0.25 + dy * dy / 0.0225 <= 1;  // 1.0 wide, 0.3 high
                        // A rim 1.1 eye widths across and 0.66 down, 0.05 thick.
                        const bool rim = around == Around::rims &&
                                         std::abs(std::hypot(dx / 1.1, (dy - 0.05) / 0.66) - 1) * 0.9 < 0.025;
                        int v = 160 + int((x * 7 + y * 13) % 5) - 2;  // skin
                        if (!skin_pass) {
                            if (inside)
                                v = r < 0.07 ? 20 : r < 0.2 ? 60 : 225;
                            else if (rim)
                                v = 45;
                            else if (wide)
                                continue;
                        }
                        for (std::size_t c = 0; c < 3; ++c) rgb[(y * w + x) * 3 + c] = std::uint8_t(v);
                    }
            }
        }
    }
    const auto bytes = image_io::encode_jpeg_rgb(rgb, w, h, {.quality = 90});
    ASSERT_TRUE(bytes);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
}

// A frame shaken so far that only the light's slope across it is left: no edge and no face;
// from grey `low` rising by `rise` across it (a frame whose flash failed: low and little).
void write_shaken_jpeg(const std::filesystem::path& path, std::uint32_t w, std::uint32_t h, std::uint32_t low = 70,
                       std::uint32_t rise = 80) {
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                rgb[(y * w + x) * 3 + c] = std::uint8_t(low + rise * x / w + rise / 4 * y / h);
    const auto bytes = image_io::encode_jpeg_rgb(rgb, w, h, {.quality = 90});
    ASSERT_TRUE(bytes);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
}

class Measure : public ::testing::Test {
protected:
    void SetUp() override {
        auto fake = image_engine::vision::make_fake_backend(kScript);
        ASSERT_TRUE(fake) << fake.error();
        image_engine::vision::replace_backend(*fake);
    }
    void TearDown() override { image_engine::vision::replace_backend(nullptr); }

    ScratchDir dir;
    const thresholds::Thresholds t = thresholds::Thresholds::make(thresholds::Strictness::balanced, 0.2);
};

TEST_F(Measure, AJpegFrameIsMeasuredOnItsThumbnailAndItsFacesOnTheFullPicture) {
    write_jpeg(dir / "a.jpg", 2400, 1600, true);
    const auto s = measure_frame({"a", std::nullopt, dir / "a.jpg"}, t);
    EXPECT_FALSE(s.error) << *s.error;
    EXPECT_EQ(s.name, "a.jpg");
    EXPECT_EQ(s.width, 1616u);
    EXPECT_EQ(s.height, 1077u);
    EXPECT_TRUE(s.sharpest_tile);
    EXPECT_EQ(s.feature_print, (std::vector<float>{1, 0}));
    ASSERT_EQ(s.faces.size(), 1u);
    const auto& face = s.faces[0];
    EXPECT_EQ(s.source_long_edge, 2400u) << "the close-up picture is the full JPEG";
    EXPECT_EQ(face.width_px, 960u);
    EXPECT_EQ(face.quality, 0.6);
    EXPECT_TRUE(face.eye_left_preview && face.eye_left);
    EXPECT_GT(*face.eye_left, 0.1);
    EXPECT_TRUE(face.mouth && face.mouth_width);
    EXPECT_TRUE(face.eye_sharp && face.eye_contrast);
    EXPECT_TRUE(face.detail);
    EXPECT_TRUE(face.luma);
    EXPECT_TRUE(face.eye_center);
    EXPECT_EQ(face.embedding, (std::vector<float>{1, 0}));
}

// The script's face with its close-up's eyes turned by `tilt` about their midpoint, as
// write_jpeg draws them on a picture w x h.
std::string tilted_script(double tilt, double w, double h) {
    const double left = 0.14 * w, cw = 0.72 * w, ch = 0.9 * h;
    const double mx = left + 0.5 * cw, my = 0.40 * ch;
    const auto eye = [&](double shift) {
        std::string points;
        for (const auto& [u, v] :
             {std::pair{0.30, 0.40}, {0.34, 0.37}, {0.38, 0.37}, {0.42, 0.40}, {0.38, 0.43}, {0.34, 0.43}}) {
            const double px = left + (u + shift) * cw - mx, py = v * ch - my;
            const double x = mx + px * std::cos(tilt) - py * std::sin(tilt);
            const double y = my + px * std::sin(tilt) + py * std::cos(tilt);
            points += fmt::format("{}[{:.5f}, {:.5f}]", points.empty() ? "" : ", ", (x - left) / cw, y / ch);
        }
        return "[" + points + "]";
    };
    return fmt::format(R"({{"faces": [{{"box": [0.3, 0.2, 0.4, 0.5], "confidence": 0.95, "roll": {}, "quality": 0.6}}],
      "print": [1, 0], "closeup": {{"leftEye": {}, "rightEye": {}}}}})",
                       tilt, eye(0.0), eye(0.28));
}

// A head tilted 25 degrees either way: its eyes are cut out level along the eye line, so
// their pixels (the dark round iris, the lid over the skin below the eye) read as the upright
// head's do. Cut level with the picture, the iris reads a fifth weaker and the lid moves by
// up to a sixth.
TEST_F(Measure, TheEyesOfATiltedHeadReadAsAnUprightHeadsDo) {
    const auto cues = [&](double tilt) {
        auto fake = image_engine::vision::make_fake_backend(tilted_script(tilt, 2400, 1600));
        EXPECT_TRUE(fake) << fake.error();
        image_engine::vision::replace_backend(*fake);
        write_jpeg(dir / "t.jpg", 2400, 1600, true, tilt);
        const auto s = measure_frame_unmapped({"t", std::nullopt, dir / "t.jpg"}, t);
        std::array<signals::EyeCues, 2> out{};
        if (s.faces.size() == 1) {
            out[0] = s.faces[0].eye_left_cues.value_or(signals::EyeCues{});
            out[1] = s.faces[0].eye_right_cues.value_or(signals::EyeCues{});
        }
        return out;
    };
    const auto upright = cues(0);
    for (const auto& eye : upright) ASSERT_TRUE(eye.iris && eye.lid && *eye.iris > 0.4 && *eye.lid > 0.3);
    for (const double tilt : {0.44, -0.44}) {
        const auto tilted = cues(tilt);
        for (std::size_t e = 0; e < 2; ++e) {
            ASSERT_TRUE(tilted[e].iris && tilted[e].lid) << tilt << " eye " << e;
            EXPECT_NEAR(*tilted[e].iris, *upright[e].iris, 0.12 * *upright[e].iris) << tilt << " eye " << e;
            EXPECT_NEAR(*tilted[e].lid, *upright[e].lid, 0.12 * *upright[e].lid) << tilt << " eye " << e;
        }
    }
}

// A glasses frame's rims round both eyes read as glasses, upright or on a tilted head; the same
// eyes on the same skin without rims do not.
TEST_F(Measure, AGlassesFramesRimsReadAsGlassesOnAnyTilt) {
    const auto rims = [&](double tilt, Around around) {
        auto fake = image_engine::vision::make_fake_backend(tilted_script(tilt, 2400, 1600));
        EXPECT_TRUE(fake) << fake.error();
        image_engine::vision::replace_backend(*fake);
        write_jpeg(dir / "g.jpg", 2400, 1600, true, tilt, around);
        const auto s = measure_frame_unmapped({"g", std::nullopt, dir / "g.jpg"}, t);
        return s.faces.size() == 1 ? s.faces[0].glasses : std::nullopt;
    };
    for (const double tilt : {0.0, 0.44, -0.44}) {
        const auto with = rims(tilt, Around::rims), without = rims(tilt, Around::wide_skin);
        ASSERT_TRUE(with && without) << tilt;
        EXPECT_TRUE(calibration::wears_glasses(with)) << tilt << " " << *with;
        EXPECT_FALSE(calibration::wears_glasses(without)) << tilt << " " << *without;
    }
}

// The eyes' sharpness as the rules read it (normalised, the high ISO division left out) of the
// script's face drawn by write_jpeg, smoothed by a Gaussian of `blur` px and with sensor grain
// of `grain` grey levels added, at 2400 x 1600.
std::optional<double> blurred_eyes(const std::filesystem::path& path, const thresholds::Thresholds& t, double blur,
                                   double grain) {
    write_jpeg(path, 2400, 1600, true);
    auto picture = image_io::CgImage::decode_jpeg(
        [&] {
            std::ifstream in(path, std::ios::binary);
            return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
        }(),
        image_io::DecodeTiming::Now);
    if (!picture) return std::nullopt;
    const auto view = picture->view();
    const std::size_t w = view.width, h = view.height;
    std::vector<float> plane(w * h * 3);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                plane[(y * w + x) * 3 + c] = float(view.pixels[y * view.stride + x * 4 + c]);
    if (blur > 0) {
        const int reach = int(std::ceil(3 * blur));
        std::vector<float> taps;
        float sum = 0;
        for (int i = -reach; i <= reach; ++i) sum += taps.emplace_back(float(std::exp(-0.5 * i * i / (blur * blur))));
        for (float& k : taps) k /= sum;
        std::vector<float> pass(plane.size());
        for (int across = 0; across < 2; ++across) {
            for (std::size_t y = 0; y < h; ++y)
                for (std::size_t x = 0; x < w; ++x)
                    for (std::size_t c = 0; c < 3; ++c) {
                        float v = 0;
                        for (int i = -reach; i <= reach; ++i) {
                            const auto sx = across ? std::size_t(std::clamp<long>(long(x) + i, 0, long(w) - 1)) : x;
                            const auto sy = across ? y : std::size_t(std::clamp<long>(long(y) + i, 0, long(h) - 1));
                            v += taps[std::size_t(i + reach)] * plane[(sy * w + sx) * 3 + c];
                        }
                        pass[(y * w + x) * 3 + c] = v;
                    }
            plane.swap(pass);
        }
    }
    std::vector<std::uint8_t> rgb(w * h * 3);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        // One grain value for the three channels (luma grain), roughly Gaussian.
        double g = 0;
        for (int k = 0; k < 4; ++k) g += double((seed = seed * 1664525u + 1013904223u) >> 8) / double(1u << 24) - 0.5;
        for (std::size_t c = 0; c < 3; ++c)
            rgb[i + c] = std::uint8_t(std::clamp(std::lround(plane[i + c] + g * grain * 1.73), 0L, 255L));
    }
    const auto bytes = image_io::encode_jpeg_rgb(rgb, std::uint32_t(w), std::uint32_t(h), {.quality = 92});
    if (!bytes) return std::nullopt;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    const auto s = measure_frame({"b", std::nullopt, path}, t);
    if (s.error || s.faces.size() != 1 || !s.faces[0].eye_sharp) return std::nullopt;
    const double c = std::max(s.faces[0].eye_contrast.value_or(1.0), 1.0);
    return *s.faces[0].eye_sharp / (c * c);
}

// The eyes' sharpness reads the blur of their edges, not the sensor's grain: the grain of a high
// ISO (18 grey levels) leaves a sharp face sharp, and added to a defocused face (a 3 px Gaussian
// at 2,400 px: a 7.5 px blur at 6,000) it does not make it read sharp, as it did (0.25) where
// the eye's Laplacian and its re-blur reading took the grain's steps for edges.
TEST_F(Measure, TheEyesSharpnessReadsTheirBlurNotTheGrain) {
    const auto sharp = blurred_eyes(dir / "s.jpg", t, 0, 0);
    const auto grainy = blurred_eyes(dir / "g.jpg", t, 0, 18);
    const auto soft = blurred_eyes(dir / "d.jpg", t, 3.0, 0);
    const auto soft_grainy = blurred_eyes(dir / "dg.jpg", t, 3.0, 18);
    ASSERT_TRUE(sharp && grainy && soft && soft_grainy);
    EXPECT_GT(*sharp, t.soft_face_sharpness);
    EXPECT_GT(*grainy, t.soft_face_sharpness);
    EXPECT_LE(*soft, t.blur_sharpness);
    EXPECT_LE(*soft_grainy, t.blur_sharpness);
    EXPECT_LT(*soft_grainy, *sharp * t.relative_sharpness);
}

TEST_F(Measure, EyeCropsPastTheFacesSurroundAreStillMeasuredOnTheFullPicture) {
    // The close-up's landmarks put both eyes right of the face's widened box: their crops
    // reach past the part of the full picture decoded for the close-ups.
    auto fake = image_engine::vision::make_fake_backend(R"({
      "faces": [{"box": [0.3, 0.2, 0.4, 0.5], "confidence": 0.95}],
      "closeup": {"leftEye": [[1.12, 0.40], [1.14, 0.37], [1.16, 0.37], [1.18, 0.40], [1.16, 0.43], [1.14, 0.43]],
                  "rightEye": [[1.12, 0.60], [1.14, 0.57], [1.16, 0.57], [1.18, 0.60], [1.16, 0.63], [1.14, 0.63]]}
    })");
    ASSERT_TRUE(fake) << fake.error();
    image_engine::vision::replace_backend(*fake);
    write_jpeg(dir / "a.jpg", 2400, 1600);
    const auto s = measure_frame({"a", std::nullopt, dir / "a.jpg"}, t);
    ASSERT_FALSE(s.error) << *s.error;
    ASSERT_EQ(s.faces.size(), 1u);
    EXPECT_EQ(s.source_long_edge, 2400u);
    EXPECT_TRUE(s.faces[0].eye_sharp && s.faces[0].eye_contrast);
    ASSERT_TRUE(s.faces[0].eye_center);
    EXPECT_GT(s.faces[0].eye_center->first, 0.9);
    EXPECT_TRUE(s.faces[0].detail);
}

TEST_F(Measure, TheStudiosViewComesFromTheMeasuredPictureOfAJpegOrALargeRawPreview) {
    test::Shot turned;
    turned.orientation = 6;
    test::write_file(dir / "j.jpg", test::camera_jpeg(turned, 2400, 1600));
    test::write_file(dir / "r.cr2", test::camera_raw(turned, {160, 120}, {{1616, 1077}, {3000, 2000}}));
    test::write_file(dir / "small.dng", test::camera_jpeg(turned, 640, 480));
    test::write_file(dir / "small.jpg", test::camera_jpeg(turned, 2400, 1600));
    struct Case {
        CullFrame frame;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> view;  // as stored
    } cases[] = {
        {{"j", std::nullopt, dir / "j.jpg"}, std::pair{1616u, 1077u}},
        {{"r", dir / "r.cr2", std::nullopt}, std::pair{1616u, 1077u}},
        // Measured on its camera JPEG, shown from the RAW: no view from the measure.
        {{"small", dir / "small.dng", dir / "small.jpg"}, std::nullopt},
        {{"gone", std::nullopt, dir / "gone.jpg"}, std::nullopt},
    };
    std::vector<CullFrame> frames;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame.name);
        std::optional<FramePicture> view;
        const auto s = measure_frame(c.frame, t, [&](const FramePicture& p) {
            EXPECT_FALSE(view) << "one view a frame";
            view = p;
        });
        EXPECT_EQ(s.error.has_value(), c.frame.name == "gone");
        ASSERT_EQ(view.has_value(), c.view.has_value());
        if (view) {
            EXPECT_EQ(std::pair(view->image.width(), view->image.height()), *c.view);
            EXPECT_EQ(view->orientation, 6);
        }
        frames.push_back(c.frame);
    }
    // The run hands each view over on the worker, before the frame's signals.
    std::mutex lock;
    std::vector<std::string> events;
    const std::atomic<bool> never{false};
    const auto all = measure_frames(
        frames, t, 2, never, {},
        [&](std::size_t i, const signals::FrameSignals&) {
            const std::lock_guard guard(lock);
            events.push_back("signals " + std::to_string(i));
        },
        [&](std::size_t i, const FramePicture&) {
            const std::lock_guard guard(lock);
            events.push_back("view " + std::to_string(i));
        });
    ASSERT_TRUE(all);
    for (const std::size_t i : {0u, 1u}) {
        const auto view = std::find(events.begin(), events.end(), "view " + std::to_string(i));
        ASSERT_NE(view, events.end()) << i;
        EXPECT_EQ(std::count(events.begin(), events.end(), "view " + std::to_string(i)), 1);
        const auto signals = std::find(events.begin(), events.end(), "signals " + std::to_string(i));
        EXPECT_LT(view, signals);
    }
    EXPECT_EQ(events.size(), 6u) << "views of frames 0 and 1 only";
}

TEST_F(Measure, FailuresNameTheStepWhereMeasuringStopped) {
    const auto missing = measure_frame({"m", std::nullopt, dir / "m.jpg"}, t);
    EXPECT_EQ(missing.error, "open");
    EXPECT_EQ(missing.orientation, 1);
    std::ofstream(dir / "bad.jpg") << "no picture here";
    EXPECT_EQ(measure_frame({"bad", std::nullopt, dir / "bad.jpg"}, t).error, "read-jpeg");
    // Cut short or with coded data the decoder cannot follow: the picture is not measured.
    write_jpeg(dir / "whole.jpg", 640, 480);
    const auto whole = image_io::fixtures::read_bytes(dir / "whole.jpg");
    image_io::fixtures::write_bytes(dir / "cut.jpg", std::vector(whole.begin(), whole.end() - 200));
    image_io::fixtures::write_bytes(dir / "damaged.jpg", image_io::fixtures::damage_entropy_data(whole));
    for (const char* name : {"cut.jpg", "damaged.jpg"}) {
        const auto s = measure_frame({name, std::nullopt, dir / name}, t);
        EXPECT_EQ(s.error, "decode-jpeg") << name;
        EXPECT_TRUE(s.faces.empty()) << name;
    }
    write_jpeg(dir / "v.jpg", 320, 200);
    image_engine::vision::replace_backend_failure("models are missing");
    const auto unseen = measure_frame({"v", std::nullopt, dir / "v.jpg"}, t);
    ASSERT_TRUE(unseen.error);
    EXPECT_TRUE(unseen.error->starts_with("vision: ")) << *unseen.error;
    EXPECT_TRUE(unseen.faces.empty());
    EXPECT_TRUE(unseen.sharpest_tile) << "the frame measures stay";
}

TEST_F(Measure, EveryFrameIsMeasuredOnceAndACancelKeepsOnlyFinishedFrames) {
    write_jpeg(dir / "f.jpg", 320, 200);
    std::vector<CullFrame> frames(12, CullFrame{"f", std::nullopt, dir / "f.jpg"});
    frames[3].jpeg = dir / "gone.jpg";
    std::mutex lock;
    std::multiset<std::size_t> seen;
    const std::atomic<bool> never{false};
    const auto all = measure_frames(
        frames, t, 3, never, [] { return std::optional<std::size_t>(5); },
        [&](std::size_t i, const signals::FrameSignals&) {
            const std::lock_guard guard(lock);
            seen.insert(i);
        });
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 12u);
    EXPECT_EQ((*all)[3].error, "open") << "in frame order";
    EXPECT_EQ(seen.size(), 12u);
    for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(seen.count(i), 1u);

    std::atomic<bool> cancel{false};
    std::vector<std::size_t> order;
    const auto some = measure_frames(frames, t, 1, cancel, {}, [&](std::size_t i, const signals::FrameSignals&) {
        order.push_back(i);
        if (order.size() == 4) cancel = true;
    });
    ASSERT_TRUE(some);
    EXPECT_EQ(some->size(), 4u);
    EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_GE(measure_threads(t), 2u);
}

TEST_F(Measure, ARawWithoutALargePreviewTakesItsCaptureDataFromTheMetadataReader) {
    // A camera file whose only picture is 640 pixels wide, turned (orientation 6), and no
    // camera JPEG: the system's thumbnail is the source, kept as stored, and the frame
    // turns it. (The picture is a JPEG stream, which the system's thumbnail maker reads.)
    test::Shot shot;
    shot.orientation = 6;
    shot.iso = 800;
    shot.focal_35mm = 50;
    shot.subseconds = "25";
    shot.serial = "R1-0042";
    test::write_file(dir / "r.dng", test::camera_jpeg(shot, 640, 480));
    const auto s = measure_frame({"r", dir / "r.dng", std::nullopt}, t);
    ASSERT_FALSE(s.error) << *s.error;
    EXPECT_EQ(s.orientation, 6);
    EXPECT_EQ(s.width, 480u);
    EXPECT_EQ(s.height, 640u);
    EXPECT_EQ(s.source_long_edge, 640u) << "no faces: the source picture's long edge";
    EXPECT_EQ(s.iso, 800u);
    EXPECT_EQ(s.focal_35mm, 50u);
    ASSERT_TRUE(s.capture_time);
    EXPECT_DOUBLE_EQ(*s.capture_time, 1717250587.25);
    EXPECT_EQ(s.body, embedded::CaptureInfo{.serial = "R1-0042"}.body()) << "the serial names the body";
    EXPECT_FALSE(s.camera_jpeg_unreadable);

    // With a truncated camera JPEG beside it the frame says so and is measured the same way.
    const auto jpeg = test::camera_jpeg(shot, 1600, 1200);
    test::write_file(dir / "r.jpg", test::Bytes(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 2)));
    const auto cut = measure_frame({"r", dir / "r.dng", dir / "r.jpg"}, t);
    ASSERT_FALSE(cut.error) << *cut.error;
    EXPECT_TRUE(cut.camera_jpeg_unreadable);
    EXPECT_EQ(cut.orientation, 6);
    EXPECT_EQ(cut.iso, 800u);

    // A camera JPEG whose coded data are damaged is as unusable as a cut one.
    test::write_file(dir / "r.jpg", image_io::fixtures::damage_entropy_data(jpeg));
    const auto damaged = measure_frame({"r", dir / "r.dng", dir / "r.jpg"}, t);
    ASSERT_FALSE(damaged.error) << *damaged.error;
    EXPECT_TRUE(damaged.camera_jpeg_unreadable);
    EXPECT_EQ(damaged.orientation, 6);
}

TEST_F(Measure, AGuestTooSmallForTheWholeFramesPassIsFoundBesideTheFacesFound) {
    // The couple's faces are found in the whole frame (113 and 160 px at the 1616 px scale);
    // the guest beside them (81 px) only over the larger picture.
    auto fake = image_engine::vision::make_fake_backend(R"({"faces": [
        {"box": [0.20, 0.30, 0.07, 0.105]}, {"box": [0.40, 0.28, 0.10, 0.15]},
        {"box": [0.62, 0.33, 0.05, 0.075], "needsLongEdge": 2000}]})");
    ASSERT_TRUE(fake) << fake.error();
    image_engine::vision::replace_backend(*fake);
    const test::Shot shot;
    test::write_file(dir / "j.jpg", test::camera_jpeg(shot, 3000, 2000));
    test::write_file(dir / "r.cr2", test::camera_raw(shot, {160, 120}, {{1616, 1077}, {3000, 2000}}));
    for (const CullFrame& frame :
         {CullFrame{"jpeg", std::nullopt, dir / "j.jpg"}, CullFrame{"raw", dir / "r.cr2", std::nullopt}}) {
        SCOPED_TRACE(frame.name);
        const auto s = measure_frame(frame, t);
        ASSERT_FALSE(s.error) << *s.error;
        ASSERT_EQ(s.faces.size(), 3u);
        EXPECT_TRUE(std::any_of(s.faces.begin(), s.faces.end(),
                                [](const auto& f) { return std::abs(f.rect.x - 0.62) < 0.01; }));
    }
}

TEST_F(Measure, AFaceOnlyTheCascadesFindIsKeptWhenTheDetailBytesDoNotDecode) {
    // HOG sees no face in the whole frame, so its cascades wait for the pass over the larger
    // picture; when the detail bytes cannot give that picture they run over the source.
    auto fake = image_engine::vision::make_fake_backend(
        R"({"faces": [{"box": [0.45, 0.3, 0.04, 0.06], "confidence": 0.8, "cascadeOnly": true}]})");
    ASSERT_TRUE(fake) << fake.error();
    image_engine::vision::replace_backend(*fake);
    const test::Shot shot;
    test::write_file(dir / "r.cr2", test::camera_raw(shot, {160, 120}, {{1616, 1077}}));
    // A whole camera JPEG whose frame header asks for 12-bit samples: read, but not decoded.
    auto jpeg = test::camera_jpeg(shot, 3000, 2000);
    const std::array<std::uint8_t, 2> frame_header{0xFF, 0xC0};
    const auto sof = std::search(jpeg.begin(), jpeg.end(), frame_header.begin(), frame_header.end());
    ASSERT_NE(sof, jpeg.end());
    sof[4] = 12;
    test::write_file(dir / "r.jpg", jpeg);
    test::write_file(dir / "j.jpg", test::camera_jpeg(shot, 3000, 2000));
    for (const CullFrame& frame : {CullFrame{"undecodable detail", dir / "r.cr2", dir / "r.jpg"},
                                   CullFrame{"jpeg", std::nullopt, dir / "j.jpg"}}) {
        SCOPED_TRACE(frame.name);
        const auto s = measure_frame(frame, t);
        ASSERT_FALSE(s.error) << *s.error;
        ASSERT_EQ(s.faces.size(), 1u);
        EXPECT_NEAR(s.faces[0].rect.x, 0.45, 0.01);
    }
}

TEST_F(Measure, TheSecondLookKeepsAFaceItsProbeFoundThatTheWholeFrameMisses) {
    // A burst of three whose middle frame misses the face the others hold: the whole frame's
    // search does not find it (a shaken face whose box falls a pixel short of a detector's
    // check there), a search over a crop about where the burst has it does.
    write_jpeg(dir / "a.jpg", 2400, 1600, true);
    const std::vector<CullFrame> frames = {
        {"a", std::nullopt, dir / "a.jpg"}, {"b", std::nullopt, dir / "a.jpg"}, {"c", std::nullopt, dir / "a.jpg"}};
    std::vector<signals::FrameSignals> signals;
    for (const CullFrame& frame : frames) signals.push_back(measure_frame(frame, t));
    std::string crop_only = kScript;
    crop_only.replace(crop_only.find(R"("confidence")"), 0, R"("regionOnly": true, )");
    auto fake = image_engine::vision::make_fake_backend(crop_only);
    ASSERT_TRUE(fake) << fake.error();
    image_engine::vision::replace_backend(*fake);
    signals[1] = measure_frame(frames[1], t);
    ASSERT_TRUE(signals[1].faces.empty());
    for (std::size_t i = 0; i < signals.size(); ++i) {
        ASSERT_FALSE(signals[i].error) << *signals[i].error;
        signals[i].capture_time = 100 + 0.2 * double(i);
    }
    ASSERT_EQ(signals[0].faces.size(), 1u);
    const std::atomic<bool> cancel{false};
    const auto looked = look_again(frames, signals, t, 1, cancel);
    ASSERT_TRUE(looked) << looked.error();
    ASSERT_EQ(looked->size(), 1u);
    EXPECT_EQ(looked->front().first, 1u);
    const auto& found = looked->front().second.faces;
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NEAR(found[0].rect.x, signals[0].faces[0].rect.x, 0.01);
    EXPECT_TRUE(found[0].eye_left && found[0].embedding);
}

TEST_F(Measure, AFrameShakenPastEveryDetectorIsReadForBlurWhereItsBurstHasTheFace) {
    // A burst of three whose middle frame no detector finds a face in. Shaken as a whole, the
    // face's box there in the burst shows the smear, and the frame is rejected for blur; sharp,
    // the frame keeps no face it was not seen to have (the person may have stepped away); black,
    // it stays a misfire. A shake that leaves the detectors a box of a part of the face only
    // (which cuts the frame from its burst's series) has that box replaced by the burst's.
    // Full-size frames, whose evidence may reject.
    write_jpeg(dir / "a.jpg", 3000, 2000, true);
    write_shaken_jpeg(dir / "shaken.jpg", 3000, 2000);
    write_shaken_jpeg(dir / "black.jpg", 3000, 2000, 0, 40);
    const char* blind_script = R"({"faces": [], "print": [1, 0]})";
    const char* part_script = R"({"faces": [{"box": [0.36, 0.4, 0.25, 0.3], "quality": 0.35}], "print": [1, 0]})";
    struct Case {
        const char* name;
        const char* middle;
        const char* script;
        bool carried;
    };
    for (const Case& c : {Case{"shaken", "shaken.jpg", blind_script, true}, Case{"sharp", "a.jpg", blind_script, false},
                          Case{"black", "black.jpg", blind_script, false},
                          Case{"shaken, a part of the face found", "shaken.jpg", part_script, true}}) {
        SCOPED_TRACE(c.name);
        auto seeing = image_engine::vision::make_fake_backend(kScript);
        ASSERT_TRUE(seeing) << seeing.error();
        image_engine::vision::replace_backend(*seeing);
        const std::vector<CullFrame> frames = {{"a", std::nullopt, dir / "a.jpg"},
                                               {"b", std::nullopt, dir / c.middle},
                                               {"c", std::nullopt, dir / "a.jpg"}};
        std::vector<signals::FrameSignals> signals = {measure_frame(frames[0], t), {}, measure_frame(frames[2], t)};
        auto blind = image_engine::vision::make_fake_backend(c.script);
        ASSERT_TRUE(blind) << blind.error();
        image_engine::vision::replace_backend(*blind);
        signals[1] = measure_frame(frames[1], t);
        for (std::size_t i = 0; i < signals.size(); ++i) {
            ASSERT_FALSE(signals[i].error) << *signals[i].error;
            signals[i].capture_time = 100 + 0.2 * double(i);
        }
        ASSERT_EQ(signals[0].faces.size(), 1u);
        ASSERT_EQ(signals[1].faces.size(), c.script == part_script ? 1u : 0u);
        const std::atomic<bool> cancel{false};
        const auto looked = look_again(frames, signals, t, 1, cancel);
        ASSERT_TRUE(looked) << looked.error();
        if (!c.carried) {
            EXPECT_TRUE(looked->empty());
            if (c.middle == std::string("black.jpg")) {
                EXPECT_TRUE(decide::misfire(signals[1], t));
            }
            continue;
        }
        ASSERT_EQ(looked->size(), 1u);
        EXPECT_EQ(looked->front().first, 1u);
        const auto& carried = looked->front().second.faces;
        ASSERT_EQ(carried.size(), 1u);
        EXPECT_EQ(carried[0].rect, signals[0].faces[0].rect);
        EXPECT_FALSE(carried[0].quality || carried[0].eye_left || carried[0].eye_sharp || carried[0].embedding)
            << "a box carried there is read for its smear only";
        ASSERT_TRUE(carried[0].detail);
        EXPECT_LE(*carried[0].detail, t.smear_detail);
        signals[1] = looked->front().second;
        signals[1].capture_time = 100.2;  // the fixture's pictures carry no capture time
        const auto verdicts = decide::decide(signals, t);
        ASSERT_EQ(verdicts.size(), 3u);
        EXPECT_EQ(verdicts[1].level, decide::Level::reject);
        EXPECT_EQ(verdicts[1].reasons, std::vector<decide::Reason>{decide::Reason::blur});
        EXPECT_EQ(verdicts[0].level, decide::Level::keep);
        EXPECT_EQ(verdicts[1].series, verdicts[0].series) << "the frame is its burst's again";
    }
}

TEST(SecondLook, ACarriedFaceStandsOnlyAsAShakenFacesSmear) {
    using test::Face;
    using test::Frame;
    const auto t = test::balanced();
    const Face bride = Face().at(0.2, 0.3, 0.15).embedding({1, 0, 0, 0});
    const Face groom = Face().at(0.6, 0.3, 0.15).embedding({0, 1, 0, 0});
    const std::vector<signals::FaceSignals> missed = {groom};
    const signals::FrameSignals first = Frame("b", 1).print(0).face(bride);
    const auto carried = [](double detail, std::uint32_t width) {
        signals::FaceSignals f;
        f.rect = {0.6, 0.3, 0.15, 0.2};
        f.width_px = width;
        f.detail = detail;
        return f;
    };
    const auto with = [&](const signals::FaceSignals& face) {
        signals::FrameSignals s = first;
        s.faces.push_back(face);
        return s;
    };
    signals::FaceSignals found = carried(0.005, 400);
    found.quality = 0.5;
    signals::FaceSignals elsewhere = carried(0.005, 400);
    elsewhere.rect.x = 0.8;
    signals::FaceSignals unread = carried(0.005, 400);
    unread.detail.reset();
    const struct {
        const char* name;
        signals::FrameSignals second;
        bool kept;
    } cases[] = {
        {"smeared beyond doubt where the burst has the groom", with(carried(0.005, 400)), true},
        {"detail there above the smear bound", with(carried(t.smear_detail * 2, 400)), false},
        {"no detail read", with(unread), false},
        {"narrower than a judged face", with(carried(0.005, t.min_face_px - 1)), false},
        {"a box the detectors found there this time, smeared", with(found), true},
        {"away from where the burst has him", with(elsewhere), false},
        {"no face added", first, false},
        {"the bride lost", Frame("b", 1).print(0).face(carried(0.005, 400)), false},
    };
    for (const auto& c : cases) EXPECT_EQ(carried_kept(first, c.second, missed, t), c.kept) << c.name;
    // Shaken: the frame's sharpest tile at most half of the least of the frames that lent it a face.
    signals::FrameSignals frame = first;
    frame.sharpest_tile = 40;
    EXPECT_TRUE(shaken_beside(frame, 300.0));
    EXPECT_TRUE(shaken_beside(frame, 80.0));
    EXPECT_FALSE(shaken_beside(frame, 79.0));
    EXPECT_FALSE(shaken_beside(frame, std::nullopt));
    frame.sharpest_tile.reset();
    EXPECT_FALSE(shaken_beside(frame, 300.0));
    // The burst's box carried in stands for a smeared box found shrunken inside it, and for
    // nothing else.
    signals::FaceSignals box = carried(0.005, 400);
    box.rect = missed[0].rect;
    const auto part = [&](double x, double width, double detail) {
        signals::FaceSignals f = carried(detail, 200);
        f.rect = {x, box.rect.y + 0.05, width, width * 1.5};
        f.quality = 0.4;
        return f;
    };
    const struct {
        const char* name;
        signals::FaceSignals face;
        bool dropped;
    } parts[] = {
        {"a smeared part of the face", part(0.63, 0.07, 0.005), true},
        {"a sharp face there", part(0.63, 0.07, 0.2), false},
        {"a smeared face as wide as the box", part(0.6, 0.14, 0.005), false},
        {"a smeared face beside the box", part(0.8, 0.07, 0.005), false},
    };
    for (const auto& c : parts) {
        signals::FrameSignals second = with(box);
        second.faces.push_back(c.face);
        drop_shrunken(second, missed, t);
        EXPECT_EQ(second.faces.size(), c.dropped ? 2u : 3u) << c.name;
    }
}

TEST(FacesMissed, TheBurstFacesAFrameLacks) {
    using test::Face;
    using test::Frame;
    const auto t = test::balanced();
    const Face bride = Face().at(0.2, 0.3, 0.15);
    const Face groom = Face().at(0.6, 0.3, 0.15);
    const Face groom_moved = Face().at(0.61, 0.31, 0.15);
    using Boxes = std::vector<double>;  // x of each expected box
    const auto xs = [](const std::vector<signals::FaceSignals>& faces) {
        Boxes out;
        for (const auto& f : faces) out.push_back(f.rect.x);
        return out;
    };
    struct Case {
        const char* name;
        std::vector<signals::FrameSignals> frames;
        std::vector<Boxes> missed;
    };
    const std::vector<Case> cases = {
        {"the middle frame of a burst of two people lacks the groom",
         {Frame("a", 0).print(0).face(bride).face(groom), Frame("b", 1).print(0).face(bride),
          Frame("c", 2).print(0).face(bride).face(groom_moved)},
         {{}, {0.6}, {}}},
        {"a face found a little apart is no face missed",
         {Frame("a", 0).print(0).face(groom), Frame("b", 1).print(0).face(groom_moved)},
         {{}, {}}},
        {"a frame of another series (6 s later) is not asked about",
         {Frame("a", 0).print(0).face(bride).face(groom), Frame("b", 6).print(0).face(bride)},
         {{}, {}}},
        {"a frame that could not be measured neither lends nor takes faces",
         {Frame("a", 0).print(0).face(groom).error("decode-jpeg"), Frame("b", 1).print(0),
          Frame("c", 2).print(0).face(bride).error("open")},
         {{}, {}, {}}},
        {"another camera's frame between two of the burst",
         {Frame("b", 1).print(0).body("x").face(bride), Frame("z", 0.5).print(1.0).body("y").face(groom),
          Frame("a", 0).print(0).body("x").face(bride).face(groom)},
         {{0.6}, {}, {}}},
        {"only the frames next to it in capture order lend their faces",
         {Frame("c", 2).print(0), Frame("a", 0).print(0).face(bride).face(groom), Frame("b", 1).print(0).face(bride)},
         {{0.2}, {}, {0.6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto missed = faces_missed(c.frames, t);
        ASSERT_EQ(missed.size(), c.frames.size());
        for (std::size_t i = 0; i < missed.size(); ++i) EXPECT_EQ(xs(missed[i]), c.missed[i]) << "frame " << i;
    }
}

TEST(SecondLook, AFaceFoundAgainLendsItselfToTheFrameBeside) {
    using signals::FrameSignals;
    using test::Face;
    using test::Frame;
    const auto t = test::balanced();
    const Face uncle = Face().at(0.6, 0.3, 0.1).embedding({0, 1, 0, 0});
    const Face groom = Face().at(0.2, 0.3, 0.1).embedding({1, 0, 0, 0});
    // A burst whose first frame alone found the uncle; the looks find him wherever they are
    // asked to, but in `blind`.
    const std::vector<FrameSignals> burst = {Frame("a", 0).print(0).face(groom).face(uncle),
                                             Frame("b", 1).print(0).face(groom), Frame("c", 2).print(0).face(groom),
                                             Frame("d", 3).print(0).face(groom)};
    struct Case {
        const char* name;
        std::vector<std::size_t> blind;
        std::vector<std::size_t> found;
        std::vector<std::vector<std::size_t>> rounds;
    };
    const Case cases[] = {
        {"found in each frame in turn", {}, {1, 2, 3}, {{1}, {2}, {3}}},
        {"not found in the second frame: the rest are never asked", {1}, {}, {{1}}},
        {"not found in the third frame", {2}, {1}, {{1}, {2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::size_t>> rounds;
        const LookRound round = [&](std::span<const std::size_t> asked,
                                    const std::vector<std::vector<signals::FaceSignals>>& missed,
                                    std::span<const std::optional<double>>, std::span<const FrameSignals> now)
            -> std::expected<std::vector<std::pair<std::size_t, FrameSignals>>, std::string> {
            rounds.emplace_back(asked.begin(), asked.end());
            std::vector<std::pair<std::size_t, FrameSignals>> kept;
            for (std::size_t i : asked) {
                EXPECT_EQ(missed[i].size(), 1u) << "frame " << i;
                if (std::find(c.blind.begin(), c.blind.end(), i) != c.blind.end()) continue;
                FrameSignals again = now[i];
                again.faces.push_back(missed[i][0]);
                kept.emplace_back(i, again);
            }
            return kept;
        };
        const auto looked = look_rounds(burst, t, round);
        ASSERT_TRUE(looked);
        std::vector<std::size_t> found;
        for (const auto& [i, s] : *looked) {
            found.push_back(i);
            EXPECT_EQ(s.faces.size(), 2u) << "frame " << i;
        }
        EXPECT_EQ(found, c.found);
        EXPECT_EQ(rounds, c.rounds);
    }
    // A round that cannot run fails the look.
    const LookRound failing = [](std::span<const std::size_t>, const std::vector<std::vector<signals::FaceSignals>>&,
                                 std::span<const std::optional<double>>, std::span<const FrameSignals>)
        -> std::expected<std::vector<std::pair<std::size_t, FrameSignals>>, std::string> {
        return std::unexpected("no worker");
    };
    EXPECT_FALSE(look_rounds(burst, t, failing));
}

TEST(SecondLook, StandsWhenEachAddedFaceIsTheBurstsFaceAtItsPlace) {
    using test::Face;
    using test::Frame;
    const Face bride = Face().at(0.2, 0.3, 0.15).embedding({1, 0, 0, 0});
    const Face groom = Face().at(0.6, 0.3, 0.15).embedding({0, 1, 0, 0});
    const std::vector<signals::FaceSignals> missed = {groom};
    const signals::FrameSignals first = Frame("b", 1).print(0).face(bride);
    struct Case {
        const char* name;
        signals::FrameSignals second;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"the groom found where the burst has him",
         Frame("b", 1).print(0).face(bride).face(Face(groom).at(0.61, 0.3, 0.15).embedding({0.05f, 0.95f, 0.1f, 0})),
         true},
        {"the groom blinking there, his print 0.65 from the frame beside's",
         Frame("b", 1).print(0).face(bride).face(Face(groom).embedding({0, 1, 0.65f, 0})), true},
        {"a pattern of the background there, 0.8 from him",
         Frame("b", 1).print(0).face(bride).face(Face(groom).embedding({0, 1, 0.8f, 0})), false},
        {"a face there that does not look like him",
         Frame("b", 1).print(0).face(bride).face(Face(groom).embedding({0, 0.2f, 0.9f, 0})), false},
        {"a face without a print", Frame("b", 1).print(0).face(bride).face(Face().at(0.6, 0.3, 0.15)), false},
        {"his look-alike somewhere else", Frame("b", 1).print(0).face(bride).face(Face(groom).at(0.8, 0.6, 0.15)),
         false},
        {"no face added", Frame("b", 1).print(0).face(bride), false},
        {"the look failed", Frame("b", 1).print(0).face(bride).face(groom).error("decode-jpeg"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(second_look_kept(first, c.second, missed), c.kept) << c.name;
}

}  // namespace
}  // namespace folio_harbor::culling_engine
