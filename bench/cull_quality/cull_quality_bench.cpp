// Culling quality benchmark.
//
//   bench_cull_quality [WORK_DIR [THREADS [--subset] [--entry] [--dump FILE] [--make SEED]]]
//
// Makes the labelled set (tests/culling_engine/support/labelled_set.hpp) in WORK_DIR (the
// system's temporary folder)/corvane-cull-quality-v11, reused while its files are there, and
// a second seed of it (other scenes, face sizes and positions, burst orders) in
// corvane-cull-quality-v11-seed1 that no mapping is fitted on. Measures both on THREADS (6)
// threads with the figures as the models give them (unmapped); --entry measures the first
// also through measure_frames, the entry the app's analysis uses, and counts the frames where
// it differs from the unmapped figures through the shipped knots. The shipped figures take
// the app's second look (look_again) over the measured frames; the fits see the first pass.
//
// For each preset it prints the share of acceptable verdicts per fault kind and overall, the
// best-of-series accuracy, the face recall (faces >= 300 px), the flagged and rejected frames
// of the blur and eye ladders, the horizon angles and the measuring time per frame, with the
// shipped knots. Then it fits the mappings (calibration_fit.hpp) on the labelled measures of
// seed 0, and on seed 0 without each person, and prints the figures three ways: fitted
// (seed 0 through its own fit), leave one person out (each person's frames of seed 0 judged
// with the mappings fitted without them) and seed 1 (through the fit on seed 0): per preset,
// per person and per class, and the targets with their outcome on each; then, apart from
// every figure and fit, the robustness renderings of the eyes and the checks of the measures
// (a strong blur under a high ISO's grain, on every person). --dump writes the
// measures per face of the first set (TSV), mapped and unmapped, and the mapped ones of the
// second to FILE.seed1. --subset makes and scores the small set the unit
// test uses, one seed only. --make SEED only makes (or checks) the set of that seed.
//
// Where the time goes (whole set, 467 frames a seed, 6 threads, on a machine loaded 25-35 on
// 15 cores): making the two seeds about 10 minutes, once (the folders are reused); measuring
// 0.7-1.3 s of thread time a frame, 2-5 minutes for a run on made sets (--entry adds a third
// measuring pass); the fits and the scorings under a second.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "culling_engine/calibration.hpp"
#include "culling_engine/calibration_fit.hpp"
#include "culling_engine/decide.hpp"
#include "culling_engine/measure.hpp"
#include "culling_engine/support/labelled_set.hpp"
#include "image_engine/vision/horizon.hpp"

