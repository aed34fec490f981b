#include "culling_engine/scene.hpp"

#include <algorithm>
#include <cmath>

#include "culling_engine/decide.hpp"
#include "culling_engine/decide_shoot.hpp"

namespace folio_harbor::culling_engine::scene {

namespace {

using decide::detail::FaceFacts;
using decide::detail::larger;
using decide::detail::Neighbour;
using decide::detail::Shoot;

// A match of a judged face in a neighbour: the neighbour's frame, its face, and that face's
// place among the neighbour's judged faces.
struct Match {
    std::size_t frame;
    std::size_t face;
};

constexpr auto kTotalLess = [](double a, double b) {
    return decide::detail::total_key(a) < decide::detail::total_key(b);
};

// The value at `index` of the values sorted in the total order (the rest is left reordered).
double nth_total(std::vector<double>& values, std::size_t index) {
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end(), kTotalLess);
    return values[index];
}

// The median of the values sorted in the total order, linear between the two middle values.
std::optional<double> median(std::vector<double>& values) {
    if (values.empty()) return std::nullopt;
    const double p = static_cast<double>(values.size() - 1) * 0.5;
    const auto lo = static_cast<std::size_t>(std::floor(p));
    const auto hi = static_cast<std::size_t>(std::ceil(p));
    const double low = nth_total(values, lo);
    if (lo == hi) return low;
    // Everything after the low middle is at or above it; the high middle is the least of them.
    const double high = *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(hi), values.end(), kTotalLess);
    return low + (p - static_cast<double>(lo)) * (high - low);
}

std::size_t at_least_one(std::uint64_t n) { return n == 0 ? 1 : static_cast<std::size_t>(n); }

// The same person as judged face `jr` of frame i, at most one face per neighbour. `distance`
// gives (neighbour, i's judged place, neighbour's judged place) -> embedding distance.
template <class Neighbours, class FaceDistance>
void collect_matches(const Shoot& s, std::size_t i, std::size_t jr, const Neighbours& neighbours,
                     FaceDistance&& distance, std::vector<Match>& out) {
    const auto& t = s.t;
    const std::size_t fr = s.facts[i].judged[jr];
    const FaceFacts& r = s.facts[i].faces[fr];
    const double aspect = s.facts[i].aspect;
    const double reach = t.person_position_tolerance * r.w;
    out.clear();
    for (const auto& nb : neighbours) {
        const bool look_alike = nb.distance <= t.scene_dist;
        const auto& there = s.facts[nb.frame];
        std::optional<std::size_t> best;
        double best_distance = 0;
        for (std::size_t jq = 0; jq < there.judged.size(); ++jq) {
            const FaceFacts& q = there.faces[there.judged[jq]];
            double d;
            if (r.embedding != nullptr && q.embedding != nullptr) {
                d = distance(nb, jr, jq);
                if (!(d <= t.same_person_dist)) continue;
                if (look_alike && !(decide::detail::centre_distance(q, r, aspect) <= reach)) continue;
            } else {
                if (!look_alike || !(decide::detail::centre_distance(q, r, aspect) <= reach)) continue;
                d = t.same_person_dist;
            }
            if (!best || d < best_distance) {
                best = there.judged[jq];
                best_distance = d;
            }
        }
        if (best) out.push_back({nb.frame, *best});
    }
}

