// The eye-state model's data and its check on rendered eyes.
//
//   bench_eye_state landmarks OUT PHOTO...
//       the face box and the six points of each eye of the largest face in each photograph,
//       found by the vision backend as the program finds them (one JSON object a line), for
//       eye_state_render.py to draw lids on
//   bench_eye_state features LIST OUT [THREADS [CUTOUTS]]
//       measures each frame of LIST (eye_state_render.py's list.tsv) as the program does and
//       writes, for each eye of the face the list names, its labels and the eye-state features
//       of its levelled cut-out (TSV), for eye_state_train.py; with CUTOUTS, every cut-out
//       also as a PGM file in that folder
//   bench_eye_state table LIST [THREADS]
//       the robustness table: each frame measured and judged alone (balanced), closed eyes
//       flagged (review or reject) and open eyes read closed ("eyesClosed",
//       "eyesClosedContext"), per lid drawing, per rendering and per person, with the same
//       frames read without the eye-state model beside them, and each frame read wrong (with
//       EYE_STATE_MENDED set, also those only the model reads right)
//
//   bench_eye_state judge LIST [THREADS]
//       each frame's verdict on its face alone, with the eye-state model and without it
//   bench_eye_state cost LIST
//       the time an eye's state takes to read (features and model), on one thread
//
// The list's columns: path, person, state (open, lowered, closed), lid drawing, rendering,
// and the face's centre and width as fractions of the frame.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "culling_engine/calibration.hpp"
#include "culling_engine/decide.hpp"
#include "culling_engine/eye_state.hpp"
#include "culling_engine/measure.hpp"
#include "image_engine/vision/cull.hpp"
#include "image_engine/vision/provider.hpp"
#include "image_io/culling_image.hpp"
#include "image_io/decode.hpp"
#include "platform/fs/read.hpp"

namespace {

namespace ce = folio_harbor::culling_engine;
namespace vision = folio_harbor::image_engine::vision;
namespace cull = vision::cull;
using ce::decide::Level;
using ce::decide::Reason;
using ce::thresholds::Strictness;
using ce::thresholds::Thresholds;

struct Entry {
    std::string path, person, state, drawing, rendering;
    double cx = 0, cy = 0, w = 0;
};

std::vector<Entry> read_list(const std::string& file) {
    std::vector<Entry> out;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string cell; std::getline(ss, cell, '\t');) f.push_back(cell);
        if (f.size() < 8) continue;
        out.push_back({f[0], f[1], f[2], f[3], f[4], std::stod(f[5]), std::stod(f[6]), std::stod(f[7])});
    }
    return out;
}

// The face of the frame the entry names: the one whose box holds the named centre, the
// nearest on ties; none when no face is there.
std::optional<std::size_t> named_face(const ce::signals::FrameSignals& s, const Entry& e) {
    std::optional<std::size_t> best;
    double least = 1e9;
    for (std::size_t i = 0; i < s.faces.size(); ++i) {
        const auto& r = s.faces[i].rect;
        const double fx = r.x + r.width / 2, fy = r.y + r.height / 2;
        const double d = std::hypot(fx - e.cx, fy - e.cy);
        if (d < 0.5 * std::max(r.width, e.w) && d < least) {
            least = d;
            best = i;
        }
    }
    return best;
}

template <typename F>
void on_threads(std::size_t n, std::size_t threads, const F& job) {
    std::atomic<std::size_t> next{0};
    std::vector<std::jthread> pool;
    for (std::size_t k = 0; k < std::max<std::size_t>(threads, 1); ++k)
        pool.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < n;) job(i);
        });
}