namespace {

namespace fs = std::filesystem;
namespace ce = folio_harbor::culling_engine;
using ce::decide::Level;
using ce::test::FaultKind;
using ce::test::LabelledFrame;
using ce::thresholds::Strictness;
using ce::thresholds::Thresholds;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Figures {
    std::array<std::pair<int, int>, ce::test::kFaultKinds> kinds{};  // acceptable, all
    int ok = 0, all = 0;
    int bursts_right = 0, bursts = 0;
    int faces_found = 0, faces = 0;
    int clean_demoted = 0, clean = 0;
    // Every untouched frame, soft faces' included (whose labels also allow a review).
    int untouched_demoted = 0, untouched = 0;
    std::map<std::string, std::pair<int, int>> ladders;  // flagged, rejected
    std::map<std::string, int> ladder_frames;
    int closed_flagged = 0, closed = 0, mild_flagged = 0, mild = 0, strong_rejected = 0, strong = 0;
};

double share(int a, int b) { return b == 0 ? 0 : 100.0 * a / b; }

bool inside(const folio_harbor::image_engine::analysis::NormRect& label,
            const folio_harbor::image_engine::analysis::NormRect& found) {
    const double cx = found.x + found.width / 2, cy = found.y + found.height / 2;
    const double mx = label.width * 0.25, my = label.height * 0.25;
    return cx >= label.x - mx && cx <= label.x + label.width + mx && cy >= label.y - my &&
           cy <= label.y + label.height + my;
}

// The figures of the frames `counted` takes (all without it), from the verdicts on the
// whole set (a frame is judged beside its scene, whoever is in the others).
Figures figures(const std::vector<LabelledFrame>& set, const std::vector<ce::signals::FrameSignals>& signals,
                const Thresholds& t, const std::function<bool(const LabelledFrame&)>& counted = {}) {
    Figures f;
    const auto verdicts = ce::decide::decide(signals, t);
    std::map<std::uint32_t, std::vector<std::size_t>> bursts;
    for (std::size_t i = 0; i < set.size(); ++i) {
        const LabelledFrame& l = set[i];
        // The robustness renderings and the checks are scored apart (print_robustness, print_checks).
        if (l.rendering || l.check || (counted && !counted(l))) continue;
        const auto& v = verdicts[i];
        const bool ok = ce::test::acceptable(l, v);
        auto& k = f.kinds[std::size_t(l.kind)];
        k.first += ok;
        ++k.second;
        f.ok += ok;
        ++f.all;
        if (l.burst) bursts[*l.burst].push_back(i);
        for (const auto& face : l.faces) {
            ++f.faces;
            f.faces_found += std::any_of(signals[i].faces.begin(), signals[i].faces.end(),
                                         [&](const auto& s) { return inside(face, s.rect); });
        }
        const bool fault_free = l.keep && l.keep_with.empty() && !l.review && !l.reject;
        if (fault_free) {
            ++f.clean;
            f.clean_demoted += v.level != Level::keep;
        }
        if (l.kind == FaultKind::clean) {
            ++f.untouched;
            f.untouched_demoted += v.level != Level::keep;
        }
        if (l.ladder) {
            ++f.ladder_frames[*l.ladder];
            auto& row = f.ladders[*l.ladder];
            row.first += v.level != Level::keep;
            row.second += v.level == Level::reject;
        }
        if (l.kind == FaultKind::eyes_closed) {
            ++f.closed;
            f.closed_flagged += v.level != Level::keep;
        }
        if (l.kind == FaultKind::blur_mild && !l.keep) {
            ++f.mild;
            f.mild_flagged += v.level != Level::keep;
        }
        if (l.kind == FaultKind::blur_strong && !l.review) {
            ++f.strong;
            f.strong_rejected += v.level == Level::reject;
        }
    }
    for (const auto& [id, members] : bursts) {
        ++f.bursts;
        int best = 0;
        bool right = true;
        for (std::size_t i : members)
            if (verdicts[i].series_best) {
                ++best;
                right = right && set[i].best_ok;
            }
        f.bursts_right += best == 1 && right;
    }
    return f;
}

void print_figures(const char* preset, const char* mapping, const Figures& f) {
    std::string kinds;
    for (std::size_t k = 0; k < ce::test::kFaultKinds; ++k)
        if (f.kinds[k].second > 0)
            kinds += fmt::format("  {} {:.0f}% ({}/{})", ce::test::fault_name(FaultKind(k)),
                                 share(f.kinds[k].first, f.kinds[k].second), f.kinds[k].first, f.kinds[k].second);
    std::string ladders;
    for (const auto& [name, row] : f.ladders)
        ladders += fmt::format("  {} ladder: {} flagged, {} rejected", name, row.first, row.second);
    fmt::print("{:8} {:8} acceptable {:5.1f}% ({}/{})  best of series {:5.1f}% ({}/{})  face recall {:5.1f}% ({}/{})\n",
               preset, mapping, share(f.ok, f.all), f.ok, f.all, share(f.bursts_right, f.bursts), f.bursts_right,
               f.bursts, share(f.faces_found, f.faces), f.faces_found, f.faces);
    fmt::print("                 {}\n                {}\n", kinds, ladders);
}

std::vector<ce::signals::FrameSignals> measured(const std::vector<LabelledFrame>& set, const Thresholds& t,
                                                std::size_t threads, bool mapped, double& ms_per_frame) {
    std::vector<ce::signals::CullFrame> frames;
    for (const auto& l : set) frames.push_back(l.frame);
    const auto start = Clock::now();
    std::vector<ce::signals::FrameSignals> out;
    if (mapped) {
        const std::atomic<bool> cancel{false};
        auto all = ce::measure_frames(frames, t, threads, cancel, {}, {});
        if (all) out = std::move(*all);
    } else {
        out.resize(frames.size());
        std::atomic<std::size_t> next{0};
        std::vector<std::jthread> pool;
        for (std::size_t k = 0; k < threads; ++k)
            pool.emplace_back([&] {
                for (std::size_t i; (i = next.fetch_add(1)) < frames.size();)
                    out[i] = ce::measure_frame_unmapped(frames[i], t);
            });
    }
    // Thread time per frame: wall time times the threads over the frames.
    ms_per_frame = ms_since(start) * double(threads) / double(std::max<std::size_t>(frames.size(), 1));
    return out;
}

void dump(const fs::path& file, const std::vector<LabelledFrame>& set, const std::vector<ce::signals::FrameSignals>& a,
          const std::vector<ce::signals::FrameSignals>& b) {
    std::ofstream out(file);
    out << "frame\tkind\tvariant\tmapping\tluma_mean\tluma_range\tblown\tsharpest_tile\tface\twidth_px\teye_left\teye_"
           "right\teye_left_preview\teye_right_preview\teye_sharp\teye_contrast\tdetail\tluma\tquality\tyaw\tlid\t"
           "lid_style\tcues_left\tcues_right\treblur\tperson\tembedding\tblur\n";
    const auto opt = [](const std::optional<double>& v) { return v ? fmt::format("{:.5g}", *v) : std::string("-"); };
    // iris,sclera,upright edges,lid,detector
    const auto cues = [&](const std::optional<ce::signals::EyeCues>& c) {
        if (!c) return std::string("-");
        return fmt::format("{},{},{},{},{}", opt(c->iris), opt(c->sclera), opt(c->upright_edges), opt(c->lid),
                           c->detector ? (*c->detector ? "1" : "0") : "-");
    };
    for (int m = 0; m < 2; ++m) {
        const auto& signals = m == 0 ? a : b;
        for (std::size_t i = 0; i < set.size() && i < signals.size(); ++i) {
            const auto& s = signals[i];
            const std::string head =
                fmt::format("{}\t{}\t{}\t{}\t{:.4g}\t{}\t{:.4g}\t{}", set[i].frame.name,
                            ce::test::fault_name(set[i].kind), set[i].variant, m == 0 ? "mapped" : "unmapped",
                            s.luma_mean, opt(s.luma_range), s.blown, opt(s.sharpest_tile));
            if (s.faces.empty()) out << head << "\t-\n";
            for (std::size_t k = 0; k < s.faces.size(); ++k) {
                const auto& f = s.faces[k];
                out << head << '\t' << k << '\t' << f.width_px << '\t' << opt(f.eye_left) << '\t' << opt(f.eye_right)
                    << '\t' << opt(f.eye_left_preview) << '\t' << opt(f.eye_right_preview) << '\t' << opt(f.eye_sharp)
                    << '\t' << opt(f.eye_contrast) << '\t' << opt(f.detail) << '\t' << opt(f.luma) << '\t'
                    << opt(f.quality) << '\t' << opt(f.yaw) << '\t' << opt(f.lid_brightness) << '\t'
                    << set[i].lid_style.value_or("-") << '\t' << cues(f.eye_left_cues) << '\t' << cues(f.eye_right_cues)
                    << '\t' << opt(f.eye_reblur) << '\t'
                    << (set[i].person ? ce::test::person_name(*set[i].person) : std::string("-")) << '\t'
                    << (f.embedding ? fmt::format("{:.5g}", fmt::join(*f.embedding, ",")) : std::string("-")) << '\t'
                    << opt(f.eye_blur) << '\n';
            }
        }
    }
}

namespace cal = ce::calibration;

// The figures of two disjoint parts of a set, together.
Figures& operator+=(Figures& a, const Figures& b) {
    for (std::size_t k = 0; k < a.kinds.size(); ++k) {
        a.kinds[k].first += b.kinds[k].first;
        a.kinds[k].second += b.kinds[k].second;
    }
    a.ok += b.ok, a.all += b.all, a.bursts_right += b.bursts_right, a.bursts += b.bursts;
    a.faces_found += b.faces_found, a.faces += b.faces, a.clean_demoted += b.clean_demoted, a.clean += b.clean;
    a.untouched_demoted += b.untouched_demoted, a.untouched += b.untouched;
    for (const auto& [name, n] : b.ladder_frames) a.ladder_frames[name] += n;
    for (const auto& [name, row] : b.ladders) {
        a.ladders[name].first += row.first;
        a.ladders[name].second += row.second;
    }
    a.closed_flagged += b.closed_flagged, a.closed += b.closed, a.mild_flagged += b.mild_flagged;
    a.mild += b.mild, a.strong_rejected += b.strong_rejected, a.strong += b.strong;
    return a;
}

// The labelled measures of the set's frames that `taken` takes, from their unmapped signals:
// the face that is the labelled one, by class.
cal::LabelledMeasures labelled_measures(const std::vector<LabelledFrame>& set,
                                        const std::vector<ce::signals::FrameSignals>& unmapped,
                                        const std::function<bool(const LabelledFrame&)>& taken) {
    cal::LabelledMeasures m;
    for (std::size_t i = 0; i < set.size() && i < unmapped.size(); ++i) {
        const LabelledFrame& l = set[i];
        // The robustness renderings check the fit and stay out of it: a closed eye on a head
        // rolled 30 degrees, whose landmarks read it wide open, would lift the closed knot to
        // 0.29 and read a third of the open eyes closed.
        if (!l.person || l.faces.empty() || l.rendering || l.check || !taken(l)) continue;
        const auto face = std::find_if(unmapped[i].faces.begin(), unmapped[i].faces.end(),
                                       [&](const auto& f) { return inside(l.faces.front(), f.rect); });
        if (face == unmapped[i].faces.end()) continue;
        // The close-up's openings, which every eye rule reads; the preview's without them.
        double opening = NAN;
        for (const auto& o : {face->eye_left, face->eye_right})
            if (o && std::isfinite(*o)) opening = std::isnan(opening) ? *o : std::max(opening, *o);
        if (std::isnan(opening))
            for (const auto& o : {face->eye_left_preview, face->eye_right_preview})
                if (o && std::isfinite(*o)) opening = std::isnan(opening) ? *o : std::max(opening, *o);
        const double lid = face->lid_brightness.value_or(NAN);
        const double sharp = face->eye_sharp && face->eye_contrast
                                 ? *face->eye_sharp / std::pow(std::max(*face->eye_contrast, 1.0), 2)
                                 : NAN;
        const double luma = face->luma.value_or(NAN);
        // Untouched frames of the scene and the burst's open, steady frames have open eyes.
        const bool sharp_frame = l.kind == FaultKind::clean && l.variant == "sharp";
        const bool open = sharp_frame || (l.kind == FaultKind::burst && l.best_ok);
        if (open) m.open.push_back(opening), m.open_lids.push_back(lid);
        // Closed lids the eyes' pixels do not already read closed: those the opening must.
        if (l.kind == FaultKind::eyes_closed && !cal::eyes_read_closed(*face)) m.closed.push_back(opening);
        if (l.kind == FaultKind::eyes_lowered) m.lowered_lids.push_back(lid);
        // The untouched faces of much fine detail (those a photographer would not look at).
        if (sharp_frame && !l.review) m.sharp.push_back(sharp);
        if (l.kind == FaultKind::blur_mild && !l.keep) m.mild_blur.push_back(sharp);
        if (l.kind == FaultKind::blur_strong) m.strong_blur.push_back(sharp);
        if (sharp_frame) m.lit.push_back(luma);
        if (l.kind == FaultKind::exposure && l.variant == "-3 EV") m.dark.push_back(luma);
        if (l.kind == FaultKind::exposure && l.variant == "-1 EV") m.under.push_back(luma);
    }
    return m;
}

std::vector<ce::signals::FrameSignals> mapped_with(const std::vector<ce::signals::FrameSignals>& unmapped,
                                                   const cal::Mappings& m) {
    std::vector<ce::signals::FrameSignals> out;
    out.reserve(unmapped.size());
    for (const auto& s : unmapped) out.push_back(cal::mapped(s, m));
    return out;
}

std::string knots_text(const std::vector<cal::Knot>& knots) {
    std::string out;
    for (const auto& [x, y] : knots) out += fmt::format("{}{{{:.4g}, {:.4g}}}", out.empty() ? "" : ", ", x, y);
    return "{" + out + "}";
}

// Whether two mappings agree to the four digits the knots are printed with.
bool same_knots(const cal::Mappings& a, const cal::Mappings& b) {
    const auto near = [](double x, double y) {
        return std::abs(x - y) <= 5e-4 * std::max({1.0, std::abs(x), std::abs(y)});
    };
    const auto same = [&](const std::vector<cal::Knot>& x, const std::vector<cal::Knot>& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!near(x[i].first, y[i].first) || !near(x[i].second, y[i].second)) return false;
        return true;
    };
    return same(a.opening, b.opening) && same(a.lid_kept, b.lid_kept) && near(a.lowered_opening, b.lowered_opening) &&
           same(a.sharpness, b.sharpness) && same(a.face_luma, b.face_luma);
}

