/*
 * Turns measured frame signals into one verdict per frame. decide builds a Shoot, which computes
 * the facts of all frames together, cuts it into series and takes the scene reads. Per series it
 * then matches faces into tracks, classifies each member, scores it and ranks the members against
 * each other. The face predicates near the top also feed the Shoot's facts, so a change to one of
 * them moves series and sharpness readings as well as levels. The small public tests build a
 * temporary Shoot of their own, and the tables at the end give the JSON names.
 */
#include "culling_engine/decide.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "culling_engine/decide_shoot.hpp"

namespace folio_harbor::culling_engine::decide {

using detail::FrameFacts;
using detail::larger;
using detail::Shoot;

double frame_time(const FrameSignals& frame) {
    // Presence is tested, not value, so a capture time of 0 still wins over the modification time.
    if (frame.capture_time) return *frame.capture_time;
    // Milliseconds become seconds, so 1500 gives 1.5; the gaps and windows compared with this time
    // are in seconds.
    return static_cast<double>(frame.modified_ms) / 1000.0;
}

// The bound is computed on the first call and kept, since the reference tests in Shoot ask for it
// inside loops over pairs of faces.
double reference_closed_opening() {
    static const double bound = Thresholds::make(thresholds::Strictness::balanced, 0.2).eyes_closed_opening;
    return bound;
}

std::vector<std::size_t> capture_order(std::span<const FrameSignals> frames) {
    std::vector<double> times;
    times.reserve(frames.size());
    for (const auto& f : frames) times.push_back(frame_time(f));
    std::vector<std::size_t> order(frames.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // The times are compared through total_key because a plain < on a NaN time would break the
    // strict weak ordering std::stable_sort requires. The Shoot constructor sorts by the same
    // rule, so both must change together.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto ka = detail::total_key(times[a]);
        const auto kb = detail::total_key(times[b]);
        if (ka != kb) return ka < kb;
        return frames[a].name < frames[b].name;
    });
    return order;
}

// Both bounds are inclusive, and a face without a quality value is left out however large it is.
// The indices point into the full face list, not into a filtered copy.
std::vector<std::size_t> judged_faces(std::span<const FaceSignals> faces, const Thresholds& t) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const auto& f = faces[i];
        if (f.quality && *f.quality >= t.min_face_quality && f.width_px >= t.min_face_px) out.push_back(i);
    }
    return out;
}

// One clear face vetoes the whole frame, because a motion smear should show on every face. The
// judged faces go first: one without a detail value, or with one above the bound, empties the
// result.
std::vector<std::size_t> smeared_faces(std::span<const FaceSignals> faces, const Thresholds& t) {
    for (std::size_t i : judged_faces(faces, t))
        if (!faces[i].detail || *faces[i].detail > t.smear_detail) return {};
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const auto& f = faces[i];
        // Here every wide enough face counts, judged or not, but one without a detail value is
        // merely skipped instead of vetoing.
        if (f.width_px < t.min_face_px || !f.detail) continue;
        if (*f.detail > t.smear_detail) return {};
        // After the test above this fails only for a NaN detail, which is thus neither a veto nor
        // a smear. Listed faces therefore always hold a detail value, and classify_with
        // dereferences it unchecked.
        if (*f.detail <= t.smear_detail) out.push_back(i);
    }
    return out;
}

// The variance is divided by the squared contrast, then by the noise factor above the ISO limit.
// With eye_sharp 90, contrast 3 and a noise factor of 2, the result is 90 / 9 / 2 = 5.
std::optional<double> normalised_eye_sharpness(const FaceSignals& face, const FrameSignals& frame,
                                               const Thresholds& t) {
    if (!face.eye_sharp) return std::nullopt;
    // The floor of 1 keeps a low contrast from raising the reading and rules out a division by
    // zero.
    const double contrast = larger(face.eye_contrast.value_or(1.0), 1.0);
    const double noise = frame.iso && *frame.iso > t.iso_limit ? t.iso_noise_factor : 1.0;
    return *face.eye_sharp / (contrast * contrast) / noise;
}

// The negated comparison makes a NaN luma count as dark, while an absent luma counts as lit.
bool dark_face(const FaceSignals& face) { return face.luma && !(*face.luma > thresholds::kDarkFaceLuma); }