int landmarks(const std::string& out_file, const std::vector<std::string>& photos) {
    auto backend = vision::ensure_vision_loaded();
    if (!backend) {
        fmt::print(stderr, "no vision backend: {}\n", backend.error());
        return 1;
    }
    std::ofstream out(out_file);
    for (const std::string& photo : photos) {
        auto bytes = folio_harbor::platform::fs::read_file(photo, {.cap = 64u << 20});
        if (!bytes) continue;
        const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
        auto native = folio_harbor::image_io::decode_native(file);
        if (!native || native->image.layout != folio_harbor::color::PixelLayout::Rgba8) continue;
        const std::size_t w = native->image.width, h = native->image.height;
        std::vector<std::uint8_t> rgb(w * h * 3);
        for (std::size_t i = 0; i < w * h; ++i)
            for (int c = 0; c < 3; ++c) rgb[i * 3 + std::size_t(c)] = native->image.bytes[i * 4 + std::size_t(c)];
        const auto image =
            folio_harbor::image_io::CgImage::from_rgba({std::uint32_t(w), std::uint32_t(h), native->image.bytes});
        if (!image) continue;
        const auto found = cull::preview(*image, 1, 6, false);
        if (!found || found->faces.empty()) {
            fmt::print(stderr, "{}: no face\n", photo);
            continue;
        }
        const auto& r = found->faces.front().rect;
        const vision::RgbView view{rgb.data(), w, h, w * 3};
        const auto near = (*backend)->closeup(view, {r.x, r.y, r.width, r.height}, false);
        if (!near || near->faces.empty() || near->faces[0].left_eye.size() < 6 || near->faces[0].right_eye.size() < 6) {
            fmt::print(stderr, "{}: no eyes\n", photo);
            continue;
        }
        const auto points = [](const std::vector<vision::BackendPoint>& p) {
            std::string s;
            for (const auto& q : p) s += fmt::format("{}[{:.2f},{:.2f}]", s.empty() ? "" : ",", q.x, q.y);
            return s;
        };
        out << fmt::format(
            "{{\"photo\":\"{}\",\"width\":{},\"height\":{},\"face\":[{:.5f},{:.5f},{:.5f},{:.5f}],\"left\":[{}],"
            "\"right\":[{}]}}\n",
            photo, w, h, r.x, r.y, r.width, r.height, points(near->faces[0].left_eye),
            points(near->faces[0].right_eye));
    }
    return 0;
}

// A grey cut-out as a binary PGM file.
void write_pgm(const std::string& path, const folio_harbor::image_io::GrayBitmap& g) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << g.width << " " << g.height << "\n255\n";
    for (std::size_t y = 0; y < g.height; ++y)
        out.write(reinterpret_cast<const char*>(&g.pixels[y * g.bytes_per_row]), std::streamsize(g.width));
}

int features(const std::string& list, const std::string& out_file, std::size_t threads, const std::string& cutouts) {
    const auto entries = read_list(list);
    const Thresholds t = Thresholds::make(Strictness::balanced, ce::thresholds::kDefaultSeriesDist);
    std::mutex lock;
    std::ofstream out(out_file);
    std::atomic<int> missed{0};
    on_threads(entries.size(), threads, [&](std::size_t i) {
        const Entry& e = entries[i];
        std::vector<std::pair<std::pair<std::size_t, bool>, std::array<float, ce::eye_state::kFeatures>>> eyes;
        const auto s = ce::measure_frame_unmapped(
            {.name = e.path, .jpeg = e.path}, t, [&](std::size_t face, bool left, const auto& cut) {
                if (const auto f = ce::eye_state::features(ce::pixels::GrayPlane::of(cut)))
                    eyes.push_back({{face, left}, *f});
                if (!cutouts.empty())
                    write_pgm(fmt::format("{}/{}-{}-{}.pgm", cutouts, std::filesystem::path(e.path).stem().string(),
                                          face, left ? "left" : "right"),
                              cut);
            });
        const auto face = named_face(s, e);
        std::string text;
        for (const auto& [at, f] : eyes) {
            if (!face || at.first != *face) continue;
            text += fmt::format("{}\t{}\t{}\t{}\t{}\t{}", e.path, e.person, e.state, e.drawing, e.rendering,
                                at.second ? "left" : "right");
            for (const float v : f) text += fmt::format("\t{:.4g}", v);
            text += '\n';
        }
        if (text.empty()) ++missed;
        const std::lock_guard hold(lock);
        out << text;
    });
    fmt::print("{} frames, {} without a read eye of the named face\n", entries.size(), missed.load());
    return 0;
}