void print_mappings(const char* what, const cal::Mappings& m) {
    fmt::print("{}:\n  opening {}\n  lid_kept {}\n  lowered_opening {:.4g}\n  sharpness {}\n  face_luma {}\n", what,
               knots_text(m.opening), knots_text(m.lid_kept), m.lowered_opening, knots_text(m.sharpness),
               knots_text(m.face_luma));
}

const char* preset_name(Strictness s) {
    return s == Strictness::strict ? "strict" : s == Strictness::balanced ? "balanced" : "lenient";
}

// The closed and lowered eyes per way of drawing the lid, each preset: flagged (review or
// reject) of all, and how the eyes were read (closed: "eyesClosed"/"eyesClosedContext",
// half: "eyesHalfClosed"); balanced also per person.
void print_lid_styles(const char* which, const std::vector<LabelledFrame>& set,
                      const std::vector<ce::signals::FrameSignals>& signals) {
    using ce::decide::Reason;
    struct Row {
        int closed = 0, closed_flagged = 0, closed_read_closed = 0;
        int lowered = 0, lowered_flagged = 0, lowered_read_half = 0, lowered_read_closed = 0;
    };
    fmt::print("lid drawings ({}): closed flagged, read closed; lowered flagged, read half/closed:\n", which);
    for (Strictness s : {Strictness::strict, Strictness::balanced, Strictness::lenient}) {
        const auto verdicts = ce::decide::decide(signals, Thresholds::make(s, ce::thresholds::kDefaultSeriesDist));
        std::map<std::string, Row> styles;
        std::map<std::pair<std::string, std::size_t>, Row> people;
        for (std::size_t i = 0; i < set.size(); ++i) {
            const LabelledFrame& l = set[i];
            if (!l.lid_style) continue;
            const auto& v = verdicts[i];
            const auto has = [&](Reason r) {
                return std::find(v.reasons.begin(), v.reasons.end(), r) != v.reasons.end();
            };
            const bool read_closed = has(Reason::eyes_closed) || has(Reason::eyes_closed_context);
            const bool lowered = l.kind == FaultKind::eyes_lowered;
            for (Row* row : {&styles[*l.lid_style], &people[{*l.lid_style, l.person.value_or(99)}]}) {
                if (lowered) {
                    ++row->lowered;
                    row->lowered_flagged += v.level != Level::keep;
                    row->lowered_read_half += has(Reason::eyes_half_closed);
                    row->lowered_read_closed += read_closed;
                } else {
                    ++row->closed;
                    row->closed_flagged += v.level != Level::keep;
                    row->closed_read_closed += read_closed;
                }
            }
        }
        const auto line = [](const Row& r) {
            return fmt::format("closed {}/{} ({} read closed), lowered {}/{} ({} half, {} closed)", r.closed_flagged,
                               r.closed, r.closed_read_closed, r.lowered_flagged, r.lowered, r.lowered_read_half,
                               r.lowered_read_closed);
        };
        for (const auto& [style, row] : styles) fmt::print("  {:8} {:10} {}\n", preset_name(s), style, line(row));
        if (s == Strictness::balanced)
            for (const auto& [key, row] : people)
                fmt::print("  {:8} {:10} {:16} {}\n", "", key.first, ce::test::person_name(key.second), line(row));
    }
}