// Works from this frame alone. The sharpness stored in a Shoot's facts is computed again after
// faces are compared with others of the same person, so the two can differ.
std::optional<double> frame_sharpness(const FrameSignals& frame, const Thresholds& t) {
    std::vector<std::uint32_t> judged;
    for (std::size_t i : judged_faces(frame.faces, t)) judged.push_back(static_cast<std::uint32_t>(i));
    return judged_sharpness(frame, judged,
                            [&](std::uint32_t i) { return normalised_eye_sharpness(frame.faces[i], frame, t); });
}

// A single missing reading lifts the result to at least 1.0: left 0.05 and right 0.08 without
// previews give 1.0. With a closed bound under 1, a face is closed by this value only when all
// four readings are present and low.
double maximal_opening(const FaceSignals& face) {
    double m = larger(face.eye_left.value_or(1.0), 0.0);
    m = larger(m, face.eye_right.value_or(1.0));
    m = larger(m, face.eye_left_preview.value_or(1.0));
    return larger(m, face.eye_right_preview.value_or(1.0));
}

double print_distance(std::span<const float> a, std::span<const float> b) {
    // An infinite bound turns off the early cut in bounded_distance, so the exact distance comes
    // back and not infinity for a far pair.
    return detail::bounded_distance(a, b, std::numeric_limits<double>::infinity());
}

namespace {

double frames_print_distance(const FrameSignals& a, const FrameSignals& b) {
    // Infinity fails every finite distance bound, so frames without a print match nothing.
    if (!a.feature_print || !b.feature_print) return std::numeric_limits<double>::infinity();
    return print_distance(*a.feature_print, *b.feature_print);
}

}  // namespace

bool same_moment(const FrameSignals& a, const FrameSignals& b, const Thresholds& t) {
    // The Shoot keeps a span over its frames, so this array has to outlive it. Indices 0 and 1 are
    // input positions and stay a and b even if b was taken first.
    const FrameSignals pair[] = {a, b};
    const Shoot shoot(pair, t);
    return shoot.same_moment(0, 1, frames_print_distance(a, b));
}

// The arguments are not fully symmetric: face shifts are measured against the width of a's face.
// With a tolerance of 0.5 and widths 0.2 and 0.25, the allowed shift is 0.1 one way round and
// 0.125 the other.
bool same_picture(const FrameSignals& a, const FrameSignals& b, const Thresholds& t) {
    const FrameSignals pair[] = {a, b};
    const Shoot shoot(pair, t);
    return shoot.same_picture(0, 1, frames_print_distance(a, b));
}

// Entry p of the result belongs to frame order[p], not to frame p. A caller's order replaces only
// the walk; the person readings were already made in capture order by the constructor.
std::vector<std::uint32_t> series_ids(std::span<const FrameSignals> frames, std::span<const std::size_t> order,
                                      const Thresholds& t) {
    Shoot shoot(frames, t);
    // The caller's order, when it is one of the frames (else the capture order stays).
    if (order.size() == frames.size()) {
        // Checks that the order is a permutation: for three frames {2, 0, 1} passes, while {0, 0,
        // 1} stops at the second 0.
        std::vector<char> seen(frames.size());
        bool whole = true;
        for (std::size_t i : order) {
            // The range test must come first, since it guards the lookup in seen.
            if (i >= frames.size() || seen[i]) {
                whole = false;
                break;
            }
            seen[i] = 1;
        }
        if (whole) {
            shoot.order.assign(order.begin(), order.end());
            // place is the inverse of order and has to change with it: order {2, 0, 1} gives
            // place[2] = 0, place[0] = 1 and place[1] = 2.
            for (std::size_t p = 0; p < order.size(); ++p) shoot.place[order[p]] = p;
        }
    }
    return detail::series_of(shoot);
}

