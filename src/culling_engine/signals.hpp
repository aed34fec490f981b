#pragma once

// The records of culling: a frame of a shoot (its RAW and JPEG files), and the measured
// signals of a frame and of each of its faces, which everything after measuring works
// from. JSON forms: camelCase keys in declaration order; readers take keys in any order,
// skip unknown ones, and also take the positional (array) form.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image_engine/photo_analysis.hpp"
#include "json/record.hpp"

namespace folio_harbor::culling_engine::signals {

// One frame of a shoot: the stem of its files and at least one of a RAW and a JPEG path.
struct CullFrame {
    std::string name;
    std::optional<std::filesystem::path> raw;
    std::optional<std::filesystem::path> jpeg;

    // The JPEG that may stand for the frame: a JPEG-only frame's file without a check; for
    // a frame with both files the JPEG only when it is sound (embedded::is_sound_jpeg: whole
    // and decoding without damage; checked once per file version, through a process-wide
    // cache; a file above 128 MiB counts as not sound); null otherwise.
    [[nodiscard]] const std::filesystem::path* camera_jpeg() const;

    friend bool operator==(const CullFrame&, const CullFrame&) = default;
};

// Keys name, raw, jpeg (paths as text, null when absent).
bool json_read(json::Reader& r, CullFrame& frame);
void json_write(json::Writer& w, const CullFrame& frame);

// Pixel evidence of an open eye on the close-up's cut-out of one eye (pixels::eye_cues and
// pixels::lid_brightness of that eye, and whether the eye detector found an eye at its place);
// an absent figure could not be read.
struct EyeCues {
    std::optional<double> iris;
    std::optional<double> sclera;
    std::optional<double> upright_edges;
    std::optional<double> lid;
    std::optional<bool> detector;
    // The eye-state model's reading of the same cut-out (eye_state.hpp): how likely the eye is
    // open, lowered or closed, summing to 1; absent together where the cut-out was not read.
    std::optional<double> state_open;
    std::optional<double> state_lowered;
    std::optional<double> state_closed;

    friend bool operator==(const EyeCues&, const EyeCues&) = default;
};

struct FaceSignals {
    image_engine::analysis::NormRect rect;  // of the upright source, origin top left
    float confidence = 0;
    std::optional<double> roll;
    std::optional<double> yaw;
    std::optional<double> pitch;
    std::optional<double> quality;
    std::uint32_t width_px = 0;  // in the close-up picture
    std::optional<double> luma;
    std::optional<double> eye_sharp;
    std::optional<double> eye_contrast;  // present exactly when eye_sharp is
    std::optional<double> detail;
    // The strongest of the four directional detail energies the weakest of which is `detail`
    // (pixels::detail_directions); read by the detail's mapping, not stored.
    std::optional<double> detail_strongest;
    // The face's detail in its weakest direction over its strongest, 0..1, as measured (before
    // the mapping bounds `detail` for a smear): decide reads a smear against the spread of the
    // person's other faces, which a side light narrows on every face alike.
    std::optional<double> detail_spread;
    std::optional<double> eye_left;
    std::optional<double> eye_right;
    std::optional<double> mouth;
    std::optional<double> eye_left_preview;
    std::optional<double> eye_right_preview;
    // The brighter of the two upper lids over the skin below the eyes, on the close-up's eye
    // cut-outs (pixels::lid_brightness); read by the opening's mapping, not stored.
    std::optional<double> lid_brightness;
    // Each eye's evidence of being open (left, right as the eye boxes); read by the opening's
    // mapping, not stored.
    std::optional<EyeCues> eye_left_cues;
    std::optional<EyeCues> eye_right_cues;
    // The sharper eye's re-blur sharpness on the close-up's eye cut-outs, at a fixed eye
    // width (pixels::reblur_sharpness); read by the sharpness mapping, not stored.
    std::optional<double> eye_reblur;
    // The blur width of the strongest edges over both eyes and brows, in pixels of a 6,000 px
    // frame (pixels::edge_blur's median); read by the sharpness mapping, not stored.
    std::optional<double> eye_blur;
    std::optional<double> mouth_width;
    std::optional<std::vector<float>> embedding;
    std::optional<std::pair<double, double>> eye_center;
    std::optional<double> landmarks;
    std::optional<double> landmarks_preview;
    // A glasses frame's rims below both eyes on the close-up (the mean of the two eyes'
    // pixels::rim_line); absent when either eye could not be read.
    std::optional<double> glasses;

    friend bool operator==(const FaceSignals&, const FaceSignals&) = default;
};

struct FrameSignals {
    std::string name;  // file name of the RAW, else of the JPEG, as text::utf8_keyed gives it
    std::uint64_t size = 0;
    std::int64_t modified_ms = 0;
    bool has_raw = false;
    bool has_jpeg = false;
    std::optional<double> capture_time;
    std::optional<std::uint32_t> iso;         // never 0
    std::optional<std::uint32_t> focal_35mm;  // never 0
    std::uint8_t orientation = 1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t source_long_edge = 0;
    double luma_mean = 0;
    double blown = 0;
    std::optional<double> luma_range;
    std::optional<double> sharpest_tile;
    std::vector<FaceSignals> faces;
    std::optional<std::vector<float>> feature_print;
    std::optional<std::string> error;
    std::optional<std::string> body;  // 16 lower-case hexadecimal digits
    bool camera_jpeg_unreadable = false;

    friend bool operator==(const FrameSignals&, const FrameSignals&) = default;
};

// Width in pixels of a face box of `rect` in a picture `picture_width` wide: the box's
// pixel edges (floor of the left, ceiling of the right) clamped to the picture.
[[nodiscard]] std::uint32_t face_width_px(const image_engine::analysis::NormRect& rect, std::uint32_t picture_width);

// All 21 keys, absent values as null.
const json::Fields<FaceSignals>& json_record(json::Tag<FaceSignals>);
// 19 keys, then `body` only when present and `cameraJpegUnreadable` only when true.
const json::Fields<FrameSignals>& json_record(json::Tag<FrameSignals>);

}  // namespace folio_harbor::culling_engine::signals