// The checks of the measures (balanced, shipped knots): per check and frame kind, the verdicts
// a photographer accepts, then per person. Whether every one is acceptable.
bool print_checks(const char* which, const std::vector<LabelledFrame>& set,
                  const std::vector<ce::signals::FrameSignals>& signals) {
    const auto verdicts =
        ce::decide::decide(signals, Thresholds::make(Strictness::balanced, ce::thresholds::kDefaultSeriesDist));
    struct Row {
        int ok = 0, all = 0;
        std::array<int, 3> levels{};  // reject, review, keep
    };
    std::map<std::string, Row> variants;
    std::map<std::pair<std::size_t, std::string>, Row> people;
    Row every;
    // A check's bursts: the series' best is one of the members fit to be it.
    std::map<std::uint32_t, std::pair<int, bool>> bursts;  // best members, all of them fit
    for (std::size_t i = 0; i < set.size() && i < verdicts.size(); ++i) {
        const LabelledFrame& l = set[i];
        if (!l.check) continue;
        if (l.burst) {
            auto& [best, fit] = bursts.try_emplace(*l.burst, 0, true).first->second;
            if (verdicts[i].series_best) {
                ++best;
                fit = fit && l.best_ok;
            }
        }
        const std::string key = fmt::format("{}: {}", *l.check, l.variant);
        const bool ok = ce::test::acceptable(l, verdicts[i]);
        for (Row* row : {&variants[key], &people[{l.person.value_or(99), *l.check}], &every}) {
            row->ok += ok;
            ++row->all;
            ++row->levels[std::size_t(verdicts[i].level)];
        }
    }
    if (every.all == 0) return true;
    const auto line = [](const Row& r) {
        return fmt::format("acceptable {}/{} (reject {}, review {}, keep {})", r.ok, r.all, r.levels[0], r.levels[1],
                           r.levels[2]);
    };
    fmt::print("checks ({}, balanced): {}\n", which, line(every));
    for (const auto& [name, row] : variants) fmt::print("  {:34} {}\n", name, line(row));
    for (const auto& [key, row] : people)
        fmt::print("  {:34} {}\n", fmt::format("{}: {}", key.second, ce::test::person_name(key.first)), line(row));
    int right = 0;
    for (const auto& [id, b] : bursts) right += b.first == 1 && b.second;
    if (!bursts.empty()) fmt::print("  {:34} {}/{}\n", "best of series", right, bursts.size());
    return every.ok == every.all && right == int(bursts.size());
}

