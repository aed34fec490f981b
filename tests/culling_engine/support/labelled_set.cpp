#include "culling_engine/support/labelled_set.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "culling_engine/support/mini_tiff.hpp"
#include "image_engine/vision/cull.hpp"
#include "image_engine/vision/provider.hpp"
#include "image_io/culling_image.hpp"
#include "image_io/decode.hpp"
#include "image_io/jpeg_encode.hpp"
#include "platform/fs/read.hpp"

namespace folio_harbor::culling_engine::test {

namespace fs = std::filesystem;
namespace cull = image_engine::vision::cull;
using decide::Level;
using decide::Reason;
using image_engine::analysis::NormRect;

namespace {

constexpr std::uint32_t kW = 6000, kH = 4000;

// The people: a portrait photograph each, and the face widths (at 6000 px) the subset shows
// them at.
struct Person {
    const char* path;
    std::vector<double> face_px;
    // The photograph is soft at full size however little it is enlarged: its frames carry
    // no blur ladders, and a photographer may keep or look at its clean frames.
    bool soft = false;
    // The scenes of the whole set: enlargements of the face from its photograph, spread
    // between the least that gives a face of 320 px (at least 1.2x) and 4x.
    std::size_t scenes = 2;
};
const std::array<Person, 3> kPeople{{
    {"/usr/share/doc/opencv-doc/opencv4/html/230501201_1.jpg", {480, 650, 820}, false, 7},  // turned slightly
    {"/usr/lib/python3/dist-packages/skimage/data/astronaut.png", {330, 440}, true, 2},
    {"/usr/share/doc/opencv-doc/opencv4/html/face_swapped.jpg", {300, 400}, true, 2},
}};
// From this enlargement on, a face is soft at full size (no blur ladders, clean frames may
// be looked at).
constexpr double kSoftEnlargement = 3.0;
constexpr int kClosedPerScene = 4;

// People seen only in the poses' scenes (heads tilted, hands at the face, a burst): a
// three-quarter view, its face turned about 30 degrees and the head a little tilted.
const std::array<Person, 1> kPosePeople{{
    {"/usr/share/doc/opencv-doc/opencv4/html/227943776_1.jpg", {560}, true},
}};

const Person& person_at(std::size_t i) { return i < kPeople.size() ? kPeople[i] : kPosePeople[i - kPeople.size()]; }

struct Rgb {
    std::vector<float> px;  // linear-free sRGB values 0..255, 3 per pixel
    std::uint32_t w = 0, h = 0;
    float* at(std::uint32_t x, std::uint32_t y) { return &px[(std::size_t(y) * w + x) * 3]; }
    const float* at(std::uint32_t x, std::uint32_t y) const { return &px[(std::size_t(y) * w + x) * 3]; }
};

struct Source {
    Rgb picture;
    NormRect face;                 // fractions of the photograph
    std::array<NormRect, 2> eyes;  // left, right: fractions of the photograph
};

double source_face_px(const Source& s) { return s.face.width * s.picture.w; }

// The enlargements of a person's scenes: spread from the least (a face of 320 px, at least
// 1.2x) to 4x, another seed at other points between; the sharp detailed person's all but
// one under kSoftEnlargement, where blur is told from the face's own softness.
std::vector<double> enlargements(std::size_t person, const Source& src, std::uint32_t seed) {
    const Person& p = kPeople[person];
    const double lo = std::max(1.2, 320.0 / std::max(source_face_px(src), 1.0));
    const double hi = p.soft ? 4.0 : kSoftEnlargement - 0.05;
    const std::size_t spread = p.soft ? p.scenes : p.scenes - 1;
    const double offset = 0.5 * double(seed % 2);
    std::vector<double> out;
    for (std::size_t i = 0; i < spread; ++i)
        out.push_back(spread == 1 ? hi : lo + (hi - lo) * (double(i) + offset) / (double(spread - 1) + offset));
    if (!p.soft) out.push_back(4.0);
    return out;
}

std::uint32_t xorshift(std::uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

std::expected<Source, std::string> load_source(const Person& person) {
    auto bytes = platform::fs::read_file(person.path, {.cap = 64u << 20});
    if (!bytes) return std::unexpected(fmt::format("cannot read {}", person.path));
    const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    auto native = image_io::decode_native(file);
    if (!native || native->image.layout != color::PixelLayout::Rgba8)
        return std::unexpected(fmt::format("cannot decode {}", person.path));
    Source s;
    s.picture = {std::vector<float>(std::size_t(native->image.width) * native->image.height * 3), native->image.width,
                 native->image.height};
    image_io::RgbaImage rgba{native->image.width, native->image.height, native->image.bytes};
    for (std::size_t i = 0; i < std::size_t(s.picture.w) * s.picture.h; ++i)
        for (int k = 0; k < 3; ++k) s.picture.px[i * 3 + std::size_t(k)] = rgba.pixels[i * 4 + std::size_t(k)];
    const auto image = image_io::CgImage::from_rgba(std::move(rgba));
    if (!image) return std::unexpected("no picture");
    // The photograph is small: its face and landmarks are found on it at twice its size.
    const auto found = cull::preview(*image, 1, 6, false);
    if (!found || found->faces.empty()) return std::unexpected(fmt::format("no face found in {}", person.path));
    s.face = found->faces.front().rect;
    const auto near = cull::closeup(*image, 1, s.face);
    if (!near || !near->openings.left_eye_box || !near->openings.right_eye_box)
        return std::unexpected(fmt::format("no eyes found in {}", person.path));
    s.eyes = {*near->openings.left_eye_box, *near->openings.right_eye_box};
    // Head and shoulders only: the rest of the photograph (flags, patterns) stays out.
    const double cx = (s.face.x + s.face.width / 2) * s.picture.w, cy = (s.face.y + s.face.height / 2) * s.picture.h;
    const double half = s.face.width * s.picture.w * 1.1;
    const auto x0 = std::uint32_t(std::clamp(cx - half, 0.0, double(s.picture.w - 1)));
    const auto y0 = std::uint32_t(std::clamp(cy - half * 1.1, 0.0, double(s.picture.h - 1)));
    const auto x1 = std::uint32_t(std::clamp(cx + half, double(x0 + 1), double(s.picture.w)));
    const auto y1 = std::uint32_t(std::clamp(cy + half * 1.4, double(y0 + 1), double(s.picture.h)));
    Rgb crop{std::vector<float>(std::size_t(x1 - x0) * (y1 - y0) * 3), x1 - x0, y1 - y0};
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) crop.at(x - x0, y - y0)[c] = s.picture.at(x, y)[c];
    const auto move = [&](NormRect r) {
        return NormRect{(r.x * s.picture.w - x0) / crop.w, (r.y * s.picture.h - y0) / crop.h,
                        r.width * s.picture.w / crop.w, r.height * s.picture.h / crop.h};
    };
    s.face = move(s.face);
    s.eyes = {move(s.eyes[0]), move(s.eyes[1])};
    s.picture = std::move(crop);
    return s;
}

// A scene of the moment's seed: sky above a horizon through the middle turned by `tilt`
// degrees, textured ground with blocks and stripes below; `shift` moves it (hand shake).
Rgb background(std::uint32_t seed, double tilt, int shift) {
    Rgb out{std::vector<float>(std::size_t(kW) * kH * 3), kW, kH};
    std::uint32_t s = seed * 2654435761u + 7;
    const float hue = float(xorshift(s) % 60);
    const double slope = std::tan(tilt * M_PI / 180.0);
    struct Block {
        int x, y, w, h;
        float c[3];
        bool stripes;
    };
    std::vector<Block> blocks;
    for (int b = 0; b < 40; ++b) {
        Block k{int(xorshift(s) % kW),
                int(kH / 2 + xorshift(s) % (kH / 2)),
                80 + int(xorshift(s) % 700),
                60 + int(xorshift(s) % 500),
                {float(xorshift(s) % 180 + 40), float(xorshift(s) % 180 + 40), float(xorshift(s) % 180 + 40)},
                b % 3 == 0};
        blocks.push_back(k);
    }
    for (std::uint32_t y = 0; y < kH; ++y)
        for (std::uint32_t x = 0; x < kW; ++x) {
            float* p = out.at(x, y);
            const int xs = int(x) + shift, ys = int(y) + shift / 2;
            const double horizon = kH / 2.0 + (double(xs) - kW / 2.0) * slope;
            if (ys < horizon) {
                const float v = 150.0f + 80.0f * float(ys) / float(kH);
                p[0] = v - 40 + hue / 3, p[1] = v - 10, p[2] = std::min(255.0f, v + 40);
            } else {
                const float g = 60.0f + float(((xs / 37) * 7 + (ys / 29) * 13) % 23) * 2.0f;
                p[0] = g + hue, p[1] = g + 25, p[2] = g * 0.7f;
            }
        }
    for (const Block& k : blocks)
        for (int y = std::max(k.y + shift / 2, 0); y < std::min<int>(k.y + k.h + shift / 2, kH); ++y)
            for (int x = std::max(k.x + shift, 0); x < std::min<int>(k.x + k.w + shift, kW); ++x) {
                float* p = out.at(std::uint32_t(x), std::uint32_t(y));
                const bool dark = k.stripes && ((x - k.x - shift) / 6) % 2 == 0;
                for (int c = 0; c < 3; ++c) p[c] = dark ? k.c[c] / 4 : k.c[c];
            }
    return out;
}

float sample(const Rgb& in, double x, double y, int c) {
    x = std::clamp(x, 0.0, double(in.w - 1));
    y = std::clamp(y, 0.0, double(in.h - 1));
    const auto x0 = std::uint32_t(x), y0 = std::uint32_t(y);
    const std::uint32_t x1 = std::min(x0 + 1, in.w - 1), y1 = std::min(y0 + 1, in.h - 1);
    const double fx = x - x0, fy = y - y0;
    const double top = in.at(x0, y0)[c] * (1 - fx) + in.at(x1, y0)[c] * fx;
    const double bottom = in.at(x0, y1)[c] * (1 - fx) + in.at(x1, y1)[c] * fx;
    return float(top * (1 - fy) + bottom * fy);
}

// The photograph scaled by k and pasted with its top left at (ox, oy).
void paste(Rgb& frame, const Rgb& photo, double k, int ox, int oy) {
    const int w = int(photo.w * k), h = int(photo.h * k);
    for (int y = std::max(oy, 0); y < std::min<int>(oy + h, kH); ++y)
        for (int x = std::max(ox, 0); x < std::min<int>(ox + w, kW); ++x) {
            float* p = frame.at(std::uint32_t(x), std::uint32_t(y));
            const double sx = (x - ox + 0.5) / k - 0.5, sy = (y - oy + 0.5) / k - 0.5;
            for (int c = 0; c < 3; ++c) p[c] = sample(photo, sx, sy, c);
        }
}

// Where a lid's edge lies in the middle of the eye: `cover` of the way down from the lid's
// top (b above the eye's centre), and a closed lid no higher than the eye's lower outline,
// so that no part of the iris or its catchlight shows under it.
double lid_edge(const NormRect& eye_px, double cover, double b) {
    const double cy = eye_px.y + eye_px.height / 2;
    const double edge = cy - b + cover * 2 * b * 0.62;
    return cover >= 1 ? std::max(edge, cy + 0.5 * eye_px.height) : edge;
}

// A lid over an eye (pixel box of its landmarks): skin from below the eye closes it down
// to `cover` of the eye's height from the top (1 = closed, down to the eye's lower outline),
// with a lash line along its edge.
// Drawn on the photograph at its own scale, before it is enlarged into the frame, so that
// lid and lashes are as sharp as the face around them.
void draw_lid(Rgb& frame, const NormRect& eye_px, double cover) {
    const double W = frame.w, H = frame.h;
    const double e = eye_px.width, cx = eye_px.x + e / 2, cy = eye_px.y + eye_px.height / 2;
    const double a = 0.62 * e, b = std::max(0.42 * e, eye_px.height);
    float skin[3] = {0, 0, 0};
    int n = 0;
    for (double y = cy + 0.75 * e; y < cy + 0.95 * e; y += 1)
        for (double x = cx - 0.3 * e; x < cx + 0.3 * e; x += 1) {
            const auto px = std::uint32_t(std::clamp(x, 0.0, W - 1.0)), py = std::uint32_t(std::clamp(y, 0.0, H - 1.0));
            for (int c = 0; c < 3; ++c) skin[c] += frame.at(px, py)[c];
            ++n;
        }
    for (float& v : skin) v /= float(std::max(n, 1));
    // The lid's edge: a curve across the eye, lower in the middle, at `cover` of the opening.
    const double top = cy - b, edge_mid = lid_edge(eye_px, cover, b);
    const auto edge_at = [&](double x) {
        const double u = (x - cx) / a;
        return edge_mid - (edge_mid - (cy - 0.1 * e)) * u * u * (cover >= 1 ? 1.0 : 0.3);
    };
    for (int y = int(top); y <= int(cy + b); ++y)
        for (int x = int(cx - a); x <= int(cx + a); ++x) {
            if (x < 0 || y < 0 || x >= int(frame.w) || y >= int(frame.h)) continue;
            const double u = (x - cx) / a, v = (y - cy) / b;
            const double r = u * u + v * v;
            if (r > 1) continue;
            const double edge = edge_at(x);
            float* p = frame.at(std::uint32_t(x), std::uint32_t(y));
            const double soft = std::clamp((1 - r) * 6, 0.0, 1.0);  // feathered rim
            if (y <= edge) {
                // Skin with the lid's shading: a little darker toward its crease.
                const double shade = 0.92 + 0.08 * std::clamp((y - top) / (edge - top + 1), 0.0, 1.0);
                for (int c = 0; c < 3; ++c) p[c] = float(p[c] * (1 - soft) + skin[c] * shade * soft);
            }
            const double lash = std::abs(y - edge);
            const double thick = 0.045 * e;
            if (lash < thick && std::abs(u) < 0.95)
                for (int c = 0; c < 3; ++c) p[c] = float(p[c] * 0.25 + 25 * 0.75);
        }
    // Lashes: short dark strokes hanging from the edge.
    for (int i = -7; i <= 7; ++i) {
        const double x0 = cx + i * a / 8, y0 = edge_at(x0);
        for (double t = 0; t < 0.16 * e; t += 0.5) {
            const double x = x0 + t * 0.35 * (i / 7.0), y = y0 + t;
            const auto px = std::uint32_t(std::clamp(x, 0.0, W - 1.0)), py = std::uint32_t(std::clamp(y, 0.0, H - 1.0));
            for (int dx = 0; dx < std::max(1, int(e / 60)); ++dx) {
                float* p = frame.at(std::min(px + std::uint32_t(dx), frame.w - 1), py);
                for (int c = 0; c < 3; ++c) p[c] = float(p[c] * 0.3 + 20 * 0.7);
            }
        }
    }
}

// The ways a lid is drawn: the plain skin-coloured lid above, the person's own cheek skin
// with its texture, a lid with a crease above it and a heavy lash line, and a darker made-up
// lid with eyeliner; so that no one rendering of a lid is what the eye measures learn.
enum class LidStyle : std::uint8_t { plain, cheek, crease, made_up };
constexpr std::array<LidStyle, 4> kLidStyles{LidStyle::plain, LidStyle::cheek, LidStyle::crease, LidStyle::made_up};

const char* lid_style_name(LidStyle style) {
    switch (style) {
        case LidStyle::plain: return "plain";
        case LidStyle::cheek: return "cheek skin";
        case LidStyle::crease: return "crease";
        case LidStyle::made_up: return "made-up";
    }
    return "?";
}

// A lid drawn in `style` over the eye (pixel box of its landmarks), down to `cover` of the
// eye's height as draw_lid does.
void draw_styled_lid(Rgb& frame, const NormRect& eye_px, double cover, LidStyle style) {
    if (style == LidStyle::plain) return draw_lid(frame, eye_px, cover);
    const Rgb photo = frame;  // the cheek's texture as it was, before any lid is drawn
    const double W = frame.w, H = frame.h;
    const double e = eye_px.width, cx = eye_px.x + e / 2, cy = eye_px.y + eye_px.height / 2;
    const double a = 0.62 * e, b = std::max(0.42 * e, eye_px.height);
    const auto pixel = [&](double x, double y) {
        return photo.at(std::uint32_t(std::clamp(x, 0.0, W - 1.0)), std::uint32_t(std::clamp(y, 0.0, H - 1.0)));
    };
    float skin[3] = {0, 0, 0};
    int n = 0;
    for (double y = cy + 0.75 * e; y < cy + 0.95 * e; y += 1)
        for (double x = cx - 0.3 * e; x < cx + 0.3 * e; x += 1, ++n)
            for (int c = 0; c < 3; ++c) skin[c] += pixel(x, y)[c];
    for (float& v : skin) v /= float(std::max(n, 1));
    const double top = cy - b, edge_mid = lid_edge(eye_px, cover, b);
    const auto edge_at = [&](double x) {
        const double u = (x - cx) / a;
        return edge_mid - (edge_mid - (cy - 0.1 * e)) * u * u * (cover >= 1 ? 1.0 : 0.3);
    };
    // The crease: a fold following the eye's upper outline, above the lid's edge.
    const auto crease_at = [&](double x) {
        const double u = (x - cx) / a;
        return cy - 0.62 * b + 0.3 * b * u * u;
    };
    const double liner = style == LidStyle::made_up ? 0.07 * e : style == LidStyle::crease ? 0.045 * e : 0.025 * e;
    const double ink = style == LidStyle::cheek ? 0.5 : style == LidStyle::made_up ? 0.85 : 0.75;
    for (int y = int(top); y <= int(cy + b); ++y)
        for (int x = int(cx - a); x <= int(cx + a); ++x) {
            if (x < 0 || y < 0 || x >= int(frame.w) || y >= int(frame.h)) continue;
            const double u = (x - cx) / a, v = (y - cy) / b;
            const double r = u * u + v * v;
            if (r > 1) continue;
            const double edge = edge_at(x);
            float* p = frame.at(std::uint32_t(x), std::uint32_t(y));
            const double soft = std::clamp((1 - r) * 6, 0.0, 1.0);
            if (y <= edge) {
                float lid[3];
                const double depth = std::clamp((y - top) / (edge - top + 1), 0.0, 1.0);  // 0 top, 1 edge
                if (style == LidStyle::cheek) {
                    // The cheek below the eye, texture and all, moved up over the eye.
                    const float* from = pixel(x, y + 0.95 * e + (cy - y) * 0.2);
                    for (int c = 0; c < 3; ++c) lid[c] = float(from[c] * (0.94 + 0.06 * depth));
                } else if (style == LidStyle::crease) {
                    const double d = (y - crease_at(x)) / (0.05 * e);
                    const double fold = 1 - 0.35 * std::exp(-d * d);
                    for (int c = 0; c < 3; ++c) lid[c] = float(skin[c] * (0.9 + 0.08 * depth) * fold);
                } else {
                    // Eyeshadow, darkest at the lashes, a little mauve.
                    const double shade = 0.72 - 0.2 * depth;
                    const double tint[3] = {1.0, 0.84, 1.02};
                    for (int c = 0; c < 3; ++c) lid[c] = float(skin[c] * shade * tint[c]);
                }
                for (int c = 0; c < 3; ++c) p[c] = float(p[c] * (1 - soft) + lid[c] * soft);
            }
            if (std::abs(y - edge) < liner && std::abs(u) < 0.95)
                for (int c = 0; c < 3; ++c) p[c] = float(p[c] * (1 - ink) + 20 * ink);
        }
    if (style == LidStyle::cheek) return;  // fine, pale lashes that do not show
    for (int i = -7; i <= 7; ++i) {
        const double x0 = cx + i * a / 8, y0 = edge_at(x0);
        const double length = style == LidStyle::made_up ? 0.22 * e : 0.16 * e;
        for (double t = 0; t < length; t += 0.5) {
            const double x = x0 + t * 0.35 * (i / 7.0), y = y0 + t;
            const auto px = std::uint32_t(std::clamp(x, 0.0, W - 1.0)), py = std::uint32_t(std::clamp(y, 0.0, H - 1.0));
            for (int dx = 0; dx < std::max(1, int(e / 60)); ++dx) {
                float* p = frame.at(std::min(px + std::uint32_t(dx), frame.w - 1), py);
                for (int c = 0; c < 3; ++c) p[c] = float(p[c] * 0.3 + 15 * 0.7);
            }
        }
    }
}

// A box filter of half-width r along rows (across) or columns, in place.
void box_pass(Rgb& in, int r, bool across) {
    const int n = int(across ? in.w : in.h), m = int(across ? in.h : in.w);
    std::vector<float> line(std::size_t(n) * 3);
    for (int j = 0; j < m; ++j) {
        auto idx = [&](int i) {
            i = std::clamp(i, 0, n - 1);
            return across ? (std::size_t(j) * in.w + std::size_t(i)) * 3 : (std::size_t(i) * in.w + std::size_t(j)) * 3;
        };
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int i = -r; i <= r; ++i) sum += in.px[idx(i) + std::size_t(c)];
            for (int i = 0; i < n; ++i) {
                line[std::size_t(i) * 3 + std::size_t(c)] = float(sum / (2 * r + 1));
                sum += in.px[idx(i + r + 1) + std::size_t(c)] - in.px[idx(i - r) + std::size_t(c)];
            }
        }
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 3; ++c) in.px[idx(i) + std::size_t(c)] = line[std::size_t(i) * 3 + std::size_t(c)];
    }
}

