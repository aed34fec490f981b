#include "culling_engine/decide_shoot.hpp"

#include "culling_engine/calibration.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace folio_harbor::culling_engine::decide::detail {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The largest of the bounds; +infinity when one is not a number (then nothing is cut short).
double largest_bound(std::initializer_list<double> bounds) {
    double out = -kInf;
    for (double b : bounds) {
        if (std::isnan(b)) return kInf;
        out = larger(out, b);
    }
    return out;
}

double combine(const double (&lane)[8]) {
    return ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
}

}  // namespace

namespace {

// Adds the squared differences of elements [k, k + 8) to the eight partial sums, lane j taking
// element k + j. SSE2 does the same per element as the plain form (float difference, widened,
// squared and added in double), so both give the same bits.
#if defined(__SSE2__)
struct Lanes {
    __m128d acc[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
    void add(const float* a, const float* b) {
        const __m128 lo = _mm_sub_ps(_mm_loadu_ps(a), _mm_loadu_ps(b));
        const __m128 hi = _mm_sub_ps(_mm_loadu_ps(a + 4), _mm_loadu_ps(b + 4));
        const __m128d d0 = _mm_cvtps_pd(lo), d1 = _mm_cvtps_pd(_mm_movehl_ps(lo, lo));
        const __m128d d2 = _mm_cvtps_pd(hi), d3 = _mm_cvtps_pd(_mm_movehl_ps(hi, hi));
        acc[0] = _mm_add_pd(acc[0], _mm_mul_pd(d0, d0));
        acc[1] = _mm_add_pd(acc[1], _mm_mul_pd(d1, d1));
        acc[2] = _mm_add_pd(acc[2], _mm_mul_pd(d2, d2));
        acc[3] = _mm_add_pd(acc[3], _mm_mul_pd(d3, d3));
    }
    double sum() const {
        double lane[8];
        for (int i = 0; i < 4; ++i) _mm_storeu_pd(lane + 2 * i, acc[i]);
        return combine(lane);
    }
};
#else
struct Lanes {
    double lane[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    void add(const float* a, const float* b) {
        for (std::size_t j = 0; j < 8; ++j) {
            const double d = static_cast<double>(a[j] - b[j]);
            lane[j] += d * d;
        }
    }
    double sum() const { return combine(lane); }
};
#endif

// Every partial sum only grows, so once the squared distance so far is beyond the bound the
// whole distance is too. The cut sits a little above the squared bound, far enough that a
// sum beyond it has a square root beyond the bound whatever the rounding.
constexpr std::size_t kChunk = 32;
double cut_for(double bound) { return bound * bound * (1.0 + 0x1p-40); }

// The distance with any Lanes type; all of them give the same bits.
template <class L>
double distance_with(std::span<const float> a, std::span<const float> b, double bound) {
    if (a.size() != b.size() || a.empty()) return kInf;
    const std::size_t n = a.size();
    const float* pa = a.data();
    const float* pb = b.data();
    L lanes;
    std::size_t k = 0;
    const double cut = cut_for(bound);
    // Without a finite bound nothing is cut short: one run over the whole blocks.
    const std::size_t chunk = cut < kInf ? kChunk : n;
    while (n - k >= 8) {
        const std::size_t stop = k + std::min(chunk, (n - k) / 8 * 8);
        for (; k < stop; k += 8) lanes.add(pa + k, pb + k);
        if (lanes.sum() > cut) return kInf;
    }
    double sum = lanes.sum();
    for (; k < n; ++k) {
        const double d = static_cast<double>(pa[k] - pb[k]);
        sum += d * d;
    }
    const double distance = std::sqrt(sum);
    return distance > bound ? kInf : distance;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("avx"))) double wide_total(__m256d acc0, __m256d acc1) {
    double lane[8];
    _mm256_storeu_pd(lane, acc0);
    _mm256_storeu_pd(lane + 4, acc1);
    return combine(lane);
}

// Four doubles at a time where the processor has them: the same steps as distance_with, lane
// for lane (no fused multiply-add, which would round differently).
__attribute__((target("avx"))) double wide_distance(std::span<const float> a, std::span<const float> b, double bound) {
    if (a.size() != b.size() || a.empty()) return kInf;
    const std::size_t n = a.size();
    const float* pa = a.data();
    const float* pb = b.data();
    __m256d acc0 = _mm256_setzero_pd(), acc1 = _mm256_setzero_pd();
    std::size_t k = 0;
    const double cut = cut_for(bound);
    const std::size_t chunk = cut < kInf ? kChunk : n;
    while (n - k >= 8) {
        const std::size_t stop = k + std::min(chunk, (n - k) / 8 * 8);
        for (; k < stop; k += 8) {
            const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(pa + k), _mm256_loadu_ps(pb + k));
            const __m256d d0 = _mm256_cvtps_pd(_mm256_castps256_ps128(d));
            const __m256d d1 = _mm256_cvtps_pd(_mm256_extractf128_ps(d, 1));
            acc0 = _mm256_add_pd(acc0, _mm256_mul_pd(d0, d0));
            acc1 = _mm256_add_pd(acc1, _mm256_mul_pd(d1, d1));
        }
        if (wide_total(acc0, acc1) > cut) return kInf;
    }
    double sum = wide_total(acc0, acc1);
    for (; k < n; ++k) {
        const double d = static_cast<double>(pa[k] - pb[k]);
        sum += d * d;
    }
    const double distance = std::sqrt(sum);
    return distance > bound ? kInf : distance;
}

// AVX when the processor has it and the system saves its registers. Asked on the first
// distance, not by __builtin_cpu_supports: that links in a constructor which queries the
// processor at every process start, though most commands never compare two frames.
bool has_avx() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return false;
    constexpr unsigned kOsXsave = 1u << 27, kAvx = 1u << 28;
    if ((ecx & kOsXsave) == 0 || (ecx & kAvx) == 0) return false;
    unsigned low = 0, high = 0;
    __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (low & 0x6u) == 0x6u;  // the XMM and YMM state
}

using DistanceFn = double (*)(std::span<const float>, std::span<const float>, double);
DistanceFn distance_function() {
    static const DistanceFn chosen = has_avx() ? wide_distance : distance_with<Lanes>;
    return chosen;
}
#endif

}  // namespace