// The same signals with the eye-state model's reading taken out: the outline and cues alone.
ce::signals::FrameSignals without_model(ce::signals::FrameSignals s) {
    for (auto& face : s.faces)
        for (auto* cues : {&face.eye_left_cues, &face.eye_right_cues})
            if (*cues) (*cues)->state_open = (*cues)->state_lowered = (*cues)->state_closed = std::nullopt;
    return s;
}

// A frame's named face judged alone (balanced): whether it is flagged and whether it is read
// closed; none when the face was not found.
struct Judged {
    bool flagged = false, read_closed = false;
};
std::optional<Judged> judged_alone(ce::signals::FrameSignals s, const Entry& e, const Thresholds& t) {
    const auto face = named_face(s, e);
    if (!face) return std::nullopt;
    const ce::signals::FaceSignals kept = s.faces[*face];
    s.faces = {kept};
    const auto v = ce::decide::decide(std::vector{s}, t);
    const auto has = [&](Reason r) {
        return std::find(v[0].reasons.begin(), v[0].reasons.end(), r) != v[0].reasons.end();
    };
    return Judged{v[0].level != Level::keep, has(Reason::eyes_closed) || has(Reason::eyes_closed_context)};
}

int table(const std::string& list, std::size_t threads) {
    const auto entries = read_list(list);
    const Thresholds t = Thresholds::make(Strictness::balanced, ce::thresholds::kDefaultSeriesDist);
    struct Counts {
        int open = 0, open_closed = 0, lowered = 0, lowered_flagged = 0, closed = 0, closed_flagged = 0;
    };
    struct Row {
        Counts with, without;  // with the eye-state model, and with the outline and cues alone
        int unfound = 0;
    };
    std::map<std::string, Row> drawings, renderings, people;
    Row all;
    std::mutex lock;
    std::vector<std::string> misread, mended;
    on_threads(entries.size(), threads, [&](std::size_t i) {
        const Entry& e = entries[i];
        const auto measured = ce::measure_frame_unmapped({.name = e.path, .jpeg = e.path}, t);
        const auto plain = without_model(measured);
        const auto with = judged_alone(ce::calibration::mapped(measured), e, t);
        const auto without = judged_alone(ce::calibration::mapped(plain), e, t);
        const std::lock_guard hold(lock);
        // Each frame read wrong, with the model or without it, with what the model read of each eye.
        const auto wrong = [&](const std::optional<Judged>& j) {
            return j && ((e.state == "open" && j->read_closed) || (e.state != "open" && !j->flagged));
        };
        if (wrong(with) || wrong(without)) {
            std::string read;
            if (const auto face = named_face(measured, e))
                for (const auto& cues : {measured.faces[*face].eye_left_cues, measured.faces[*face].eye_right_cues})
                    if (cues && cues->state_open)
                        read += fmt::format(" {:.2f}/{:.2f}/{:.2f}", *cues->state_open, *cues->state_lowered,
                                            *cues->state_closed);
            (wrong(with) ? misread : mended)
                .push_back(fmt::format("  {} ({}, {}, {}, {}): model open/lowered/closed{}", e.path, e.person, e.state,
                                       e.drawing, e.rendering, read));
        }
        std::vector<std::string> tags;
        for (std::size_t at = 0; at <= e.rendering.size();) {
            const std::size_t end = std::min(e.rendering.find(',', at), e.rendering.size());
            std::string tag = e.rendering.substr(at, end - at);
            if (tag.starts_with("eyes of ")) tag = "eyes of another";
            tags.push_back(tag);
            at = end + 1;
        }
        std::vector<Row*> rows{&drawings[e.drawing], &people[e.person], &all};
        for (const auto& tag : tags) rows.push_back(&renderings[tag]);
        for (Row* row : rows) {
            row->unfound += !with;
            for (auto [c, j] : {std::pair{&row->with, with}, std::pair{&row->without, without}}) {
                const bool flagged = j && j->flagged, read_closed = j && j->read_closed;
                if (e.state == "open") {
                    ++c->open;
                    c->open_closed += read_closed;
                } else if (e.state == "lowered") {
                    ++c->lowered;
                    c->lowered_flagged += flagged;
                } else {
                    ++c->closed;
                    c->closed_flagged += flagged;
                }
            }
        }
    });
    const auto pct = [](int a, int b) {
        return b == 0 ? std::string("    - ") : fmt::format("{:5.1f}%", 100.0 * a / b);
    };
    const auto counts = [&](const Counts& c) {
        return fmt::format(
            "closed flagged {} ({:3}/{:3})  open read closed {} ({:3}/{:3})  lowered flagged {} ({:3}/{:3})",
            pct(c.closed_flagged, c.closed), c.closed_flagged, c.closed, pct(c.open_closed, c.open), c.open_closed,
            c.open, pct(c.lowered_flagged, c.lowered), c.lowered_flagged, c.lowered);
    };
    const auto line = [&](const std::string& name, const Row& r) {
        fmt::print("  {:22} {}{}\n  {:22} {}\n", name, counts(r.with),
                   r.unfound ? fmt::format("  (no face {})", r.unfound) : "", "  outline and cues alone",
                   counts(r.without));
    };
    fmt::print(
        "eye robustness table (balanced, each frame's face judged alone), {} frames; below each row the same "
        "frames read without the eye-state model\n",
        entries.size());
    line("all", all);
    fmt::print(" per lid drawing\n");
    for (const auto& [k, r] : drawings) line(k, r);
    fmt::print(" per rendering (a frame counts under each of its renderings)\n");
    for (const auto& [k, r] : renderings) line(k, r);
    fmt::print(" per person\n");
    double worst = 0;
    for (const auto& [k, r] : people) {
        line(k, r);
        if (r.with.open > 0) worst = std::max(worst, 100.0 * r.with.open_closed / r.with.open);
    }
    std::sort(misread.begin(), misread.end());
    std::sort(mended.begin(), mended.end());
    fmt::print("read wrong (open read closed, closed or lowered kept):\n{}\n", fmt::join(misread, "\n"));
    if (std::getenv("EYE_STATE_MENDED"))
        fmt::print("read right only with the eye-state model:\n{}\n", fmt::join(mended, "\n"));
    const double closed_share = all.with.closed == 0 ? 100.0 : 100.0 * all.with.closed_flagged / all.with.closed;
    fmt::print(
        "targets: closed eyes flagged {:.1f}% (>= 85%): {}; open eyes read closed, worst person {:.1f}% "
        "(<= 2%): {}\n",
        closed_share, closed_share >= 85 ? "met" : "MISSED", worst, worst <= 2 ? "met" : "MISSED");
    return 0;
}