namespace {

// Tells whether something other than a blink may explain a closed reading: an open mouth, a turned
// or tilted head, or a face close by. An absent signal excuses nothing.
bool excused(const FrameSignals& frame, const FrameFacts& facts, std::size_t fi, const Thresholds& t) {
    const auto& f = frame.faces[fi];
    if (f.mouth && *f.mouth >= t.mouth_open) return true;
    // Looking down: the pitch over the person's usual where the shoot shows enough of them.
    const auto& pitch = facts.faces[fi].pitch_over_usual ? facts.faces[fi].pitch_over_usual : f.pitch;
    // Only a positive pitch excuses, whereas yaw and roll below count in both directions.
    if (pitch && *pitch >= t.pitch_away) return true;
    if (f.yaw && std::abs(*f.yaw) >= t.yaw_away) return true;
    if (f.roll && std::abs(*f.roll) >= t.roll_away) return true;
    const auto& here = facts.faces[fi];
    // Unjudged faces count as neighbours too. The reach scales with this face's own width: a
    // factor of 1.2 and a width of 0.1 reach 0.12. The face itself is skipped, as its distance of
    // 0 would excuse it every time.
    for (std::size_t k = 0; k < facts.faces.size(); ++k) {
        if (k == fi) continue;
        if (detail::centre_distance(facts.faces[k], here, facts.aspect) < t.neighbour_factor * here.w) return true;
    }
    return false;
}

// Keeps the first position of a repeated reason, so the lists stay in order of severity when they
// are joined.
void push_once(std::vector<Reason>& list, Reason r) {
    if (std::find(list.begin(), list.end(), r) == list.end()) list.push_back(r);
}

}  // namespace

// A missing luma range or sharpest tile means no misfire. A tile above misfire_flat_tile but
// within misfire_tile needs a dark frame as well.
bool misfire(const FrameSignals& frame, const Thresholds& t) {
    return frame.faces.empty() && frame.luma_range && *frame.luma_range <= t.misfire_luma_range &&
           frame.sharpest_tile && *frame.sharpest_tile <= t.misfire_tile &&
           (*frame.sharpest_tile <= t.misfire_flat_tile || frame.luma_mean <= t.misfire_dark_luma);
}