double bounded_distance(std::span<const float> a, std::span<const float> b, double bound) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    return distance_function()(a, b, bound);
#else
    return distance_with<Lanes>(a, b, bound);
#endif
}

FaceFacts face_facts(const FaceSignals& face, const FrameSignals& frame, const Thresholds& t) {
    FaceFacts f;
    f.cx = face.rect.x + 0.5 * face.rect.width;
    f.cy = face.rect.y + 0.5 * face.rect.height;
    f.w = face.rect.width;
    if (face.eye_left && face.eye_right)
        f.opening = (*face.eye_left + *face.eye_right) / 2.0;
    else if (face.eye_left)
        f.opening = *face.eye_left;
    else if (face.eye_right)
        f.opening = *face.eye_right;
    f.max_opening = maximal_opening(face);
    f.norm_sharp = normalised_eye_sharpness(face, frame, t);
    f.detail = face.detail;
    if (face.embedding) f.embedding = &*face.embedding;
    return f;
}

FrameFacts frame_facts(const FrameSignals& frame, const Thresholds& t) {
    FrameFacts f;
    f.time = frame_time(frame);
    f.aspect = frame.width == 0 ? 1.0 : static_cast<double>(frame.height) / static_cast<double>(frame.width);
    f.faces.reserve(frame.faces.size());
    for (const auto& face : frame.faces) f.faces.push_back(face_facts(face, frame, t));
    for (std::size_t i : judged_faces(frame.faces, t)) f.judged.push_back(static_cast<std::uint32_t>(i));
    for (std::size_t i : smeared_faces(frame.faces, t)) f.smeared.push_back(static_cast<std::uint32_t>(i));
    f.sharpness = judged_sharpness(frame, f.judged, [&](std::uint32_t j) { return f.faces[j].norm_sharp; });
    if (frame.feature_print) f.print = &*frame.feature_print;
    return f;
}

Shoot::Shoot(std::span<const FrameSignals> frames_in, const Thresholds& thresholds) : frames(frames_in), t(thresholds) {
    facts.reserve(frames.size());
    for (const auto& frame : frames) facts.push_back(frame_facts(frame, t));
    order.resize(frames.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const auto ka = total_key(facts[a].time);
        const auto kb = total_key(facts[b].time);
        if (ka != kb) return ka < kb;
        return frames[a].name < frames[b].name;
    });
    place.resize(frames.size());
    for (std::size_t p = 0; p < order.size(); ++p) place[order[p]] = p;
    sharp_bound = largest_bound({t.scene_dist, t.series_dist, t.series_dist * t.tolerance_scale});
    frame_bound = largest_bound({sharp_bound, t.smeared_dist});
    face_bound = largest_bound({t.same_person_dist});
    person_sharpness();
}