// Each frame's verdict on its named face alone (balanced), with the eye-state model and without it.
int judge(const std::string& list, std::size_t threads) {
    const auto entries = read_list(list);
    const Thresholds t = Thresholds::make(Strictness::balanced, ce::thresholds::kDefaultSeriesDist);
    std::vector<std::string> lines(entries.size());
    const auto verdict = [&](ce::signals::FrameSignals s, const Entry& e) -> std::string {
        const auto face = named_face(s, e);
        if (!face) return "no face";
        s.faces = {s.faces[*face]};
        const auto v = ce::decide::decide(std::vector{s}, t);
        const auto& f = s.faces[0];
        std::vector<std::string> reasons{
            fmt::format("detail {:.3f} reblur {:.3f}", f.detail.value_or(-1), f.eye_reblur.value_or(-1))};
        for (const Reason r : v[0].reasons)
            reasons.emplace_back(ce::decide::json_enum(folio_harbor::json::Tag<Reason>{}).to_name(r));
        const char* level = v[0].level == Level::keep ? "keep" : v[0].level == Level::review ? "review" : "reject";
        // The model's reading of each eye (open/lowered/closed), for a misread frame's cause.
        const auto model = [](const std::optional<ce::signals::EyeCues>& c) {
            if (!c || !c->state_open) return std::string("-");
            return fmt::format("{:.2f}/{:.2f}/{:.2f}", *c->state_open, c->state_lowered.value_or(0),
                               c->state_closed.value_or(0));
        };
        return fmt::format("{} {} (face detail {:.3f}, eye re-blur {:.3f}, model {} {})", level,
                           fmt::join(reasons, ","), f.detail.value_or(-1), f.eye_reblur.value_or(-1),
                           model(f.eye_left_cues), model(f.eye_right_cues));
    };
    on_threads(entries.size(), threads, [&](std::size_t i) {
        const Entry& e = entries[i];
        const auto measured = ce::measure_frame_unmapped({.name = e.path, .jpeg = e.path}, t);
        const auto plain = without_model(measured);
        lines[i] =
            fmt::format("{}\t{}\t{}\t{}\twith: {}\twithout: {}", e.path, e.state, e.drawing, e.rendering,
                        verdict(ce::calibration::mapped(measured), e), verdict(ce::calibration::mapped(plain), e));
    });
    fmt::print("{}\n", fmt::join(lines, "\n"));
    return 0;
}