// The camera's sharpening: the picture plus `amount` of its difference from a blur of
// radius r (an enlarged photograph's edges made as crisp as a sharp capture's).
void sharpen(Rgb& in, int r, double amount) {
    Rgb soft = in;
    for (int i = 0; i < 3; ++i) {
        box_pass(soft, r, true);
        box_pass(soft, r, false);
    }
    for (std::size_t i = 0; i < in.px.size(); ++i)
        in.px[i] = float(std::clamp(in.px[i] + amount * (in.px[i] - soft.px[i]), 0.0, 255.0));
}

// Motion of `length` px along the rows: a box of that length.
void motion(Rgb& in, double length) { box_pass(in, std::max(1, int(std::lround(length / 2))), true); }

// Defocus of blur-circle radius R: three box passes whose spread matches the disc's (R / 2).
void defocus(Rgb& in, double radius) {
    // A pass of half-width r spreads by r(r + 1) / 3 (variance); small blurs take several
    // passes of 1, larger ones three passes of the matching width.
    const double sigma = radius / 2;
    int r = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    int passes = 3;
    if (sigma < 2.5) {
        r = 1;
        passes = std::max(1, int(std::lround(1.5 * sigma * sigma)));
    }
    for (int i = 0; i < passes; ++i) {
        box_pass(in, r, true);
        box_pass(in, r, false);
    }
}

