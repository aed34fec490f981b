#pragma once

// Frame measuring: each frame of a shoot becomes its signals (file facts, capture data,
// exposure, sharpness, feature print, and per face its box, pose, quality, brightness, eye
// sharpness, eye and mouth openings, detail and print), on worker threads of their own,
// the frame the photographer looks at first. Faces are found on a moderate picture of the
// whole frame and measured again on close-ups from the largest picture at hand.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "culling_engine/signals.hpp"
#include "culling_engine/thresholds.hpp"
#include "image_io/culling_image.hpp"

namespace folio_harbor::culling_engine {

// Small or missed faces are looked for once more over a picture of this long edge: twice the
// whole frame's detection size.
inline constexpr std::int32_t kSmallFaceLongEdge = 2000;
// That pass looks for faces up to this share of the long edge: the smallest the whole frame's
// pass finds (80 px of its 1,000, HOG's window), so it skips the coarse scales of what the
// first pass has already searched.
inline constexpr double kSmallFaceLargest = 0.08;
// A frame whose faces are all wider than tile_scan_face_px is looked at again there too
// when one of them is narrower than this at the 1616-pixel scale (kSmallFaceLargest of the
// long edge, as the whole frame's HOG sees it at 1,000 px: 80 px, its window): a guest beside
// it of its size or less is under HOG's reach and too few pixels for the cascades at half
// that size. Only over the band of rows the faces stand in, a face's height above and below.
inline constexpr double kBesideSmallFacePx = kSmallFaceLargest * 1616;
// The smallest face that pass's profile cascade looks for, in pixels of the frame at full
// size: the smallest face the culling's figures count.
inline constexpr double kSmallFaceProfilePx = 300;

// The long edge the studio's view of a frame is shown at (the source picture's, at most).
inline constexpr std::int32_t kViewLongEdge = 1616;

// The picture a frame was measured on when it is the one the studio shows of the frame (the
// JPEG of a JPEG-only frame, a RAW's first preview of 1,000 px or more), at most
// kViewLongEdge on its long edge, as stored, with the orientation to show it with: the
// session's view of the frame is encoded from it instead of decoding the frame again.
struct FramePicture {
    image_io::CgImage image;
    std::uint8_t orientation = 1;
};
using ViewCallback = std::function<void(const FramePicture&)>;
using PictureCallback = std::function<void(std::size_t, const FramePicture&)>;

// Never fails: the step where measuring stopped is the signals' `error`. `on_view` gets the
// frame's view picture, when it has one, as soon as it is decoded (before the faces are
// looked for, whatever they give), so its pixels need not outlive that step.
[[nodiscard]] signals::FrameSignals measure_frame(const signals::CullFrame& frame, const thresholds::Thresholds& t,
                                                  const ViewCallback& on_view = {});

// The same measuring with the figures as the vision models and pixel formulas give them,
// before the mappings onto the rules' scale (calibration.hpp): for the quality benchmark.
[[nodiscard]] signals::FrameSignals measure_frame_unmapped(const signals::CullFrame& frame,
                                                           const thresholds::Thresholds& t);

// The same, handing each eye cut-out the eyes' state is read from to `on_eye` (the face's
// index in the signals' faces, whether it is the left eye box's, the levelled cut-out): for
// the eye-state model's training renderings.
using EyeCutoutCallback = std::function<void(std::size_t, bool, const image_io::GrayBitmap&)>;
[[nodiscard]] signals::FrameSignals measure_frame_unmapped(const signals::CullFrame& frame,
                                                           const thresholds::Thresholds& t,
                                                           const EyeCutoutCallback& on_eye);

// Measures every frame on max(threads, 1) threads named "cull-measure-N", until done or
// `cancel` is set (read before every frame). `focus` names the frame looked at now: the
// next free frame of the 8 from it is taken first. `on_measured` is called on the worker
// as each frame is done; `on_picture` before it, with the frame's view picture (see
// measure_frame). The result: the measured frames' signals in frame order.
[[nodiscard]] std::expected<std::vector<signals::FrameSignals>, std::string> measure_frames(
    std::span<const signals::CullFrame> frames, const thresholds::Thresholds& t, std::size_t threads,
    const std::atomic<bool>& cancel, const std::function<std::optional<std::size_t>()>& focus,
    const std::function<void(std::size_t, const signals::FrameSignals&)>& on_measured,
    const PictureCallback& on_picture = {});

// For each frame, the faces of its series' members next to it in capture order that none of
// its own faces overlaps: where its burst shows a face the detectors missed. A frame with a
// smeared face also takes the faces of its camera's frames next to it within 1.5 s in another
// series, and a smeared box under three quarters of the width of a sharp face about it covers
// nothing (a shake can leave the detector a part of the face). `lent_tiles`, when given, gets
// for each frame the least sharpest tile of the members that lent it a face.
[[nodiscard]] std::vector<std::vector<signals::FaceSignals>> faces_missed(
    std::span<const signals::FrameSignals> frames, const thresholds::Thresholds& t,
    std::vector<std::optional<double>>* lent_tiles = nullptr);

// Whether a frame's second look stands: it adds faces, and each face it adds lies where one
// of the burst's `missed` faces does, its face print within 0.7 of that face's: the burst's
// person found again (0.3-0.5 from their face in the frame beside, a blink up to 0.64), not a
// pattern of the background there (0.77 and more from every face of a shoot).
[[nodiscard]] bool second_look_kept(const signals::FrameSignals& first, const signals::FrameSignals& second,
                                    std::span<const signals::FaceSignals> missed);

// Whether a frame is shaken as a whole beside the burst frames that lent it a face
// (`lent_tile`, faces_missed): its sharpest tile reads at most half of theirs.
[[nodiscard]] bool shaken_beside(const signals::FrameSignals& frame, std::optional<double> lent_tile);

// A shaken frame's second measure without the smeared faces found shrunken inside a box
// carried there from the burst's `missed` faces: the carried box stands for that face.
void drop_shrunken(signals::FrameSignals& second, std::span<const signals::FaceSignals> missed,
                   const thresholds::Thresholds& t);

// Whether a shaken frame's second measure stands: it keeps the first's faces (but a smeared
// part of a face that a new one stands for) and holds at least one face that is not one of
// the first's, each such face lying where one of the burst's `missed` faces does, as wide as a
// judged face and smeared beyond doubt (its detail at most the smear bound): the burst's box
// carried there, or a box the detectors found about it this time. Such a face tells the
// frame's blur.
[[nodiscard]] bool carried_kept(const signals::FrameSignals& first, const signals::FrameSignals& second,
                                std::span<const signals::FaceSignals> missed, const thresholds::Thresholds& t);

// One round of the second look: the frames `asked` (indices into `now`, the shoot's signals
// as the earlier rounds left them), each with the faces it misses (`missed`, by frame) and the
// least sharpest tile of the frames that lent them (`lent_tiles`, by frame); the new signals
// of each frame whose look stands, or why the round could not run.
using LookRound = std::function<std::expected<std::vector<std::pair<std::size_t, signals::FrameSignals>>, std::string>(
    std::span<const std::size_t> asked, const std::vector<std::vector<signals::FaceSignals>>& missed,
    std::span<const std::optional<double>> lent_tiles, std::span<const signals::FrameSignals> now)>;

// The rounds of the second look over `signals`: each round asks for the frames that lack a
// face their series' neighbours hold (faces_missed) and that no earlier round asked for, so a
// face one round finds lends itself to the frames beside it in the next (a burst whose first
// frame alone found a face finds it in the second, then in the third). Each frame is asked
// for once; the rounds end when one keeps nothing. The kept signals by frame, in frame order.
[[nodiscard]] std::expected<std::vector<std::pair<std::size_t, signals::FrameSignals>>, std::string> look_rounds(
    std::span<const signals::FrameSignals> signals, const thresholds::Thresholds& t, const LookRound& round);

// The second look over a shoot's measured frames (`signals[i]` those of `frames[i]`), in
// rounds (look_rounds): each frame lacking a face its series' neighbours hold is probed where
// that face is, and measured anew when the probe finds one there; the new signals of each
// frame whose look stands (second_look_kept), by frame, in frame order. Stops taking frames
// once `cancel` is set; fails as measure_frames does when a worker cannot start.
[[nodiscard]] std::expected<std::vector<std::pair<std::size_t, signals::FrameSignals>>, std::string> look_again(
    std::span<const signals::CullFrame> frames, std::span<const signals::FrameSignals> signals,
    const thresholds::Thresholds& t, std::size_t threads, const std::atomic<bool>& cancel);

// 4 threads above 8 GiB of memory, else 2 (the thresholds' two fields).
[[nodiscard]] std::size_t measure_threads(const thresholds::Thresholds& t);

}  // namespace folio_harbor::culling_engine
