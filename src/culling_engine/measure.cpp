#include "culling_engine/measure.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "culling_engine/calibration.hpp"
#include "culling_engine/decide.hpp"
#include "culling_engine/embedded.hpp"
#include "culling_engine/eye_state.hpp"
#include "culling_engine/pixels.hpp"
#include "image_engine/vision/cull.hpp"
#include "image_io/capture.hpp"
#include "image_io/culling_image.hpp"
#include "platform/fs/file_system.hpp"
#include "platform/fs/unique_fd.hpp"
#include "platform/large_buffers.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::culling_engine {

namespace cull = image_engine::vision::cull;
namespace pfs = platform::fs;
using image_engine::analysis::NormRect;
using image_io::CgImage;
using image_io::CropRect;
using signals::CullFrame;
using signals::FaceSignals;
using signals::FrameSignals;

namespace {

// A burst member's face is missed in a frame when none of that frame's faces overlaps it
// this much (boxes of a burst's one face overlap more, those of two people less).
constexpr double kMissedOverlap = 0.2;
// The face print distance within which a face the second look adds is the burst's person
// found again. A person's faces one burst frame apart lie 0.30 apart (median) and up to 0.69
// (99th percentile) on the development shoots, a blink beside an open frame 0.61-0.64; a
// pattern of the background 0.77 and more from every face of a shoot. The scene's same-person
// distance (0.6, the least between two people of a shoot) turned away a blinking uncle found
// where the frame beside holds him.
constexpr double kSecondLookDist = 0.7;
// A frame whose sharpest tile reads at most this share of the frames beside it that hold a
// face it lacks is shaken as a whole (a burst's untouched frames read within a third of
// each other, across ISO 200 to 1600; a 60 px shake of development shoot 1 read 0.14 of them).
constexpr double kShakenTile = 0.5;
// A smeared face's box under this share of the width of its burst mate's face about it is a
// part of the face, not the face: a smear's streaks widen a face's box, and a 60 px shake of
// development shoot s0 left the detector a box 0.55 as wide, low on the face.
constexpr double kShrunkenBox = 0.75;

bool smeared_face(const FaceSignals& f, const thresholds::Thresholds& t) {
    return f.width_px >= t.min_face_px && f.detail && *f.detail <= t.smear_detail;
}

// Whether `small`, a smeared face, is a part of `whole` only: its centre inside it and its
// box under kShrunkenBox of its width.
bool shrunken_in(const FaceSignals& small, const NormRect& whole) {
    const double cx = small.rect.x + small.rect.width / 2, cy = small.rect.y + small.rect.height / 2;
    return cx >= whole.x && cx <= whole.x + whole.width && cy >= whole.y && cy <= whole.y + whole.height &&
           small.rect.width < kShrunkenBox * whole.width;
}

constexpr std::uint64_t kMaxBytes = embedded::kMaxPreviewBytes;
// Freed memory a measuring worker's heap keeps at its top while the run lasts. The generated
// 6000 x 4000 shoots' page faults fall by about half from 128 kB to 64 MB, no further at 512 MB;
// the peak of a run at 4 workers grows by 55-85 MB (200-2,000 generated frames).
constexpr std::size_t kMeasuringHeapTop = std::size_t{64} << 20;
// Standard deviation of an eye crop's grey values (0..255) below which its sharpness is not
// read: at -7 EV the eyes of the labelled set spread 4 levels, grain alone about 1.5.
constexpr double kMinEyeContrast = 8.0;

std::uint64_t round_px(double v) { return v <= 0 || !std::isfinite(v) ? 0 : std::uint64_t(std::llround(v)); }
std::uint64_t floor_px(double v) { return v <= 0 || !std::isfinite(v) ? 0 : std::uint64_t(std::floor(v)); }
std::uint64_t ceil_px(double v) { return v <= 0 || !std::isfinite(v) ? 0 : std::uint64_t(std::ceil(v)); }

struct Rect {
    std::uint64_t left = 0, top = 0, width = 0, height = 0;
};

// The pixel rectangle of a normalised box in an upright picture W × H.
Rect pixel_rect(const NormRect& r, double w, double h) {
    const std::uint64_t left = floor_px(std::max(r.x * w, 0.0));
    const std::uint64_t top = floor_px(std::max(r.y * h, 0.0));
    const std::uint64_t right = ceil_px(std::min(r.x * w + r.width * w, w));
    const std::uint64_t bottom = ceil_px(std::min(r.y * h + r.height * h, h));
    return {left, top, right > left ? right - left : 0, bottom > top ? bottom - top : 0};
}

std::uint64_t sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// The face box widened by 0.4 of its size on each side, cut to the upright picture W × H:
// what the close-up of the face shows.
Rect expanded_rect(const NormRect& r, double w, double h) {
    const std::uint64_t left = floor_px(std::max(r.x * w - 0.4 * r.width * w, 0.0));
    const std::uint64_t top = floor_px(std::max(r.y * h - 0.4 * r.height * h, 0.0));
    const std::uint64_t right = ceil_px(std::min(r.x * w + 1.4 * r.width * w, w));
    const std::uint64_t bottom = ceil_px(std::min(r.y * h + 1.4 * r.height * h, h));
    return {left, top, sub(right, left), sub(bottom, top)};
}

// An upright rectangle mapped onto the stored pixel grid.
Rect stored(const Rect& r, std::uint64_t wu, std::uint64_t hu, int orientation) {
    switch (orientation) {
        case 3:
        case 4: return {sub(sub(wu, r.left), r.width), sub(sub(hu, r.top), r.height), r.width, r.height};
        case 5:
        case 6: return {r.top, sub(sub(wu, r.left), r.width), r.height, r.width};
        case 7:
        case 8: return {sub(sub(hu, r.top), r.height), r.left, r.height, r.width};
        default: return r;
    }
}

bool swaps(int orientation) { return orientation >= 5 && orientation <= 8; }

std::optional<image_io::GrayBitmap> gray(const CgImage& image, std::uint64_t w, std::uint64_t h) {
    if (w == 0 || h == 0) return std::nullopt;
    return image.to_gray(std::size_t(w), std::size_t(h));
}

// The rectangle `at` of a grey picture as an RGBA picture; none when it is empty or reaches
// outside. The close-ups take only the rectangles they cut from the full-size grey picture,
// never the whole of it in RGBA (four times its bytes).
std::optional<CgImage> image_of(const image_io::GrayBitmap& bitmap, const Rect& at) {
    if (at.width == 0 || at.height == 0 || at.left + at.width > bitmap.width || at.top + at.height > bitmap.height ||
        at.left + at.width < at.left || at.top + at.height < at.top)
        return std::nullopt;
    image_io::RgbaImage rgba;
    rgba.width = std::uint32_t(at.width);
    rgba.height = std::uint32_t(at.height);
    rgba.pixels.resize(at.width * at.height * 4);
    for (std::size_t y = 0; y < at.height; ++y)
        for (std::size_t x = 0; x < at.width; ++x) {
            const std::uint8_t v = bitmap.pixels[(at.top + y) * bitmap.bytes_per_row + at.left + x];
            std::uint8_t* p = &rgba.pixels[(y * at.width + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    return CgImage::from_rgba(std::move(rgba));
}

std::optional<CgImage> image_of(const image_io::GrayBitmap& bitmap) {
    return image_of(bitmap, Rect{0, 0, bitmap.width, bitmap.height});
}

// The close-up picture, grey as stored: the detail bytes at full size, decoded over the part
// the faces' crops need (`decode`), the rest of it only when a crop reaches past that part;
// else the grey source it was made with.
class CloseUp {
public:
    explicit CloseUp(const image_io::GrayBitmap& source)
        : picture_(&source), width_(source.width), height_(source.height) {}
    CloseUp(const CloseUp&) = delete;
    CloseUp& operator=(const CloseUp&) = delete;

    // The full size of the detail bytes, decoded straight to their luma over the rectangle
    // `want` gives for the stored size; through the colour decoder (whole) when that fails.
    // False when neither decodes: the grey source stays.
    bool decode(std::span<const std::uint8_t> detail, const std::function<Rect(std::size_t, std::size_t)>& want) {
        const std::function<CropRect(std::size_t, std::size_t)> choose = [&](std::size_t w, std::size_t h) {
            const Rect r = want(w, h);
            return CropRect{std::size_t(r.left), std::size_t(r.top), std::size_t(r.width), std::size_t(r.height)};
        };
        if (auto region = CgImage::decode_jpeg_gray_region(detail, choose)) {
            const bool whole = region->left == 0 && region->top == 0 && region->bitmap.width == region->full_width &&
                               region->bitmap.height == region->full_height;
            keep(std::move(region->bitmap), region->left, region->top, region->full_width, region->full_height);
            if (!whole) rest_ = detail;
            return true;
        }
        if (const auto full = CgImage::decode_jpeg(detail, image_io::DecodeTiming::Deferred))
            if (auto g = gray(*full, full->width(), full->height()); g && g->width > 0 && g->height > 0) {
                const std::size_t w = g->width, h = g->height;
                keep(std::move(*g), 0, 0, w, h);
                return true;
            }
        return false;
    }

    [[nodiscard]] std::size_t width() const { return width_; }
    [[nodiscard]] std::size_t height() const { return height_; }

    // The rectangle `at` (stored pixels) as an RGBA picture; none when it is empty or reaches
    // outside the picture.
    std::optional<CgImage> crop(const Rect& at) {
        if (!rest_.empty() && !holds(at)) {
            // Past the decoded part: the whole of it, once.
            auto whole = CgImage::decode_jpeg_gray(rest_);
            rest_ = {};
            if (whole && whole->width == width_ && whole->height == height_) {
                const std::size_t w = whole->width, h = whole->height;
                keep(std::move(*whole), 0, 0, w, h);
            }
        }
        if (!holds(at)) return std::nullopt;
        return image_of(*picture_, Rect{at.left - left_, at.top - top_, at.width, at.height});
    }

private:
    void keep(image_io::GrayBitmap bitmap, std::size_t left, std::size_t top, std::size_t width, std::size_t height) {
        owned_ = std::move(bitmap);
        picture_ = &*owned_;
        left_ = left;
        top_ = top;
        width_ = width;
        height_ = height;
    }
    [[nodiscard]] bool holds(const Rect& at) const {
        return at.left >= left_ && at.top >= top_ && at.left - left_ <= picture_->width &&
               at.top - top_ <= picture_->height && at.width <= picture_->width - (at.left - left_) &&
               at.height <= picture_->height - (at.top - top_);
    }

    const image_io::GrayBitmap* picture_;
    std::optional<image_io::GrayBitmap> owned_;
    std::span<const std::uint8_t> rest_;  // the detail bytes while only a part is decoded
    std::size_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
};

std::optional<std::vector<std::uint8_t>> read_exact(int fd, const embedded::EmbeddedJpeg& preview) {
    if (preview.length < 1 || preview.length > kMaxBytes) return std::nullopt;
    auto bytes = embedded::read_up_to(fd, preview.offset, preview.length);
    if (bytes.size() != preview.length) return std::nullopt;
    return bytes;
}

pfs::UniqueFd open_read(const std::filesystem::path& path) {
    return pfs::UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
}

// The eye crop's Laplacian statistics, none when too small.
std::optional<pixels::LapStats> eye_stats(CloseUp& picture, int orientation, const NormRect& eye, const Rect& expanded,
                                          double wc, double hc, std::uint32_t width_px) {
    const double ew = double(expanded.width), eh = double(expanded.height);
    const double e = eye.width * ew;
    const double cx = double(expanded.left) + (eye.x + eye.width / 2) * ew;
    const double cy = double(expanded.top) + (eye.y + eye.height / 2) * eh;
    const double left = std::max(cx - 0.8 * e, 0.0), top = std::max(cy - 0.5 * e, 0.0);
    const std::uint64_t width = floor_px(std::min(cx + 0.8 * e, wc) - left);
    const std::uint64_t height = floor_px(std::min(cy + 0.5 * e, hc) - top);
    const double s = double(std::min<std::uint32_t>(width_px, 400) / 2) / double(std::max<std::uint32_t>(width_px, 1));
    const std::uint64_t target = round_px(s * double(width));
    if (target < 8 || width == 0 || height == 0) return std::nullopt;
    const std::uint64_t longest = std::max(target, target * height / width);
    std::uint64_t rw = width, rh = height;
    if (std::max(width, height) > longest) {
        const double m = double(std::max(width, height));
        rw = std::max<std::uint64_t>(1, round_px(double(width) * double(longest) / m));
        rh = std::max<std::uint64_t>(1, round_px(double(height) * double(longest) / m));
    }
    const Rect at =
        stored({floor_px(left), floor_px(top), width, height}, std::uint64_t(wc), std::uint64_t(hc), orientation);
    const auto crop = picture.crop(at);
    if (!crop) return std::nullopt;
    const auto plane = swaps(orientation) ? gray(*crop, rh, rw) : gray(*crop, rw, rh);
    if (!plane) return std::nullopt;
    return pixels::lap_stats(pixels::GrayPlane::of(*plane));
}

// A grey bitmap as its EXIF orientation (1..8) shows it.
image_io::GrayBitmap upright(image_io::GrayBitmap stored, int orientation) {
    if (orientation < 2 || orientation > 8) return stored;
    const std::size_t w = stored.width, h = stored.height;
    image_io::GrayBitmap out;
    out.width = swaps(orientation) ? h : w;
    out.height = swaps(orientation) ? w : h;
    out.bytes_per_row = out.width;
    out.pixels.resize(out.width * out.height);
    for (std::size_t y = 0; y < out.height; ++y)
        for (std::size_t x = 0; x < out.width; ++x) {
            std::size_t sx = x, sy = y;
            switch (orientation) {
                case 2: sx = w - 1 - x; break;
                case 3: sx = w - 1 - x, sy = h - 1 - y; break;
                case 4: sy = h - 1 - y; break;
                case 5: sx = y, sy = x; break;
                case 6: sx = y, sy = h - 1 - x; break;
                case 7: sx = w - 1 - y, sy = h - 1 - x; break;
                default: sx = w - 1 - y, sy = x; break;
            }
            out.pixels[y * out.width + x] = stored.pixels[sy * stored.bytes_per_row + sx];
        }
    return out;
}

// An eye's cut-out upright and grey: 1.6 eye widths across and one down, centred on the eye,
// the eye kEyeCutWidth px wide; none for an eye under half that or a cut-out past the edge.
constexpr std::uint64_t kEyeCutWidth = 40;
// The eye width the re-blur sharpness is read at: about a 150 px face, a scale at which the
// face photographs of the labelled set, enlarged up to fourfold, still show their own edges.
constexpr std::uint64_t kReblurEyeWidth = 32;

// The cut-out a glasses rim is looked for in (pixels::rim_line): eye widths across and down,
// and the eye's width in it.
constexpr double kRimAcross = 3.2, kRimDown = 2.2;
constexpr std::uint64_t kRimEyeWidth = 32;

// The eye line's tilt (radians, upright picture) below which a cut-out is cut level with the
// picture: the turn would only soften it.
constexpr double kLevelTilt = 0.05;

// `across` and `down` eye widths, the eye `eye_px` wide, turned by `tilt` (the eye line's
// angle in the upright picture, clockwise positive as rows run down) so that the eye line runs
// level in the cut-out: a tilted head's iris, sclera and lid then lie across the rows as an
// upright head's do.
std::optional<image_io::GrayBitmap> eye_cutout(CloseUp& picture, int orientation, const NormRect& eye,
                                               const Rect& expanded, double wc, double hc, double across = 1.6,
                                               double down = 1.0, std::uint64_t eye_px = kEyeCutWidth,
                                               double tilt = 0.0) {
    const double ew = double(expanded.width), eh = double(expanded.height);
    const double e = eye.width * ew;
    const double cx = double(expanded.left) + (eye.x + eye.width / 2) * ew;
    const double cy = double(expanded.top) + (eye.y + eye.height / 2) * eh;
    const bool turn = std::isfinite(tilt) && std::abs(tilt) >= kLevelTilt;
    const double c = turn ? std::abs(std::cos(tilt)) : 1.0, sn = turn ? std::abs(std::sin(tilt)) : 0.0;
    // The upright box that holds the turned cut-out.
    const double half_w = (across * c + down * sn) / 2 * e, half_h = (across * sn + down * c) / 2 * e;
    if (!(e >= double(eye_px) / 2) || cx - half_w < 0 || cy - half_h < 0 || cx + half_w > wc || cy + half_h > hc)
        return std::nullopt;
    const std::uint64_t width = floor_px(2 * half_w), height = floor_px(2 * half_h);
    // Level, the cut-out is the box at the eye's scale; turned, the box is larger.
    const std::uint64_t rw = turn ? round_px(double(width) * double(eye_px) / e) : round_px(double(eye_px) * across);
    const std::uint64_t rh = turn ? round_px(double(height) * double(eye_px) / e) : round_px(double(eye_px) * down);
    const Rect at = stored({floor_px(cx - half_w), floor_px(cy - half_h), width, height}, std::uint64_t(wc),
                           std::uint64_t(hc), orientation);
    const auto crop = picture.crop(at);
    if (!crop) return std::nullopt;
    auto plane = swaps(orientation) ? gray(*crop, rh, rw) : gray(*crop, rw, rh);
    if (!plane || plane->width == 0 || plane->height == 0) return std::nullopt;
    image_io::GrayBitmap box = upright(std::move(*plane), orientation);
    if (!turn) return box;
    // Sampled along the eye line (bilinear) around the box's middle.
    image_io::GrayBitmap out;
    out.width = std::size_t(round_px(double(eye_px) * across));
    out.height = std::size_t(round_px(double(eye_px) * down));
    if (out.width == 0 || out.height == 0) return std::nullopt;
    out.bytes_per_row = out.width;
    out.pixels.resize(out.width * out.height);
    const double ct = std::cos(tilt), st = std::sin(tilt);
    const double mx = double(box.width) / 2, my = double(box.height) / 2;
    const double ox = double(out.width) / 2, oy = double(out.height) / 2;
    const auto at_px = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
        x = std::clamp<std::ptrdiff_t>(x, 0, std::ptrdiff_t(box.width) - 1);
        y = std::clamp<std::ptrdiff_t>(y, 0, std::ptrdiff_t(box.height) - 1);
        return double(box.pixels[std::size_t(y) * box.bytes_per_row + std::size_t(x)]);
    };
    for (std::size_t v = 0; v < out.height; ++v)
        for (std::size_t u = 0; u < out.width; ++u) {
            const double du = double(u) + 0.5 - ox, dv = double(v) + 0.5 - oy;
            const double x = mx + du * ct - dv * st - 0.5, y = my + du * st + dv * ct - 0.5;
            const double fx = std::floor(x), fy = std::floor(y);
            const double ax = x - fx, ay = y - fy;
            const auto ix = std::ptrdiff_t(fx), iy = std::ptrdiff_t(fy);
            const double top = at_px(ix, iy) * (1 - ax) + at_px(ix + 1, iy) * ax;
            const double bottom = at_px(ix, iy + 1) * (1 - ax) + at_px(ix + 1, iy + 1) * ax;
            out.pixels[v * out.width + u] =
                std::uint8_t(std::clamp(std::lround(top * (1 - ay) + bottom * ay), 0L, 255L));
        }
    return out;
}

// The eye line's angle in the upright picture (radians; rows run down, so a line falling to
// the right is positive), from the two eye boxes of a close-up; 0 without both.
double eye_line_tilt(const std::optional<NormRect>& left, const std::optional<NormRect>& right, const Rect& expanded) {
    if (!left || !right) return 0.0;
    const double ew = double(expanded.width), eh = double(expanded.height);
    const double lx = (left->x + left->width / 2) * ew, ly = (left->y + left->height / 2) * eh;
    const double rx = (right->x + right->width / 2) * ew, ry = (right->y + right->height / 2) * eh;
    // The boxes are named as the person's eyes: take the line from the one further left.
    const double dx = rx - lx, dy = ry - ly;
    const double angle = dx >= 0 ? std::atan2(dy, dx) : std::atan2(-dy, -dx);
    return std::isfinite(angle) ? angle : 0.0;
}

// The eye width at which pair_blur reads a pair of eyes: wider eyes are read reduced to it.
constexpr double kBlurEyeWidth = 120;

// The blur width over a face's eyes and brows (pixels::edge_blur's median), in pixels of a
// 6,000 px frame: a cut-out from a brow's height above the eyes to half an eye width below them
// and 0.8 eye widths past each, turned level along the eye line. Over both eyes and brows a
// closed lid's lash line weighs little, so a blink reads as sharp as the open frames of its
// burst. None when a part lies past the picture or the edges are too few.
std::optional<double> pair_blur(CloseUp& picture, int orientation, const NormRect& left, const NormRect& right,
                                const Rect& expanded, double wc, double hc, double tilt) {
    const double ew = double(expanded.width), eh = double(expanded.height);
    const double lx = (left.x + left.width / 2) * ew, ly = (left.y + left.height / 2) * eh;
    const double rx = (right.x + right.width / 2) * ew, ry = (right.y + right.height / 2) * eh;
    const double e = (left.width + right.width) / 2 * ew;
    const double apart = std::hypot(rx - lx, ry - ly);
    if (!(e > 4) || !(apart > 0)) return std::nullopt;
    // A box centred between the eyes, shifted up to take the brows: as eye_cutout cuts an eye.
    const double up = 0.2 * e;
    const double cx = (lx + rx) / 2 + up * std::sin(tilt), cy = (ly + ry) / 2 - up * std::cos(tilt);
    const NormRect middle{(cx - e / 2) / ew, (cy - e / 2) / eh, e / ew, e / eh};
    const double across = apart / e + 1.6, down = 1.5;
    const auto px = std::uint64_t(std::max(16.0, std::round(std::min(e, kBlurEyeWidth))));
    const auto cut = eye_cutout(picture, orientation, middle, expanded, wc, hc, across, down, px, tilt);
    if (!cut) return std::nullopt;
    // Pixels of the cut-out per pixel of a 6,000 px frame.
    const double unit = double(std::max(wc, hc)) / 6000.0 * double(px) / e;
    const auto blur = pixels::edge_blur(pixels::GrayPlane::of(*cut), unit);
    if (!blur || !std::isfinite(blur->at)) return std::nullopt;
    return blur->at;
}

double overlap(const NormRect& a, const NormRect& b) {
    const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    const double inter = std::max(w, 0.0) * std::max(h, 0.0);
    const double area_a = std::max(a.width, 0.0) * std::max(a.height, 0.0);
    const double area_b = std::max(b.width, 0.0) * std::max(b.height, 0.0);
    return inter / std::max(area_a + area_b - inter, 2.2250738585072014e-308);
}

// The band of rows the faces stand in, the tallest face's height above and below them, the
// picture's whole width (fractions of the upright picture); none when it is empty.
std::optional<NormRect> rows_band(const std::vector<cull::VisionFace>& faces) {
    double top = 1, bottom = 0, tallest = 0;
    for (const cull::VisionFace& f : faces) {
        top = std::min(top, f.rect.y);
        bottom = std::max(bottom, f.rect.y + f.rect.height);
        tallest = std::max(tallest, f.rect.height);
    }
    top = std::max(0.0, top - tallest);
    bottom = std::min(1.0, bottom + tallest);
    if (!(bottom > top)) return std::nullopt;
    return NormRect{0, top, 1, bottom - top};
}

// Small or missed faces, from one pass over a larger picture (kSmallFaceLongEdge). The
// detector sees it at the resolution the nine half-size tiles of a 3,504 px thumbnail were
// searched at, in one pass of about half their work and with no face cut by a tile's edge.
// A picture smaller than that is searched at its own size (at least the whole frame's
// detection size), not enlarged to it: enlarging finds nothing the detectors miss at the
// frame's own pixels and costs what a 24 MP frame does. `full_long_edge` is the frame's
// long edge at full size (0 when unknown).
// `region`, when given, is the part of the upright picture searched.
void add_small_faces(std::vector<cull::VisionFace>& faces, const CgImage& picture, int orientation, std::size_t crowd,
                     double full_long_edge, std::span<const NormRect> expected,
                     std::optional<NormRect> region = std::nullopt) {
    const double long_edge = double(std::max(picture.width(), picture.height()));
    const double detect = std::clamp(long_edge, 1000.0, double(kSmallFaceLongEdge));
    cull::FaceScan scan{.largest_hog_face = kSmallFaceLargest};
    scan.expected_faces.assign(expected.begin(), expected.end());
    scan.region = region;
    if (full_long_edge > 0) scan.smallest_profile_face = kSmallFaceProfilePx / full_long_edge;
    const auto found = cull::preview(picture, orientation, crowd, false, detect, scan);
    if (!found) return;
    for (const cull::VisionFace& face : found->faces) {
        if (std::any_of(faces.begin(), faces.end(),
                        [&](const cull::VisionFace& g) { return overlap(face.rect, g.rect) >= 0.3; }))
            continue;
        faces.push_back(face);
    }
    if (faces.size() >= 2)
        std::stable_sort(faces.begin(), faces.end(), [](const cull::VisionFace& a, const cull::VisionFace& b) {
            return std::max(a.rect.width, 0.0) * std::max(a.rect.height, 0.0) >
                   std::max(b.rect.width, 0.0) * std::max(b.rect.height, 0.0);
        });
    if (faces.size() > crowd) faces.resize(crowd);
}

// The capture data of the metadata reader's properties.
embedded::CaptureInfo capture_info_of(const image_io::capture::CaptureProperties& p) {
    embedded::CaptureInfo info;
    if (p.date_time_original)
        info.capture_time = embedded::capture_seconds(
            *p.date_time_original,
            p.subsec_time_original ? std::optional<std::string_view>(*p.subsec_time_original) : std::nullopt);
    info.has_subseconds = p.subsec_time_original.has_value();
    info.serial = p.body_serial_number;
    info.model = p.camera_model;
    info.owner = p.owner_name;
    info.iso = p.iso;
    info.focal_35mm = p.focal_length_35mm;
    info.orientation = p.orientation;
    return info;
}

// The measures as the models and pixel formulas give them.
// With `probe_found`, only the second look's probe: the faces found about the `expected`
// ones go there. `probed`: faces that probe found, which the frame's own pass keeps where it
// finds no face there itself. `carried`: boxes of the burst's faces measured as faces where
// the frame's own pass finds none, for their light and detail only (no close-up reading: a
// face no detector finds has no landmarks to trust).
FrameSignals measure_models(const CullFrame& frame, const thresholds::Thresholds& t, const ViewCallback& on_view,
                            std::span<const NormRect> expected = {},
                            std::vector<cull::VisionFace>* probe_found = nullptr, const EyeCutoutCallback& on_eye = {},
                            std::span<const cull::VisionFace> probed = {}, std::span<const NormRect> carried = {}) {
    FrameSignals out;
    const std::filesystem::path& file = frame.raw ? *frame.raw : *frame.jpeg;
    // Keyed as the session keys its marks, so that names which are not UTF-8 stay apart.
    out.name = text::utf8_keyed(file.filename().native());
    out.has_raw = frame.raw.has_value();
    out.has_jpeg = frame.jpeg.has_value();
    if (const auto status = pfs::default_file_system().status(file, pfs::FollowLinks::Yes)) {
        out.size = status->size;
        if (status->modified_seconds >= 0)
            out.modified_ms = status->modified_seconds * 1000 + status->modified_nanoseconds / 1'000'000;
    }
    const pfs::UniqueFd fd = open_read(file);
    if (!fd) {
        out.error = "open";
        return out;
    }
    const embedded::Container container = embedded::read_container(fd.get());

    // The camera JPEG of a frame with a RAW, and the JPEG's own bytes.
    std::optional<std::vector<std::uint8_t>> jpeg_bytes;
    std::optional<embedded::Container> jpeg_container;
    const auto wide = std::find_if(container.previews.begin(), container.previews.end(),
                                   [](const embedded::EmbeddedJpeg& p) { return p.width > 999; });
    const bool has_wide_preview = frame.raw && wide != container.previews.end();
    if (frame.jpeg) {
        const pfs::UniqueFd jfd = frame.raw ? open_read(*frame.jpeg) : pfs::UniqueFd();
        const int jpeg_fd = frame.raw ? jfd.get() : fd.get();
        if (jpeg_fd >= 0) {
            embedded::Container c = frame.raw ? embedded::read_container(jpeg_fd) : container;
            if (!c.previews.empty()) {
                auto bytes = read_exact(jpeg_fd, c.previews.front());
                // Where the camera JPEG would be the source its own decode below tells whether it
                // is sound; beside a wide preview it is decoded here, as CullFrame::camera_jpeg does.
                if (bytes && (!frame.raw ||
                              (has_wide_preview ? embedded::is_sound_jpeg(*bytes) : embedded::is_whole_jpeg(*bytes))))
                    jpeg_bytes = std::move(bytes);
            }
            jpeg_container = std::move(c);
        }
    }
    if (frame.raw && frame.jpeg && !jpeg_bytes) out.camera_jpeg_unreadable = true;

    // The source picture and the capture data. A JPEG is decoded once, at the DCT scale
    // the small-face pass needs (kSmallFaceLongEdge); the source is made from that decode.
    std::optional<CgImage> source;
    std::optional<CgImage> reduced;  // that decode, while the small-face pass may need it
    bool source_is_view = false;
    embedded::CaptureInfo info = container.info;
    std::optional<std::vector<std::uint8_t>> detail;
    const auto thumbnail_of = [&](const std::vector<std::uint8_t>& bytes) {
        reduced = CgImage::jpeg_reduced(bytes, kSmallFaceLongEdge);
        if (reduced) source = reduced->fitted(kViewLongEdge);
        if (!source) reduced.reset();
    };
    if (!frame.raw) {
        if (!jpeg_bytes) {
            out.error = "read-jpeg";
            return out;
        }
        thumbnail_of(*jpeg_bytes);
        if (!source) {
            out.error = "decode-jpeg";
            return out;
        }
        source_is_view = true;
        detail = std::move(jpeg_bytes);
    } else {
        if (!has_wide_preview && jpeg_bytes) {
            thumbnail_of(*jpeg_bytes);
            if (source) {
                info = jpeg_container->info;
                detail = std::move(jpeg_bytes);
            } else {
                out.camera_jpeg_unreadable = true;
            }
        } else if (has_wide_preview) {
            const auto bytes = read_exact(fd.get(), *wide);
            if (!bytes) {
                out.error = "read-preview";
                return out;
            }
            source = CgImage::decode_jpeg(*bytes, image_io::DecodeTiming::Now);
            if (!source) {
                out.error = "decode-preview";
                return out;
            }
            source_is_view = true;
            if (jpeg_bytes) {
                detail = std::move(jpeg_bytes);
            } else if (container.previews.back().width > wide->width) {
                detail = read_exact(fd.get(), container.previews.back());
            }
        }
        if (!source) {
            // The system's thumbnail of the RAW with the capture data its metadata reader
            // gives; without that metadata the container's data stay and the thumbnail is
            // turned upright.
            const auto properties = image_io::capture::read_capture_properties(*frame.raw);
            source = CgImage::embedded_preview(
                *frame.raw, 3232, properties ? image_io::Orientation::AsStored : image_io::Orientation::Upright);
            if (!source) {
                out.error = "no-preview";
                return out;
            }
            if (properties) {
                info = capture_info_of(*properties);
            } else {
                info.orientation = 1;
            }
        }
    }
    out.capture_time = info.capture_time;

    out.iso = info.iso;
    out.focal_35mm = info.focal_35mm;
    out.orientation = info.orientation >= 1 && info.orientation <= 8 ? info.orientation : 1;
    out.body = info.body();
    const int orientation = out.orientation;

    // A probe of the second look: whether the whole frame's pass, run over the expected
    // faces' surround only at its own scale, finds a face where one is expected. Nothing
    // else is measured, so a look that finds nothing costs the decode and that search.
    if (probe_found) {
        probe_found->clear();
        double left = 1, top = 1, right = 0, bottom = 0;
        for (const NormRect& e : expected) {
            left = std::min(left, e.x - e.width);
            top = std::min(top, e.y - e.height);
            right = std::max(right, e.x + 2 * e.width);
            bottom = std::max(bottom, e.y + 2 * e.height);
        }
        left = std::clamp(left, 0.0, 1.0);
        top = std::clamp(top, 0.0, 1.0);
        right = std::clamp(right, left, 1.0);
        bottom = std::clamp(bottom, top, 1.0);
        const double sw = double(source->width()), sh = double(source->height());
        const double uw = swaps(orientation) ? sh : sw, uh = swaps(orientation) ? sw : sh;
        const double share = std::max((right - left) * uw, (bottom - top) * uh) / std::max({uw, uh, 1.0});
        if (!(share > 0)) return out;
        cull::FaceScan probe{.cascades_with_hog_face = true};
        probe.expected_faces.assign(expected.begin(), expected.end());
        probe.region = NormRect{left, top, right - left, bottom - top};
        if (const auto found = cull::preview(*source, orientation, t.crowd_faces, false, 1000 * share, probe))
            for (const cull::VisionFace& f : found->faces)
                if (std::any_of(expected.begin(), expected.end(),
                                [&](const NormRect& e) { return overlap(f.rect, e) >= kMissedOverlap; }))
                    probe_found->push_back(f);
        return out;
    }

    // Frame measures.
    const std::uint64_t sw = source->width(), sh = source->height();
    out.width = std::uint32_t(swaps(orientation) ? sh : sw);
    out.height = std::uint32_t(swaps(orientation) ? sw : sh);
    out.source_long_edge = std::uint32_t(std::max(sw, sh));
    const auto grey = gray(*source, sw, sh);
    if (!grey) {
        out.error = "gray-preview";
        return out;
    }
    const pixels::GrayPlane grey_plane = pixels::GrayPlane::of(*grey);
    const pixels::ExposureStats exposure = pixels::exposure(grey_plane);
    out.luma_mean = exposure.mean;
    out.blown = exposure.blown;
    out.luma_range = exposure.range;
    const std::uint64_t columns = sw >= sh ? 12 : 8, rows = sw >= sh ? 8 : 12;
    if (std::max(sw, sh) <= 1616) {
        out.sharpest_tile = pixels::sharpest_tile(grey_plane, columns, rows);
    } else {
        const double m = double(std::max(sw, sh));
        if (const auto small = gray(*source, std::max<std::uint64_t>(1, round_px(double(sw) * 1616 / m)),
                                    std::max<std::uint64_t>(1, round_px(double(sh) * 1616 / m))))
            out.sharpest_tile = pixels::sharpest_tile(pixels::GrayPlane::of(*small), columns, rows);
    }

    if (on_view && source_is_view)
        if (const auto shown = source->fitted(kViewLongEdge)) on_view(FramePicture{*shown, info.orientation});

    // Faces of the whole frame, then the small ones.
    // The cascades only beside a HOG face: without one the small-face pass runs them over
    // the larger picture, where they find what they would find here and smaller faces.
    cull::FaceScan whole_scan{.cascades_with_hog_face = detail.has_value()};
    whole_scan.expected_faces.assign(expected.begin(), expected.end());
    auto whole = cull::preview(*source, orientation, t.crowd_faces, true, 1000, whole_scan);
    if (!whole) {
        out.error = "vision: " + whole.error().display();
        return out;
    }
    out.feature_print = whole->print;
    std::vector<cull::VisionFace> faces = std::move(whole->faces);
    // A face the probe found where the burst expects one stands where this pass finds none
    // there: the same face, whose box a pixel or two apart in the whole frame can fall short
    // of the cascade's check (a shaken face found in a crop of the frame, not in all of it).
    for (const cull::VisionFace& face : probed)
        if (std::none_of(faces.begin(), faces.end(),
                         [&](const cull::VisionFace& g) { return overlap(face.rect, g.rect) >= 0.3; }))
            faces.push_back(face);
    std::vector<NormRect> carried_here;
    // A found box under kShrunkenBox of a carried one's width does not stand for it (the round
    // drops it when it reads smeared).
    for (const NormRect& box : carried)
        if (std::none_of(faces.begin(), faces.end(), [&](const cull::VisionFace& g) {
                return overlap(box, g.rect) >= 0.3 && !(g.rect.width < kShrunkenBox * box.width);
            })) {
            faces.push_back(cull::VisionFace{.rect = box});
            carried_here.push_back(box);
        }
    // From here on the grey source stands for it.
    source.reset();
    const double fw_scale = double(out.width) * 1616.0 / double(std::max(sw, sh));
    const bool whole_frame = faces.empty() || faces.front().rect.width * fw_scale < t.tile_scan_face_px;
    const bool beside_small = std::any_of(faces.begin(), faces.end(), [&](const cull::VisionFace& f) {
        return f.rect.width * fw_scale < kBesideSmallFacePx;
    });
    const std::optional<NormRect> band = !whole_frame && beside_small ? rows_band(faces) : std::nullopt;
    if (detail && (whole_frame || band)) {
        // The source's own decode when it came from the detail bytes, else theirs.
        std::optional<CgImage> larger =
            reduced ? reduced->fitted(kSmallFaceLongEdge) : CgImage::jpeg_thumbnail(*detail, kSmallFaceLongEdge);
        reduced.reset();
        if (larger) {
            const auto stored = embedded::jpeg_frame(*detail);
            add_small_faces(faces, *larger, orientation, t.crowd_faces,
                            stored ? double(std::max(stored->width, stored->height)) : 0.0, expected, band);
        } else if (faces.empty()) {
            // The detail bytes do not decode at that size: the cascades left out above run
            // over the grey source after all.
            if (const auto again = image_of(*grey))
                if (const auto found = cull::preview(*again, orientation, t.crowd_faces, false)) faces = found->faces;
        }
    }
    reduced.reset();
    if (faces.empty()) return out;

    // The close-up picture, grey at full size: decoded straight to its luma (a quarter
    // of the memory and no colour work) and only over the faces' crops, through the colour
    // decoder when that fails.
    CloseUp close(*grey);
    if (detail) {
        close.decode(*detail, [&](std::size_t w, std::size_t h) {
            const double up_w = double(swaps(orientation) ? h : w), up_h = double(swaps(orientation) ? w : h);
            std::uint64_t left = UINT64_MAX, top = UINT64_MAX, right = 0, bottom = 0;
            for (const cull::VisionFace& face : faces) {
                const Rect at = stored(expanded_rect(face.rect, up_w, up_h), w, h, orientation);
                // An eighth more on each side for eye crops reaching past the face's surround.
                const std::uint64_t mx = at.width / 8 + 1, my = at.height / 8 + 1;
                left = std::min(left, sub(at.left, mx));
                top = std::min(top, sub(at.top, my));
                right = std::max(right, std::min<std::uint64_t>(at.left + at.width + mx, w));
                bottom = std::max(bottom, std::min<std::uint64_t>(at.top + at.height + my, h));
            }
            if (right <= left || bottom <= top) return Rect{0, 0, w, h};
            return Rect{left, top, right - left, bottom - top};
        });
    }
    if (close.width() == 0 || close.height() == 0) {
        out.error = "gray-preview";
        return out;
    }
    out.source_long_edge = std::uint32_t(std::max(close.width(), close.height()));
    const double wc = double(swaps(orientation) ? close.height() : close.width());
    const double hc = double(swaps(orientation) ? close.width() : close.height());

    // Each face.
    for (const cull::VisionFace& face : faces) {
        FaceSignals s;
        s.rect = face.rect;
        s.confidence = face.confidence;
        s.roll = face.roll;
        s.yaw = face.yaw;
        s.pitch = face.pitch;
        s.quality = face.quality;
        s.eye_left_preview = face.openings.left_eye;
        s.eye_right_preview = face.openings.right_eye;
        s.landmarks_preview = face.openings.confidence;
        const NormRect& r = face.rect;
        {
            const Rect in_source = stored(pixel_rect(r, out.width, out.height), out.width, out.height, orientation);
            if (const auto stats = pixels::lap_stats(
                    grey_plane, pixels::PixelRect{in_source.left, in_source.top, in_source.width, in_source.height}))
                s.luma = stats->mean;
        }
        const Rect fr = pixel_rect(r, wc, hc);
        s.width_px = std::uint32_t(fr.width);
        const Rect expanded = expanded_rect(r, wc, hc);
        std::optional<cull::FaceOpenings> near;
        const bool carried_face = std::find(carried_here.begin(), carried_here.end(), r) != carried_here.end();
        if (!carried_face && fr.width > 0 && fr.height > 0 && expanded.width > 0 && expanded.height > 0) {
            std::uint64_t ow = expanded.width, oh = expanded.height;
            if (std::max(ow, oh) > 640) {
                const double m = double(std::max(ow, oh));
                ow = std::max<std::uint64_t>(1, round_px(double(ow) * 640 / m));
                oh = std::max<std::uint64_t>(1, round_px(double(oh) * 640 / m));
            }
            const Rect at = stored(expanded, std::uint64_t(wc), std::uint64_t(hc), orientation);
            if (const auto crop = close.crop(at))
                if (const auto g = swaps(orientation) ? gray(*crop, oh, ow) : gray(*crop, ow, oh))
                    if (const auto img = image_of(*g)) {
                        const NormRect box{double(fr.left - expanded.left) / double(expanded.width),
                                           double(fr.top - expanded.top) / double(expanded.height),
                                           double(fr.width) / double(expanded.width),
                                           double(fr.height) / double(expanded.height)};
                        if (auto result = cull::closeup(*img, orientation, box)) {
                            near = result->openings;
                            s.embedding = result->print;
                        }
                    }
        }
        if (near) {
            s.eye_left = near->left_eye;
            s.eye_right = near->right_eye;
            s.mouth = near->mouth;
            s.mouth_width = near->mouth_width;
            s.landmarks = near->confidence;
            // The sharper eye, relative to its contrast.
            std::optional<pixels::LapStats> best;
            for (const auto& eye : {near->left_eye_box, near->right_eye_box}) {
                if (!eye) continue;
                const auto stats = eye_stats(close, orientation, *eye, expanded, wc, hc, s.width_px);
                // An eye whose grey values spread less than this (a face in the dark) has no
                // readable sharpness: the sensor's grain would be read as its detail.
                if (!stats || stats->contrast < kMinEyeContrast) continue;
                const auto score = [](const pixels::LapStats& l) {
                    return l.variance / std::pow(std::max(l.contrast, 1.0), 2);
                };
                if (!best || !(score(*stats) < score(*best))) best = stats;
            }
            if (best) {
                s.eye_sharp = best->variance;
                s.eye_contrast = best->contrast;
            }
            // The lids' evidence (the brighter of the two eyes) and each eye's evidence of
            // being open, on cut-outs turned level along the eye line; a cut-out past the
            // picture's edge or too small leaves its figures out.
            const double tilt = eye_line_tilt(near->left_eye_box, near->right_eye_box, expanded);
            for (const bool left : {true, false}) {
                const auto& eye = left ? near->left_eye_box : near->right_eye_box;
                if (!eye) continue;
                signals::EyeCues cues;
                if (const auto cut =
                        eye_cutout(close, orientation, *eye, expanded, wc, hc, 1.6, 1.0, kEyeCutWidth, tilt)) {
                    const pixels::GrayPlane plane = pixels::GrayPlane::of(*cut);
                    const auto lid = pixels::lid_brightness(plane);
                    if (lid && std::isfinite(*lid)) {
                        cues.lid = lid;
                        if (!s.lid_brightness || *lid > *s.lid_brightness) s.lid_brightness = lid;
                    }
                    const pixels::EyeCues found = pixels::eye_cues(plane);
                    cues.iris = found.iris;
                    cues.sclera = found.sclera;
                    cues.upright_edges = found.upright_edges;
                    if (const auto state = eye_state::read(plane)) {
                        cues.state_open = state->open;
                        cues.state_lowered = state->lowered;
                        cues.state_closed = state->closed;
                    }
                    if (on_eye) on_eye(out.faces.size(), left, *cut);
                }
                // The eye detector over the eye and its surround: an eye found about where
                // the landmarks put it.
                if (const auto around = eye_cutout(close, orientation, *eye, expanded, wc, hc, 2.4, 1.6, 30, tilt))
                    if (const auto eyes = cull::eyes_in(*around))
                        cues.detector = std::any_of(eyes->begin(), eyes->end(), [](const NormRect& b) {
                            return std::abs(b.x + b.width / 2 - 0.5) < 0.12 && std::abs(b.y + b.height / 2 - 0.5) < 0.2;
                        });
                (left ? s.eye_left_cues : s.eye_right_cues) = cues;
            }
            // Glasses: a rim below each eye, on cut-outs wide and deep enough to hold it.
            std::optional<double> rims[2];
            for (const bool left : {true, false}) {
                const auto& eye = left ? near->left_eye_box : near->right_eye_box;
                if (!eye) continue;
                if (const auto cut = eye_cutout(close, orientation, *eye, expanded, wc, hc, kRimAcross, kRimDown,
                                                kRimEyeWidth, tilt)) {
                    rims[left ? 0 : 1] = pixels::rim_line(pixels::GrayPlane::of(*cut), double(kRimEyeWidth));
                }
            }
            if (rims[0] && rims[1]) s.glasses = (*rims[0] + *rims[1]) / 2;
            // Sharpness on one scale for every face: the sharper eye's re-blur reading at a
            // fixed eye width, where a face's own fine detail no longer tells people apart.
            for (const auto& eye : {near->left_eye_box, near->right_eye_box}) {
                if (!eye) continue;
                const auto cut = eye_cutout(close, orientation, *eye, expanded, wc, hc, 1.6, 1.0, kReblurEyeWidth);
                if (!cut) continue;
                const auto r = pixels::reblur_sharpness(pixels::GrayPlane::of(*cut));
                if (r && std::isfinite(*r) && (!s.eye_reblur || *r > *s.eye_reblur)) s.eye_reblur = r;
            }
            // The blur of both eyes and brows, at the close-up's own pixels (at most kBlurEyeWidth
            // an eye), in pixels of a 6,000 px frame.
            if (near->left_eye_box && near->right_eye_box)
                s.eye_blur =
                    pair_blur(close, orientation, *near->left_eye_box, *near->right_eye_box, expanded, wc, hc, tilt);
            // The eyes' centre.
            double sx = 0, sy = 0;
            int n = 0;
            for (const auto& eye : {near->left_eye_box, near->right_eye_box}) {
                if (!eye) continue;
                sx += (double(expanded.left) + (eye->x + eye->width / 2) * double(expanded.width)) / std::max(wc, 1.0);
                sy += (double(expanded.top) + (eye->y + eye->height / 2) * double(expanded.height)) / std::max(hc, 1.0);
                ++n;
            }
            if (n > 0) s.eye_center = std::pair{sx / n, sy / n};
        }
        // The face's detail at a width of 50 px.
        if (fr.width > 49) {
            std::uint64_t longest = fr.height * 50 / fr.width < 51 ? 50 : fr.height * 50 / fr.width;
            std::uint64_t rw = fr.width, rh = fr.height;
            if (std::max(rw, rh) > longest) {
                const double m = double(std::max(rw, rh));
                rw = std::max<std::uint64_t>(1, round_px(double(rw) * double(longest) / m));
                rh = std::max<std::uint64_t>(1, round_px(double(rh) * double(longest) / m));
            }
            const Rect at = stored(fr, std::uint64_t(wc), std::uint64_t(hc), orientation);
            if (const auto crop = close.crop(at))
                if (const auto g = swaps(orientation) ? gray(*crop, rh, rw) : gray(*crop, rw, rh))
                    if (const auto d = pixels::detail_directions(pixels::GrayPlane::of(*g))) {
                        s.detail = d->weakest;
                        s.detail_strongest = d->strongest;
                    }
        }
        out.faces.push_back(std::move(s));
    }
    return out;
}

// Runs `job` on `count` threads named `prefix`N until each returns; the failure of a thread
// that could not start ("culling worker: <cause>"), else empty. One frame a thread: the
// resampling inside runs on the thread itself instead of handing rows to the pool's
// threads, which meet the other workers' there.
std::string run_workers(std::size_t count, const char* prefix, const std::function<void()>& job) {
    // A frame's detectors free and take again buffers under the mapping threshold many times
    // over (pyramid levels, features): kept in the heaps while the workers run, their pages are
    // not faulted in again each time (each worker gives its heap back after every frame).
    const platform::HeapTopKept heap_top(kMeasuringHeapTop);
    std::vector<std::jthread> workers;
    for (std::size_t k = 0; k < count; ++k) {
        try {
            workers.emplace_back([&job, prefix, k] {
                const std::string name = prefix + std::to_string(k);
                ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
                oneapi::tbb::task_arena alone(1);
                alone.execute(job);
            });
        } catch (const std::system_error& e) {
            return std::string("culling worker: ") + e.what();
        }
    }
    return {};
}

}  // namespace

FrameSignals measure_frame(const CullFrame& frame, const thresholds::Thresholds& t, const ViewCallback& on_view) {
    return calibration::mapped(measure_models(frame, t, on_view));
}

std::vector<std::vector<FaceSignals>> faces_missed(std::span<const FrameSignals> frames,
                                                   const thresholds::Thresholds& t,
                                                   std::vector<std::optional<double>>* lent_tiles) {
    std::vector<std::vector<FaceSignals>> out(frames.size());
    if (lent_tiles) lent_tiles->assign(frames.size(), std::nullopt);
    if (frames.size() < 2) return out;
    const std::vector<std::size_t> order = decide::capture_order(frames);
    const std::vector<std::uint32_t> series = decide::series_ids(frames, order, t);
    if (series.size() != frames.size()) return out;
    const auto missed_in = [&](std::size_t i, std::size_t from) {
        if (frames[from].error) return;
        for (const FaceSignals& face : frames[from].faces) {
            // A smeared face's box shrunken inside a face the frame beside holds sharp does not
            // cover it.
            const auto covers = [&](const FaceSignals& g) {
                return overlap(g.rect, face.rect) >= kMissedOverlap &&
                       !(smeared_face(g, t) && !smeared_face(face, t) && shrunken_in(g, face.rect));
            };
            if (std::any_of(frames[i].faces.begin(), frames[i].faces.end(), covers) ||
                std::any_of(out[i].begin(), out[i].end(), covers))
                continue;
            out[i].push_back(face);
            if (lent_tiles && frames[from].sharpest_tile) {
                auto& least = (*lent_tiles)[i];
                least = least ? std::min(*least, *frames[from].sharpest_tile) : *frames[from].sharpest_tile;
            }
        }
    };
    // The members of each series in capture order (another camera's frames of the same
    // moments fall between them in the shoot's order).
    std::map<std::uint32_t, std::vector<std::size_t>> members;
    for (std::size_t p = 0; p < order.size(); ++p) members[series[p]].push_back(order[p]);
    for (const auto& [id, list] : members)
        for (std::size_t m = 0; m < list.size(); ++m) {
            if (frames[list[m]].error) continue;
            if (m > 0) missed_in(list[m], list[m - 1]);
            if (m + 1 < list.size()) missed_in(list[m], list[m + 1]);
        }
    // A frame with a smeared face, from the frames of its camera next to it in capture order
    // within a burst's time, in whatever series: a smeared face is cut from its series when its
    // box does not match its mates'.
    const auto burst_mate = [&](std::size_t i, std::size_t j) {
        return frames[j].focal_35mm == frames[i].focal_35mm &&
               std::abs(decide::frame_time(frames[j]) - decide::frame_time(frames[i])) <= decide::kBurstSeconds;
    };
    for (std::size_t p = 0; p < order.size(); ++p) {
        const std::size_t i = order[p];
        if (frames[i].error || std::none_of(frames[i].faces.begin(), frames[i].faces.end(),
                                            [&](const FaceSignals& f) { return smeared_face(f, t); }))
            continue;
        for (const bool later : {false, true}) {
            for (std::size_t q = p; later ? q + 1 < order.size() : q > 0;) {
                q = later ? q + 1 : q - 1;
                const std::size_t j = order[q];
                if (frames[j].body != frames[i].body) continue;
                if (burst_mate(i, j) && series[q] != series[p]) missed_in(i, j);
                break;
            }
        }
    }
    return out;
}

FrameSignals measure_frame_unmapped(const CullFrame& frame, const thresholds::Thresholds& t) {
    return measure_models(frame, t, {});
}

FrameSignals measure_frame_unmapped(const CullFrame& frame, const thresholds::Thresholds& t,
                                    const EyeCutoutCallback& on_eye) {
    return measure_models(frame, t, {}, {}, nullptr, on_eye);
}

bool second_look_kept(const FrameSignals& first, const FrameSignals& second, std::span<const FaceSignals> missed) {
    if (second.error || second.faces.size() <= first.faces.size()) return false;
    const auto near = [](const FaceSignals& a, const FaceSignals& b) {
        return overlap(a.rect, b.rect) >= kMissedOverlap;
    };
    for (const FaceSignals& face : second.faces) {
        if (std::any_of(first.faces.begin(), first.faces.end(), [&](const FaceSignals& g) { return near(g, face); }))
            continue;
        const bool alike = face.embedding && std::any_of(missed.begin(), missed.end(), [&](const FaceSignals& m) {
                               return near(m, face) && m.embedding &&
                                      decide::print_distance(*face.embedding, *m.embedding) <= kSecondLookDist;
                           });
        if (!alike) return false;
    }
    return true;
}

bool shaken_beside(const FrameSignals& frame, std::optional<double> lent_tile) {
    return frame.sharpest_tile && lent_tile && *frame.sharpest_tile <= kShakenTile * *lent_tile;
}

void drop_shrunken(FrameSignals& second, std::span<const FaceSignals> missed, const thresholds::Thresholds& t) {
    const auto carried = [&](const FaceSignals& f) {
        return !f.quality &&
               std::any_of(missed.begin(), missed.end(), [&](const FaceSignals& m) { return m.rect == f.rect; });
    };
    std::vector<FaceSignals> kept;
    for (const FaceSignals& f : second.faces)
        if (carried(f) || !smeared_face(f, t) ||
            std::none_of(second.faces.begin(), second.faces.end(),
                         [&](const FaceSignals& c) { return carried(c) && shrunken_in(f, c.rect); }))
            kept.push_back(f);
    second.faces = std::move(kept);
}

bool carried_kept(const FrameSignals& first, const FrameSignals& second, std::span<const FaceSignals> missed,
                  const thresholds::Thresholds& t) {
    if (second.error) return false;
    // The first's faces stay, but a smeared part of a face that a new one stands for.
    for (const FaceSignals& face : first.faces)
        if (std::none_of(second.faces.begin(), second.faces.end(),
                         [&](const FaceSignals& g) { return g.rect == face.rect || shrunken_in(face, g.rect); }))
            return false;
    // Every face of the second measure is one of the first's, or a smeared face where the burst
    // holds one (its box carried in, or found about it this time).
    bool carried = false;
    for (const FaceSignals& face : second.faces) {
        if (std::any_of(first.faces.begin(), first.faces.end(),
                        [&](const FaceSignals& g) { return g.rect == face.rect; }))
            continue;
        if (std::none_of(missed.begin(), missed.end(),
                         [&](const FaceSignals& m) { return overlap(m.rect, face.rect) >= kMissedOverlap; }))
            return false;
        if (!smeared_face(face, t)) return false;
        carried = true;
    }
    return carried;
}

std::expected<std::vector<FrameSignals>, std::string> measure_frames(
    std::span<const CullFrame> frames, const thresholds::Thresholds& t, std::size_t threads,
    const std::atomic<bool>& cancel, const std::function<std::optional<std::size_t>()>& focus,
    const std::function<void(std::size_t, const FrameSignals&)>& on_measured, const PictureCallback& on_picture) {
    // Each frame's pictures and detector buffers are megabytes each; mapped apart, they go
    // back to the system when freed instead of growing the workers' heaps.
    platform::keep_large_buffers_mapped();
    const std::size_t n = frames.size();
    std::vector<std::optional<FrameSignals>> slots(n);
    std::vector<std::mutex> slot_locks(n);
    std::unique_ptr<std::atomic<bool>[]> claimed(new std::atomic<bool>[n]);
    for (std::size_t i = 0; i < n; ++i) claimed[i] = false;
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        while (!cancel.load()) {
            std::optional<std::size_t> taken;
            if (focus) {
                if (const auto at = focus()) {
                    const std::size_t from = std::min(*at, n);
                    const std::size_t to = std::min(*at > SIZE_MAX - 8 ? SIZE_MAX : *at + 8, n);
                    for (std::size_t i = from; i < to && !taken; ++i)
                        if (!claimed[i].exchange(true)) taken = i;
                }
            }
            while (!taken) {
                const std::size_t i = next.fetch_add(1);
                if (i >= n) return;
                if (!claimed[i].exchange(true)) taken = i;
            }
            const std::size_t at = *taken;
            ViewCallback on_view;
            if (on_picture) on_view = [&](const FramePicture& view) { on_picture(at, view); };
            FrameSignals signals = measure_frame(frames[at], t, on_view);
            // A frame's pictures (tens of megabytes) are freed by now; give the pages of this
            // thread's heap back, so the run's memory stays that of the frames in flight.
            ::malloc_trim(0);
            if (on_measured) on_measured(*taken, signals);
            const std::lock_guard lock(slot_locks[*taken]);
            slots[*taken] = std::move(signals);
        }
    };
    const std::string failure = run_workers(std::max<std::size_t>(threads, 1), "cull-measure-", work);
    if (!failure.empty()) return std::unexpected(failure);
    std::vector<FrameSignals> out;
    for (auto& slot : slots)
        if (slot) out.push_back(std::move(*slot));
    return out;
}

std::expected<std::vector<std::pair<std::size_t, FrameSignals>>, std::string> look_rounds(
    std::span<const FrameSignals> signals, const thresholds::Thresholds& t, const LookRound& round) {
    std::vector<FrameSignals> now(signals.begin(), signals.end());
    std::vector<char> probed(now.size(), 0);
    std::vector<std::pair<std::size_t, FrameSignals>> out;
    for (;;) {
        std::vector<std::optional<double>> lent_tiles;
        const std::vector<std::vector<FaceSignals>> missed = faces_missed(now, t, &lent_tiles);
        std::vector<std::size_t> asked;
        for (std::size_t i = 0; i < missed.size(); ++i)
            if (!missed[i].empty() && !probed[i]) asked.push_back(i);
        if (asked.empty()) break;
        for (std::size_t i : asked) probed[i] = 1;
        auto kept = round(asked, missed, lent_tiles, now);
        if (!kept) return std::unexpected(kept.error());
        if (kept->empty()) break;
        for (auto& [i, second] : *kept) {
            if (i >= now.size()) continue;
            now[i] = second;
            out.emplace_back(i, std::move(second));
        }
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

std::expected<std::vector<std::pair<std::size_t, FrameSignals>>, std::string> look_again(
    std::span<const CullFrame> frames, std::span<const FrameSignals> signals, const thresholds::Thresholds& t,
    std::size_t threads, const std::atomic<bool>& cancel) {
    if (frames.size() != signals.size()) return std::vector<std::pair<std::size_t, FrameSignals>>{};
    const LookRound round = [&](std::span<const std::size_t> asked, const std::vector<std::vector<FaceSignals>>& missed,
                                std::span<const std::optional<double>> lent_tiles, std::span<const FrameSignals> now)
        -> std::expected<std::vector<std::pair<std::size_t, FrameSignals>>, std::string> {
        std::vector<std::pair<std::size_t, FrameSignals>> kept;
        std::mutex lock;
        std::atomic<std::size_t> next{0};
        const auto work = [&] {
            while (!cancel.load()) {
                const std::size_t a = next.fetch_add(1);
                if (a >= asked.size()) return;
                const std::size_t i = asked[a];
                std::vector<NormRect> expected;
                for (const FaceSignals& face : missed[i]) expected.push_back(face.rect);
                // The probe first: most looks find nothing, and then cost a decode and one search.
                std::vector<cull::VisionFace> probed;
                (void)measure_models(frames[i], t, {}, expected, &probed);
                bool stood = false;
                if (!probed.empty()) {
                    FrameSignals second =
                        calibration::mapped(measure_models(frames[i], t, {}, expected, nullptr, {}, probed));
                    if (second_look_kept(now[i], second, missed[i])) {
                        const std::lock_guard held(lock);
                        kept.emplace_back(i, std::move(second));
                        stood = true;
                    }
                }
                if (!stood && shaken_beside(now[i], lent_tiles[i]) && !decide::misfire(now[i], t)) {
                    // No detector finds the face in a frame shaken past recognition: its box
                    // in the burst is read for the smear there. A misfire (a black or blank
                    // frame) keeps its own reason.
                    FrameSignals second =
                        calibration::mapped(measure_models(frames[i], t, {}, expected, nullptr, {}, {}, expected));
                    drop_shrunken(second, missed[i], t);
                    if (carried_kept(now[i], second, missed[i], t)) {
                        const std::lock_guard held(lock);
                        kept.emplace_back(i, std::move(second));
                    }
                }
                ::malloc_trim(0);
            }
        };
        const std::string failure =
            run_workers(std::min(std::max<std::size_t>(threads, 1), asked.size()), "cull-look-", work);
        if (!failure.empty()) return std::unexpected(failure);
        return kept;
    };
    return look_rounds(signals, t, round);
}

std::size_t measure_threads(const thresholds::Thresholds& t) {
    const long pages = ::sysconf(_SC_PHYS_PAGES), page = ::sysconf(_SC_PAGESIZE);
    const bool large = pages > 0 && page > 0 && std::uint64_t(pages) * std::uint64_t(page) > (8ull << 30);
    return std::size_t(large ? t.measure_threads_large : t.measure_threads_small);
}

}  // namespace folio_harbor::culling_engine
