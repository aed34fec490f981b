// Culling quality benchmark.
//
//   bench_cull_quality [WORK_DIR [THREADS [--subset] [--dump FILE]]]
//
// Makes the labelled set (tests/culling_engine/support/labelled_set.hpp) in WORK_DIR (the
// system's temporary folder)/corvane-cull-quality-v6, reused while its files are there, and a
// second seed of it (other scenes, face sizes and positions, burst orders) in
// corvane-cull-quality-v6-seed1 that no mapping was fitted on. Measures the first twice on
// THREADS (6) threads: through measure_frames, the entry the app's analysis uses, and with the
// figures as the models give them (unmapped); the second through measure_frames. For each
// preset it prints the share of acceptable verdicts per fault kind and overall, the
// best-of-series accuracy, the face recall (faces >= 300 px), the flagged and rejected frames
// of the blur and eye ladders, the horizon angles and the measuring time per frame; then the
// balanced figures per person of both sets, and the targets with their outcome on the fitted
// set and on the held-out seed. --dump writes the measures per face of the first set (TSV),
// mapped and unmapped, and the mapped ones of the second to FILE.seed1.
// --subset makes and scores the small set the unit test uses, one seed only.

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
        if (counted && !counted(l)) continue;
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
           "reblur\tperson\n";
    const auto opt = [](const std::optional<double>& v) { return v ? fmt::format("{:.5g}", *v) : std::string("-"); };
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
                    << opt(f.eye_reblur) << '\t'
                    << (set[i].person ? ce::test::person_name(*set[i].person) : std::string("-")) << '\n';
            }
        }
    }
}

const char* preset_name(Strictness s) {
    return s == Strictness::strict ? "strict" : s == Strictness::balanced ? "balanced" : "lenient";
}

// Balanced, mapped: the figures per person, per class.
void print_people(const char* which, const std::vector<LabelledFrame>& set,
                  const std::vector<ce::signals::FrameSignals>& signals, const Thresholds& balanced) {
    fmt::print("per person ({}, balanced, mapped):\n", which);
    for (std::size_t person = 0; person < ce::test::people_count(); ++person) {
        const Figures f = figures(set, signals, balanced, [&](const LabelledFrame& l) { return l.person == person; });
        if (f.all == 0) continue;
        fmt::print(
            "  {:16} acceptable {:5.1f}% ({}/{})  closed flagged {}/{}  mild flagged {}/{}  strong rejected {}/{}  "
            "clean demoted {}/{} (untouched frames, soft faces' too: {}/{})  best of series {}/{}  face recall "
            "{:.1f}% ({}/{})\n",
            ce::test::person_name(person), share(f.ok, f.all), f.ok, f.all, f.closed_flagged, f.closed, f.mild_flagged,
            f.mild, f.strong_rejected, f.strong, f.clean_demoted, f.clean, f.untouched_demoted, f.untouched,
            f.bursts_right, f.bursts, share(f.faces_found, f.faces), f.faces_found, f.faces);
    }
}

struct Measured {
    std::vector<LabelledFrame> set;
    std::vector<ce::signals::FrameSignals> mapped;
    std::map<Strictness, Figures> figures;
    int horizons = 0, horizons_right = 0;
};

