#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "image_engine/vision/provider.hpp"
#include "image_io/jpeg_encode.hpp"
#include "image_io/module_loader.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::image_engine::vision {
namespace {

// The one photograph of a face among Debian's packages (opencv-doc's examples).
constexpr const char* kFacePhoto = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";

TEST(OpenCvBackend, FindsTheFaceOfTheExamplePhotoWithItsLandmarks) {
    if (!std::filesystem::exists(kFacePhoto)) GTEST_SKIP() << "opencv-doc is not installed";
    auto backend = ensure_vision_loaded();
    ASSERT_TRUE(backend) << backend.error();
    const VisionProvider provider;
    const auto result = provider.run(kFacePhoto, {.faces = true, .saliency = true, .feature_print = true});
    ASSERT_TRUE(result) << result.error().coded();
    ASSERT_EQ(result->faces.size(), 1u);
    EXPECT_GE(result->faces[0].confidence, 0.5f);
    EXPECT_TRUE(result->saliency_rect);
    ASSERT_TRUE(result->feature_print);
    EXPECT_LE(result->feature_print->size(), 2048u);

    // Landmarks: the eye on the left of the picture is `left_eye`, also in the mirrored picture.
    auto picture = load_upright_picture(kFacePhoto);
    ASSERT_TRUE(picture);
    const auto& f = result->faces[0].rect;
    const BackendBox box{f.x, f.y, f.width, f.height};
    const auto near = (*backend)->closeup(picture->view(), box, true);
    ASSERT_TRUE(near && near->faces.size() == 1);
    const BackendFace& face = near->faces[0];
    ASSERT_EQ(face.left_eye.size(), 6u);
    ASSERT_EQ(face.inner_lips.size(), 8u);
    const auto mean_x = [](const std::vector<BackendPoint>& points) {
        double sum = 0;
        for (const auto& p : points) sum += p.x;
        return sum / double(points.size());
    };
    EXPECT_LT(mean_x(face.left_eye), mean_x(face.right_eye));
    ASSERT_TRUE(face.quality);
    EXPECT_GE(*face.quality, 0.15) << "a sharp frontal face passes";
    EXPECT_TRUE(face.roll && face.yaw && face.pitch);

    UprightPicture mirrored = *picture;
    for (std::size_t y = 0; y < mirrored.height; ++y)
        for (std::size_t x = 0; x < mirrored.width / 2; ++x)
            for (int c = 0; c < 3; ++c)
                std::swap(mirrored.rgb[(y * mirrored.width + x) * 3 + std::size_t(c)],
                          mirrored.rgb[(y * mirrored.width + mirrored.width - 1 - x) * 3 + std::size_t(c)]);
    const BackendBox flipped{1 - f.x - f.width, f.y, f.width, f.height};
    const auto mirror = (*backend)->closeup(mirrored.view(), flipped, false);
    ASSERT_TRUE(mirror && mirror->faces.size() == 1);
    EXPECT_LT(mean_x(mirror->faces[0].left_eye), mean_x(mirror->faces[0].right_eye));
    EXPECT_LT(*mirror->faces[0].roll * *face.roll, 0) << "the roll turns with the mirror";
    EXPECT_NEAR(*mirror->faces[0].roll, -*face.roll, 0.1);
}

// The picture enlarged `times` over (bilinear), for faces larger than the photo holds.
UprightPicture enlarged(const UprightPicture& from, std::size_t times) {
    UprightPicture out;
    out.width = from.width * times;
    out.height = from.height * times;
    out.rgb.resize(out.width * out.height * 3);
    for (std::size_t y = 0; y < out.height; ++y) {
        const double sy = std::clamp((double(y) + 0.5) / double(times) - 0.5, 0.0, double(from.height - 1));
        const std::size_t y0 = std::size_t(sy), y1 = std::min(y0 + 1, from.height - 1);
        const double fy = sy - double(y0);
        for (std::size_t x = 0; x < out.width; ++x) {
            const double sx = std::clamp((double(x) + 0.5) / double(times) - 0.5, 0.0, double(from.width - 1));
            const std::size_t x0 = std::size_t(sx), x1 = std::min(x0 + 1, from.width - 1);
            const double fx = sx - double(x0);
            for (std::size_t c = 0; c < 3; ++c) {
                const auto at = [&](std::size_t px, std::size_t py) {
                    return double(from.rgb[(py * from.width + px) * 3 + c]);
                };
                const double v = (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
                                 (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
                out.rgb[(y * out.width + x) * 3 + c] = std::uint8_t(std::lround(v));
            }
        }
    }
    return out;
}

// A larger face (opencv-doc's face-detection tutorial), eyes about 25 px wide.
constexpr const char* kPortrait = "/usr/share/doc/opencv-doc/opencv4/html/230501201_1.jpg";

TEST(OpenCvBackend, TheEyeDetectorFindsAnOpenEyeAndNothingInSkin) {
    if (!std::filesystem::exists(kPortrait)) GTEST_SKIP() << "opencv-doc is not installed";
    auto backend = ensure_vision_loaded();
    ASSERT_TRUE(backend) << backend.error();
    auto picture = load_upright_picture(kPortrait);
    ASSERT_TRUE(picture);
    const VisionProvider provider;
    const auto result = provider.run(kPortrait, {.faces = true});
    ASSERT_TRUE(result && result->faces.size() == 1);
    const auto& f = result->faces[0].rect;
    const auto near = (*backend)->closeup(picture->view(), {f.x, f.y, f.width, f.height}, false);
    ASSERT_TRUE(near && near->faces.size() == 1);
    // Each eye and its surround (2.4 eye widths across, 1.6 down), grey, the eye 30 px wide.
    for (const auto* eye : {&near->faces[0].left_eye, &near->faces[0].right_eye}) {
        double x0 = 1e9, x1 = -1e9, cy = 0;
        for (const auto& p : *eye) {
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            cy += p.y / double(eye->size());
        }
        const double e = x1 - x0, cx = (x0 + x1) / 2;
        std::vector<std::uint8_t> grey(72 * 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 72; ++x) {
                const auto sx = std::size_t(std::clamp(cx + (x - 36) * e / 30, 0.0, double(picture->width - 1)));
                const auto sy = std::size_t(std::clamp(cy + (y - 24) * e / 30, 0.0, double(picture->height - 1)));
                const std::uint8_t* p = &picture->rgb[(sy * picture->width + sx) * 3];
                grey[std::size_t(y) * 72 + std::size_t(x)] =
                    std::uint8_t((p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000);
            }
        const auto found = (*backend)->find_eyes(grey.data(), 72, 48, 72);
        ASSERT_TRUE(found) << found.error().text;
        EXPECT_TRUE(std::any_of(found->begin(), found->end(), [](const BackendBox& b) {
            return std::abs(b.x + b.width / 2 - 0.5) < 0.15 && std::abs(b.y + b.height / 2 - 0.5) < 0.2;
        }));
    }
    // Skin-like grey with a little grain: no eye.
    std::vector<std::uint8_t> flat(72 * 48);
    for (std::size_t i = 0; i < flat.size(); ++i) flat[i] = std::uint8_t(150 + (i * 7) % 5);
    const auto none = (*backend)->find_eyes(flat.data(), 72, 48, 72);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    // Too small to search, or no pixels: a failure, which callers leave out.
    EXPECT_FALSE((*backend)->find_eyes(flat.data(), 12, 12, 12));
    EXPECT_FALSE((*backend)->find_eyes(nullptr, 72, 48, 72));
}

TEST(OpenCvBackend, ASecondPassLooksOnlyForTheFacesItIsAskedFor) {
    if (!std::filesystem::exists(kFacePhoto)) GTEST_SKIP() << "opencv-doc is not installed";
    auto backend = ensure_vision_loaded();
    ASSERT_TRUE(backend) << backend.error();
    const auto photo = load_upright_picture(kFacePhoto);
    ASSERT_TRUE(photo);
    // Searched at 2,000 px, the face is about 150 px: twice HOG's smallest.
    const UprightPicture picture = enlarged(*photo, 4);
    BackendRequest request;
    request.faces = true;
    request.detect_long_edge = 2000;
    const auto all = (*backend)->analyse(picture.view(), request);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->faces.size(), 1u);
    const double face =
        std::max(all->faces[0].box.width * double(picture.width), all->faces[0].box.height * double(picture.height)) /
        double(std::max(picture.width, picture.height));

    // HOG over the sizes that hold the face finds it; the cascades left out change nothing.
    request.cascades_with_hog_face = true;
    request.largest_hog_face = 1.5 * face;
    const auto around = (*backend)->analyse(picture.view(), request);
    ASSERT_TRUE(around);
    ASSERT_EQ(around->faces.size(), 1u);
    EXPECT_NEAR(around->faces[0].box.x, all->faces[0].box.x, 0.01);

    // Looking for faces of half its size only, HOG does not see it, and with no HOG face the
    // cascades do not run: nothing, for the caller to look again over a larger picture.
    request.largest_hog_face = face / 2;
    const auto smaller = (*backend)->analyse(picture.view(), request);
    ASSERT_TRUE(smaller);
    EXPECT_TRUE(smaller->faces.empty());
    // Beside that HOG pass the cascades still find it.
    request.cascades_with_hog_face = false;
    const auto cascades = (*backend)->analyse(picture.view(), request);
    ASSERT_TRUE(cascades);
    EXPECT_EQ(cascades->faces.size(), 1u);
}

// The picture turned by `degrees` (clockwise on the picture) about (cx, cy), mid grey where
// it holds nothing: a tilted head.
UprightPicture turned(const UprightPicture& from, double degrees, double cx, double cy) {
    UprightPicture out = from;
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    for (std::size_t y = 0; y < out.height; ++y)
        for (std::size_t x = 0; x < out.width; ++x) {
            const double dx = double(x) - cx, dy = double(y) - cy;
            const double sx = cx + c * dx + s * dy, sy = cy - s * dx + c * dy;
            const bool inside = sx >= 0 && sy >= 0 && sx < double(from.width - 1) && sy < double(from.height - 1);
            for (std::size_t k = 0; k < 3; ++k) {
                double v = 128;
                if (inside) {
                    const auto x0 = std::size_t(sx), y0 = std::size_t(sy);
                    const double fx = sx - double(x0), fy = sy - double(y0);
                    const auto at = [&](std::size_t px, std::size_t py) {
                        return double(from.rgb[(py * from.width + px) * 3 + k]);
                    };
                    v = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
                        (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
                }
                out.rgb[(y * out.width + x) * 3 + k] = std::uint8_t(std::lround(v));
            }
        }
    return out;
}

TEST(OpenCvBackend, AHeadTiltedEitherWayIsFoundWithItsLandmarksOnTheFace) {
    if (!std::filesystem::exists(kFacePhoto)) GTEST_SKIP() << "opencv-doc is not installed";
    auto backend = ensure_vision_loaded();
    ASSERT_TRUE(backend) << backend.error();
    const auto photo = load_upright_picture(kFacePhoto);
    ASSERT_TRUE(photo);
    const UprightPicture picture = enlarged(*photo, 4);
    BackendRequest request;
    request.faces = request.landmarks = true;
    request.detect_long_edge = 2000;
    const auto upright = (*backend)->analyse(picture.view(), request);
    ASSERT_TRUE(upright && upright->faces.size() == 1);
    const BackendBox& u = upright->faces[0].box;
    const double cx = (u.x + u.width / 2) * double(picture.width), cy = (u.y + u.height / 2) * double(picture.height);
    const double width = u.width * double(picture.width);
    const auto mean = [](const std::vector<BackendPoint>& points) {
        BackendPoint m;
        for (const auto& p : points) m.x += p.x / double(points.size()), m.y += p.y / double(points.size());
        return m;
    };
    // Tilted this far, HOG misses the head; the frontal cascade finds it, and it is a face
    // once HOG finds it too on the face its landmarks place, set level.
    for (const double degrees : {28.0, -28.0, 18.0, -22.0}) {
        SCOPED_TRACE(degrees);
        const UprightPicture tilted = turned(picture, degrees, cx, cy);
        const auto found = (*backend)->analyse(tilted.view(), request);
        ASSERT_TRUE(found);
        ASSERT_EQ(found->faces.size(), 1u);
        const BackendFace& face = found->faces[0];
        const BackendBox& b = face.box;
        EXPECT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.width <= 1 + 1e-9 && b.y + b.height <= 1 + 1e-9);
        EXPECT_NEAR((b.x + b.width / 2) * double(tilted.width), cx, 0.25 * width);
        EXPECT_NEAR((b.y + b.height / 2) * double(tilted.height), cy, 0.25 * width);
        // The landmarks, mapped back to the tilted picture: the eyes level with the head.
        ASSERT_TRUE(face.roll);
        EXPECT_NEAR(*face.roll * 180 / M_PI, degrees + *upright->faces[0].roll * 180 / M_PI, 6);
        const BackendPoint l = mean(face.left_eye), r = mean(face.right_eye);
        EXPECT_NEAR(std::hypot(r.x - l.x, r.y - l.y),
                    std::hypot(mean(upright->faces[0].right_eye).x - mean(upright->faces[0].left_eye).x,
                               mean(upright->faces[0].right_eye).y - mean(upright->faces[0].left_eye).y),
                    0.08 * width);

        // The close-up of the tilted face fits its landmarks level with it too.
        const auto near = (*backend)->closeup(tilted.view(), b, false);
        ASSERT_TRUE(near && near->faces.size() == 1 && near->faces[0].roll);
        EXPECT_NEAR(*near->faces[0].roll, *face.roll, 0.08);
    }
    // A picture without a face gains none.
    UprightPicture plain = picture;
    for (std::size_t i = 0; i < plain.rgb.size(); ++i)
        plain.rgb[i] = std::uint8_t((i / 3 % plain.width) * 255 / plain.width);
    const auto none = (*backend)->analyse(plain.view(), request);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->faces.empty());
}

// The picture softened by a Gaussian of `sigma` px (each channel, borders repeated).
UprightPicture softened(const UprightPicture& from, double sigma) {
    const int reach = int(std::ceil(3 * sigma));
    std::vector<double> kernel;
    double sum = 0;
    for (int i = -reach; i <= reach; ++i) sum += kernel.emplace_back(std::exp(-0.5 * i * i / (sigma * sigma)));
    for (double& k : kernel) k /= sum;
    const auto pass = [&](const UprightPicture& in, bool across) {
        UprightPicture out = in;
        const long w = long(in.width), h = long(in.height);
        for (long y = 0; y < h; ++y)
            for (long x = 0; x < w; ++x)
                for (std::size_t c = 0; c < 3; ++c) {
                    double v = 0;
                    for (int i = -reach; i <= reach; ++i) {
                        const long sx = across ? std::clamp(x + i, 0L, w - 1) : x;
                        const long sy = across ? y : std::clamp(y + i, 0L, h - 1);
                        v += kernel[std::size_t(i + reach)] * in.rgb[std::size_t((sy * w + sx) * 3) + c];
                    }
                    out.rgb[std::size_t((y * w + x) * 3) + c] = std::uint8_t(std::lround(std::clamp(v, 0.0, 255.0)));
                }
        return out;
    };
    return pass(pass(from, true), false);
}

// A face HOG scores just short of its own bar (softened here: HOG alone finds it up to about
// σ 3.5 px at this size) is a face once the frontal
// cascade finds it too on the face its landmarks place; boxes HOG scores as near in a picture
// of keypoint circles and in one of contours hold none and stay out.
TEST(OpenCvBackend, AFaceHogScoresJustShortIsFoundOnceTheCascadeAgrees) {
    constexpr const char* kKeypoints = "/usr/share/doc/opencv-doc/opencv4/html/Feature_Detection_Result_a.jpg";
    if (!std::filesystem::exists(kFacePhoto) || !std::filesystem::exists(kKeypoints))
        GTEST_SKIP() << "opencv-doc is not installed";
    auto backend = ensure_vision_loaded();
    ASSERT_TRUE(backend) << backend.error();
    BackendRequest request;
    request.faces = request.landmarks = true;
    // As the culling pass asks: the cascades only beside a HOG face, so HOG's own finding counts.
    request.cascades_with_hog_face = true;

    const auto photo = load_upright_picture(kFacePhoto);
    ASSERT_TRUE(photo);
    const UprightPicture sharp = enlarged(*photo, 3);
    const auto upright = (*backend)->analyse(sharp.view(), request);
    ASSERT_TRUE(upright && upright->faces.size() == 1);
    const BackendBox& u = upright->faces[0].box;
    for (const double sigma : {3.6, 3.7, 3.8}) {
        SCOPED_TRACE(sigma);
        const UprightPicture soft = softened(sharp, sigma);
        const auto found = (*backend)->analyse(soft.view(), request);
        ASSERT_TRUE(found);
        ASSERT_EQ(found->faces.size(), 1u);
        const BackendBox& b = found->faces[0].box;
        EXPECT_NEAR(b.x + b.width / 2, u.x + u.width / 2, 0.25 * u.width);
        EXPECT_NEAR(b.y + b.height / 2, u.y + u.height / 2, 0.25 * u.height);
        EXPECT_EQ(found->faces[0].left_eye.size(), 6u);
    }

    for (const char* path : {kKeypoints, "/usr/share/doc/opencv-doc/opencv4/html/Find_Contours_Original_Image.jpg"}) {
        SCOPED_TRACE(path);
        const auto picture = load_upright_picture(path);
        if (!picture) continue;
        for (const int k : {2, 5}) {
            const UprightPicture large = enlarged(*picture, k);
            const auto none = (*backend)->analyse(large.view(), request);
            ASSERT_TRUE(none);
            EXPECT_TRUE(none->faces.empty()) << k << "x: " << none->faces.size() << " faces";
        }
    }
}

// The part (x, y, w, h) of `from` scaled by `scale` (bilinear) with its top left at (left, top)
// of `into`, cut to it.
void paste(UprightPicture& into, const UprightPicture& from, std::array<std::size_t, 4> part, double scale,
           std::size_t left, std::size_t top) {
    const auto [px, py, pw, ph] = part;
    const auto w = std::size_t(double(pw) * scale), h = std::size_t(double(ph) * scale);
    for (std::size_t y = 0; y < h && top + y < into.height; ++y)
        for (std::size_t x = 0; x < w && left + x < into.width; ++x) {
            const double sx = std::clamp(double(px) + (double(x) + 0.5) / scale - 0.5, 0.0, double(from.width - 2));
            const double sy = std::clamp(double(py) + (double(y) + 0.5) / scale - 0.5, 0.0, double(from.height - 2));
            const auto x0 = std::size_t(sx), y0 = std::size_t(sy);
            const double fx = sx - double(x0), fy = sy - double(y0);
            for (std::size_t c = 0; c < 3; ++c) {
                const auto at = [&](std::size_t ax, std::size_t ay) {
                    return double(from.rgb[(ay * from.width + ax) * 3 + c]);
                };
                const double v = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
                                 (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
                into.rgb[((top + y) * into.width + left + x) * 3 + c] = std::uint8_t(std::lround(v));
            }
        }
}

// The square `width` either way of (cx, cy) with its red and green swapped: a head in a
// leaf's colour (the Haar cascade also takes a leaf's texture for a head).
void leaf_coloured(UprightPicture& frame, double cx, double cy, double width) {
    for (auto y = std::size_t(cy - width); y < std::size_t(cy + width); ++y)
        for (auto x = std::size_t(cx - width); x < std::size_t(cx + width); ++x) {
            std::uint8_t* px = &frame.rgb[(y * frame.width + x) * 3];
            std::swap(px[0], px[1]);
        }
}

// Group frames, rendered: a band of people cut from a 1,616 px frame, each put back in its
// place. Beside a face HOG finds, a head neither HOG nor the frontal LBP cascade finds: tilted
// a fifth of a right angle, side-lit and warm, a hand raised beside it or not, of 85-90 px here
// (about 320-340 px of a 6,000 px frame); or upright, of 99 px here (367 px), too small for
// HOG's window at the whole frame's detection size. Found, with its landmarks. The same tilted
// head with its red and green swapped (a leaf's colour: the Haar cascade also takes a leaf's
// texture for a head) is no face.
TEST(OpenCvBackend, AHeadBesideAFaceHogFindsIsFound) {
    auto backend = ensure_vision_loaded();
    ASSERT_TRUE(backend) << backend.error();
    struct Case {
        const char* file;
        std::size_t left, top;  // where the band lies in the frame
        double cx, cy, width;   // the head's box in the frame
        std::size_t faces;      // in the frame
        bool leaf;              // the head is also tried with a leaf's colour
    };
    for (const Case& c : {Case{"group_tilted_hand.jpg", 440, 290, 989 + 45, 357 + 45, 90, 2, true},
                          Case{"group_tilted.jpg", 440, 300, 540 + 42, 415 + 42, 84, 2, true},
                          Case{"group_upright.jpg", 290, 300, 1228, 415, 99, 3, false}}) {
        for (const bool green : {false, true}) {
            if (green && !c.leaf) continue;
            SCOPED_TRACE(std::string(c.file) + (green ? ", green" : ""));
            const auto band =
                load_upright_picture(std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/image_engine/data" / c.file);
            ASSERT_TRUE(band);
            UprightPicture frame;
            frame.width = 1616;
            frame.height = 1077;
            frame.rgb.assign(frame.width * frame.height * 3, 118);
            paste(frame, *band, {0, 0, band->width, band->height}, 1.0, c.left, c.top);
            if (green) leaf_coloured(frame, c.cx, c.cy, c.width);
            BackendRequest request;
            request.faces = request.landmarks = true;
            // As the culling pass asks: the cascades only beside a HOG face, six faces at most.
            request.cascades_with_hog_face = true;
            request.max_faces = 6;
            const auto found = (*backend)->analyse(frame.view(), request);
            ASSERT_TRUE(found);
            const auto centre = [&](const BackendFace& f) {
                return std::pair{(f.box.x + f.box.width / 2) * double(frame.width),
                                 (f.box.y + f.box.height / 2) * double(frame.height)};
            };
            const auto near = [&](const BackendFace& f) { return std::abs(centre(f).first - c.cx) < 0.3 * c.width; };
            const auto head = std::find_if(found->faces.begin(), found->faces.end(), near);
            if (green) {
                EXPECT_EQ(head, found->faces.end());
                EXPECT_EQ(found->faces.size(), c.faces - 1);
                continue;
            }
            ASSERT_EQ(found->faces.size(), c.faces);
            ASSERT_NE(head, found->faces.end());
            EXPECT_NEAR(centre(*head).second, c.cy, 0.3 * c.width);
            EXPECT_NEAR(head->box.width * double(frame.width), c.width, 0.3 * c.width);
            EXPECT_EQ(head->left_eye.size(), 6u);
        }
    }
}

// A lone head tilted 18 degrees beside a hand, side-lit and warm (a band of a rendered frame
// at the 2,000 px of the pass that looks again where HOG found no face): HOG scores it short
// of a face and no cascade finds it upright. Found, with its landmarks, where the frame holds
// no other face; in a leaf's colour it is no face.
TEST(OpenCvBackend, ALoneTiltedHeadBesideAHandIsFound) {
    auto backend = ensure_vision_loaded();
    ASSERT_TRUE(backend) << backend.error();
    const auto band = load_upright_picture(std::filesystem::path(CORVANE_SOURCE_DIR) /
                                           "tests/image_engine/data/lone_tilted_hand.jpg");
    ASSERT_TRUE(band);
    const double cx = 700 + 300, cy = 250 + 300, width = 200;  // the head's box in the frame
    for (const bool green : {false, true}) {
        SCOPED_TRACE(green ? "green" : "skin");
        UprightPicture frame;
        frame.width = 2000;
        frame.height = 1333;
        frame.rgb.assign(frame.width * frame.height * 3, 118);
        paste(frame, *band, {0, 0, band->width, band->height}, 1.0, 700, 250);
        if (green) leaf_coloured(frame, cx, cy, width);
        BackendRequest request;
        request.faces = request.landmarks = true;
        // As the culling pass over the larger picture asks.
        request.detect_long_edge = 2000;
        request.largest_hog_face = 0.08;
        request.max_faces = 6;
        const auto found = (*backend)->analyse(frame.view(), request);
        ASSERT_TRUE(found);
        if (green) {
            EXPECT_TRUE(found->faces.empty());
            continue;
        }
        ASSERT_EQ(found->faces.size(), 1u);
        const BackendFace& head = found->faces.front();
        EXPECT_NEAR((head.box.x + head.box.width / 2) * double(frame.width), cx, 0.3 * width);
        EXPECT_NEAR((head.box.y + head.box.height / 2) * double(frame.height), cy, 0.3 * width);
        EXPECT_NEAR(head.box.width * double(frame.width), width, 0.3 * width);
        EXPECT_EQ(head.left_eye.size(), 6u);
        ASSERT_TRUE(head.roll);
        EXPECT_NEAR(*head.roll * 180 / M_PI, -18, 6);
    }
}

// A face smeared by 60 px of shake (a band of a rendered burst's last frame, at the 1,616 px
// of the whole frame's pass): HOG scores it short of a face and its face set level passes no
// check. Where the caller expects a face there (the burst's other frames hold one), it is
// found with its landmarks; where nothing is expected, or a face is expected elsewhere, it is
// no face.
TEST(OpenCvBackend, AShakenFaceIsFoundWhereItsBurstExpectsOne) {
    auto backend = ensure_vision_loaded();
    ASSERT_TRUE(backend) << backend.error();
    const auto band =
        load_upright_picture(std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/image_engine/data/shaken_in_burst.jpg");
    ASSERT_TRUE(band);
    UprightPicture frame;
    frame.width = 1616;
    frame.height = 1077;
    frame.rgb.assign(frame.width * frame.height * 3, 118);
    paste(frame, *band, {0, 0, band->width, band->height}, 1.0, 400, 230);
    // The face as the burst's sharp frames found it.
    const BackendBox there{0.344, 0.3305, 0.0933, 0.14};
    struct Case {
        const char* name;
        std::vector<BackendBox> expected;
        std::size_t faces;
    };
    for (const Case& c : {Case{"expected there", {there}, 1}, Case{"nothing expected", {}, 0},
                          Case{"expected elsewhere", {{0.7, 0.3, 0.0933, 0.14}}, 0}}) {
        SCOPED_TRACE(c.name);
        BackendRequest request;
        request.faces = request.landmarks = true;
        request.cascades_with_hog_face = true;
        request.max_faces = 6;
        request.expected_faces = c.expected;
        const auto found = (*backend)->analyse(frame.view(), request);
        ASSERT_TRUE(found);
        ASSERT_EQ(found->faces.size(), c.faces);
        if (c.faces == 0) continue;
        const BackendFace& face = found->faces.front();
        EXPECT_GE(std::min(face.box.x + face.box.width, there.x + there.width) - std::max(face.box.x, there.x),
                  0.5 * there.width);
        EXPECT_EQ(face.left_eye.size(), 6u);
    }
}

// The group bands above in their frames: the upright band holds three people, the tilted one
// the woman in the hat again (in other light, her head turned) beside a fourth person.
UprightPicture group_frame(const char* file, std::size_t left, std::size_t top) {
    const auto band =
        load_upright_picture(std::filesystem::path(CORVANE_SOURCE_DIR) / "tests/image_engine/data" / file);
    EXPECT_TRUE(band);
    UprightPicture frame;
    frame.width = 1616;
    frame.height = 1077;
    frame.rgb.assign(frame.width * frame.height * 3, 118);
    if (band) paste(frame, *band, {0, 0, band->width, band->height}, 1.0, left, top);
    return frame;
}

double distance(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) sum += double(a[i] - b[i]) * double(a[i] - b[i]);
    return a.size() == b.size() && !a.empty() ? std::sqrt(sum) : 1e9;
}

// A face's close-up print tells who it is: two people's faces lie at least the same-person
// distance (0.6) apart, one person's in two frames of other light and pose within it, and a
// face darkened or softened stays well within it.
TEST(OpenCvBackend, AFacePrintTellsPeopleApartAndKeepsOnePersonNear) {
    auto backend = ensure_vision_loaded();
    ASSERT_TRUE(backend) << backend.error();
    BackendRequest request;
    request.faces = request.landmarks = true;
    request.cascades_with_hog_face = true;
    request.max_faces = 6;
    struct Person {
        std::string who;
        std::vector<float> print;
        BackendBox box;
    };
    // The faces of a frame by their place from the left, with their prints.
    const auto people_of = [&](const UprightPicture& frame, const std::vector<std::string>& names) {
        std::vector<Person> out;
        const auto found = (*backend)->analyse(frame.view(), request);
        EXPECT_TRUE(found);
        if (!found) return out;
        std::vector<BackendFace> faces = found->faces;
        std::sort(faces.begin(), faces.end(),
                  [](const BackendFace& a, const BackendFace& b) { return a.box.x < b.box.x; });
        EXPECT_EQ(faces.size(), names.size());
        for (std::size_t i = 0; i < std::min(faces.size(), names.size()); ++i) {
            const auto near = (*backend)->closeup(frame.view(), faces[i].box, true);
            EXPECT_TRUE(near && near->print);
            if (near && near->print) out.push_back({names[i], *near->print, faces[i].box});
        }
        return out;
    };
    const UprightPicture upright = group_frame("group_upright.jpg", 290, 300);
    const auto three = people_of(upright, {"her", "him", "hat"});
    const auto two = people_of(group_frame("group_tilted.jpg", 440, 300), {"hat", "beard"});
    ASSERT_EQ(three.size(), 3u);
    ASSERT_EQ(two.size(), 2u);
    std::vector<Person> all = three;
    all.insert(all.end(), two.begin(), two.end());
    for (std::size_t a = 0; a < all.size(); ++a)
        for (std::size_t b = a + 1; b < all.size(); ++b) {
            const double d = distance(all[a].print, all[b].print);
            if (all[a].who == all[b].who)
                EXPECT_LT(d, 0.6) << all[a].who << " in two frames";
            else
                EXPECT_GE(d, 0.6) << all[a].who << " and " << all[b].who;
        }

    // The upright frame a stop darker, and softened by a Gaussian of 1.5 px (about 6 px of a
    // 6,000 px frame): each face's print stays within the same-person distance of its own, and
    // nearer its own than any other person's.
    UprightPicture dark = upright;
    for (auto& v : dark.rgb) v = std::uint8_t(v / 2);
    for (const auto& [what, frame] : {std::pair{"darker", dark}, std::pair{"softened", softened(upright, 1.5)}}) {
        for (const Person& p : three) {
            const auto near = (*backend)->closeup(frame.view(), p.box, true);
            ASSERT_TRUE(near && near->print) << what;
            const double own = distance(*near->print, p.print);
            EXPECT_LT(own, 0.6) << what << ", " << p.who;
            for (const Person& q : all) {
                if (q.who != p.who) {
                    EXPECT_GT(distance(*near->print, q.print), own) << what << ", " << p.who << " and " << q.who;
                }
            }
        }
    }
}

TEST(OpenCvBackend, APictureWithoutFacesAndUnreadableFiles) {
    auto backend = ensure_vision_loaded();
    ASSERT_TRUE(backend) << backend.error();
    const test_support::ScratchDir dir;
    std::vector<std::uint8_t> rgb(320 * 240 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t((i / 3 % 320) * 255 / 320);
    const auto bytes = image_io::encode_jpeg_rgb(rgb, 320, 240, {});
    std::ofstream(dir / "plain.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    std::ofstream(dir / "broken.jpg") << "not a picture";
    const VisionProvider provider;
    const auto plain = provider.run(dir / "plain.jpg", {.faces = true, .feature_print = true});
    ASSERT_TRUE(plain) << plain.error().coded();
    EXPECT_TRUE(plain->faces.empty());
    EXPECT_TRUE(plain->feature_print);
    EXPECT_EQ(provider.run(dir / "broken.jpg", {.faces = true}).error().code(), "analysis_image_error");
    const auto missing = provider.run(dir / "gone.jpg", {.faces = true});
    EXPECT_EQ(missing.error().text(), "analysis source does not exist: " + (dir / "gone.jpg").string());
}

// The backend of one module file, made apart from the provider's.
std::unique_ptr<VisionBackend> backend_of(const char* file) {
    const auto& entry = image_io::module_entry(file, kCreateBackendSymbol);
    if (!entry) return nullptr;
    std::string failure;
    return std::unique_ptr<VisionBackend>(reinterpret_cast<CreateBackendFunction>(*entry)(&failure));
}

void expect_same_faces(const BackendResult& wide, const BackendResult& base, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(wide.faces.size(), base.faces.size());
    const auto same_points = [](const std::vector<BackendPoint>& a, const std::vector<BackendPoint>& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](const auto& p, const auto& q) {
                   return p.x == q.x && p.y == q.y;
               });
    };
    for (std::size_t i = 0; i < base.faces.size(); ++i) {
        const BackendFace &w = wide.faces[i], &b = base.faces[i];
        EXPECT_EQ(w.box.x, b.box.x);
        EXPECT_EQ(w.box.y, b.box.y);
        EXPECT_EQ(w.box.width, b.box.width);
        EXPECT_EQ(w.box.height, b.box.height);
        // HOG's sums over 8 lanes add in another order: its score may move in a float's last bits.
        EXPECT_NEAR(w.confidence, b.confidence, 1e-5);
        EXPECT_EQ(w.roll, b.roll);
        EXPECT_EQ(w.yaw, b.yaw);
        EXPECT_EQ(w.pitch, b.pitch);
        EXPECT_EQ(w.quality, b.quality);
        EXPECT_TRUE(same_points(w.left_eye, b.left_eye) && same_points(w.right_eye, b.right_eye) &&
                    same_points(w.outer_lips, b.outer_lips) && same_points(w.inner_lips, b.inner_lips));
    }
    EXPECT_EQ(wide.print, base.print);
    EXPECT_EQ(wide.saliency.has_value(), base.saliency.has_value());
    if (wide.saliency && base.saliency) EXPECT_EQ(wide.saliency->x, base.saliency->x);
}

// Where the processor runs the module built for x86-64-v3, the provider opens that one: it
// must find the same faces, landmarks, qualities and prints as the baseline module, or stored
// analyses would change with the machine.
TEST(OpenCvBackend, TheModuleForWiderInstructionsComputesWhatTheBaselineDoes) {
    if (!std::filesystem::exists(kFacePhoto)) GTEST_SKIP() << "opencv-doc is not installed";
    if (!vision_v3_runs()) GTEST_SKIP() << "this processor does not run x86-64-v3";
    const auto wide = backend_of(kVisionModuleV3), base = backend_of(kVisionModule);
    ASSERT_TRUE(wide && base);
    const auto photo = load_upright_picture(kFacePhoto);
    ASSERT_TRUE(photo);
    const UprightPicture larger = enlarged(*photo, 4);
    BackendRequest whole{.faces = true, .landmarks = true, .print = true, .saliency = true};
    // The second pass of a measuring run: HOG over its finest sizes at 2,000 px, the cascades beside it.
    BackendRequest small{.faces = true, .landmarks = true, .detect_long_edge = 2000, .largest_hog_face = 0.08};
    small.smallest_profile_face = 0.05;
    const struct {
        const char* what;
        const UprightPicture* picture;
        const BackendRequest* request;
    } cases[] = {
        {"the photo, whole", &*photo, &whole},
        {"enlarged, whole", &larger, &whole},
        {"enlarged, the small faces' pass", &larger, &small},
    };
    std::size_t faces = 0;
    for (const auto& c : cases) {
        const auto w = wide->analyse(c.picture->view(), *c.request);
        const auto b = base->analyse(c.picture->view(), *c.request);
        ASSERT_TRUE(w && b) << c.what;
        expect_same_faces(*w, *b, c.what);
        faces += b->faces.size();
        for (const BackendFace& face : b->faces) {
            const auto wn = wide->closeup(c.picture->view(), face.box, true);
            const auto bn = base->closeup(c.picture->view(), face.box, true);
            ASSERT_TRUE(wn && bn) << c.what;
            expect_same_faces(*wn, *bn, std::string(c.what) + ", close-up");
        }
    }
    EXPECT_GE(faces, 3u) << "each case finds the face";
}

TEST(VisionProvider, AnUnavailableBackendIsTheProviderUnavailableError) {
    replace_backend_failure("missing model file /x");
    const auto result = VisionProvider().run("/nowhere.jpg", {.faces = true});
    replace_backend(nullptr);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().coded(),
              "analysis_provider_unavailable: vision provider is unavailable: missing model file /x");
}

}  // namespace
}  // namespace folio_harbor::image_engine::vision