namespace {

// Whether a face may stand as its person's sharpest: lit well and not smeared. The grain of a
// dark face and a smear's streaks give the eye crop steep edges that a sharp eye of the same
// person does not have, so such a face read as the reference would push that person's sharp
// faces down. (A closed lid may stand: on the labelled set closed lids read below the same
// person's open eyes, and a burst's closed frames are often the only faces of its size.)
bool sharpness_reference(const FaceSignals& face, const FaceFacts& f, const Thresholds& t) {
    if (dark_face(face)) return false;
    return !(f.detail && *f.detail <= t.smear_detail);
}

// Whether a dark face read by its blur width may stand as the sharpest of its person's other
// dark faces: unsmeared. The width's smoothing keeps most of the grain out, but not all: at
// ISO 1600 an untouched dark face reads 0.80-0.95 of its twin's width at ISO 200 on our dim
// renderings (calibration widens it by the usual share), so it stands for no lit face.
bool dark_blur_reference(const FaceSignals& face, const FaceFacts& f, const Thresholds& t) {
    return dark_face(face) && face.eye_contrast == 1.0 && !(f.detail && *f.detail <= t.smear_detail);
}

// The median of some values (the mean of the middle two of an even count); not empty.
double median_of(std::vector<double> v) {
    const auto mid = v.begin() + std::ptrdiff_t(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    double m = *mid;
    if (v.size() % 2 == 0) m = (m + *std::max_element(v.begin(), mid)) / 2;
    return m;
}

}  // namespace

void Shoot::person_sharpness() {
    // People by their faces' prints: each judged face joins the first person with one of its
    // kept faces near enough, else starts one. A face far from the kept ones is kept too (up
    // to kKept a person), so a person's faces may drift with pose and light.
    constexpr std::size_t kKept = 4;
    struct Member {
        std::size_t frame;
        std::uint32_t face;
        double width, sharp;
        bool reference;       // may stand as the person's sharpest face
        bool dark_reference;  // may stand as the sharpest of the person's dark faces read by blur
        // The reading stands for the blur width over the eyes and brows (calibration::blur_sharpness:
        // normalised at measuring, its contrast 1); else it is an eye's variance.
        bool by_blur;
    };
    struct Person {
        std::vector<Member> members;
        std::vector<std::size_t> kept;
    };
    std::vector<Person> people;
    std::vector<std::size_t> recent;  // people, the last seen first
    // In capture order, not the order the frames came in: the same shoot gives the same people
    // however its files are named or listed.
    for (const std::size_t i : order)
        for (std::uint32_t j : facts[i].judged) {
            const auto& f = facts[i].faces[j];
            if (!f.norm_sharp || f.embedding == nullptr) continue;
            // The people last seen are tried first: the next frame mostly shows them again.
            std::size_t at = 0, k = people.size();
            double nearest = kInf;
            for (; at < recent.size(); ++at) {
                nearest = kInf;
                for (std::size_t m : people[recent[at]].kept) {
                    const auto& o = people[recent[at]].members[m];
                    nearest = std::min(nearest, face_distance(i, j, o.frame, o.face));
                }
                if (nearest <= t.same_person_dist) break;
            }
            if (at == recent.size()) {
                people.emplace_back();
                recent.push_back(k);
            } else {
                k = recent[at];
            }
            std::rotate(recent.begin(), recent.begin() + std::ptrdiff_t(std::min(at, recent.size() - 1)),
                        recent.begin() + std::ptrdiff_t(std::min(at, recent.size() - 1)) + 1);
            auto& person = people[k];
            if (person.kept.size() < kKept && !(nearest <= t.same_person_dist / 2))
                person.kept.push_back(person.members.size());
            const auto& face = frames[i].faces[j];
            person.members.push_back({i, j, double(std::max<std::uint32_t>(face.width_px, 1)), *f.norm_sharp,
                                      sharpness_reference(face, f, t), dark_blur_reference(face, f, t),
                                      face.eye_contrast == 1.0});
        }
    // A smear read on a face whose detail spreads over its directions as its person's other
    // faces do is their light, not a motion: a side light narrows the spread of every face it
    // falls on. On our development and dim renderings the faces a side light had read as
    // smeared (20, none shaken 30 px or more) spread 0.55-1.03 of their person's usual spread
    // (the median of the other faces'), all but a strong defocus read smeared beside them
    // (0.42); the shaken faces read smeared 0.08-0.40 of it. Such a face is read by its eyes
    // as an unsmeared one, its detail (bounded by the smear reading) unread, and its frame
    // is no smeared frame. The usual spread needs kUsualSpreadFaces other faces. A face of
    // little detail in every direction is a plain blur and stays one.
    constexpr std::size_t kUsualSpreadFaces = 3;
    for (Person& person : people) {
        std::vector<double> spreads;
        for (const Member& member : person.members)
            if (const auto& v = frames[member.frame].faces[member.face].detail_spread; v && std::isfinite(*v))
                spreads.push_back(*v);
        if (spreads.size() < kUsualSpreadFaces + 1) continue;
        std::sort(spreads.begin(), spreads.end());
        // The median of the other faces' spreads: the sorted spreads without one equal to v.
        const auto others_median = [&](double v) {
            const auto k = std::size_t(std::lower_bound(spreads.begin(), spreads.end(), v) - spreads.begin());
            const auto at = [&](std::size_t i) { return spreads[i < k ? i : i + 1]; };
            const std::size_t n = spreads.size() - 1;
            return n % 2 == 1 ? at(n / 2) : (at(n / 2 - 1) + at(n / 2)) / 2;
        };
        for (Member& member : person.members) {
            const auto& face = frames[member.frame].faces[member.face];
            auto& f = facts[member.frame].faces[member.face];
            if (!f.detail || *f.detail > t.smear_detail || !calibration::smeared_by_spread(face.detail_spread))
                continue;
            if (!(*face.detail_spread > calibration::kPersonSmearShare * others_median(*face.detail_spread))) continue;
            f.detail.reset();
            facts[member.frame].smeared.clear();
            member.reference = sharpness_reference(face, f, t);
            member.dark_reference = dark_blur_reference(face, f, t);
        }
    }
    // Each face's pitch against the usual (median) pitch of its person's faces. The pitch the
    // landmarks give a level face depends on the person's features (where the nose tip lies
    // between the eyes and the mouth): the seven level face photographs our renderings are
    // drawn from read -0.21 to 0.28, four at or over the look-down bound (0.2), and a downcast
    // one 0.01. Read alone, it took most people's blinks for a look down (on the development
    // shoots 119 of the 133 closed-eye frames excused). A look down is a pitch above the
    // person's own.
    constexpr std::size_t kUsualPitchFaces = 3;
    for (const Person& person : people) {
        std::vector<double> pitches;
        for (const Member& member : person.members)
            if (const auto& p = frames[member.frame].faces[member.face].pitch; p && std::isfinite(*p))
                pitches.push_back(*p);
        if (pitches.size() < kUsualPitchFaces) continue;
        const double usual = median_of(std::move(pitches));
        for (const Member& member : person.members)
            if (const auto& p = frames[member.frame].faces[member.face].pitch; p && std::isfinite(*p))
                facts[member.frame].faces[member.face].pitch_over_usual = *p - usual;
    }
    // Each frame's judged faces as members of their people.
    std::vector<std::vector<Member>> judged_at(facts.size());
    for (const Person& person : people)
        for (const Member& member : person.members) judged_at[member.frame].push_back(member);
    // Each face against the person's sharp faces of about its size (a face enlarged more shows
    // its photograph's softness wider), over the faces sorted by width; a face with no other of
    // its person about its size that may stand as the sharpest keeps its value.
    constexpr double kSizeRatio = 1.25;
    // The share of the person's faces whose blur lies under the reference: past the few that
    // read sharper than their focus (glasses' rims, a crisp lash line, a hand's edge).
    constexpr double kReferenceShare = 0.25;
    // The least widths the person's faces of about a face's size give its reference: its own and
    // two others'.
    constexpr std::size_t kLeastWidths = 3;
    // The face prints of the same person beside which a face stands as their reference: within
    // this share of the same-person distance. Blur moves a face's print away from its person's
    // sharp faces: on the development renderings a mildly blurred face's nearest sharp face of
    // its person lies under 0.75 of it for 94 % of them, under 0.9 for 98 %, and 0.75 left
    // five of their 124 mild blurs read against their person's blurred faces alone, unflagged.
    // Another person's face lies nearer than 0.9 for 2 faces in 1,285 (under the whole
    // distance for 12 %): from there a face may be someone else's.
    constexpr double kReferenceNear = 0.9;
    // A face whose close-up eyes open less than this share of its person's usual opening (the
    // median of their faces') may be closed where the bound alone reads it open, and its lash
    // line then sets too narrow a blur for the person's open faces. On our development shoots
    // closed lids read 0.4-0.6 of their person's usual; 6 of 460 open eyes read under 0.6, and
    // losing them as references costs nothing.
    constexpr double kReferenceOpenShare = 0.6;
    double usual_opening = 0;  // of the person whose faces are being read
    // A face's opening as its close-up eyes read it, else as maximal_opening does.
    const auto close_opening = [&](const Member& member) {
        const auto& face = frames[member.frame].faces[member.face];
        if (!face.eye_left && !face.eye_right) return facts[member.frame].faces[member.face].max_opening;
        return std::max(face.eye_left.value_or(0.0), face.eye_right.value_or(0.0));
    };
    // Whether face c may stand as a reference for face m of its person: read by its blur,
    // allowed as the sharpest (a dark face for a dark one only), and open (a closed lid's lash
    // line is sharper than the open eye at the same focus).
    const auto may_stand = [&](const Member& c, const Member& m) {
        const bool allowed = c.reference || (c.dark_reference && dark_face(frames[m.frame].faces[m.face]));
        return allowed && c.by_blur && facts[c.frame].faces[c.face].max_opening > reference_closed_opening() &&
               close_opening(c) >= kReferenceOpenShare * usual_opening;
    };
    // Whether face c's blur may stand for face m's: a face behind glasses stands for no face
    // without them, whose eyes and brows show no edge as crisp as the frame's rims.
    const auto same_look = [&](const std::vector<Member>& list, std::size_t m, std::size_t c) {
        return !calibration::wears_glasses(frames[list[c].frame].faces[list[c].face].glasses) ||
               calibration::wears_glasses(frames[list[m].frame].faces[list[m].face].glasses);
    };
    // Face c's blur width carried to face m's width (a face enlarged more shows its softness wider).
    const auto carried_blur = [](const Member& m, const Member& c) -> std::optional<double> {
        const auto blur = calibration::blur_of_sharpness(c.sharp);
        if (!blur) return std::nullopt;
        return *blur * std::pow(m.width / c.width, calibration::kBlurSizePower);
    };
    // The faces of face m's person in the other frames of its burst, and the faces at its place
    // there, each handed to take. Blur and a shut lid move a face's print away from its person's
    // (a check shoot's defocused uncle and his blink read 0.56-0.6 of the same-person distance
    // from his sharp twin, and the three fell to two people), not its place in a burst.
    const double place_tolerance = t.face_position_tolerance * t.tolerance_scale;
    const double size_tolerance = t.face_size_tolerance * t.tolerance_scale;
    const auto in_burst = [&](const std::vector<Member>& list, std::size_t m, const auto& take) {
        const std::size_t here = list[m].frame;
        for (std::size_t c = 0; c < list.size(); ++c)
            if (burst_twin(here, list[c].frame)) take(list[c]);
        const auto& face = facts[here].faces[list[m].face];
        const auto at_place = [&](std::size_t there) {
            for (const Member& c : judged_at[there])
                if (face_match(face, facts[there].faces[c.face], facts[here].aspect, place_tolerance, size_tolerance))
                    take(c);
        };
        for (std::size_t p = place[here]; p-- > 0 && facts[here].time - facts[order[p]].time <= kBurstSeconds;)
            if (burst_twin(here, order[p])) at_place(order[p]);
        for (std::size_t p = place[here] + 1;
             p < order.size() && facts[order[p]].time - facts[here].time <= kBurstSeconds; ++p)
            if (burst_twin(here, order[p])) at_place(order[p]);
    };
    // The narrowest blur width, carried to this face's width, among the open-eyed faces read by
    // their blur that may stand as the sharpest in the other frames of its burst (in_burst).
    const auto burst_reference = [&](const std::vector<Member>& list, std::size_t m) {
        std::optional<double> least;
        in_burst(list, m, [&](const Member& c) {
            if (!may_stand(c, list[m])) return;
            if (const auto width = carried_blur(list[m], c)) least = least ? std::min(*least, *width) : *width;
        });
        return least;
    };
    // Whether two faces of a person are of about one pose (yaw and pitch within the pose
    // tolerance): a head turned half away shows its eyes' and brows' edges foreshortened, and
    // read them half as wide as the same person's frontal faces in focus.
    const auto about_pose = [&](const Member& a, const Member& b) {
        const auto& fa = frames[a.frame].faces[a.face];
        const auto& fb = frames[b.frame].faces[b.face];
        return std::abs(fa.yaw.value_or(0.0) - fb.yaw.value_or(0.0)) <= t.pose_tolerance &&
               std::abs(fa.pitch.value_or(0.0) - fb.pitch.value_or(0.0)) <= t.pose_tolerance;
    };
    // A blur width's reading against the blur of the person's sharp faces of about its size,
    // each carried to this face's width: the low quarter of those widths (kReferenceShare),
    // among the open-eyed faces read by their blur that may stand as the sharpest, shot with
    // the same camera (two bodies' lenses and processing draw one person's face a third
    // apart in width), of about its pose, and whose prints lie within kReferenceNear of the
    // same-person distance of this one (this face among them).
    const auto read_blur = [&](std::vector<Member>& list, std::size_t m, std::size_t lo, std::size_t hi) {
        auto& f = facts[list[m].frame].faces[list[m].face];
        // Faces of its own look, with glasses or without. Where a person's faces mostly show
        // rims (more than twice as many as lack them), a face without is one behind glasses
        // blurred past showing them, and is read against them all.
        std::vector<double> widths, alike;
        for (std::size_t c = lo; c < hi; ++c) {
            if (c != m) {
                if (!may_stand(list[c], list[m])) continue;
                if (!(face_distance(list[m].frame, list[m].face, list[c].frame, list[c].face) <=
                      t.same_person_dist * kReferenceNear))
                    continue;
                if (frames[list[c].frame].body != frames[list[m].frame].body) continue;
                if (!about_pose(list[c], list[m])) continue;
            }
            if (const auto width = carried_blur(list[m], list[c])) {
                widths.push_back(*width);
                if (c == m || same_look(list, m, c)) alike.push_back(*width);
            }
        }
        if (widths.size() - alike.size() <= 2 * alike.size()) widths = std::move(alike);
        // Beside the same person's faces in the frames of its own burst (the same focus and
        // light a moment apart), its sharpest open-eyed one there where that is sharper: those
        // frames differ from it by their blur alone, where the person's faces elsewhere in the
        // shoot also differ by pose, light and the photograph's own softness.
        std::optional<double> reference = burst_reference(list, m);
        // One other face elsewhere in the shoot is no reference: its pose, light or grain alone
        // can read it a third narrower than this face's focus.
        if (widths.size() >= kLeastWidths) {
            std::sort(widths.begin(), widths.end());
            // Widths under kLeastBlur read glasses' rims or a high ISO's grain, not the focus of
            // the person's other faces: where enough faces read wider, those set the reference.
            // Else a person bespectacled in some scenes read their faces without glasses as
            // blurred (development renderings: 0.07-1.05 behind glasses, 1.8-2.4 without).
            const auto readable = std::lower_bound(widths.begin(), widths.end(), calibration::kLeastBlur);
            if (std::size_t(widths.end() - readable) >= kLeastWidths) widths.erase(widths.begin(), readable);
            const double at = kReferenceShare * double(widths.size() - 1);
            const auto low = std::size_t(at);
            const double usual_reference =
                widths[low] + (at - double(low)) * (widths[std::min(low + 1, widths.size() - 1)] - widths[low]);
            reference = reference ? std::min(*reference, usual_reference) : usual_reference;
        }
        if (!reference) return;
        f.norm_sharp = calibration::person_blur_sharpness(list[m].sharp, *reference);
    };
    // Whether face c's detail may stand for face m's focus: unsmeared, open (a shut lid trades
    // the iris and white for a lash line and skin, so its face's detail is no measure of an
    // open eye's focus: the blink of a dark development burst read 9 % more detailed than its
    // two open twins and so read them as a mild blur) and of the same camera (two bodies'
    // noise reduction leaves one person's face unlike detail).
    const auto detail_stands = [&](const Member& c, const Member& m) {
        const auto& other = facts[c.frame].faces[c.face];
        return other.detail && *other.detail > t.smear_detail && frames[c.frame].body == frames[m.frame].body &&
               facts[c.frame].faces[c.face].max_opening > reference_closed_opening();
    };
    // A face's detail as the shoot reads it (FaceFacts::detail).
    const auto detail_of = [&](const Member& c) -> const std::optional<double>& {
        return facts[c.frame].faces[c.face].detail;
    };
    // A dark face read by its blur width: at ISO 1600 the grain narrows a strong defocus to an
    // untouched face's width (dim renderings: 0.92-2.35 of its burst's untouched face, median
    // 1.5), while its detail, taken at a 50 px face, keeps under half of its person's most
    // detailed open face near its print or at its place in its burst (kDarkDetailShare; the
    // grain lifts it to kGrainyDarkDetailShare): such a face reads as the plain blur it is.
    const auto read_dark_detail = [&](const std::vector<Member>& list, std::size_t m, std::size_t lo, std::size_t hi) {
        const auto& here = frames[list[m].frame].faces[list[m].face];
        const auto& own = detail_of(list[m]);
        if (!dark_face(here) || !own) return;
        std::optional<Member> most;
        const auto consider = [&](const Member& c) {
            if (!detail_stands(c, list[m])) return;
            if (!most || *detail_of(c) > *detail_of(*most)) most = c;
        };
        for (std::size_t c = lo; c < hi; ++c)
            if (c != m &&
                face_distance(list[m].frame, list[m].face, list[c].frame, list[c].face) <= t.same_person_dist / 2)
                consider(list[c]);
        in_burst(list, m, consider);
        if (!most) return;
        const auto& ref = detail_of(*most);
        const double plain = calibration::grainy_iso(frames[list[m].frame].iso) ? calibration::kGrainyDarkDetailShare
                                                                                : calibration::kDarkDetailShare;
        if (!(*own <= plain * *ref)) return;
        auto& f = facts[list[m].frame].faces[list[m].face];
        f.norm_sharp = calibration::plain_blur_sharpness(f.norm_sharp, own, most->sharp, ref);
    };
    // A dark face read by an eye's variance with no face of its person to read it against: its
    // detail alone (calibration::detailed_face_sharpness).
    const auto read_alone = [&](const Member& member) {
        const auto& here = frames[member.frame].faces[member.face];
        if (member.by_blur || !dark_face(here)) return;
        auto& f = facts[member.frame].faces[member.face];
        f.norm_sharp = calibration::detailed_face_sharpness(f.norm_sharp, f.detail, std::nullopt, std::nullopt);
    };
    // An eye variance's reading (a face whose blur width could not be read: too dark or too
    // flat a cut-out) against the person's sharpest face of about its size, and a dark or
    // high ISO face's by its detail, whose eye crops read the grain.
    const auto read_variance = [&](std::vector<Member>& list, std::size_t m, std::size_t lo, std::size_t hi,
                                   const Member* best) {
        auto& f = facts[list[m].frame].faces[list[m].face];
        const auto& here = frames[list[m].frame].faces[list[m].face];
        const bool grainy = dark_face(here) || calibration::grainy_iso(frames[list[m].frame].iso);
        const auto near = [&](std::size_t c) {
            return face_distance(list[m].frame, list[m].face, list[c].frame, list[c].face) <= t.same_person_dist / 2;
        };
        // The face's detail is read against faces of the same camera only: two bodies' noise
        // reduction leaves one person's face unlike detail.
        const auto same_body = [&](std::size_t c) { return frames[list[c].frame].body == frames[list[m].frame].body; };
        // Read lower only against a face whose print lies well within the same-person distance
        // of this one: the sharpest such standing face of about its size (blur moves a face's
        // print away from its person's sharpest face).
        const Member* sure_best = nullptr;
        if (best != nullptr) {
            for (std::size_t c = lo; c < hi; ++c) {
                if (c == m || !list[c].reference || (!grainy && !(list[c].sharp > list[m].sharp))) continue;
                if (!same_body(c)) continue;
                if (sure_best != nullptr && !(list[c].sharp > sure_best->sharp)) continue;
                if (near(c)) sure_best = &list[c];
            }
            f.norm_sharp = calibration::person_sharpness(
                list[m].sharp, best->sharp, sure_best ? std::optional<double>(sure_best->sharp) : std::nullopt);
        }
        if (!grainy) return;
        // Its detail against that face tells its focus; a person with no such face (dark in every
        // frame) is read against their most detailed face near its print (detail_stands).
        const Member* against = sure_best;
        std::optional<Member> burst_against;
        if (against == nullptr) {
            std::optional<double> most;
            const auto consider = [&](const Member& c) {
                if (!detail_stands(c, list[m])) return false;
                const auto& other = detail_of(c);
                if (most && !(*other > *most)) return false;
                most = other;
                return true;
            };
            for (std::size_t c = lo; c < hi; ++c)
                if (c != m && near(c) && consider(list[c])) against = &list[c];
            // Beside them, the faces at its place in its burst, wherever blur has moved its
            // print. A burst's equal dark frames spread in detail (down to 0.79 of the most
            // detailed on the development renderings), while a strong defocus keeps 0.12-0.5 of
            // it (nine in ten on dim renderings of our own): such a face counts only where it
            // shows this one plainly blurred (kDarkDetailShare).
            std::optional<Member> most_in_burst;
            in_burst(list, m, [&](const Member& c) {
                if (consider(c)) most_in_burst = c;
            });
            if (most_in_burst && f.detail && *f.detail <= calibration::kDarkDetailShare * *detail_of(*most_in_burst))
                burst_against = most_in_burst, against = &*burst_against;
        }
        if (against != nullptr) {
            const auto& ref = frames[against->frame].faces[against->face];
            const auto& ref_detail = detail_of(*against);
            f.norm_sharp = calibration::dark_face_sharpness(f.norm_sharp, f.detail, against->sharp, ref_detail);
            f.norm_sharp = calibration::detailed_face_sharpness(f.norm_sharp, f.detail, against->sharp, ref_detail);
            // A face as dark as this one tells no more of its focus by its eyes' variance: as
            // detailed as that face, this one is read by its detail as a face alone.
            if (sure_best == nullptr && dark_face(ref) && calibration::detail_alike(f.detail, ref_detail))
                read_alone(list[m]);
        } else {
            read_alone(list[m]);
        }
    };
    for (auto& person : people) {
        auto& list = person.members;
        std::vector<double> openings;
        for (const Member& member : list) openings.push_back(close_opening(member));
        std::nth_element(openings.begin(), openings.begin() + std::ptrdiff_t(openings.size() / 2), openings.end());
        usual_opening = openings.empty() ? 0.0 : openings[openings.size() / 2];
        // Faces of one width stay in capture order.
        std::stable_sort(list.begin(), list.end(), [](const Member& x, const Member& y) { return x.width < y.width; });
        std::vector<std::size_t> window;  // indices, sharpness falling (for eye-variance readings)
        std::size_t lo = 0, hi = 0, head = 0;
        for (std::size_t m = 0; m < list.size(); ++m) {
            for (; hi < list.size() && list[hi].width <= list[m].width * kSizeRatio; ++hi) {
                if (!list[hi].reference) continue;
                while (window.size() > head && list[window.back()].sharp <= list[hi].sharp) window.pop_back();
                window.push_back(hi);
            }
            while (list[lo].width * kSizeRatio < list[m].width) ++lo;
            while (head < window.size() && window[head] < lo) ++head;
            if (hi - lo < 2) {
                read_alone(list[m]);
                continue;
            }
            if (list[m].by_blur) {
                read_blur(list, m, lo, hi);
                read_dark_detail(list, m, lo, hi);
            } else {
                read_variance(list, m, lo, hi, head < window.size() ? &list[window[head]] : nullptr);
            }
        }
    }
    read_unread_dark();
    for (std::size_t i = 0; i < facts.size(); ++i) {
        auto& f = facts[i];
        f.sharpness = judged_sharpness(frames[i], f.judged, [&](std::uint32_t j) { return f.faces[j].norm_sharp; });
    }
}

void Shoot::read_unread_dark() {
    // A judged dark face, open, not smeared, with its detail, read by its eyes' variance (whose
    // grain its detail averages away) or too dark for any reading of its eyes.
    const auto dark = [&](std::size_t i, std::uint32_t j) {
        const auto& face = frames[i].faces[j];
        const auto& f = facts[i].faces[j];
        return dark_face(face) && f.detail && *f.detail > t.smear_detail &&
               f.max_opening > reference_closed_opening() && (!f.norm_sharp || face.eye_contrast != 1.0);
    };
    const auto unread = [&](std::size_t i, std::uint32_t j) { return !facts[i].faces[j].norm_sharp; };
    const double place_tolerance = t.face_position_tolerance * t.tolerance_scale;
    const double size_tolerance = t.face_size_tolerance * t.tolerance_scale;
    // Read against the faces at its place in the other frames of its burst (the same camera and
    // setting a moment apart, the same picture), whose prints blur and the dark leave unsure.
    std::vector<std::pair<std::size_t, std::uint32_t>> reads;
    std::vector<double> values;
    for (std::size_t i = 0; i < facts.size(); ++i)
        for (std::uint32_t j : facts[i].judged) {
            if (!dark(i, j)) continue;
            const auto& face = facts[i].faces[j];
            const double own = *face.detail;
            double most = own, least = own;
            bool twin = false, any_unread = unread(i, j);
            const auto at = [&](std::size_t there) {
                if (frames[there].body != frames[i].body || !burst_twin(i, there)) return;
                for (std::uint32_t k : facts[there].judged) {
                    if (!dark(there, k) ||
                        !face_match(face, facts[there].faces[k], facts[i].aspect, place_tolerance, size_tolerance))
                        continue;
                    twin = true;
                    any_unread = any_unread || unread(there, k);
                    most = std::max(most, *facts[there].faces[k].detail);
                    least = std::min(least, *facts[there].faces[k].detail);
                }
            };
            for (std::size_t p = place[i]; p-- > 0 && facts[i].time - facts[order[p]].time <= kBurstSeconds;)
                at(order[p]);
            for (std::size_t p = place[i] + 1;
                 p < order.size() && facts[order[p]].time - facts[i].time <= kBurstSeconds; ++p)
                at(order[p]);
            // Only a burst with an unread face that shows a plain blur is read here (the others are
            // read against their person's faces): elsewhere the faces stay unread, with no note
            // of softness their eyes cannot show. A face read by its eyes is only held down, where
            // its detail is plainly under the burst's.
            if (!twin || !any_unread || !calibration::unread_plain_blur(least, most)) continue;
            const auto v = calibration::unread_dark_sharpness(own, most);
            if (!v) continue;
            if (unread(i, j)) {
                reads.emplace_back(i, j);
                values.push_back(*v);
            } else if (calibration::unread_plain_blur(own, most)) {
                reads.emplace_back(i, j);
                values.push_back(std::min(*v, *face.norm_sharp));
            }
        }
    for (std::size_t r = 0; r < reads.size(); ++r) facts[reads[r].first].faces[reads[r].second].norm_sharp = values[r];
}

bool Shoot::burst_twin(std::size_t here, std::size_t there) const {
    return there != here && std::abs(facts[there].time - facts[here].time) <= kBurstSeconds &&
           frames[there].focal_35mm == frames[here].focal_35mm &&
           frame_distance(here, there) <= t.series_dist * t.tolerance_scale;
}

double Shoot::frame_distance(std::size_t a, std::size_t b) const {
    const auto* pa = facts[a].print;
    const auto* pb = facts[b].print;
    if (pa == nullptr || pb == nullptr) return kInf;
    // Only a pair with smeared faces compares with the wider smeared distance.
    const bool smeared = !facts[a].smeared.empty() || !facts[b].smeared.empty();
    return bounded_distance(*pa, *pb, smeared ? frame_bound : sharp_bound);
}

double Shoot::face_distance(std::size_t a, std::size_t fa, std::size_t b, std::size_t fb) const {
    const auto* ea = facts[a].faces[fa].embedding;
    const auto* eb = facts[b].faces[fb].embedding;
    if (ea == nullptr || eb == nullptr) return kInf;
    return bounded_distance(*ea, *eb, face_bound);
}

std::pair<std::size_t, std::size_t> Shoot::window(std::size_t p) const {
    const double tp = facts[order[p]].time;
    const double reach = t.scene_window_seconds;
    std::size_t lo = p;
    while (lo > 0 && std::abs(facts[order[lo - 1]].time - tp) <= reach) --lo;
    std::size_t hi = p;
    while (hi + 1 < order.size() && std::abs(facts[order[hi + 1]].time - tp) <= reach) ++hi;
    return {lo, hi};
}

namespace {

// Face agreement from x to y: (no judged face of x unmatched, most judged faces of x matched).
std::pair<bool, bool> agreement(const Shoot& s, std::size_t x, std::size_t y, double aspect, double p, double z) {
    const auto& fx = s.facts[x];
    const auto& fy = s.facts[y];
    if (fx.judged.empty()) return {true, true};
    if (fy.faces.empty()) return {true, false};
    const bool crowd = fy.faces.size() >= s.t.crowd_faces;
    double narrowest = fy.faces[0].w;
    for (const auto& g : fy.faces)
        if (g.w < narrowest) narrowest = g.w;
    std::size_t matched = 0, unmatched = 0;
    for (std::uint32_t j : fx.judged) {
        const auto& f = fx.faces[j];
        bool found = false;
        for (const auto& g : fy.faces) {
            if (face_match(f, g, aspect, p, z)) {
                found = true;
                break;
            }
        }
        if (found)
            ++matched;
        else if (!crowd || f.w > narrowest)
            ++unmatched;
    }
    return {unmatched == 0, 2 * matched > fx.judged.size()};
}

bool all_smeared_match(const Shoot& s, std::size_t x, std::size_t y, double aspect, double p, double z) {
    const auto& fy = s.facts[y].faces;
    for (std::uint32_t j : s.facts[x].smeared) {
        const auto& f = s.facts[x].faces[j];
        if (std::none_of(fy.begin(), fy.end(), [&](const FaceFacts& g) { return face_match(f, g, aspect, p, z); }))
            return false;
    }
    return true;
}

}  // namespace

bool Shoot::same_moment(std::size_t a, std::size_t b, double d) const {
    if (frames[a].focal_35mm != frames[b].focal_35mm) return false;
    const double p = t.face_position_tolerance * t.tolerance_scale;
    const double z = t.face_size_tolerance * t.tolerance_scale;
    const double aspect = facts[a].aspect;
    if (!facts[a].smeared.empty() || !facts[b].smeared.empty()) {
        if (!(d <= t.smeared_dist)) return false;
        // A smear's streaks widen the box found around a face by the length of the smear (a
        // 60 px shake of a 430 px face: 486 px against the sharp frames' 385-393), so a
        // smeared face's size is held to the looser bound of one more tolerance step.
        const double zs = z * t.tolerance_scale;
        return all_smeared_match(*this, a, b, aspect, p, zs) && all_smeared_match(*this, b, a, aspect, p, zs);
    }
    if (!(d <= t.series_dist * t.tolerance_scale)) return false;
    // One frame with faces and one in which none was found (a face the detectors missed,
    // turned or covered): the whole pictures decide, as closely as a series' frames agree, so
    // that one member's missed face does not split its burst.
    if (facts[a].faces.empty() != facts[b].faces.empty()) return d <= t.series_dist;
    const auto [u1, m1] = agreement(*this, a, b, aspect, p, z);
    const auto [u2, m2] = agreement(*this, b, a, aspect, p, z);
    if (m1 && m2 && (u1 || u2)) return true;
    // Every judged face of one frame is in the other, which has more (a face missed in one
    // member of a burst of two people): the whole pictures decide, as above.
    return ((u1 && m1) || (u2 && m2)) && d <= t.series_dist;
}

bool Shoot::same_picture(std::size_t a, std::size_t b, double d) const {
    if (!(d <= t.series_dist) || frames[a].focal_35mm != frames[b].focal_35mm) return false;
    auto sorted_judged = [&](std::size_t frame) {
        std::vector<std::uint32_t> j = facts[frame].judged;
        const auto& faces = frames[frame].faces;
        std::stable_sort(j.begin(), j.end(), [&](std::uint32_t u, std::uint32_t v) {
            return total_less(faces[u].rect.x, faces[v].rect.x);
        });
        return j;
    };
    const auto ja = sorted_judged(a);
    const auto jb = sorted_judged(b);
    if (ja.size() != jb.size()) return false;
    const double aspect = facts[a].aspect;
    auto within = [](std::optional<double> u, std::optional<double> v, double bound) {
        return std::abs(u.value_or(0.0) - v.value_or(0.0)) <= bound;
    };
    for (std::size_t k = 0; k < ja.size(); ++k) {
        const auto& fa = frames[a].faces[ja[k]];
        const auto& fb = frames[b].faces[jb[k]];
        const auto& xa = facts[a].faces[ja[k]];
        const auto& xb = facts[b].faces[jb[k]];
        if (!(centre_distance(xa, xb, aspect) <= t.face_position_tolerance * xa.w)) return false;
        if (!(std::abs(std::log(xb.w / xa.w)) <= t.face_size_tolerance)) return false;
        if (!within(fa.mouth, fb.mouth, t.twin_mouth_tolerance)) return false;
        if (!within(fa.yaw, fb.yaw, t.twin_pose_tolerance) || !within(fa.pitch, fb.pitch, t.twin_pose_tolerance) ||
            !within(fa.roll, fb.roll, t.twin_pose_tolerance))
            return false;
    }
    return true;
}

SceneWalk::SceneWalk(const Shoot& shoot, std::size_t budget) : shoot_(shoot), budget_(budget) {}

void SceneWalk::fill(Row& row, std::size_t p, std::size_t hi) const {
    const std::size_t i = shoot_.order[p];
    const auto& ji = shoot_.facts[i].judged;
    row.place = p;
    row.judged = ji.size();
    row.frame.clear();
    row.face_offset.clear();
    row.face.clear();
    for (std::size_t q = p + 1; q <= hi; ++q) {
        const std::size_t j = shoot_.order[q];
        row.frame.push_back(shoot_.frame_distance(i, j));
        row.face_offset.push_back(row.face.size());
        for (std::uint32_t a : ji)
            for (std::uint32_t b : shoot_.facts[j].judged) row.face.push_back(shoot_.face_distance(i, a, j, b));
    }
}

const std::vector<Neighbour>& SceneWalk::at(std::size_t p) {
    const auto [lo, hi] = shoot_.window(p);
    while (!rows_.empty() && rows_.front().place < lo) {
        used_ -= rows_.front().frame.size() + rows_.front().face.size();
        rows_.pop_front();
    }
    const std::size_t i = shoot_.order[p];
    const std::size_t here = shoot_.facts[i].judged.size();
    fill(current_, p, hi);

    list_.clear();
    back_.frame.clear();
    back_.face_offset.clear();
    back_.face.clear();
    // Earlier neighbours, nearest first: from their kept rows, else computed again.
    std::vector<std::size_t> from_back;
    std::size_t r = rows_.size();
    for (std::size_t q = p; q-- > lo;) {
        const std::size_t j = shoot_.order[q];
        const std::size_t there = shoot_.facts[j].judged.size();
        while (r > 0 && rows_[r - 1].place > q) --r;
        const Row* row = (r > 0 && rows_[r - 1].place == q) ? &rows_[r - 1] : nullptr;
        Neighbour nb;
        nb.frame = j;
        if (row != nullptr && p - q - 1 < row->frame.size()) {
            nb.distance = row->frame[p - q - 1];
            nb.faces = row->face.data() + row->face_offset[p - q - 1];
            nb.row_stride = 1;
            nb.column_stride = here;
        } else {
            nb.distance = shoot_.frame_distance(i, j);
            from_back.push_back(list_.size());
            back_.face_offset.push_back(back_.face.size());
            for (std::uint32_t a : shoot_.facts[i].judged)
                for (std::uint32_t b : shoot_.facts[j].judged) back_.face.push_back(shoot_.face_distance(i, a, j, b));
            nb.row_stride = there;
            nb.column_stride = 1;
        }
        list_.push_back(nb);
    }
    for (std::size_t k = 0; k < from_back.size(); ++k)
        list_[from_back[k]].faces = back_.face.data() + back_.face_offset[k];
    for (std::size_t q = p + 1; q <= hi; ++q) {
        const std::size_t j = shoot_.order[q];
        Neighbour nb;
        nb.frame = j;
        nb.distance = current_.frame[q - p - 1];
        nb.faces = current_.face.data() + current_.face_offset[q - p - 1];
        nb.row_stride = shoot_.facts[j].judged.size();
        nb.column_stride = 1;
        list_.push_back(nb);
    }
    // Keep this frame's row for the later frames of its window (its buffers move with it,
    // so the list above stays valid).
    const std::size_t size = current_.frame.size() + current_.face.size();
    if (!current_.frame.empty() && used_ + size <= budget_) {
        used_ += size;
        rows_.push_back(std::move(current_));
        current_ = Row{};
    }
    return list_;
}

std::vector<std::uint32_t> series_of(const Shoot& s) {
    struct Entry {
        std::size_t anchor, last;
        std::uint32_t id;
    };
    // Per camera body the open series and the one before it: a single frame that belongs to
    // neither (shaken, a face found at another size) starts a series of its own, and the
    // burst's next frame still joins the series that frame interrupted.
    struct Open {
        Entry current;
        std::optional<Entry> before;
    };
    std::map<std::optional<std::string>, Open> by_body;
    std::vector<std::uint32_t> ids(s.order.size());
    std::uint32_t next = 0;
    const auto joins = [&](Entry& e, std::size_t p, std::size_t i) {
        if (!(s.facts[i].time - s.facts[e.last].time <= s.t.series_gap_seconds &&
              s.same_moment(e.anchor, i, s.frame_distance(e.anchor, i))))
            return false;
        ids[p] = e.id;
        if (!s.facts[e.anchor].smeared.empty()) e.anchor = i;
        e.last = i;
        return true;
    };
    for (std::size_t p = 0; p < s.order.size(); ++p) {
        const std::size_t i = s.order[p];
        const auto& frame = s.frames[i];
        if (!frame.feature_print) {
            ids[p] = next++;
            continue;
        }
        auto it = by_body.find(frame.body);
        if (it != by_body.end()) {
            Open& open = it->second;
            if (joins(open.current, p, i)) continue;
            // Only a series of one frame is passed over, and only for the series before it.
            const bool single = open.current.anchor == open.current.last;
            if (open.before && single && joins(*open.before, p, i)) {
                std::swap(open.current, *open.before);
                continue;
            }
        }
        ids[p] = next++;
        const Entry started{i, i, ids[p]};
        if (it == by_body.end())
            by_body.emplace(frame.body, Open{started, std::nullopt});
        else
            it->second = Open{started, it->second.current};
    }
    return ids;
}

}  // namespace folio_harbor::culling_engine::decide::detail