namespace {

// Reasons gather in three lists: r1 can reject, r2 asks for a review, r3 only adds notes. The
// strongest list that is not empty sets the level.
std::pair<Level, std::vector<Reason>> classify_with(const FrameSignals& frame, const FrameFacts& facts,
                                                    const SceneRead& read, const Thresholds& t) {
    // An unreadable frame returns first, so none of its measurements are looked at.
    if (frame.error) return {Level::review, {Reason::unreadable}};
    if (misfire(frame, t)) return {Level::reject, {Reason::misfire}};
    std::vector<Reason> r1, r2, r3;
    if (frame.luma_mean <= t.misfire_dark_luma) push_once(r2, Reason::frame_dark);
    if (frame.blown >= t.blown_fraction) push_once(r3, Reason::blown);
    const auto& judged = facts.judged;
    // A smeared frame is judged by its smear alone; the eye and dark face checks below are
    // skipped.
    if (!facts.smeared.empty()) {
        std::optional<double> most;
        for (std::uint32_t i : facts.smeared) {
            const double d = *frame.faces[i].detail;
            most = most ? larger(*most, d) : d;
        }
        // The smear rejects only if a sibling shows far more detail. With a share of 0.5 and a
        // sibling at 0.4 the limit is 0.2: a best detail of 0.15 can reject, 0.25 goes to review.
        if (read.sibling_detail && t.relative_sharpness * *read.sibling_detail >= *most)
            push_once(r1, Reason::blur);
        else
            push_once(r2, Reason::blur);
    } else if (judged.empty()) {
        if (frame.sharpest_tile && *frame.sharpest_tile <= t.soft_frame_tile) push_once(r3, Reason::soft_frame);
    } else {
        if (const auto s = facts.sharpness) {
            // A low reading is weighed against its scene. With a share of 0.5 and a scene at 40
            // the limit is 20: a sharpness of 15 can reject, while 25 is only a soft face note.
            // Without a scene value it goes to review.
            if (*s <= t.blur_sharpness) {
                if (!read.scene_sharpness)
                    push_once(r2, Reason::blur);
                else if (t.relative_sharpness * *read.scene_sharpness >= *s)
                    push_once(r1, Reason::blur);
                else
                    push_once(r3, Reason::soft_face);
            } else if (*s <= t.soft_face_sharpness) {
                push_once(r3, Reason::soft_face);
            }
        }
        std::vector<std::uint32_t> closed;
        for (std::uint32_t i : judged) {
            // The size check matters for classify, whose caller supplies the read and may pass
            // fewer faces than the frame has.
            const bool read_closed = i < read.faces.size() && read.faces[i].eyes == scene::EyeState::closed;
            if (facts.faces[i].max_opening <= t.eyes_closed_opening || read_closed) closed.push_back(i);
        }
        if (!closed.empty()) {
            // One closed face without an excuse is enough to lose the milder reason for the whole
            // frame.
            const bool all_excused =
                std::all_of(closed.begin(), closed.end(), [&](std::uint32_t i) { return excused(frame, facts, i, t); });
            if (all_excused)
                push_once(r2, Reason::eyes_closed_context);
            else if (read.open_twin)
                push_once(r1, Reason::eyes_closed);
            else
                push_once(r2, Reason::eyes_closed);
        } else {
            // Reached only when no judged face is closed. It reads the close-up openings without
            // the previews, and one face is enough.
            for (std::uint32_t i : judged) {
                const auto& f = frame.faces[i];
                if (larger(larger(f.eye_left.value_or(1.0), 0.0), f.eye_right.value_or(1.0)) <= t.eyes_half_opening) {
                    push_once(r2, Reason::eyes_half_closed);
                    break;
                }
            }
        }
        for (std::uint32_t i : judged) {
            const auto& luma = frame.faces[i].luma;
            // This bound comes from the thresholds and only adds a note; dark_face uses a fixed
            // constant and steers the sharpness reading.
            if (luma && *luma <= t.dark_face_luma) {
                push_once(r3, Reason::face_dark);
                break;
            }
        }
    }
    auto joined = [](std::vector<Reason> a, const std::vector<Reason>& b, const std::vector<Reason>& c) {
        for (Reason r : b) push_once(a, r);
        for (Reason r : c) push_once(a, r);
        return a;
    };
    if (!r1.empty()) {
        // Only a large enough source may be rejected, and it reports r1 alone. A smaller one falls
        // back to review with all reasons, for example blur, then eyes_closed, then blown.
        if (frame.source_long_edge >= t.full_size_long_edge) return {Level::reject, std::move(r1)};
        return {Level::review, joined(std::move(r1), r2, r3)};
    }
    if (!r2.empty()) return {Level::review, joined(std::move(r2), r3, {})};
    return {Level::keep, std::move(r3)};
}

// These reasons set needs_edit. They come from r3, so they can accompany a keep; frame_dark is not
// among them because it forces a review.
bool is_note(Reason r) {
    return r == Reason::soft_face || r == Reason::soft_frame || r == Reason::blown || r == Reason::face_dark;
}

// What the ranking of a series compares, per member.
struct Standing {
    // Index into the input frames, and so into the verdicts.
    std::size_t frame = 0;
    std::int8_t eyes = 0;   // eyes class - 2
    std::int8_t sharp = 0;  // sharpness class
    bool quiet = false;
    // Whether an eye opening relative to the series was found, or assumed because the frame has no
    // judged faces.
    bool has_face_rel = false;
};

}  // namespace

// With a single frame there is no usual pitch and no comparison with the person's other faces, so
// the raw pitch and sharpness are used and the level can differ from decide's.
std::pair<Level, std::vector<Reason>> classify(const FrameSignals& frame, const SceneRead& read, const Thresholds& t) {
    return classify_with(frame, detail::frame_facts(frame, t), read, t);
}