FaceRead read_face(const Shoot& s, std::size_t i, std::size_t fr, const std::vector<Match>& matches) {
    const auto& t = s.t;
    const FaceSignals& r = s.frames[i].faces[fr];
    const FaceFacts& rf = s.facts[i].faces[fr];
    const std::size_t samples = at_least_one(t.min_face_samples);
    FaceRead out;
    out.judged = true;

    // The matches in a comparable pose.
    std::vector<Match> comparable;
    for (const auto& m : matches) {
        const FaceSignals& q = s.frames[m.frame].faces[m.face];
        if (std::abs(q.yaw.value_or(0.0) - r.yaw.value_or(0.0)) <= t.pose_tolerance &&
            std::abs(q.pitch.value_or(0.0) - r.pitch.value_or(0.0)) <= t.pose_tolerance)
            comparable.push_back(m);
    }

    std::vector<double> values;
    if (rf.opening && (!r.yaw || std::abs(*r.yaw) < t.frontal_yaw)) {
        for (const auto& m : comparable) {
            const auto& opening = s.facts[m.frame].faces[m.face].opening;
            if (opening) values.push_back(*opening);
        }
        const std::size_t m = values.size();
        if (m >= samples) {
            values.push_back(*rf.opening);
            const auto index = static_cast<std::size_t>(std::round(0.8 * static_cast<double>(m)));
            const double reference = nth_total(values, std::min(index, m));
            if (reference > 0) out.eye_ratio = std::min(*rf.opening / reference, 1.0);
        }
    }

    if (r.eye_left || r.eye_right) {
        if (rf.max_opening <= t.eyes_closed_opening || (out.eye_ratio && *out.eye_ratio <= t.closed_eye_ratio))
            out.eyes = EyeState::closed;
        else if (out.eye_ratio && *out.eye_ratio <= t.half_eye_ratio)
            out.eyes = EyeState::half;
        else
            out.eyes = EyeState::open;
    }

    if (rf.norm_sharp) {
        values.clear();
        for (const auto& m : matches) {
            const auto& sharp = s.facts[m.frame].faces[m.face].norm_sharp;
            if (sharp) values.push_back(*sharp);
        }
        if (!values.empty() && values.size() >= t.min_face_samples) {
            const auto mid = median(values);
            if (mid && *mid > 0) out.sharp_ratio = *rf.norm_sharp / *mid;
        }
    }

    if (r.quality) {
        double best = *r.quality;
        for (const auto& m : matches) {
            const auto& q = s.frames[m.frame].faces[m.face].quality;
            if (q) best = larger(best, *q);
        }
        if (matches.size() >= samples && best > 0) out.quality_ratio = *r.quality / best;
    }

    if (r.mouth) {
        std::vector<double> mouths, widths;
        for (const auto& m : comparable) {
            const FaceSignals& q = s.frames[m.frame].faces[m.face];
            if (q.mouth) mouths.push_back(*q.mouth);
            if (q.mouth_width) widths.push_back(*q.mouth_width);
        }
        if (mouths.size() >= samples && (!r.yaw || std::abs(*r.yaw) < t.yaw_away) && *r.mouth < t.mouth_open) {
            const auto usual = median(mouths);
            if (usual && *r.mouth - *usual >= t.talking_mouth_rise) {
                const auto usual_width = median(widths);
                out.talking = !r.mouth_width || !usual_width || *r.mouth_width < t.talking_width_ratio * *usual_width;
            }
        }
    }
    return out;
}

// The largest detail among a frame's judged faces.
std::optional<double> judged_detail(const Shoot& s, std::size_t frame) {
    bool any = false;
    double most = 0;
    for (std::uint32_t j : s.facts[frame].judged)
        if (const auto& d = s.facts[frame].faces[j].detail) {
            most = any ? larger(most, *d) : *d;
            any = true;
        }
    return any ? std::optional<double>(most) : std::nullopt;
}

// Whether every judged face of a frame reads closed by its openings (by the bound that is the
// same in every preset: the scene reference is a fact of the frames).
bool all_closed(const Shoot& s, std::size_t frame) {
    const auto& f = s.facts[frame];
    return !f.judged.empty() && std::all_of(f.judged.begin(), f.judged.end(), [&](std::uint32_t j) {
        return f.faces[j].max_opening <= decide::reference_closed_opening();
    });
}

// Whether every judged face of frame i is read by the blur width over its eyes and brows (its
// mapped sharpness carries contrast 1), not by an eye variance.
bool read_by_blur(const Shoot& s, std::size_t i) {
    const auto& judged = s.facts[i].judged;
    return !judged.empty() && std::all_of(judged.begin(), judged.end(),
                                          [&](std::uint32_t j) { return s.frames[i].faces[j].eye_contrast == 1.0; });
}

// The upper quartile of the values (nearest rank), at least one value.
double upper_quartile(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, std::size_t(0.75 * double(values.size() - 1) + 0.5))];
}

// The values that do not read blurred themselves (over `bound`), all of them when none does.
std::vector<double> unblurred(const std::vector<double>& values, double bound) {
    std::vector<double> clear;
    for (double v : values)
        if (v > bound) clear.push_back(v);
    return clear.empty() ? values : clear;
}

// The scene's reference for a frame: read among its frames that do not read blurred themselves.
// A burst holds one or two untouched frames beside its shaken and defocused ones, and a
// reference among all of them lands on a blurred frame, so that a blur beside them read as a
// soft face. For a frame read by blur widths, the upper quartile of those frames (on a large
// face a shaken frame reads at the blur bound); for one read by an eye variance (a dark face),
// their median: that reading spreads too widely among sharp frames for their sharpest to be
// the reference.
double scene_reference(const std::vector<double>& values, double bound, bool by_blur) {
    auto clear = unblurred(values, bound);
    return by_blur ? upper_quartile(std::move(clear)) : *median(clear);
}