double to_linear(double v) {
    v /= 255;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double to_srgb(double l) {
    l = std::clamp(l, 0.0, 1.0);
    return 255 * (l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055);
}

// Exposure changed by `ev` stops in linear light.
void expose(Rgb& in, double ev) {
    std::array<float, 256 * 4> lut{};
    const double gain = std::pow(2.0, ev);
    for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = float(to_srgb(to_linear(double(i) / 4) * gain));
    for (float& v : in.px) v = lut[std::size_t(std::clamp(v, 0.0f, 255.0f) * 4) % lut.size()];
}

// Small bright lights in a dark frame (street lamps, a window).
void lights(Rgb& in, std::uint32_t seed) {
    std::uint32_t s = seed + 99;
    for (int i = 0; i < 12; ++i) {
        const int x0 = int(xorshift(s) % (kW - 40)), y0 = int(xorshift(s) % (kH - 40));
        for (int y = y0; y < y0 + 24; ++y)
            for (int x = x0; x < x0 + 24; ++x)
                for (int c = 0; c < 3; ++c) in.at(std::uint32_t(x), std::uint32_t(y))[c] = 250;
    }
}

// Sensor grain, after the optics.
void grain(Rgb& in, std::uint32_t seed) {
    std::uint32_t s = seed * 7919u + 13;
    for (float& v : in.px) v += float(int(xorshift(s) % 5) - 2);
}

std::vector<std::uint8_t> jpeg_of(const Rgb& in, int quality = 90) {
    std::vector<std::uint8_t> rgb(in.px.size());
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(std::clamp(std::lround(in.px[i]), 0L, 255L));
    auto bytes = image_io::encode_jpeg_rgb(rgb, in.w, in.h, {.quality = quality});
    return bytes ? std::move(*bytes) : std::vector<std::uint8_t>{};
}

Rgb scaled_down(const Rgb& in, std::uint32_t w, std::uint32_t h) {
    Rgb out{std::vector<float>(std::size_t(w) * h * 3), w, h};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) out.at(x, y)[c] = in.at(x * in.w / w, y * in.h / h)[c];
    return out;
}

