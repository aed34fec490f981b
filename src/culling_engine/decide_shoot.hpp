#pragma once

// Inside the decision code: what is computed once per shoot and shared by the series, the
// scene reads and the verdicts. The per-frame and per-face facts, the capture order, and the
// print distances of each frame to its scene neighbours, each pair computed once and kept in
// a bounded cache while the scene window moves through the capture order.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "culling_engine/decide.hpp"
#include "culling_engine/scene.hpp"
#include "culling_engine/signals.hpp"
#include "culling_engine/thresholds.hpp"

namespace folio_harbor::culling_engine::decide::detail {

// The IEEE total order of doubles as a signed integer key (-NaN < -inf < ... < -0 < +0 <
// ... < +inf < +NaN).
inline std::int64_t total_key(double v) {
    const auto bits = std::bit_cast<std::int64_t>(v);
    return bits ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(bits >> 63) >> 1);
}
inline bool total_less(double a, double b) { return total_key(a) < total_key(b); }

// std::max and std::min on doubles, written out: the first argument wins unless the second is
// strictly beyond it (so a NaN second argument is passed over).
inline double larger(double a, double b) { return a < b ? b : a; }

// Euclidean distance accumulated in double from the single-precision differences, in eight
// interleaved partial sums; +infinity when the lengths differ or `a` is empty, and +infinity
// as soon as the distance is known to be above `bound`.
double bounded_distance(std::span<const float> a, std::span<const float> b, double bound);

struct FaceFacts {
    double cx = 0, cy = 0, w = 0;  // centre and width of the box
    // Mean of the close-up eye openings present.
    std::optional<double> opening;
    double max_opening = 1.0;
    std::optional<double> norm_sharp;
    // The face's detail as the shoot reads it: the signals', absent where a smear reading its
    // person's other faces show was taken off it (Shoot::person_sharpness), whose bounded
    // value tells nothing of its focus.
    std::optional<double> detail;
    const std::vector<float>* embedding = nullptr;
    // The pitch over its person's usual pitch in the shoot (Shoot::person_sharpness); absent
    // where the person's faces are too few to say what is usual for them.
    std::optional<double> pitch_over_usual;
};

struct FrameFacts {
    double time = 0;
    double aspect = 1;
    std::vector<FaceFacts> faces;
    std::vector<std::uint32_t> judged;
    std::vector<std::uint32_t> smeared;
    std::optional<double> sharpness;
    const std::vector<float>* print = nullptr;
};

FaceFacts face_facts(const FaceSignals& face, const FrameSignals& frame, const Thresholds& t);
FrameFacts frame_facts(const FrameSignals& frame, const Thresholds& t);

// Centre distance of two faces in units of the picture width of a frame of `aspect`.
inline double centre_distance(const FaceFacts& a, const FaceFacts& b, double aspect) {
    return std::hypot(a.cx - b.cx, (a.cy - b.cy) * aspect);
}

// Same place and size: |ln(w1 / w2)| <= s and the centres within p face widths of either.
inline bool face_match(const FaceFacts& f1, const FaceFacts& f2, double aspect, double p, double s) {
    if (!(std::abs(std::log(f1.w / f2.w)) <= s)) return false;
    const double d = centre_distance(f1, f2, aspect);
    return d <= p * f2.w || d <= p * f1.w;
}

class Shoot {
public:
    Shoot(std::span<const FrameSignals> frames, const Thresholds& t);

    std::span<const FrameSignals> frames;
    const Thresholds& t;
    std::vector<FrameFacts> facts;
    // Frame indices in capture order, and each frame's place in it.
    std::vector<std::size_t> order;
    std::vector<std::size_t> place;
    // The largest print distance any rule compares with, the one for pairs without smeared
    // faces, and the face-embedding one.
    double frame_bound = 0;
    double sharp_bound = 0;
    double face_bound = 0;

    double frame_distance(std::size_t a, std::size_t b) const;
    double face_distance(std::size_t a, std::size_t fa, std::size_t b, std::size_t fb) const;
    // The frames within the scene window of the frame at capture place p: [lo, hi] (p included).
    std::pair<std::size_t, std::size_t> window(std::size_t p) const;

    bool same_moment(std::size_t a, std::size_t b, double distance) const;
    bool same_picture(std::size_t a, std::size_t b, double distance) const;
    // Whether frame there is another frame of frame here's burst: the same camera setting a
    // moment apart (kBurstSeconds), the same picture.
    bool burst_twin(std::size_t here, std::size_t there) const;

private:
    // Each judged face's sharpness read against the same person's sharpest face in the shoot
    // (calibration::person_sharpness), and the frames' sharpness from them.
    void person_sharpness();
    // Faces too dark for any eye reading, read by their detail against their burst's (after
    // person_sharpness, whose readings these never join).
    void read_unread_dark();
};

// One neighbour of a frame in its scene, with the print distance and the embedding distances
// of the judged faces (row: the frame's judged face, column: the neighbour's).
struct Neighbour {
    std::size_t frame = 0;
    double distance = 0;
    const double* faces = nullptr;
    std::size_t row_stride = 0, column_stride = 0;
    double face(std::size_t judged_here, std::size_t judged_there) const {
        return faces[judged_here * row_stride + judged_there * column_stride];
    }
};

// Walks the capture order and gives each frame its scene neighbours with their distances.
// A pair's distances are computed once: the later frame reads them from the earlier frame's
// row, which is kept while it can still be in a window and while the cache is under its bound.
class SceneWalk {
public:
    explicit SceneWalk(const Shoot& shoot, std::size_t budget = std::size_t{1} << 22);
    // The neighbours of the frame at capture place p, in scene order (before nearest first,
    // then after nearest first). Places must come in ascending order; the list stays valid
    // until the next call.
    const std::vector<Neighbour>& at(std::size_t p);

private:
    struct Row {
        std::size_t place = 0;
        std::size_t judged = 0;
        std::vector<double> frame;             // to places place+1 .. place+frame.size()
        std::vector<std::size_t> face_offset;  // into `face`, per entry of `frame`
        std::vector<double> face;              // blocks judged(place) x judged(other)
    };
    void fill(Row& row, std::size_t p, std::size_t hi) const;

    const Shoot& shoot_;
    std::size_t budget_;
    std::size_t used_ = 0;
    std::deque<Row> rows_;  // kept rows in ascending place
    Row current_;
    Row back_;  // rows of earlier frames that were not kept, computed again
    std::vector<Neighbour> list_;
};

// The scene reads of a prepared shoot, in input order.
std::vector<SceneRead> scene_reads(const Shoot& shoot);

// The series id of each frame in capture order.
std::vector<std::uint32_t> series_of(const Shoot& shoot);

}  // namespace folio_harbor::culling_engine::decide::detail