// What reading an eye's state costs: eye_state::read over the eye cut-outs of the first frames
// of LIST, many times over, on one thread.
int cost(const std::string& list) {
    const auto entries = read_list(list);
    const Thresholds t = Thresholds::make(Strictness::balanced, ce::thresholds::kDefaultSeriesDist);
    std::vector<folio_harbor::image_io::GrayBitmap> cuts;
    for (std::size_t i = 0; i < entries.size() && cuts.size() < 100; ++i)
        (void)ce::measure_frame_unmapped({.name = entries[i].path, .jpeg = entries[i].path}, t,
                                         [&](std::size_t, bool, const auto& cut) { cuts.push_back(cut); });
    if (cuts.empty()) return 1;
    const auto start = std::chrono::steady_clock::now();
    double sink = 0;
    std::size_t reads = 0;
    for (int round = 0; round < 200; ++round)
        for (const auto& cut : cuts) {
            if (const auto s = ce::eye_state::read(ce::pixels::GrayPlane::of(cut))) sink += s->closed;
            ++reads;
        }
    const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    fmt::print("eye state: {:.1f} us an eye ({} reads of {} cut-outs; {:.1f} us a face of two eyes){}\n",
               us / double(reads), reads, cuts.size(), 2 * us / double(reads), sink < 0 ? "!" : "");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const auto threads = [&](std::size_t at) { return args.size() > at ? std::size_t(std::stoul(args[at])) : 6; };
    if (args.size() >= 3 && args[0] == "landmarks")
        return landmarks(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
    if (args.size() >= 3 && args[0] == "features")
        return features(args[1], args[2], threads(3), args.size() > 4 ? args[4] : std::string());
    if (args.size() >= 2 && args[0] == "table") return table(args[1], threads(2));
    if (args.size() >= 2 && args[0] == "judge") return judge(args[1], threads(2));
    if (args.size() >= 2 && args[0] == "cost") return cost(args[1]);
    fmt::print(stderr,
               "usage: bench_eye_state landmarks OUT PHOTO... | features LIST OUT [THREADS] | table LIST [THREADS] | "
               "judge LIST [THREADS] | cost LIST\n");
    return 2;
}