// The robustness renderings (balanced): per rendering, the open eyes read closed
// ("eyesClosed"/"eyesClosedContext") and the closed eyes flagged, over every person; then
// the same per person. Whether every open eye stays open and every closed one is flagged.
bool print_robustness(const char* which, const std::vector<LabelledFrame>& set,
                      const std::vector<ce::signals::FrameSignals>& signals) {
    using ce::decide::Reason;
    struct Row {
        int open = 0, open_read_closed = 0, closed = 0, closed_flagged = 0, open_blurred = 0;
        std::vector<double> open_sharp;  // the open faces' eye sharpness, as the rules read it
    };
    const auto verdicts =
        ce::decide::decide(signals, Thresholds::make(Strictness::balanced, ce::thresholds::kDefaultSeriesDist));
    std::map<std::string, Row> renderings;
    std::map<std::size_t, Row> people;
    Row all;
    for (std::size_t i = 0; i < set.size() && i < verdicts.size(); ++i) {
        const LabelledFrame& l = set[i];
        if (!l.rendering) continue;
        const auto& v = verdicts[i];
        const auto has = [&](Reason r) { return std::find(v.reasons.begin(), v.reasons.end(), r) != v.reasons.end(); };
        for (Row* row : {&renderings[*l.rendering], &people[l.person.value_or(99)], &all}) {
            if (l.kind == FaultKind::eyes_closed) {
                ++row->closed;
                row->closed_flagged += v.level != Level::keep;
            } else {
                ++row->open;
                row->open_read_closed += has(Reason::eyes_closed) || has(Reason::eyes_closed_context);
                row->open_blurred += has(Reason::blur);
                for (const auto& face : signals[i].faces)
                    if (const auto sharp = ce::decide::normalised_eye_sharpness(
                            face, signals[i],
                            Thresholds::make(Strictness::balanced, ce::thresholds::kDefaultSeriesDist)))
                        row->open_sharp.push_back(*sharp);
            }
        }
    }
    if (all.open + all.closed == 0) return true;
    const auto line = [](const Row& r) {
        std::vector<double> sharp = r.open_sharp;
        std::sort(sharp.begin(), sharp.end());
        const std::string median = sharp.empty() ? "-" : fmt::format("{:.3f}", sharp[sharp.size() / 2]);
        return fmt::format("open read closed {}/{}, closed flagged {}/{}, open read blurred {}/{} (eye sharpness {})",
                           r.open_read_closed, r.open, r.closed_flagged, r.closed, r.open_blurred, r.open, median);
    };
    fmt::print("robustness renderings ({}, balanced): {}\n", which, line(all));
    for (const auto& [name, row] : renderings) fmt::print("  {:22} {}\n", name, line(row));
    for (const auto& [person, row] : people) fmt::print("  {:22} {}\n", ce::test::person_name(person), line(row));
    return all.open_read_closed == 0 && all.closed_flagged == all.closed;
}

struct Measured {
    std::vector<LabelledFrame> set;
    std::vector<ce::signals::FrameSignals> mapped;
    std::map<Strictness, Figures> figures;
    int horizons = 0, horizons_right = 0;
};

// The figures of a set on every preset, overall and per person (balanced).
struct Scored {
    std::map<Strictness, Figures> presets;
    std::vector<Figures> people;
};

// Scores the set with its unmapped signals mapped by `whole`; with `per_person`, each
// person's frames are scored with the set mapped by that person's mappings instead (frames
// are judged beside their scene, whoever is in the others).
Scored score(const std::vector<LabelledFrame>& set, const std::vector<ce::signals::FrameSignals>& unmapped,
             const cal::Mappings& whole, const std::vector<cal::Mappings>& per_person = {}) {
    Scored out;
    const auto all = mapped_with(unmapped, whole);
    std::vector<std::vector<ce::signals::FrameSignals>> theirs;
    for (const auto& m : per_person) theirs.push_back(mapped_with(unmapped, m));
    const auto signals_of = [&](std::size_t person) -> const std::vector<ce::signals::FrameSignals>& {
        return person < theirs.size() ? theirs[person] : all;
    };
    for (Strictness s : {Strictness::strict, Strictness::balanced, Strictness::lenient}) {
        const Thresholds t = Thresholds::make(s, ce::thresholds::kDefaultSeriesDist);
        Figures f = figures(set, all, t, [&](const LabelledFrame& l) { return !l.person || per_person.empty(); });
        if (!per_person.empty())
            for (std::size_t person = 0; person < ce::test::people_count(); ++person)
                f += figures(set, signals_of(person), t, [&](const LabelledFrame& l) { return l.person == person; });
        out.presets[s] = f;
        if (s != Strictness::balanced) continue;
        for (std::size_t person = 0; person < ce::test::people_count(); ++person)
            out.people.push_back(
                figures(set, signals_of(person), t, [&](const LabelledFrame& l) { return l.person == person; }));
    }
    return out;
}

std::string ratio(int a, int b) { return fmt::format("{:5.1f}% ({}/{})", share(a, b), a, b); }