// Poses. A hand at the face, drawn on the photograph at its own scale like the lids: a palm,
// four fingers and a thumb, each a rounded stroke in the face's own skin tone, shaded
// toward its rim with a dark crease where it meets what lies behind. `over` 0: beside the
// face, the fingertips touching the jaw and cheek; 1: across the lower cheek and jaw, up to
// about the nose. `side` +1 puts it on the right of the picture, -1 on the left.
void draw_hand(Rgb& photo, const NormRect& face_frac, int over, int side, std::uint32_t seed) {
    const double W = photo.w, H = photo.h;
    const double fw = face_frac.width * W, left = face_frac.x * W, top = face_frac.y * H;
    const double cx = left + fw / 2, bottom = top + face_frac.height * H;
    // The skin: the cheek below the eye on the hand's side.
    float skin[3] = {0, 0, 0};
    int n = 0;
    for (double y = top + 0.55 * face_frac.height * H; y < top + 0.65 * face_frac.height * H; y += 1)
        for (double x = cx + side * 0.22 * fw; std::abs(x - (cx + side * 0.22 * fw)) < 0.06 * fw; x += side) {
            const auto px = std::uint32_t(std::clamp(x, 0.0, W - 1)), py = std::uint32_t(std::clamp(y, 0.0, H - 1));
            for (int c = 0; c < 3; ++c) skin[c] += photo.at(px, py)[c];
            ++n;
        }
    for (float& v : skin) v = v / float(std::max(n, 1)) * 1.04f;
    // The hand's frame: palm centre P, u toward the fingertips, v across them (toward the thumb).
    double px, py, ux, uy;
    if (over == 0) {
        px = cx + side * 0.62 * fw, py = bottom + 0.12 * fw, ux = -side * 0.18, uy = -1;
    } else {
        px = cx + side * 0.48 * fw, py = bottom + 0.22 * fw, ux = -side * 0.38, uy = -0.93;
    }
    const double un = std::hypot(ux, uy);
    ux /= un, uy /= un;
    const double vx = uy * side, vy = -ux * side;
    struct Stroke {
        double ax, ay, bx, by, r;
    };
    std::vector<Stroke> strokes;
    const auto at = [&](double along, double across) {
        return std::pair{px + ux * along * fw + vx * across * fw, py + uy * along * fw + vy * across * fw};
    };
    {
        const auto [ax, ay] = at(-0.12, 0);
        const auto [bx, by] = at(0.12, 0);
        strokes.push_back({ax, ay, bx, by, 0.21 * fw});
    }
    std::uint32_t s = seed * 40503u + 11;
    const std::array<double, 4> length{0.33, 0.40, 0.38, 0.30};
    for (int f = 0; f < 4; ++f) {
        const double across = -0.15 + 0.1 * f;
        const double bend = (double(xorshift(s) % 9) - 4) * 0.006;
        const auto [ax, ay] = at(0.22, across);
        const auto [bx, by] = at(0.22 + length[std::size_t(f)], across * 1.1 + bend);
        strokes.push_back({ax, ay, bx, by, 0.048 * fw});
    }
    {
        const auto [ax, ay] = at(0.02, 0.2);
        const auto [bx, by] = at(0.2, 0.36);
        strokes.push_back({ax, ay, bx, by, 0.055 * fw});
    }
    // Each pixel takes the stroke drawn last that covers it (fingers over the palm).
    double x0 = W, y0 = H, x1 = 0, y1 = 0;
    for (const Stroke& k : strokes) {
        x0 = std::min({x0, k.ax - k.r, k.bx - k.r}), x1 = std::max({x1, k.ax + k.r, k.bx + k.r});
        y0 = std::min({y0, k.ay - k.r, k.by - k.r}), y1 = std::max({y1, k.ay + k.r, k.by + k.r});
    }
    for (int y = std::max(0, int(y0)); y <= std::min(int(H) - 1, int(y1)); ++y)
        for (int x = std::max(0, int(x0)); x <= std::min(int(W) - 1, int(x1)); ++x) {
            std::optional<double> depth;  // 0 on a stroke's axis, 1 at its rim
            for (const Stroke& k : strokes) {
                const double dx = k.bx - k.ax, dy = k.by - k.ay;
                const double t = std::clamp(((x - k.ax) * dx + (y - k.ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
                const double d = std::hypot(x - k.ax - t * dx, y - k.ay - t * dy) / k.r;
                if (d < 1) depth = d;
            }
            if (!depth) continue;
            float* p = photo.at(std::uint32_t(x), std::uint32_t(y));
            const double shade =
                *depth > 0.86 ? 0.55 + 0.3 * (1 - *depth) / 0.14 : 0.8 + 0.2 * std::sqrt(1 - *depth * *depth);
            const double grain = double(int(xorshift(s) % 7) - 3);
            for (int c = 0; c < 3; ++c) p[c] = float(std::clamp(skin[c] * shade + grain, 0.0, 255.0));
        }
}

// The photograph scaled by k with its top left at (ox, oy), turned by `degrees` (clockwise
// on the picture) about its point `pivot` (pixels of the photograph): a tilted head.
void paste_turned(Rgb& frame, const Rgb& photo, double k, int ox, int oy, double degrees,
                  std::pair<double, double> pivot) {
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    const double px = ox + pivot.first * k, py = oy + pivot.second * k;
    const double w = photo.w * k, h = photo.h * k;
    double x0 = kW, y0 = kH, x1 = 0, y1 = 0;
    for (const auto& [u, v] : {std::pair{0.0, 0.0}, {w, 0.0}, {0.0, h}, {w, h}}) {
        const double dx = ox + u - px, dy = oy + v - py;
        const double x = px + c * dx - s * dy, y = py + s * dx + c * dy;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    for (int y = std::max(0, int(y0)); y < std::min<int>(kH, int(y1) + 1); ++y)
        for (int x = std::max(0, int(x0)); x < std::min<int>(kW, int(x1) + 1); ++x) {
            const double dx = x + 0.5 - px, dy = y + 0.5 - py;
            const double ux = px + c * dx + s * dy, uy = py - s * dx + c * dy;  // before the turn
            const double sx = (ux - ox) / k - 0.5, sy = (uy - oy) / k - 0.5;
            if (sx < -0.5 || sy < -0.5 || sx > photo.w - 0.5 || sy > photo.h - 0.5) continue;
            float* p = frame.at(std::uint32_t(x), std::uint32_t(y));
            for (int ch = 0; ch < 3; ++ch) p[ch] = sample(photo, sx, sy, ch);
        }
}

// The photograph mirrored left to right: its face and eyes (the eyes swap sides) with it.
Source mirrored(const Source& src) {
    Source out = src;
    for (std::uint32_t y = 0; y < src.picture.h; ++y)
        for (std::uint32_t x = 0; x < src.picture.w; ++x)
            for (int c = 0; c < 3; ++c) out.picture.at(src.picture.w - 1 - x, y)[c] = src.picture.at(x, y)[c];
    const auto flip = [](const NormRect& r) { return NormRect{1 - r.x - r.width, r.y, r.width, r.height}; };
    out.face = flip(src.face);
    out.eyes = {flip(src.eyes[1]), flip(src.eyes[0])};
    return out;
}

// Glasses over both eyes (pixel boxes of their landmarks): a dark rim round each eye, a
// bridge between them, the lenses a little darker with a bright streak of glare at the top.
void draw_glasses(Rgb& photo, const std::array<NormRect, 2>& eyes_px) {
    const double W = photo.w, H = photo.h;
    std::array<std::pair<double, double>, 2> centre{};
    double e = 0;
    for (std::size_t k = 0; k < 2; ++k) {
        const NormRect& r = eyes_px[k];
        centre[k] = {r.x + r.width / 2, r.y + r.height / 2};
        e = std::max(e, r.width);
    }
    const double a = 0.95 * e, b = 0.62 * e, rim = std::max(1.5, 0.07 * e);
    for (const auto& [cx, cy] : centre)
        for (int y = int(cy - b - rim); y <= int(cy + b + rim); ++y)
            for (int x = int(cx - a - rim); x <= int(cx + a + rim); ++x) {
                if (x < 0 || y < 0 || x >= int(W) || y >= int(H)) continue;
                const double u = (x - cx) / a, v = (y - cy) / b;
                const double r = std::sqrt(u * u + v * v);
                float* p = photo.at(std::uint32_t(x), std::uint32_t(y));
                if (std::abs(r - 1) * b < rim) {
                    for (int c = 0; c < 3; ++c) p[c] = float(p[c] * 0.2 + 30 * 0.8);
                } else if (r < 1) {
                    // Lens: a slight grey tint, and glare along its upper part.
                    const double glare = std::exp(-std::pow((v + 0.55) / 0.12, 2)) * (std::abs(u) < 0.6 ? 1 : 0);
                    for (int c = 0; c < 3; ++c) p[c] = float(std::min(255.0, p[c] * 0.88 + 110 * glare));
                }
            }
    // The bridge between the rims, just above the eyes' middle.
    const double y0 = (centre[0].second + centre[1].second) / 2 - 0.2 * e;
    const double x0 = std::min(centre[0].first, centre[1].first) + a,
                 x1 = std::max(centre[0].first, centre[1].first) - a;
    for (int y = int(y0 - rim); y <= int(y0 + rim); ++y)
        for (int x = int(x0); x <= int(x1); ++x)
            if (x >= 0 && y >= 0 && x < int(W) && y < int(H)) {
                float* p = photo.at(std::uint32_t(x), std::uint32_t(y));
                for (int c = 0; c < 3; ++c) p[c] = float(p[c] * 0.2 + 30 * 0.8);
            }
}

// What one frame is made of.
struct Plan {
    LabelledFrame label;
    std::optional<std::size_t> person;
    double face_px = 0;
    std::uint32_t seed = 0;
    int shift = 0;
    double tilt = 0;
    double lid = 0;  // 0 open, 1 closed, between lowered
    LidStyle lid_style = LidStyle::plain;
    double roll = 0;  // the head tilted by this many degrees (clockwise on the picture)
    int hand = -1;    // a hand at the face: -1 none, else draw_hand's `over`
    int hand_side = 1;
    double motion_px = 0, defocus_px = 0, ev = 0;
    bool lights = false;
    double seconds = 0;
    // The robustness renderings: the photograph mirrored, glasses drawn on it, a softness of
    // this sigma at the eye cut-out's scale (an eye 40 px wide), extra sensor noise, a colour
    // cast (channel gains) and the JPEG's quality.
    bool flip = false;
    bool glasses = false;
    double soften = 0;
    double noise = 0;
    std::array<double, 3> cast{1, 1, 1};
    int quality = 90;
    // The ISO the frame's EXIF says it was taken at.
    std::uint32_t iso = 200;
};

// The capture time `at` seconds after 08:00 on 20 June 2026, into the next days of June as the
// set's scenes run past midnight (an hour past 23 is no time at all: such a frame would be
// placed by its file's date, beside the frames written with it).
std::string clock_text(double at) {
    const auto whole = long(at) + 8 * 3600;
    return fmt::format("2026:06:{:02} {:02}:{:02}:{:02}", 20 + whole / 86400, whole / 3600 % 24, whole / 60 % 60,
                       whole % 60);
}

void write_frame(const Plan& plan, const std::vector<Source>& sources) {
    Rgb frame = background(plan.seed, plan.tilt, plan.shift);
    if (plan.person) {
        const Source& src = sources[*plan.person + (plan.flip ? people_count() : 0)];
        const double k = plan.face_px / (src.face.width * src.picture.w);
        const double fx = (src.face.x + src.face.width / 2) * src.picture.w * k;
        const double fy = (src.face.y + src.face.height / 2) * src.picture.h * k;
        const int ox = int(kW * (0.35 + 0.1 * (plan.seed % 3)) - fx) + plan.shift;
        const int oy = int(kH * 0.38 - fy) + plan.shift / 3;
        Rgb handed;
        if (plan.hand >= 0) {
            handed = src.picture;
            draw_hand(handed, src.face, plan.hand, plan.hand_side, plan.seed);
        }
        if (plan.glasses) {
            handed = plan.hand >= 0 ? handed : src.picture;
            const double w = handed.w, h = handed.h;
            std::array<NormRect, 2> eyes_px;
            for (std::size_t e = 0; e < 2; ++e)
                eyes_px[e] = {src.eyes[e].x * w, src.eyes[e].y * h, src.eyes[e].width * w, src.eyes[e].height * h};
            draw_glasses(handed, eyes_px);
        }
        const Rgb& photo = plan.hand >= 0 || plan.glasses ? handed : src.picture;
        const auto put_face = [&](const Rgb& picture) {
            if (plan.roll == 0) return paste(frame, picture, k, ox, oy);
            paste_turned(frame, picture, k, ox, oy, plan.roll,
                         {(src.face.x + src.face.width / 2) * src.picture.w,
                          (src.face.y + src.face.height / 2) * src.picture.h});
        };
        if (plan.lid > 0) {
            Rgb lidded = photo;
            const double w = lidded.w, h = lidded.h;
            for (const NormRect& eye : src.eyes)
                draw_styled_lid(lidded, {eye.x * w, eye.y * h, eye.width * w, eye.height * h}, plan.lid,
                                plan.lid_style);
            // The photograph's own optics blur what is drawn on it as much as its face: the
            // lids, their rims among them, are softened as the lens would (about a pixel), and
            // laid over the photograph through their softened outline. What they cover keeps
            // none of its own detail: a closed lid shows no iris, edge or catchlight of the eye.
            Rgb drawn = photo, cover = photo;  // the lids alone (premultiplied) and where they lie
            for (std::size_t i = 0; i < lidded.px.size(); i += 3) {
                const bool lid = lidded.px[i] != photo.px[i] || lidded.px[i + 1] != photo.px[i + 1] ||
                                 lidded.px[i + 2] != photo.px[i + 2];
                for (std::size_t c = 0; c < 3; ++c) {
                    drawn.px[i + c] = lid ? lidded.px[i + c] : 0.0f;
                    cover.px[i + c] = lid ? 1.0f : 0.0f;
                }
            }
            for (int pass = 0; pass < 2; ++pass)
                for (Rgb* layer : {&drawn, &cover}) {
                    box_pass(*layer, 1, true);
                    box_pass(*layer, 1, false);
                }
            for (std::size_t i = 0; i < lidded.px.size(); ++i)
                lidded.px[i] = photo.px[i] * (1.0f - cover.px[i]) + drawn.px[i];
            put_face(lidded);
        } else {
            put_face(photo);
        }
        sharpen(frame, std::max(1, int(std::lround(k / 2))), 0.8);
        // Softness of `soften` at the eye cut-out's scale: sigma in frame pixels over the
        // eye's width in them, 40 px there (a defocus of twice the sigma).
        if (plan.soften > 0) defocus(frame, 2 * plan.soften * src.eyes[0].width * src.picture.w * k / 40);
    }
    if (plan.motion_px > 0) motion(frame, plan.motion_px);
    if (plan.defocus_px > 0) defocus(frame, plan.defocus_px);
    if (plan.ev != 0) expose(frame, plan.ev);
    if (plan.cast != std::array<double, 3>{1, 1, 1})
        for (std::size_t i = 0; i < frame.px.size(); ++i)
            frame.px[i] = float(std::min(255.0, frame.px[i] * plan.cast[i % 3]));
    if (plan.lights) lights(frame, plan.seed);
    grain(frame, plan.seed * 31 + std::uint32_t(plan.shift + 100));
    if (plan.noise > 0) {
        std::uint32_t n = plan.seed * 104729u + 17;
        for (float& v : frame.px) v += float((double(xorshift(n) % 2001) / 1000.0 - 1.0) * plan.noise);
    }

    Shot shot;
    shot.date = clock_text(plan.seconds);
    shot.subseconds = fmt::format("{:02}", int(std::lround((plan.seconds - std::floor(plan.seconds)) * 100)) % 100);
    shot.make = "Corvane";
    shot.iso = plan.iso;
    shot.focal_35mm = 85;
    shot.exposure = {{1, 500}};
    shot.f_number = {{28, 10}};
    const auto jpeg = jpeg_of(frame, plan.quality);
    MiniTiff exif(false);
    add_shot(exif, shot);
    const LabelledFrame& l = plan.label;
    // Written under a temporary name and renamed: a frame is there whole or not at all, so
    // that a set is reused safely after an interrupted run.
    const auto put = [](const fs::path& path, const Bytes& bytes) {
        // The temporary name is this process's: tests that make the set at once (ctest -j)
        // each write their own and rename it over the other's.
        const fs::path part = fmt::format("{}.{}.part", path.string(), ::getpid());
        write_file(part, bytes);
        fs::rename(part, path);
    };
    if (l.frame.jpeg) put(*l.frame.jpeg, with_exif(jpeg, exif.build()));
    if (l.frame.raw) {
        MiniTiff raw;
        const std::size_t ifd0 = add_shot(raw, shot);
        const std::size_t ifd1 = raw.add_ifd();
        raw.jpeg_preview(ifd1, jpeg_of(scaled_down(frame, 160, 107)));
        const std::size_t sub = raw.add_ifd(false);
        raw.strip_preview(sub, jpeg);
        raw.sub_ifds(ifd0, {sub});
        put(*l.frame.raw, raw.build());
    }
}

NormRect face_label(const Source& src, double face_px, std::uint32_t seed, int shift) {
    const double k = face_px / (src.face.width * src.picture.w);
    const double fx = (src.face.x + src.face.width / 2) * src.picture.w * k;
    const double fy = (src.face.y + src.face.height / 2) * src.picture.h * k;
    const int ox = int(kW * (0.35 + 0.1 * (seed % 3)) - fx) + shift;
    const int oy = int(kH * 0.38 - fy) + shift / 3;
    return {(ox + src.face.x * src.picture.w * k) / kW, (oy + src.face.y * src.picture.h * k) / kH, face_px / kW,
            src.face.height * src.picture.h * k / kH};
}

std::vector<Plan> plans(const std::vector<Source>& sources, const fs::path& folder, bool subset, std::uint32_t seed) {
    std::vector<Plan> out;
    std::uint32_t number = 0, burst_no = 0;
    double clock = 0;
    auto add = [&](Plan p, bool raw) {
        ++number;
        const std::string stem = fmt::format("IMG_{:04}", number);
        p.label.frame.name = stem;
        p.label.frame.jpeg = folder / (stem + ".JPG");
        if (raw) p.label.frame.raw = folder / (stem + ".CR2");
        if (p.seconds == 0) {
            clock += 6;
            p.seconds = clock;
        }
        if (p.person)
            p.label.faces = {
                face_label(sources[*p.person + (p.flip ? people_count() : 0)], p.face_px, p.seed, p.shift)};
        p.label.person = p.person;
        out.push_back(std::move(p));
    };
    // The face's enlargement from its photograph: from threefold on, or for a person whose
    // photograph is soft, the face is soft at full size.
    const auto soft_at = [&](std::size_t person, double face_px) {
        return person_at(person).soft || face_px >= kSoftEnlargement * source_face_px(sources[person]);
    };
    auto keep = [&](Plan p) {
        p.label.keep = true;
        if (p.person && soft_at(*p.person, p.face_px)) p.label.review = true;
        return p;
    };
    auto flagged = [](Plan p) {
        p.label.review = p.label.reject = true;
        return p;
    };
    // A burst member: the blink and the shaken frame to be looked at, the others to keep and
    // each fit to be the series' best.
    auto burst_member = [&](Plan p, bool blink, bool shaken) {
        if (blink) {
            p.lid = 1;
            return flagged(p);
        }
        if (shaken) {
            p.motion_px = 30;
            return flagged(p);
        }
        p = keep(p);
        p.label.best_ok = true;
        return p;
    };
    // The scenes: a person at a face width each. The subset has one, of the first person at
    // its first width; the whole set every person at the enlargements of their scenes.
    std::vector<std::pair<std::size_t, double>> scenes;
    if (subset)
        scenes.push_back({0, kPeople[0].face_px.front()});
    else
        for (std::size_t person = 0; person < kPeople.size(); ++person)
            for (double k : enlargements(person, sources[person], seed))
                scenes.push_back({person, k * source_face_px(sources[person])});
    std::uint32_t group = 0;
    for (const auto& [person, scene_px] : scenes) {
        {
            ++group;
            clock += 600;  // a new scene
            Plan base;
            base.person = person;
            // Another seed of the subset: the face up to a fifth larger; the whole set's scenes
            // take their sizes from the seed.
            base.face_px = subset ? scene_px * (1.0 + 0.07 * double(seed % 4)) : scene_px;
            base.seed = group + 1000 * seed;
            const bool raw = group % 2 == 0;
            const bool soft = soft_at(person, base.face_px);
            auto variant = [&](FaultKind kind, std::string name) {
                Plan p = base;
                p.label.kind = kind;
                p.label.variant = std::move(name);
                return p;
            };
            add(keep(variant(FaultKind::clean, "sharp")), raw);
            // Each fault between sharp frames of its scene, 6 s apart, as in a real shoot: the
            // scene a fault is compared with is mostly sharp.
            auto fault = [&](const Plan& p) {
                add(p, raw);
                add(keep(variant(FaultKind::clean, "sharp")), raw);
            };
            // Lids drawn in every way (the subset: the plain one), closed once in each, lowered
            // in turn, so that each way meets every person on both seeds.
            const auto lidded = [&](Plan& p, LidStyle style) {
                p.lid_style = style;
                p.label.lid_style = lid_style_name(style);
                if (style != LidStyle::plain) p.label.variant += fmt::format(", {} lid", lid_style_name(style));
            };
            for (int n = 0; n < (subset ? 1 : kClosedPerScene); ++n) {
                const LidStyle style =
                    subset ? LidStyle::plain : kLidStyles[std::size_t(n + int(group + seed)) % kLidStyles.size()];
                Plan p = flagged(variant(FaultKind::eyes_closed, "closed"));
                p.lid = 1;
                lidded(p, style);
                p.label.ladder = "eyes";
                fault(p);
            }
            std::size_t lowered = 0;
            // One lowered lid a scene, 60 % and 75 % down by turns.
            for (double lid : subset ? std::vector<double>{} : std::vector<double>{(group + seed) % 2 ? 0.75 : 0.6}) {
                Plan p = flagged(variant(FaultKind::eyes_lowered, fmt::format("lid {:.2f}", lid)));
                p.lid = lid;
                lidded(p, kLidStyles[(group + seed + lowered++) % kLidStyles.size()]);
                p.label.ladder = "eyes";
                fault(p);
            }

            for (double m : soft     ? std::vector<double>{}
                            : subset ? std::vector<double>{14, 90}
                                     : std::vector<double>{8, 14, 24, 40, 60, 90}) {
                const bool strong = m >= 60;
                Plan p =
                    variant(strong ? FaultKind::blur_strong : FaultKind::blur_mild, fmt::format("motion {} px", m));
                p.motion_px = m;
                p.label.ladder = "blur";
                if (strong) {
                    p.label.reject = true;
                } else if (m >= 14) {
                    p = flagged(p);
                } else {
                    // A slight smear a photographer may still keep, with or without a note.
                    p.label.keep = p.label.review = p.label.reject = true;
                }
                fault(p);
            }

            for (double d : soft     ? std::vector<double>{}
                            : subset ? std::vector<double>{3.5, 16}
                                     : std::vector<double>{2, 3.5, 6, 10, 13, 16}) {
                const bool strong = d >= 10;
                Plan p =
                    variant(strong ? FaultKind::blur_strong : FaultKind::blur_mild, fmt::format("defocus {} px", d));
                p.defocus_px = d;
                p.label.ladder = "blur";
                if (strong) {
                    p.label.reject = true;
                } else if (d >= 3.5) {
                    p = flagged(p);
                } else {
                    p.label.keep = p.label.review = p.label.reject = true;
                }
                fault(p);
            }

            // Exposure: a scene of the whole set has either the slight steps (1 EV either way)
            // or the large ones (3 EV under, near-black with lights, 4 EV over), by turns.
            const bool slight_steps = !subset && group % 2 == 1;
            const bool large_steps = subset || group % 2 == 0;
            if (slight_steps)
                for (double ev : {-1.0, 1.0}) {
                    Plan p = keep(variant(FaultKind::exposure, fmt::format("{:+} EV", ev)));
                    p.ev = ev;
                    p.label.review = true;
                    fault(p);
                }
            if (large_steps) {
                Plan p = flagged(variant(FaultKind::exposure, "-3 EV"));
                p.ev = -3;
                p.label.keep_with = {Reason::face_dark};
                fault(p);
            }
            if (large_steps) {
                Plan p = flagged(variant(FaultKind::dark, "-7 EV with lights"));
                p.ev = -7;
                p.lights = true;
                fault(p);
            }
            if (large_steps && !subset) {
                Plan p = flagged(variant(FaultKind::bright, "+4 EV"));
                p.ev = 4;
                p.label.keep_with = {Reason::blown};
                fault(p);
            }
            // Bursts 0.2 s apart: of five frames, the second a blink and the fourth shaken (for
            // another seed, other members); the whole set adds one of four frames (a blink and
            // a shaken one) and one of three (a blink).
            for (int length : subset ? std::vector<int>{5} : std::vector<int>{5, 4, 3}) {
                ++burst_no;
                const int blink = int((1 + seed + group + std::uint32_t(5 - length)) % std::uint32_t(length));
                const int shaken = length > 3 ? int((blink + 2 + seed % 2) % std::uint32_t(length)) : -1;
                const bool first = length == 5;
                clock += 30;
                for (int f = 0; f < length; ++f) {
                    Plan p = variant(FaultKind::burst, fmt::format("burst frame {}", f + 1));
                    p.shift = f * 3;
                    p.seconds = clock + 0.2 * f;
                    p.label.burst = burst_no;
                    const bool blinks = f == (seed == 0 && first ? 1 : blink);
                    p = burst_member(p, blinks, f == (seed == 0 && first ? 3 : shaken));
                    if (blinks && !subset) lidded(p, kLidStyles[(group + seed + 2 + burst_no) % kLidStyles.size()]);
                    add(p, raw);
                }
                clock += 30;
            }
        }
    }
    // Every person in sharp portraits of scenes of their own, with no other frame to be
    // compared with: a face that shows little fine detail is not a blurred one, so such a
    // frame is kept, soft-faced people's too. The whole set has two a person, at the least
    // and the most enlargement of their scenes.
    // The subset has two such portraits of one soft-faced person: a face of one person in more
    // than one frame, none of them blurred.
    std::vector<std::pair<std::size_t, double>> portraits;
    if (subset)
        portraits.assign(2, {1, kPeople[1].face_px.front()});
    else
        for (std::size_t person = 0; person < kPeople.size(); ++person) {
            const auto k = enlargements(person, sources[person], seed);
            for (double e : {k.front(), k.back()}) portraits.push_back({person, e * source_face_px(sources[person])});
        }
    for (const auto& [person, px] : portraits) {
        ++group;
        clock += 600;
        Plan p;
        p.person = person;
        p.face_px = subset ? px * (1.0 + 0.07 * double(seed % 4)) : px;
        p.seed = group + 1000 * seed;
        p.label.kind = FaultKind::clean;
        p.label.variant = "isolated portrait";
        p.label.keep = true;
        add(p, false);
    }
    // Heads as people hold them, each person in a scene of its own: upright, tilted 15-30
    // degrees one way and the other, a hand beside the face, a hand over part of it with the
    // head tilted, at face sizes from the small-face pass's up to the whole frame's; the
    // three-quarter view also in an isolated portrait, and as the main subject of a burst,
    // tilted with a hand at the face. Every such frame is one to keep.
    if (!subset) {
        const std::array<double, 3> pose_px{380, 560, 760};
        for (std::size_t person = 0; person < people_count(); ++person) {
            ++group;
            clock += 600;
            Plan base;
            base.person = person;
            base.seed = group + 1000 * seed;
            base.label.kind = FaultKind::clean;
            const double tilt = 15 + double((group * 7 + seed * 11) % 16);
            const int side = (group + seed) % 2 == 0 ? 1 : -1;
            struct Pose {
                double roll;
                int hand;
                const char* name;
            };
            const std::array<Pose, 5> poses{{{0, -1, "upright"},
                                             {tilt, -1, "tilted"},
                                             {-(45 - tilt), -1, "tilted"},
                                             {0, 0, "hand beside the face"},
                                             {-side * tilt / 1.5, 1, "hand over the cheek, tilted"}}};
            for (std::size_t k = 0; k < poses.size(); ++k) {
                Plan p = base;
                p.face_px = pose_px[(k + person + seed) % pose_px.size()];
                p.roll = poses[k].roll;
                p.hand = poses[k].hand;
                p.hand_side = side;
                p.label.variant =
                    p.roll == 0 ? std::string(poses[k].name) : fmt::format("{} {:+.0f} deg", poses[k].name, p.roll);
                add(keep(p), false);
            }
        }
        const std::size_t three_quarter = kPeople.size();
        {
            ++group;
            clock += 600;
            Plan p;
            p.person = three_quarter;
            p.face_px = kPosePeople[0].face_px.front();
            p.seed = group + 1000 * seed;
            p.label.kind = FaultKind::clean;
            p.label.variant = "isolated portrait";
            p.label.keep = true;
            add(p, false);
        }
        ++group;
        ++burst_no;
        clock += 600;
        const int blink = int((2 + seed) % 5);
        const int shaken = int((blink + 2 + seed % 2) % 5);
        const double tilt = (seed % 2 == 0 ? 1 : -1) * (18 + double(seed % 10));
        for (int f = 0; f < 5; ++f) {
            Plan p;
            p.person = three_quarter;
            p.face_px = 620 * (1.0 + 0.07 * double(seed % 4));
            p.seed = group + 1000 * seed;
            p.roll = tilt;
            p.hand = 0;
            p.hand_side = tilt > 0 ? 1 : -1;
            p.label.kind = FaultKind::burst;
            p.label.variant = fmt::format("tilted burst frame {}", f + 1);
            p.shift = f * 3;
            p.seconds = clock + 0.2 * f;
            p.label.burst = burst_no;
            p = burst_member(p, f == blink, f == shaken);
            add(p, false);
        }
        clock += 30;
    }
    // Frames without faces: horizons, a soft landscape, misfires and a dark frame with lights.
    clock += 600;
    for (double tilt : subset ? std::vector<double>{3} : std::vector<double>{2, 3, 4, 5, 6}) {
        Plan p;
        p.seed = 100 + std::uint32_t(tilt) + 1000 * seed;
        p.tilt = tilt;
        p.label.kind = FaultKind::horizon;
        p.label.variant = fmt::format("tilt {} deg", tilt);
        p.label.tilt_degrees = tilt;
        p.label.keep = true;
        p.label.keep_with = {};
        clock += 600;
        add(p, true);
    }
    clock += 600;
    {
        Plan p;
        p.seed = 200 + 1000 * seed;
        p.label.kind = FaultKind::clean;
        p.label.variant = "landscape";
        p.label.keep = true;
        add(p, false);
        Plan soft = p;
        soft.defocus_px = 16;
        soft.label.kind = FaultKind::blur_strong;
        soft.label.variant = "landscape defocus 16 px";
        soft.label.keep = false;
        soft.label.review = soft.label.reject = true;
        soft.label.keep_with = {Reason::soft_frame};
        add(soft, false);
    }
    clock += 600;
    for (double ev : {-7.5, -9.0}) {
        Plan p;
        p.seed = 300 + std::uint32_t(-ev) + 1000 * seed;
        p.defocus_px = 40;
        p.ev = ev;
        p.label.kind = FaultKind::misfire;
        p.label.variant = fmt::format("misfire {} EV", ev);
        p.label.reject = true;
        clock += 600;
        add(p, false);
    }
    {
        Plan p;
        p.seed = 310 + 1000 * seed;
        p.ev = -7;
        p.lights = true;
        p.label.kind = FaultKind::dark;
        p.label.variant = "no faces, -7 EV with lights";
        p.label.review = p.label.reject = true;
        clock += 600;
        add(p, false);
    }
    // Robustness: every person's open and closed eyes rendered other ways, each frame a scene
    // of its own, so that an eye's state is read the same whatever the rendering. The subset:
    // one person, the renderings that moved an eye's reading most.
    struct Rendering {
        const char* name;
        double scale = 1;  // of the person's first scene's face
        double soften = 0, noise = 0, ev = 0, roll = 0;
        std::array<double, 3> cast{1, 1, 1};
        int quality = 90;
        bool flip = false, glasses = false;
        std::uint32_t iso = 200;
    };
    const std::vector<Rendering> renderings =
        subset ? std::vector<Rendering>{{.name = "half size", .scale = 0.5},
                                        {.name = "JPEG q50", .quality = 50},
                                        {.name = "glasses", .glasses = true},
                                        {.name = "roll 30 deg", .roll = 30}}
               : std::vector<Rendering>{{.name = "half size", .scale = 0.5},
                                        {.name = "twice the size", .scale = 2},
                                        {.name = "five times the photo", .scale = 0},
                                        {.name = "soft 0.8 px", .soften = 0.8},
                                        {.name = "soft 1.5 px", .soften = 1.5},
                                        {.name = "JPEG q50", .quality = 50},
                                        {.name = "JPEG q70", .quality = 70},
                                        {.name = "noise", .noise = 8},
                                        {.name = "-1.5 EV", .ev = -1.5},
                                        {.name = "+1.5 EV", .ev = 1.5},
                                        {.name = "warm cast", .cast = {1.12, 1.0, 0.8}},
                                        {.name = "cool cast", .cast = {0.82, 0.95, 1.15}},
                                        {.name = "mirrored", .flip = true},
                                        {.name = "glasses", .glasses = true},
                                        {.name = "roll 30 deg", .roll = 30},
                                        {.name = "roll -30 deg", .roll = -30}};
    const std::size_t robust_people = subset ? 1 : people_count();
    // A person's face width in their first scene.
    const auto first_size = [&](std::size_t person) {
        if (person >= kPeople.size()) return kPosePeople[0].face_px.front();
        if (subset) return kPeople[0].face_px.front();
        return enlargements(person, sources[person], seed).front() * source_face_px(sources[person]);
    };
    const auto render = [&](const std::vector<Rendering>& list) {
        for (std::size_t person = 0; person < robust_people; ++person) {
            const double photo_px = source_face_px(sources[person]);
            const double first = first_size(person);
            for (const Rendering& r : list) {
                for (const bool closed : {false, true}) {
                    ++group;
                    clock += 600;
                    Plan p;
                    p.person = person;
                    p.face_px = r.scale > 0 ? std::max(200.0, first * r.scale) : 5 * photo_px;
                    p.seed = group + 1000 * seed;
                    p.soften = r.soften;
                    p.noise = r.noise;
                    p.iso = r.iso;
                    p.ev = r.ev;
                    p.roll = r.roll;
                    p.cast = r.cast;
                    p.quality = r.quality;
                    p.flip = r.flip;
                    p.glasses = r.glasses;
                    p.label.rendering = r.name;
                    p.label.variant = fmt::format("{}, {}", closed ? "closed" : "open", r.name);
                    if (closed) {
                        p.lid = 1;
                        p.label.kind = FaultKind::eyes_closed;
                        p.label.review = p.label.reject = true;
                    } else {
                        // Only the eyes' state is what these frames test: a rendering may soften or
                        // darken a face enough to be looked at.
                        p.label.kind = FaultKind::clean;
                        p.label.keep = p.label.review = true;
                    }
                    add(p, false);
                }
            }
        }
    };
    render(renderings);
    // Dark faces after them (added later: the frames above keep their names): at the exposure
    // the dark-face bound reads as dark, grain and little contrast over every eye; and a
    // darkened soft face, whose eyes show too little detail to be read without their lids.
    render({{.name = "-3 EV", .ev = -3}});
    render({{.name = "-2 EV, soft 1.5 px", .soften = 1.5, .ev = -2}});
    // Sharp faces taken at a high ISO: the sensor's noise grows with the square root of the
    // gain, here a uniform noise of 6 (ISO 800) and 12 grey levels (ISO 3200) over the grain
    // every frame has, and the EXIF says that ISO, so the rules' allowance for noise applies.
    if (!subset) {
        render({{.name = "ISO 800", .noise = 6, .iso = 800}});
        render({{.name = "ISO 3200", .noise = 12, .iso = 3200}});
    }
    // A check's scene of one person at their first size.
    const auto check_scene = [&](std::size_t person, const char* check) {
        ++group;
        Plan base;
        base.person = person;
        base.face_px = first_size(person);
        base.seed = group + 1000 * seed;
        base.label.check = check;
        return base;
    };
    // Blur under grain, on every person: the scenes above blur only the faces with much fine
    // detail, at the base ISO, while grain reads as steep edges to the eye sharpness, the more
    // so on a face of little fine detail. A strong defocus between two sharp frames at ISO 3200
    // (a reject against them), and one alone (a review at most), at the person's first size.
    if (!subset)
        for (std::size_t person = 0; person < people_count(); ++person) {
            Plan base = check_scene(person, "grain");
            base.noise = 12;
            base.iso = 3200;
            const auto sharp = [&] {
                Plan p = keep(base);
                p.label.kind = FaultKind::clean;
                p.label.variant = "sharp, ISO 3200";
                return p;
            };
            const auto blurred = [&](bool alone) {
                Plan p = base;
                p.defocus_px = 10;
                p.label.kind = FaultKind::blur_strong;
                p.label.variant = alone ? "defocus 10 px, ISO 3200, alone" : "defocus 10 px, ISO 3200";
                p.label.reject = true;
                p.label.review = alone;
                return p;
            };
            clock += 600;
            add(sharp(), false);
            add(blurred(false), false);
            add(sharp(), false);
            clock += 600;
            add(blurred(true), false);
        }
    // Blur in the dark, on every person: a strong defocus 3 EV under, where every face reads
    // dark and its eyes read their grain, between two sharp frames exposed right (a reject
    // against them), at ISO 200 and at ISO 800.
    if (!subset)
        for (const bool high_iso : {false, true})
            for (std::size_t person = 0; person < people_count(); ++person) {
                Plan base = check_scene(person, "dark");
                if (high_iso) {
                    base.noise = 6;
                    base.iso = 800;
                }
                const std::string iso = high_iso ? ", ISO 800" : "";
                Plan sharp = keep(base);
                sharp.label.kind = FaultKind::clean;
                sharp.label.variant = "sharp" + iso;
                Plan blurred = base;
                blurred.defocus_px = 10;
                blurred.ev = -3;
                blurred.label.kind = FaultKind::blur_strong;
                blurred.label.variant = "defocus 10 px, -3 EV" + iso;
                blurred.label.reject = true;
                clock += 600;
                add(sharp, false);
                add(blurred, false);
                add(sharp, false);
            }
    // Blur on a low-key face, on every person: every frame 2 EV under at ISO 800, so that the
    // person's face reads dark in each of them, its eyes read their grain and it has no lit
    // face to be read against; a strong defocus between two sharp frames (a reject against
    // them).
    if (!subset)
        for (std::size_t person = 0; person < people_count(); ++person) {
            Plan base = check_scene(person, "low-key");
            base.ev = -2;
            base.noise = 6;
            base.iso = 800;
            Plan sharp = keep(base);
            sharp.label.kind = FaultKind::clean;
            sharp.label.variant = "sharp, -2 EV, ISO 800";
            Plan blurred = base;
            blurred.defocus_px = 10;
            blurred.label.kind = FaultKind::blur_strong;
            blurred.label.variant = "defocus 10 px, -2 EV, ISO 800";
            blurred.label.reject = true;
            clock += 600;
            add(sharp, false);
            add(blurred, false);
            add(sharp, false);
        }
    // A burst under grain, on every person: at ISO 3200 the eye crop reads the grain as steep
    // edges, a smeared eye's as much as a sharp one's, while the blur takes the face's detail.
    // Frames 0.2 s apart: a mild motion first, then the untouched frame (the best), a mild
    // defocus and a moderate motion. On a face soft at full size a mild blur may go either way.
    if (!subset)
        for (std::size_t person = 0; person < people_count(); ++person) {
            Plan base = check_scene(person, "grain burst");
            base.noise = 12;
            base.iso = 3200;
            ++burst_no;
            clock += 600;
            const bool soft = soft_at(person, base.face_px);
            const auto member = [&](int f, const char* variant, double motion, double defocus) {
                Plan p = base;
                p.shift = f * 3;
                p.seconds = clock + 0.2 * f;
                p.label.burst = burst_no;
                p.label.variant = variant;
                p.motion_px = motion;
                p.defocus_px = defocus;
                if (motion == 0 && defocus == 0) {
                    p = keep(p);
                    p.label.kind = FaultKind::clean;
                    p.label.best_ok = true;
                } else {
                    p.label.kind = FaultKind::blur_mild;
                    p = flagged(p);
                    if (soft && motion < 30) p.label.keep = true;
                }
                add(p, false);
            };
            member(0, "motion 14 px, ISO 3200", 14, 0);
            member(1, "sharp, ISO 3200", 0, 0);
            member(2, "defocus 3.5 px, ISO 3200", 0, 3.5);
            member(3, "motion 30 px, ISO 3200", 30, 0);
        }
    return out;
}

}  // namespace

std::size_t people_count() { return kPeople.size() + kPosePeople.size(); }

std::expected<std::string, std::string> describe_people(std::uint32_t seed) {
    if (auto present = face_photos_present(); !present) return std::unexpected(present.error());
    if (const auto loaded = image_engine::vision::ensure_vision_loaded(); !loaded)
        return std::unexpected("vision: " + loaded.error());
    std::string out;
    for (std::size_t person = 0; person < kPeople.size(); ++person) {
        auto s = load_source(kPeople[person]);
        if (!s) return std::unexpected(s.error());
        std::string k;
        for (double e : enlargements(person, *s, seed))
            k += fmt::format(" {:.2f}x ({:.0f} px)", e, e * source_face_px(*s));
        out += fmt::format("  {}: face {:.0f} px in its photograph, scenes at{}\n", person_name(person),
                           source_face_px(*s), k);
    }
    return out;
}

std::string person_name(std::size_t person) {
    if (person >= people_count()) return "?";
    return fs::path(person_at(person).path).stem().string();
}

const char* fault_name(FaultKind kind) {
    static constexpr std::array<const char*, kFaultKinds> names{
        "clean", "eyes closed", "eyes lowered", "mild blur", "strong blur", "exposure",
        "dark",  "bright",      "misfire",      "horizon",   "burst"};
    return names[std::size_t(kind)];
}

std::expected<void, std::string> face_photos_present() {
    std::string missing;
    for (std::size_t i = 0; i < people_count(); ++i)
        if (const Person& p = person_at(i); !fs::exists(p.path))
            missing += std::string(missing.empty() ? "" : ", ") + p.path;
    if (!missing.empty()) return std::unexpected("missing face photographs (opencv-doc, python3-skimage): " + missing);
    return {};
}

std::expected<std::vector<LabelledFrame>, std::string> make_labelled_set(const fs::path& folder,
                                                                         const SetOptions& options) {
    if (auto present = face_photos_present(); !present) return std::unexpected(present.error());
    if (const auto loaded = image_engine::vision::ensure_vision_loaded(); !loaded)
        return std::unexpected("vision: " + loaded.error());
    std::vector<Source> sources;
    for (std::size_t i = 0; i < people_count(); ++i) {
        auto s = load_source(person_at(i));
        if (!s) return std::unexpected(s.error());
        sources.push_back(std::move(*s));
    }
    // The mirrored photographs after them, for the robustness renderings.
    for (std::size_t i = 0; i < people_count(); ++i) sources.push_back(mirrored(sources[i]));
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::vector<Plan> all = plans(sources, folder, options.subset, options.seed);
    std::atomic<std::size_t> next{0};
    {
        std::vector<std::jthread> pool;
        for (std::size_t k = 0; k < std::max<std::size_t>(options.threads, 1); ++k)
            pool.emplace_back([&] {
                for (std::size_t i; (i = next.fetch_add(1)) < all.size();) {
                    const auto& f = all[i].label.frame;
                    if (fs::exists(*f.jpeg) && (!f.raw || fs::exists(*f.raw))) continue;
                    write_frame(all[i], sources);
                }
            });
    }
    std::vector<LabelledFrame> out;
    for (const Plan& p : all) out.push_back(p.label);
    return out;
}

bool acceptable(const LabelledFrame& frame, const decide::Verdict& verdict) {
    switch (verdict.level) {
        case Level::reject: return frame.reject;
        case Level::review: return frame.review;
        case Level::keep:
            if (frame.keep) return true;
            return std::any_of(frame.keep_with.begin(), frame.keep_with.end(), [&](Reason r) {
                return std::find(verdict.reasons.begin(), verdict.reasons.end(), r) != verdict.reasons.end();
            });
    }
    return false;
}

}  // namespace folio_harbor::culling_engine::test