// The frame-level values that need only the neighbours' facts: scene sharpness and sibling detail.
template <class Neighbours>
void frame_values(const Shoot& s, std::size_t i, const Neighbours& neighbours, SceneRead& out) {
    const auto& t = s.t;
    const std::size_t enough = at_least_one(t.min_scene_frames);
    std::vector<double> values;
    if (s.frames[i].feature_print) {
        // A closed lid's sharpness says little of how an open eye at its focus reads: a lid with
        // a crisp lash line reads sharper than the open eye (2.6x on a check shoot's dim
        // burst), a plain one softer (the labelled set's). So a neighbour whose eyes are all
        // closed counts no higher than the sharpest open eye of the scene, or than this
        // frame's own reading scaled by the two faces' detail (which the eyes' state does not
        // change) where that is more: a slight shake among blinks is not read as a blur, while
        // a plain blur, whose detail falls, still is.
        const auto own = s.facts[i].sharpness;
        // Absent (no detail, or every judged eye closed) reads 0: no scaling by it.
        const double own_detail = all_closed(s, i) ? 0.0 : judged_detail(s, i).value_or(0.0);
        std::optional<double> open_most;
        for (const auto& nb : neighbours) {
            const auto& there = s.facts[nb.frame];
            if (there.sharpness && nb.distance <= t.scene_dist && there.smeared.empty() && !all_closed(s, nb.frame))
                open_most = open_most ? larger(*open_most, *there.sharpness) : *there.sharpness;
        }
        const auto reference = [&](std::size_t n) {
            const double there = *s.facts[n].sharpness;
            if (!own || !(own_detail > 0) || !all_closed(s, n)) return there;
            const auto detail = judged_detail(s, n);
            if (!detail) return there;
            const double by_detail = *own * *detail / own_detail;
            return std::min(there, open_most ? larger(*open_most, by_detail) : by_detail);
        };
        // A smeared frame is judged by its detail, not by its eyes' sharpness, which a smear's
        // streaks keep up: the scene's reference is read from the other frames when they are
        // enough, else from all.
        std::vector<double> smeared;
        for (const auto& nb : neighbours) {
            const auto& there = s.facts[nb.frame];
            if (!there.sharpness || !(nb.distance <= t.scene_dist)) continue;
            (there.smeared.empty() ? values : smeared).push_back(reference(nb.frame));
        }
        if (values.size() < enough) values.insert(values.end(), smeared.begin(), smeared.end());
        if (values.size() >= enough)
            out.scene_sharpness = scene_reference(values, thresholds::kSceneBlurSharpness, read_by_blur(s, i));
    }
    if (!s.facts[i].smeared.empty()) {
        values.clear();
        for (const auto& nb : neighbours) {
            if (!s.facts[nb.frame].smeared.empty() || !s.same_moment(i, nb.frame, nb.distance)) continue;
            if (const auto detail = judged_detail(s, nb.frame)) values.push_back(*detail);
        }
        if (values.size() >= enough) out.sibling_detail = median(values);
    }
}

bool has_eyes(const SceneRead& read, bool half_too) {
    return std::any_of(read.faces.begin(), read.faces.end(), [&](const FaceRead& f) {
        return f.eyes == EyeState::closed || (half_too && f.eyes == EyeState::half);
    });
}

// The neighbours of a frame found without the shared walk (for the single-frame entry points).
std::vector<Neighbour> plain_neighbours(const Shoot& s, std::size_t i) {
    const std::size_t p = s.place[i];
    const auto [lo, hi] = s.window(p);
    std::vector<Neighbour> out;
    for (std::size_t q = p; q-- > lo;) out.push_back({s.order[q], s.frame_distance(i, s.order[q])});
    for (std::size_t q = p + 1; q <= hi; ++q) out.push_back({s.order[q], s.frame_distance(i, s.order[q])});
    return out;
}

}  // namespace

}  // namespace folio_harbor::culling_engine::scene