// Balanced: the figures per person, per class.
void print_person(const char* which, std::size_t person, const Figures& f) {
    fmt::print(
        "  {:16} {:22} acceptable {}  closed flagged {}/{}  mild flagged {}/{}  strong rejected {}/{}  "
        "clean demoted {}/{} (untouched frames, soft faces' too: {}/{})  best of series {}/{}  face recall {}\n",
        ce::test::person_name(person), which, ratio(f.ok, f.all), f.closed_flagged, f.closed, f.mild_flagged, f.mild,
        f.strong_rejected, f.strong, f.clean_demoted, f.clean, f.untouched_demoted, f.untouched, f.bursts_right,
        f.bursts, ratio(f.faces_found, f.faces));
}

// The targets on one scoring's balanced figures (strict and lenient for the ladders); whether
// every one is met.
bool print_targets(const char* which, const Scored& m, int horizons, int horizons_right) {
    const Figures& b = m.presets.at(Strictness::balanced);
    const Figures& st = m.presets.at(Strictness::strict);
    const Figures& le = m.presets.at(Strictness::lenient);
    bool all = true;
    const auto target = [&all](const std::string& what, bool met, const std::string& figure) {
        all = all && met;
        fmt::print("  [{}] {} ({})\n", met ? "met" : "MISSED", what, figure);
    };
    fmt::print("targets ({}, balanced):\n", which);
    target("acceptable verdicts >= 95%", share(b.ok, b.all) >= 95, fmt::format("{:.1f}%", share(b.ok, b.all)));
    target("closed eyes >= 95% review or reject", share(b.closed_flagged, b.closed) >= 95,
           fmt::format("{:.1f}% ({}/{})", share(b.closed_flagged, b.closed), b.closed_flagged, b.closed));
    target("strong blur rejected where a reject is allowed", b.strong_rejected == b.strong,
           fmt::format("{}/{}", b.strong_rejected, b.strong));
    target("mild blur >= 80% review or reject", share(b.mild_flagged, b.mild) >= 80,
           fmt::format("{:.1f}% ({}/{})", share(b.mild_flagged, b.mild), b.mild_flagged, b.mild));
    target("fault-free frames demoted <= 2%", share(b.clean_demoted, b.clean) <= 2,
           fmt::format("{:.1f}% ({}/{})", share(b.clean_demoted, b.clean), b.clean_demoted, b.clean));
    bool moves = true;
    std::string moved;
    for (const char* ladder : {"blur", "eyes"}) {
        const auto at = [&](const Figures& f) {
            const auto it = f.ladders.find(ladder);
            return it == f.ladders.end() ? std::pair{0, 0} : it->second;
        };
        // Where balanced already flags every frame of a ladder, strict cannot flag more.
        const auto n = b.ladder_frames.contains(ladder) ? b.ladder_frames.at(ladder) : 0;
        moves = moves && at(st).first >= at(b).first && (at(st).first > at(b).first || at(b).first == n) &&
                at(le).first < at(b).first;
        moved += fmt::format("{} flagged {}/{}/{} of {} rejected {}/{}/{}; ", ladder, at(st).first, at(b).first,
                             at(le).first, n, at(st).second, at(b).second, at(le).second);
    }
    target("strict flags more (or all), lenient fewer on the blur and eye ladders", moves,
           moved + "strict/balanced/lenient");
    target("best of series >= 95%", share(b.bursts_right, b.bursts) >= 95,
           fmt::format("{:.1f}% ({}/{})", share(b.bursts_right, b.bursts), b.bursts_right, b.bursts));
    target("face recall >= 97% (faces >= 300 px)", share(b.faces_found, b.faces) >= 97,
           fmt::format("{:.1f}%", share(b.faces_found, b.faces)));
    for (std::size_t person = 0; person < m.people.size(); ++person) {
        const Figures& f = m.people[person];
        if (f.faces == 0) continue;
        target(fmt::format("face recall >= 97% for {}", ce::test::person_name(person)),
               share(f.faces_found, f.faces) >= 97, fmt::format("{:.1f}%", share(f.faces_found, f.faces)));
    }
    target("horizons within 0.5 deg", horizons_right == horizons, fmt::format("{}/{}", horizons_right, horizons));
    return all;
}