// The targets on one set's balanced figures (strict and lenient for the ladders); whether
// every one is met.
bool print_targets(const char* which, const Measured& m) {
    const Figures& b = m.figures.at(Strictness::balanced);
    const Figures& st = m.figures.at(Strictness::strict);
    const Figures& le = m.figures.at(Strictness::lenient);
    bool all = true;
    const auto target = [&all](const std::string& what, bool met, const std::string& figure) {
        all = all && met;
        fmt::print("  [{}] {} ({})\n", met ? "met" : "MISSED", what, figure);
    };
    fmt::print("targets ({}, balanced, mapped):\n", which);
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
        moves = moves && at(st).first > at(b).first && at(le).first < at(b).first;
        moved += fmt::format("{} flagged {}/{}/{} rejected {}/{}/{}; ", ladder, at(st).first, at(b).first, at(le).first,
                             at(st).second, at(b).second, at(le).second);
    }
    target("strict flags more, lenient fewer on the blur and eye ladders", moves, moved + "strict/balanced/lenient");
    target("best of series >= 95%", share(b.bursts_right, b.bursts) >= 95,
           fmt::format("{:.1f}% ({}/{})", share(b.bursts_right, b.bursts), b.bursts_right, b.bursts));
    target("face recall >= 97% (faces >= 300 px)", share(b.faces_found, b.faces) >= 97,
           fmt::format("{:.1f}%", share(b.faces_found, b.faces)));
    const Thresholds balanced = Thresholds::make(Strictness::balanced, ce::thresholds::kDefaultSeriesDist);
    for (std::size_t person = 0; person < ce::test::people_count(); ++person) {
        const Figures f =
            figures(m.set, m.mapped, balanced, [&](const LabelledFrame& l) { return l.person == person; });
        if (f.faces == 0) continue;
        target(fmt::format("face recall >= 97% for {}", ce::test::person_name(person)),
               share(f.faces_found, f.faces) >= 97, fmt::format("{:.1f}%", share(f.faces_found, f.faces)));
    }
    target("horizons within 0.5 deg", m.horizons_right == m.horizons,
           fmt::format("{}/{}", m.horizons_right, m.horizons));
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    bool subset = false;
    std::optional<fs::path> dump_file;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--subset")
            subset = true;
        else if (args[i] == "--dump" && i + 1 < args.size())
            dump_file = args[++i];
        else
            positional.push_back(args[i]);
    }
    const fs::path root = !positional.empty() ? fs::path(positional[0]) : fs::temp_directory_path();
    const std::size_t threads = positional.size() > 1 ? std::stoul(positional[1]) : 6;
    const Thresholds balanced = Thresholds::make(Strictness::balanced, ce::thresholds::kDefaultSeriesDist);

    // Seed 0 is the set the mappings were fitted on; seed 1 is never used for fitting and
    // gives the held-out figures.
    std::vector<Measured> runs;
    for (std::uint32_t seed : subset ? std::vector<std::uint32_t>{0} : std::vector<std::uint32_t>{0, 1}) {
        const char* which = seed == 0 ? "fitted" : "held-out";
        const fs::path dir =
            root / (std::string(subset ? "corvane-cull-quality-subset-v7" : "corvane-cull-quality-v6") +
                    (seed == 0 ? "" : fmt::format("-seed{}", seed)));
        auto start = Clock::now();
        auto set = ce::test::make_labelled_set(dir, {.subset = subset, .threads = threads, .seed = seed});
        if (!set) {
            fmt::print("cannot make the labelled set: {}\n", set.error());
            return 1;
        }
        fmt::print("labelled set, seed {} ({}): {} frames of 6000 x 4000 in {} ({:.0f} ms to make or check)\n", seed,
                   which, set->size(), dir.string(), ms_since(start));

        Measured m;
        m.set = std::move(*set);
        double mapped_ms = 0, unmapped_ms = 0;
        m.mapped = measured(m.set, balanced, threads, true, mapped_ms);
        // The unmapped measures only where the mappings were fitted, to show what they do.
        std::vector<ce::signals::FrameSignals> unmapped;
        if (seed == 0) unmapped = measured(m.set, balanced, threads, false, unmapped_ms);
        fmt::print("measuring: {:.0f} ms per frame mapped (measure_frames){}, thread time on {} threads\n", mapped_ms,
                   seed == 0 ? fmt::format(", {:.0f} ms unmapped", unmapped_ms) : std::string(), threads);
        if (m.mapped.size() != m.set.size()) {
            fmt::print("measuring stopped after {} frames\n", m.mapped.size());
            return 1;
        }
        if (dump_file)
            dump(seed == 0 ? *dump_file : fs::path(dump_file->string() + ".seed1"), m.set, m.mapped,
                 seed == 0 ? unmapped : std::vector<ce::signals::FrameSignals>{});

        for (Strictness s : {Strictness::strict, Strictness::balanced, Strictness::lenient}) {
            const Thresholds t = Thresholds::make(s, ce::thresholds::kDefaultSeriesDist);
            m.figures[s] = figures(m.set, m.mapped, t);
            print_figures(preset_name(s), seed == 0 ? "mapped" : "held-out", m.figures[s]);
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
            fmt::print("not acceptable ({}, balanced, mapped):\n{}", which, wrong);
            std::string bursts;
            for (std::size_t i = 0; i < m.set.size(); ++i)
                if (m.set[i].burst)
                    bursts += fmt::format(" {}:{}{}s{}r{}", m.set[i].frame.name, level(v[i].level)[0],
                                          v[i].series_best ? "*" : "", v[i].series, v[i].rank);
            fmt::print("bursts (level, * best, series, rank):{}\n", bursts);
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
    }

    for (std::size_t r = 0; r < runs.size(); ++r)
        print_people(r == 0 ? "fitted" : "held-out", runs[r].set, runs[r].mapped, balanced);
    // The mappings are fixed knots (calibration.cpp), set on the whole seed-0 set: there is no
    // fit to leave a person out of, so no leave-one-person-out figures exist for them yet.
    fmt::print("leave-one-person-out: not computed (the mappings are fixed knots fitted on the whole seed-0 set)\n");
    bool held_out_met = true;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const bool met = print_targets(r == 0 ? "fitted" : "held-out, seed 1", runs[r]);
        if (r > 0) held_out_met = held_out_met && met;
    }
    if (runs.size() > 1)
        fmt::print("held-out targets: {}\n", held_out_met ? "all met" : "NOT all met (see MISSED above)");
    return 0;
}