std::vector<Verdict> decide(std::span<const FrameSignals> frames, const Thresholds& t, PitchesOverUsual* pitches) {
    const std::size_t n = frames.size();
    // Done before the early return so that a reused output is cleared even when there are no
    // frames.
    if (pitches != nullptr) pitches->assign(n, {});
    if (n == 0) return {};
    const Shoot shoot(frames, t);
    if (pitches != nullptr)
        for (std::size_t i = 0; i < n; ++i)
            for (const auto& face : shoot.facts[i].faces) (*pitches)[i].push_back(face.pitch_over_usual);
    // ids runs by capture position, while reads below is indexed by input frame.
    const auto ids = detail::series_of(shoot);
    const auto reads = detail::scene_reads(shoot);

    std::uint32_t count = 0;
    for (auto id : ids) count = std::max(count, id + 1);
    std::vector<std::vector<std::size_t>> members(count);
    // Members end up in capture order. Order {2, 0, 1} with ids {0, 0, 1} gives {2, 0} and {1}.
    for (std::size_t p = 0; p < n; ++p) members[ids[p]].push_back(shoot.order[p]);

    std::vector<Verdict> out(n);
    // The smallest positive normal double as a starting maximum keeps the divisions below from
    // dividing by zero: a series with nothing above zero yields 0 / tiny = 0.
    const double tiny = std::numeric_limits<double>::min();
    const double p_tol = t.face_position_tolerance * t.tolerance_scale;
    const double s_tol = t.face_size_tolerance * t.tolerance_scale;
    std::vector<Standing> standing;
    for (std::uint32_t series = 0; series < count; ++series) {
        const auto& list = members[series];
        double best_sharp = tiny, best_tile = tiny;
        for (std::size_t i : list) {
            const auto& s = shoot.facts[i].sharpness;
            if (s && *s > best_sharp) best_sharp = *s;
            const auto& tile = frames[i].sharpest_tile;
            if (tile && *tile > best_tile) best_tile = *tile;
        }

        // Face tracks: each judged face joins the nearest matching track not yet taken by
        // another face of its frame, else starts one.
        struct Track {
            std::size_t frame, face;
            double most_open;
            // Holds the member's position plus one, so that 0 can mean not taken yet.
            std::size_t taken_by;
        };
        std::vector<Track> tracks;
        std::vector<std::vector<std::pair<std::size_t, std::optional<double>>>> entries(list.size());
        for (std::size_t m = 0; m < list.size(); ++m) {
            const std::size_t i = list[m];
            const auto& facts = shoot.facts[i];
            for (std::uint32_t fj : facts.judged) {
                const auto& face = facts.faces[fj];
                std::optional<std::size_t> best;
                double best_distance = 0;
                for (std::size_t k = 0; k < tracks.size(); ++k) {
                    if (tracks[k].taken_by == m + 1) continue;
                    // A track is always compared through the face that started it, so matches do
                    // not drift along the series.
                    const auto& rep = shoot.facts[tracks[k].frame].faces[tracks[k].face];
                    if (!detail::face_match(face, rep, facts.aspect, p_tol, s_tol)) continue;
                    const double d = detail::centre_distance(face, rep, facts.aspect);
                    // The strict comparison leaves a tie with the earlier track.
                    if (!best || d < best_distance) {
                        best = k;
                        best_distance = d;
                    }
                }
                if (!best) {
                    best = tracks.size();
                    tracks.push_back({i, fj, tiny, 0});
                }
                tracks[*best].taken_by = m + 1;
                const auto& f = frames[i].faces[fj];
                std::optional<double> opening;
                if (f.eye_left && f.eye_right)
                    opening = larger(*f.eye_left, *f.eye_right);
                else if (f.eye_left)
                    opening = f.eye_left;
                else if (f.eye_right)
                    opening = f.eye_right;
                // The series' widest opening must be complete before any ratio is taken, which is
                // why the members are scored in a second pass.
                if (opening && *opening > tracks[*best].most_open) tracks[*best].most_open = *opening;
                entries[m].emplace_back(*best, opening);
            }
        }

        standing.clear();
        for (std::size_t m = 0; m < list.size(); ++m) {
            const std::size_t i = list[m];
            const auto& frame = frames[i];
            const auto& facts = shoot.facts[i];
            const auto& read = reads[i];
            Verdict& v = out[i];
            auto [level, reasons] = classify_with(frame, facts, read, t);
            v.level = level;
            v.reasons = std::move(reasons);
            v.needs_edit = v.level != Level::reject && std::any_of(v.reasons.begin(), v.reasons.end(), is_note);
            const bool smeared = !facts.smeared.empty();

            // The least open face speaks for the frame. Openings of 0.15 against a track's 0.3 and
            // 0.28 against 0.28 give 0.5 and 1, so face_rel is 0.5.
            std::optional<double> face_rel;
            if (!smeared) {
                for (const auto& [track, opening] : entries[m]) {
                    if (!opening) continue;
                    const double rel = *opening / tracks[track].most_open;
                    if (!face_rel || rel < *face_rel) face_rel = rel;
                }
                // A frame without judged faces has no eyes to fault and gets full marks; judged
                // faces without any opening leave the value absent, which counts as unsure below.
                if (!face_rel && facts.judged.empty()) face_rel = 1.0;
            }

            // A smeared frame stays at 0 and counts as known, so it ranks as soft and not as
            // unread.
            double sharp_rel = 0;
            bool known = true;
            if (!smeared) {
                if (facts.sharpness)
                    sharp_rel = *facts.sharpness / best_sharp;
                else if (facts.judged.empty())
                    sharp_rel = 1.0;
                else
                    known = false;
            }

            std::optional<double> lowest;
            bool any_closed = false, any_half = false, any_eye_ratio = false, any_without_eyes = false;
            bool quiet = true;
            for (std::uint32_t fj : facts.judged) {
                // Indexed without a size check: scene_reads has to supply an entry for every
                // judged face index.
                const auto& fr = read.faces[fj];
                if (fr.sharp_ratio && (!lowest || *fr.sharp_ratio < *lowest)) lowest = fr.sharp_ratio;
                if (fr.eyes == scene::EyeState::closed || facts.faces[fj].max_opening <= t.eyes_closed_opening)
                    any_closed = true;
                if (fr.eyes == scene::EyeState::half) any_half = true;
                if (fr.eye_ratio) any_eye_ratio = true;
                if (!fr.eyes) any_without_eyes = true;
                if (fr.talking) quiet = false;
            }
            const bool read_sharp = lowest ? true : known;
            const double x = lowest ? *lowest : sharp_rel;
            // The scene's lowest per-face ratio wins over the series ratio. Class 2 is sharp, 0
            // soft, and 1 unread, so an unread frame ranks between them.
            const int sharp_class = !read_sharp ? 1 : (x > t.soft_eyes_ratio ? 2 : 0);
            v.sharpness_unread = !read_sharp;

            int eyes_class = 0;
            if (!any_closed) {
                const bool less_open = any_half || (!any_eye_ratio && face_rel && *face_rel <= t.half_eye_ratio);
                const bool unsure = any_without_eyes || !face_rel;
                // The classes are 4 open, 3 less open, 2 unsure, 1 unsure and less open, and 0
                // when any judged face is closed.
                eyes_class = (unsure ? 2 : 4) - (less_open ? 1 : 0);
            }

            const double tile = frame.sharpest_tile.value_or(0.0);
            // The three ratios are at most 1 each, so their part stays under 3 / 3.5 = 0.86, and
            // everything after the eyes term stays under 4: no sharpness outweighs an eyes class.
            // Class 3, sharp, quiet, with ratios 0.8, 1 and 0.9, gives 4 + 2 + 1 + 0.77 = 7.77.
            v.score = 4.0 * (eyes_class - 2) + sharp_class + (quiet ? 1 : 0) +
                      (face_rel.value_or(0.0) + sharp_rel + tile / best_tile) / 3.5;
            // Indexed by eyes class: closed starts at 0, anything doubtful at 2, open at 4. Sharp
            // or unread adds 1, so a sharp class 3 frame is tier 3.
            static constexpr std::uint8_t kTierBase[5] = {0, 2, 2, 2, 4};
            v.tier =
                static_cast<std::uint8_t>(kTierBase[eyes_class] + ((!read_sharp || x > t.soft_eyes_ratio) ? 1 : 0));

            for (std::uint32_t fj : facts.judged) {
                const auto& fr = read.faces[fj];
                if (fr.eyes == scene::EyeState::half) v.risks.push_back({fj, RiskKind::eyes_half});
                // The bound itself counts as soft here, matching the strict test for the sharp
                // class above. One face may carry several risks.
                if (fr.sharp_ratio && *fr.sharp_ratio <= t.soft_eyes_ratio)
                    v.risks.push_back({fj, RiskKind::eyes_soft});
                if (fr.talking) v.risks.push_back({fj, RiskKind::mouth});
            }
            v.faces = read.faces;
            v.series = series;
            v.series_size = static_cast<std::uint32_t>(list.size());
            standing.push_back({i, static_cast<std::int8_t>(eyes_class - 2), static_cast<std::int8_t>(sharp_class),
                                quiet, face_rel.has_value()});
        }

        // Compares key by key: not rejected, keep, no edit needed, then eyes, sharpness, quiet, a
        // known opening and last the score. Full ties stay in capture order because the sort is
        // stable and the list was filled that way.
        std::stable_sort(standing.begin(), standing.end(), [&](const Standing& a, const Standing& b) {
            const Verdict& va = out[a.frame];
            const Verdict& vb = out[b.frame];
            const bool ra = va.level != Level::reject, rb = vb.level != Level::reject;
            if (ra != rb) return ra;
            const bool ka = va.level == Level::keep, kb = vb.level == Level::keep;
            if (ka != kb) return ka;
            if (va.needs_edit != vb.needs_edit) return !va.needs_edit;
            if (a.eyes != b.eyes) return a.eyes > b.eyes;
            if (a.sharp != b.sharp) return a.sharp > b.sharp;
            if (a.quiet != b.quiet) return a.quiet;
            if (a.has_face_rel != b.has_face_rel) return a.has_face_rel;
            return detail::total_key(va.score) > detail::total_key(vb.score);
        });
        for (std::size_t r = 0; r < standing.size(); ++r) {
            Verdict& v = out[standing[r].frame];
            v.rank = static_cast<std::uint32_t>(r);
            // Rejects sort last, so a rejected first place means the whole series is rejected and
            // has no best frame.
            v.series_best = r == 0 && v.level != Level::reject;
        }
    }
    return out;
}