// Per class (balanced), side by side: one column a scoring.
void print_classes(const std::vector<std::pair<std::string, const Scored*>>& columns) {
    std::string head;
    for (const auto& [name, _] : columns) head += fmt::format(" | {:>22}", name);
    fmt::print("per class (balanced){}\n", head);
    const auto row = [&](const char* what, const std::function<std::string(const Figures&)>& cell) {
        std::string line;
        for (const auto& [_, scored] : columns)
            line += fmt::format(" | {:>22}", cell(scored->presets.at(Strictness::balanced)));
        fmt::print("  {:34}{}\n", what, line);
    };
    row("acceptable verdicts", [](const Figures& f) { return ratio(f.ok, f.all); });
    for (std::size_t k = 0; k < ce::test::kFaultKinds; ++k)
        row(fmt::format("  {} acceptable", ce::test::fault_name(FaultKind(k))).c_str(),
            [k](const Figures& f) { return ratio(f.kinds[k].first, f.kinds[k].second); });
    row("closed eyes review or reject", [](const Figures& f) { return ratio(f.closed_flagged, f.closed); });
    row("mild blur review or reject", [](const Figures& f) { return ratio(f.mild_flagged, f.mild); });
    row("strong blur rejected (allowed)", [](const Figures& f) { return ratio(f.strong_rejected, f.strong); });
    row("fault-free frames demoted", [](const Figures& f) { return ratio(f.clean_demoted, f.clean); });
    row("best of series", [](const Figures& f) { return ratio(f.bursts_right, f.bursts); });
    row("face recall (>= 300 px)", [](const Figures& f) { return ratio(f.faces_found, f.faces); });
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool subset = false, through_entry = false;
    std::optional<fs::path> dump_file;
    std::optional<std::uint32_t> make_only;  // --make SEED: make (or check) that seed's set only
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--subset")
            subset = true;
        else if (args[i] == "--entry")
            through_entry = true;
        else if (args[i] == "--dump" && i + 1 < args.size())
            dump_file = args[++i];
        else if (args[i] == "--make" && i + 1 < args.size())
            make_only = std::uint32_t(std::stoul(args[++i]));
        else
            positional.push_back(args[i]);
    }
    const fs::path root = !positional.empty() ? fs::path(positional[0]) : fs::temp_directory_path();
    const std::size_t threads = positional.size() > 1 ? std::stoul(positional[1]) : 6;
    const Thresholds balanced = Thresholds::make(Strictness::balanced, ce::thresholds::kDefaultSeriesDist);

    if (!subset) {
        for (std::uint32_t seed : {0u, 1u})
            if (const auto people = ce::test::describe_people(seed)) fmt::print("people, seed {}:\n{}", seed, *people);
    }

    // Seed 0 is the set the mappings are fitted on; seed 1 is never used for fitting and
    // gives held-out figures, as does seed 0 with each person scored by mappings fitted
    // without their frames.
    std::vector<Measured> runs;
    std::vector<std::vector<ce::signals::FrameSignals>> unmapped_runs;
    for (std::uint32_t seed : subset      ? std::vector<std::uint32_t>{0}
                              : make_only ? std::vector<std::uint32_t>{*make_only}
                                          : std::vector<std::uint32_t>{0, 1}) {
        const char* which = seed == 0 ? "fitted" : "held-out";
        const fs::path dir =
            root / (std::string(subset ? "corvane-cull-quality-subset-v8" : "corvane-cull-quality-v11") +
                    (seed == 0 ? "" : fmt::format("-seed{}", seed)));
        auto start = Clock::now();
        auto set = ce::test::make_labelled_set(dir, {.subset = subset, .threads = threads, .seed = seed});
        if (!set) {
            fmt::print("cannot make the labelled set: {}\n", set.error());
            return 1;
        }
        fmt::print("labelled set, seed {} ({}): {} frames of 6000 x 4000 in {} ({:.0f} ms to make or check)\n", seed,
                   which, set->size(), dir.string(), ms_since(start));
        if (make_only) return 0;

        Measured m;
        m.set = std::move(*set);
        double mapped_ms = 0, unmapped_ms = 0;
        // Measured unmapped; the shipped figures are those through the shipped knots, which is
        // what measure_frames, the app's entry, gives (--entry measures seed 0 through it too
        // and counts the frames where it differs).
        std::vector<ce::signals::FrameSignals> unmapped = measured(m.set, balanced, threads, false, unmapped_ms);
        if (seed == 0 && through_entry) {
            m.mapped = measured(m.set, balanced, threads, true, mapped_ms);
            std::size_t differ = 0;
            for (std::size_t i = 0; i < m.mapped.size() && i < unmapped.size(); ++i)
                differ += !(ce::calibration::mapped(unmapped[i]) == m.mapped[i]);
            fmt::print(
                "measuring: {:.0f} ms per frame mapped (measure_frames), {:.0f} ms unmapped, thread time on {} "
                "threads; {} frames where measure_frames differs from the unmapped measures mapped\n",
                mapped_ms, unmapped_ms, threads, differ);
        } else {
            m.mapped = mapped_with(unmapped, ce::calibration::shipped());
            fmt::print("measuring: {:.0f} ms per frame unmapped, thread time on {} threads\n", unmapped_ms, threads);
        }
        if (m.mapped.size() != m.set.size() || unmapped.size() != m.set.size()) {
            fmt::print("measuring stopped after {} frames\n", std::min(m.mapped.size(), unmapped.size()));
            return 1;
        }
        // The app's second look over the measured frames, as the measuring run makes it.
        {
            std::vector<ce::signals::CullFrame> frames;
            for (const auto& l : m.set) frames.push_back(l.frame);
            const std::atomic<bool> cancel{false};
            const auto looked = ce::look_again(frames, m.mapped, balanced, threads, cancel);
            if (!looked) {
                fmt::print("second look: {}\n", looked.error());
                return 1;
            }
            for (const auto& [i, s] : *looked) m.mapped[i] = s;
            fmt::print("second look: {} frames measured anew\n", looked->size());
        }
        if (dump_file)
            dump(seed == 0 ? *dump_file : fs::path(dump_file->string() + ".seed1"), m.set, m.mapped,
                 seed == 0 ? unmapped : std::vector<ce::signals::FrameSignals>{});

        for (Strictness s : {Strictness::strict, Strictness::balanced, Strictness::lenient}) {
            const Thresholds t = Thresholds::make(s, ce::thresholds::kDefaultSeriesDist);
            m.figures[s] = figures(m.set, m.mapped, t);
            print_figures(preset_name(s), "shipped", m.figures[s]);
            if (seed == 0) print_figures(preset_name(s), "unmapped", figures(m.set, unmapped, t));
        }

        // The frames whose balanced verdict is not acceptable, and the bursts, for a look.
        {
            const auto v = ce::decide::decide(m.mapped, balanced);
            const auto reasons = [](const ce::decide::Verdict& verdict) {
                std::string out;
                static constexpr const char* kNames[] = {
                    "blur",  "eyesClosed", "eyesClosedContext", "eyesHalfClosed", "softFace", "softFrame",
                    "blown", "faceDark",   "misfire",           "unreadable",     "frameDark"};
                for (auto r : verdict.reasons) out += std::string(out.empty() ? "" : ",") + kNames[std::size_t(r)];
                return out;
            };
            const auto level = [](Level l) {
                return l == Level::keep ? "keep" : l == Level::review ? "review" : "reject";
            };
            std::string wrong;
            for (std::size_t i = 0; i < m.set.size(); ++i)
                if (!ce::test::acceptable(m.set[i], v[i]))
                    wrong += fmt::format("  {} {} ({}{}): {} {}\n", m.set[i].frame.name,
                                         ce::test::fault_name(m.set[i].kind), m.set[i].variant,
                                         m.set[i].person ? ", " + ce::test::person_name(*m.set[i].person) : "",
                                         level(v[i].level), reasons(v[i]));
            fmt::print("not acceptable (seed {}, balanced, shipped knots):\n{}", seed, wrong);
            const auto letter = [](Level l) { return l == Level::keep ? 'k' : l == Level::review ? 'v' : 'x'; };
            std::string bursts;
            for (std::size_t i = 0; i < m.set.size(); ++i)
                if (m.set[i].burst)
                    bursts += fmt::format(" {}:{}{}s{}r{}", m.set[i].frame.name, letter(v[i].level),
                                          v[i].series_best ? "*" : "", v[i].series, v[i].rank);
            fmt::print("bursts (k keep, v review, x reject; * best, series, rank):{}\n", bursts);
        }

        // The straighten proposal's horizon on the tilted frames.
        std::string angles;
        for (const auto& l : m.set) {
            if (!l.tilt_degrees) continue;
            ++m.horizons;
            const auto seen = folio_harbor::image_engine::vision::detect_horizon(*l.frame.jpeg);
            if (seen && *seen) {
                const double degrees = (*seen)->angle * 180 / M_PI;
                m.horizons_right += std::abs(degrees - *l.tilt_degrees) <= 0.5;
                angles += fmt::format(" {}: {:.2f}", *l.tilt_degrees, degrees);
            } else {
                angles += fmt::format(" {}: none", *l.tilt_degrees);
            }
        }
        fmt::print("horizons within 0.5 deg: {}/{} (tilt: found{})\n", m.horizons_right, m.horizons, angles);
        runs.push_back(std::move(m));
        unmapped_runs.push_back(std::move(unmapped));
    }

    // The fits: on the whole of seed 0, and on seed 0 without each person.
    const auto& set0 = runs[0].set;
    const auto& unmapped0 = unmapped_runs[0];
    const auto fit_start = Clock::now();
    const cal::Mappings fitted =
        cal::fit(labelled_measures(set0, unmapped0, [](const LabelledFrame&) { return true; }));
    std::vector<cal::Mappings> without;
    for (std::size_t person = 0; person < ce::test::people_count(); ++person)
        without.push_back(
            cal::fit(labelled_measures(set0, unmapped0, [&](const LabelledFrame& l) { return l.person != person; })));
    fmt::print("fits: {:.1f} ms for all four\n", ms_since(fit_start));
    print_mappings("fitted on seed 0 (the shipped knots are this fit)", fitted);
    fmt::print("shipped knots: {}\n", same_knots(fitted, cal::shipped())
                                          ? "the same as this fit"
                                          : "DIFFER from this fit (paste it into calibration.cpp)");
    for (std::size_t person = 0; person < without.size(); ++person)
        print_mappings(fmt::format("fitted without {}", ce::test::person_name(person)).c_str(), without[person]);

    std::vector<std::pair<std::string, Scored>> scorings;
    scorings.push_back({"fitted (seed 0)", score(set0, unmapped0, fitted)});
    scorings.push_back({"leave one person out", score(set0, unmapped0, fitted, without)});
    if (runs.size() > 1) scorings.push_back({"seed 1 (held out)", score(runs[1].set, unmapped_runs[1], fitted)});
    for (const auto& [name, scored] : scorings)
        for (Strictness s : {Strictness::strict, Strictness::balanced, Strictness::lenient})
            print_figures(preset_name(s), name.c_str(), scored.presets.at(s));
    fmt::print("per person (balanced):\n");
    for (std::size_t person = 0; person < ce::test::people_count(); ++person)
        for (const auto& [name, scored] : scorings) print_person(name.c_str(), person, scored.people[person]);
    std::vector<std::pair<std::string, const Scored*>> columns;
    for (const auto& [name, scored] : scorings) columns.push_back({name, &scored});
    print_classes(columns);
    for (std::size_t r = 0; r < runs.size(); ++r)
        print_lid_styles(r == 0 ? "fitted" : "held-out", runs[r].set, runs[r].mapped);
    bool robust = true;
    for (std::size_t r = 0; r < runs.size(); ++r)
        robust = print_robustness(r == 0 ? "fitted" : "held-out", runs[r].set, runs[r].mapped) && robust;
    bool checked = true;
    for (std::size_t r = 0; r < runs.size(); ++r)
        checked = print_checks(r == 0 ? "fitted" : "held-out", runs[r].set, runs[r].mapped) && checked;

    bool held_out_met = true;
    for (std::size_t r = 0; r < scorings.size(); ++r) {
        const Measured& run = runs[r == 2 ? 1 : 0];
        const bool met = print_targets(scorings[r].first.c_str(), scorings[r].second, run.horizons, run.horizons_right);
        if (r > 0) held_out_met = held_out_met && met;
    }
    fmt::print("held-out targets (leave one person out{}): {}\n", runs.size() > 1 ? ", seed 1" : "",
               held_out_met ? "all met" : "NOT all met (see MISSED above)");
    fmt::print("robustness renderings: {}\n",
               robust ? "every eye keeps its state" : "NOT every eye keeps its state (see above)");
    fmt::print("checks: {}\n", checked ? "every verdict acceptable" : "NOT every verdict acceptable (see above)");
    return 0;
}
