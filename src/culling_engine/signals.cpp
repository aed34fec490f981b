/*
 * Decides whether a frame's JPEG may stand for it, measures face boxes in pixels, and defines how
 * frames and their measured signals are turned to and from JSON. The JPEG check goes from file
 * status to a process-wide cache keyed by file version, and only a miss reads and tests the file's
 * bytes. Frames pass through a text-only twin so that the JSON layer handles strings instead of
 * paths. The signal records are tables tying keys to members, with a special reader and writer
 * where zero must become null.
 */
#include "culling_engine/signals.hpp"

#include <cmath>
#include <map>
#include <mutex>
#include <span>
#include <tuple>

#include "culling_engine/embedded.hpp"
#include "platform/fs/read.hpp"

namespace folio_harbor::culling_engine::signals {

namespace {

namespace pfs = platform::fs;

// The soundness of camera JPEGs by file version: (path, size, modification time).
using SoundnessKey = std::tuple<std::string, std::uint64_t, std::optional<std::pair<std::int64_t, std::int64_t>>>;
constexpr std::size_t kSoundnessEntries = 8192;

// The mutex guards the map alone and must be held for every lookup or insertion; file reading
// stays outside it so that a slow disk does not hold up other threads.
struct SoundnessCache {
    std::mutex lock;
    std::map<SoundnessKey, bool> whole;
};

SoundnessCache& soundness_cache() {
    // A function-local static is constructed on first use, and C++ makes that construction
    // thread-safe, so callers need no set-up step.
    static SoundnessCache cache;
    return cache;
}

// The JSON form of a frame: paths as text.
struct FrameText {
    std::string name;
    std::optional<std::string> raw;
    std::optional<std::string> jpeg;
};

[[maybe_unused]] const json::Fields<FrameText>& json_record(json::Tag<FrameText>) {
    static const json::Fields<FrameText> fields{
        "CullFrame",
        json::field("name", &FrameText::name),
        json::field("raw", &FrameText::raw),
        json::field("jpeg", &FrameText::jpeg),
    };
    return fields;
}

// ISO and focal length: 0 stands for unknown, so it is never written and reads as absent.
bool read_nonzero(json::Reader& r, std::optional<std::uint32_t>& out) {
    if (!json::read_json(r, out)) return false;
    // A stored 0 is folded into absent here, after a successful read; null arrives absent already.
    // Since the writer turns 0 into null too, an in-memory 0 comes back from a round trip as
    // absent.
    if (out && *out == 0) out.reset();
    return true;
}

void write_nonzero(json::Writer& w, const std::optional<std::uint32_t>& value) {
    if (value && *value != 0)
        w.write_u64(*value);
    else
        w.write_null();
}

}  // namespace

const std::filesystem::path* CullFrame::camera_jpeg() const {
    if (!jpeg) return nullptr;
    // A lone JPEG is returned without touching the disk, so even a file that no longer exists
    // gives a non-null pointer here. The pointer refers to this frame's own member and is valid
    // only while that member lives unchanged.
    if (!raw) return &*jpeg;
    const auto status = pfs::default_file_system().status(*jpeg, pfs::FollowLinks::Yes);
    if (!status) return nullptr;
    // Size and modification time are part of the key, so a rewritten file normally misses the
    // cache and is tested again. Its older entry stays until the map is emptied.
    SoundnessKey key{jpeg->native(), status->size, std::pair{status->modified_seconds, status->modified_nanoseconds}};
    SoundnessCache& cache = soundness_cache();
    {
        const std::lock_guard guard(cache.lock);
        const auto found = cache.whole.find(key);
        if (found != cache.whole.end()) return found->second ? &*jpeg : nullptr;
    }
    // Read without the lock; a JPEG above the preview cap counts as not whole.
    const auto bytes = pfs::read_file(*jpeg, {.cap = static_cast<std::size_t>(embedded::kMaxPreviewBytes)});
    const bool whole = bytes && embedded::is_sound_jpeg(
                                    std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    {
        const std::lock_guard guard(cache.lock);
        // The bound is kept by dropping everything, not by evicting single entries; later calls
        // just test their files again. Returned pointers lead into frames, not into the map, so
        // clearing invalidates none of them.
        if (cache.whole.size() >= kSoundnessEntries) cache.whole.clear();
        // Two threads can miss on the same key and both test the file; the later one simply
        // overwrites the earlier result.
        cache.whole.insert_or_assign(std::move(key), whole);
    }
    return whole ? &*jpeg : nullptr;
}

bool json_read(json::Reader& r, CullFrame& frame) {
    FrameText text;
    // The frame is assigned only after the whole text form has been read, so a failed read leaves
    // the caller's frame as it was.
    if (!json::read_json(r, text)) return false;
    frame.name = std::move(text.name);
    frame.raw = text.raw ? std::optional<std::filesystem::path>(*text.raw) : std::nullopt;
    frame.jpeg = text.jpeg ? std::optional<std::filesystem::path>(*text.jpeg) : std::nullopt;
    return true;
}

void json_write(json::Writer& w, const CullFrame& frame) {
    json::write_json(w, FrameText{frame.name, frame.raw ? std::optional(frame.raw->string()) : std::nullopt,
                                  frame.jpeg ? std::optional(frame.jpeg->string()) : std::nullopt});
}

std::uint32_t face_width_px(const image_engine::analysis::NormRect& rect, std::uint32_t picture_width) {
    const double w = picture_width;
    const double right = std::ceil(std::min((rect.x + rect.width) * w, w));
    const double left = std::floor(std::max(rect.x * w, 0.0));
    // Written as a negation so that NaN edges also give 0, as does a box wholly outside the
    // picture. It also keeps a negative or NaN value from reaching the unsigned conversion, which
    // would be undefined.
    if (!(right > left)) return 0;
    return static_cast<std::uint32_t>(right - left);
}

// Members left out of this table, such as the eye cues and blur widths, are lost in a round trip,
// so a face carrying them does not compare equal once read back. The order matters as well,
// because the positional form has no keys to tell fields apart.
const json::Fields<FaceSignals>& json_record(json::Tag<FaceSignals>) {
    static const json::Fields<FaceSignals> fields{
        "FaceSignals",
        json::field("rect", &FaceSignals::rect),
        json::field("confidence", &FaceSignals::confidence),
        json::field("roll", &FaceSignals::roll),
        json::field("yaw", &FaceSignals::yaw),
        json::field("pitch", &FaceSignals::pitch),
        json::field("quality", &FaceSignals::quality),
        json::field("widthPx", &FaceSignals::width_px),
        json::field("luma", &FaceSignals::luma),
        json::field("eyeSharp", &FaceSignals::eye_sharp),
        json::field("eyeContrast", &FaceSignals::eye_contrast),
        json::field("detail", &FaceSignals::detail),
        json::field("eyeLeft", &FaceSignals::eye_left),
        json::field("eyeRight", &FaceSignals::eye_right),
        json::field("mouth", &FaceSignals::mouth),
        json::field("eyeLeftPreview", &FaceSignals::eye_left_preview),
        json::field("eyeRightPreview", &FaceSignals::eye_right_preview),
        json::field("mouthWidth", &FaceSignals::mouth_width),
        json::field("embedding", &FaceSignals::embedding),
        json::field("eyeCenter", &FaceSignals::eye_center),
        json::field("landmarks", &FaceSignals::landmarks),
        json::field("landmarksPreview", &FaceSignals::landmarks_preview),
        json::optional_field("glasses", &FaceSignals::glasses).omit_when_none(),
        json::optional_field("detailSpread", &FaceSignals::detail_spread).omit_when_none(),
    };
    return fields;
}

// Leaving out a false `cameraJpegUnreadable` loses nothing, since a missing key reads as false;
// the default and the omission condition must stay in agreement.
const json::Fields<FrameSignals>& json_record(json::Tag<FrameSignals>) {
    static const json::Fields<FrameSignals> fields{
        "FrameSignals",
        json::field("name", &FrameSignals::name),
        json::field("size", &FrameSignals::size),
        json::field("modifiedMs", &FrameSignals::modified_ms),
        json::field("hasRaw", &FrameSignals::has_raw),
        json::field("hasJpeg", &FrameSignals::has_jpeg),
        json::field("captureTime", &FrameSignals::capture_time),
        json::field("iso", &FrameSignals::iso).read_with(read_nonzero).write_with(write_nonzero),
        json::field("focal35mm", &FrameSignals::focal_35mm).read_with(read_nonzero).write_with(write_nonzero),
        json::field("orientation", &FrameSignals::orientation),
        json::field("width", &FrameSignals::width),
        json::field("height", &FrameSignals::height),
        json::field("sourceLongEdge", &FrameSignals::source_long_edge),
        json::field("lumaMean", &FrameSignals::luma_mean),
        json::field("blown", &FrameSignals::blown),
        json::field("lumaRange", &FrameSignals::luma_range),
        json::field("sharpestTile", &FrameSignals::sharpest_tile),
        json::field("faces", &FrameSignals::faces),
        json::field("featurePrint", &FrameSignals::feature_print),
        json::field("error", &FrameSignals::error),
        json::optional_field("body", &FrameSignals::body).omit_when_none(),
        json::field_with_default("cameraJpegUnreadable", &FrameSignals::camera_jpeg_unreadable, false)
            .omit_when([](const bool& unreadable) { return !unreadable; }),
    };
    return fields;
}

}  // namespace folio_harbor::culling_engine::signals