// The table is built once and returned by reference. Each enumerator is paired with its text
// explicitly, so the numeric order of the enum does not decide the names.
const json::EnumNames<Level>& json_enum(json::Tag<Level>) {
    static const json::EnumNames<Level> names{
        "Level",
        {{Level::reject, "reject"}, {Level::review, "review"}, {Level::keep, "keep"}},
        json::EnumUnitForm::null_only};
    return names;
}

// Written out by hand: a new Reason needs its own entry here.
const json::EnumNames<Reason>& json_enum(json::Tag<Reason>) {
    static const json::EnumNames<Reason> names{"Reason",
                                               {{Reason::blur, "blur"},
                                                {Reason::eyes_closed, "eyesClosed"},
                                                {Reason::eyes_closed_context, "eyesClosedContext"},
                                                {Reason::eyes_half_closed, "eyesHalfClosed"},
                                                {Reason::soft_face, "softFace"},
                                                {Reason::soft_frame, "softFrame"},
                                                {Reason::blown, "blown"},
                                                {Reason::face_dark, "faceDark"},
                                                {Reason::misfire, "misfire"},
                                                {Reason::unreadable, "unreadable"},
                                                {Reason::frame_dark, "frameDark"}},
                                               json::EnumUnitForm::null_only};
    return names;
}