namespace folio_harbor::culling_engine::decide::detail {

std::vector<SceneRead> scene_reads(const Shoot& s) {
    using namespace scene;
    const std::size_t n = s.frames.size();
    std::vector<SceneRead> reads(n);
    std::vector<char> closed(n), half_or_closed(n);
    SceneWalk walk(s);
    std::vector<Match> matches;
    for (std::size_t p = 0; p < n; ++p) {
        const std::size_t i = s.order[p];
        const auto& neighbours = walk.at(p);
        SceneRead& out = reads[i];
        out.faces.resize(s.frames[i].faces.size());
        const auto& judged = s.facts[i].judged;
        for (std::size_t jr = 0; jr < judged.size(); ++jr) {
            collect_matches(
                s, i, jr, neighbours, [](const Neighbour& nb, std::size_t a, std::size_t b) { return nb.face(a, b); },
                matches);
            out.faces[judged[jr]] = read_face(s, i, judged[jr], matches);
        }
        frame_values(s, i, neighbours, out);
        closed[i] = has_eyes(out, false);
        half_or_closed[i] = has_eyes(out, true);
    }
    // The open twin needs the neighbours' own reads, so it comes once all are known; only
    // frames with closed eyes look for one.
    for (std::size_t i = 0; i < n; ++i) {
        if (!closed[i]) continue;
        const std::size_t p = s.place[i];
        const auto [lo, hi] = s.window(p);
        for (std::size_t q = lo; q <= hi && !reads[i].open_twin; ++q) {
            const std::size_t j = s.order[q];
            if (q == p || half_or_closed[j]) continue;
            reads[i].open_twin = s.same_picture(i, j, s.frame_distance(i, j));
        }
    }
    return reads;
}

}  // namespace folio_harbor::culling_engine::decide::detail

namespace folio_harbor::culling_engine::scene {

std::vector<SceneRead> scenes(std::span<const FrameSignals> frames, const Thresholds& t) {
    const decide::detail::Shoot shoot(frames, t);
    return decide::detail::scene_reads(shoot);
}

std::vector<std::size_t> scenes_of(std::span<const FrameSignals> frames, std::size_t index, const Thresholds& t) {
    if (index >= frames.size()) return {};
    const Shoot shoot(frames, t);
    std::vector<std::size_t> out;
    for (const auto& nb : plain_neighbours(shoot, index)) out.push_back(nb.frame);
    return out;
}

std::vector<FaceMatch> reads_of(std::span<const FrameSignals> frames, std::size_t index, std::size_t face,
                                std::span<const std::size_t> scene, const Thresholds& t) {
    if (index >= frames.size()) return {};
    const Shoot shoot(frames, t);
    const auto& judged = shoot.facts[index].judged;
    const auto at = std::find(judged.begin(), judged.end(), face);
    if (at == judged.end()) return {};
    std::vector<Neighbour> neighbours;
    for (std::size_t n : scene)
        if (n < frames.size()) neighbours.push_back({n, shoot.frame_distance(index, n)});
    std::vector<Match> matches;
    collect_matches(
        shoot, index, static_cast<std::size_t>(at - judged.begin()), neighbours,
        [&](const Neighbour& nb, std::size_t a, std::size_t b) {
            return shoot.face_distance(index, judged[a], nb.frame, shoot.facts[nb.frame].judged[b]);
        },
        matches);
    std::vector<FaceMatch> out;
    for (const auto& m : matches) out.emplace_back(m.frame, m.face);
    return out;
}

std::optional<double> quantile(std::span<const double> values) {
    std::vector<double> copy(values.begin(), values.end());
    return median(copy);
}

const json::EnumNames<EyeState>& json_enum(json::Tag<EyeState>) {
    static const json::EnumNames<EyeState> names{
        "EyeState",
        {{EyeState::open, "open"}, {EyeState::half, "half"}, {EyeState::closed, "closed"}},
        json::EnumUnitForm::null_only};
    return names;
}

const json::Fields<FaceRead>& json_record(json::Tag<FaceRead>) {
    static const json::Fields<FaceRead> fields{
        "FaceRead",
        json::field("eyeRatio", &FaceRead::eye_ratio),
        json::field("sharpRatio", &FaceRead::sharp_ratio),
        json::field("qualityRatio", &FaceRead::quality_ratio),
        json::field("judged", &FaceRead::judged),
        json::field("talking", &FaceRead::talking),
        json::field("eyes", &FaceRead::eyes),
    };
    return fields;
}

const json::Fields<SceneRead>& json_record(json::Tag<SceneRead>) {
    static const json::Fields<SceneRead> fields{
        "SceneRead",
        json::field("sceneSharpness", &SceneRead::scene_sharpness),
        json::field("siblingDetail", &SceneRead::sibling_detail),
        json::field("faces", &SceneRead::faces),
        json::field("openTwin", &SceneRead::open_twin),
    };
    return fields;
}

}  // namespace folio_harbor::culling_engine::scene