const json::EnumNames<RiskKind>& json_enum(json::Tag<RiskKind>) {
    static const json::EnumNames<RiskKind> names{
        "RiskKind",
        {{RiskKind::eyes_half, "eyesHalf"}, {RiskKind::eyes_soft, "eyesSoft"}, {RiskKind::mouth, "mouth"}},
        json::EnumUnitForm::null_only};
    return names;
}

const json::Fields<Risk>& json_record(json::Tag<Risk>) {
    static const json::Fields<Risk> fields{
        "Risk",
        json::field("face", &Risk::face),
        json::field("kind", &Risk::kind),
    };
    return fields;
}

// Each JSON key is bound to a member by pointer, so renaming a member leaves the key as it is, and
// a new member stays out until it is listed.
const json::Fields<Verdict>& json_record(json::Tag<Verdict>) {
    static const json::Fields<Verdict> fields{
        "Verdict",
        json::field("reasons", &Verdict::reasons),
        json::field("risks", &Verdict::risks),
        json::field("faces", &Verdict::faces),
        json::field("score", &Verdict::score),
        json::field("series", &Verdict::series),
        json::field("seriesSize", &Verdict::series_size),
        json::field("rank", &Verdict::rank),
        json::field("needsEdit", &Verdict::needs_edit),
        json::field("seriesBest", &Verdict::series_best),
        json::field("sharpnessUnread", &Verdict::sharpness_unread),
        json::field("level", &Verdict::level),
        json::field("tier", &Verdict::tier),
    };
    return fields;
}

}  // namespace folio_harbor::culling_engine::decide
