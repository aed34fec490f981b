#pragma once

// The pictures of a selection package: one small picture per frame, made on several worker
// threads that take frames one at a time, numbered in frame order once all are done; frames
// with nothing showable are set aside with the reason.
//
// Which pixels stand for a frame is the caller's: it hands in a canvas source that answers
// a frame's upright sRGB canvas at the long edge with the photographer's marks already on
// it, or why the frame has none.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "export_engine/export_error.hpp"
#include "export_engine/progress.hpp"
#include "export_engine/selection_package/options.hpp"
#include "rasterizer/spread.hpp"

namespace folio_harbor::export_engine::selection_package {

inline constexpr std::size_t kMaxFrames = 5000;
inline constexpr std::uint8_t kPictureQuality = 75;

enum class SkipReason : std::uint8_t { SmallPreview, NoPreview, Unreadable };

// Why a frame has no picture; long_edge only for a preview that is too small.
struct FrameSkip {
    SkipReason reason = SkipReason::Unreadable;
    std::optional<std::uint32_t> long_edge;
    friend bool operator==(const FrameSkip&, const FrameSkip&) = default;
};

struct SkippedFrame {
    std::string name;
    FrameSkip skip;
    friend bool operator==(const SkippedFrame&, const SkippedFrame&) = default;
};

// One frame of the package: the picture is the data URL; n is 1-based over the pictures of
// the whole package, so a skipped frame takes no number.
struct SelectionFrame {
    std::string name;
    std::string picture;
    std::uint32_t n = 0;
    std::uint32_t w = 0;
    std::uint32_t h = 0;
    bool rec = false;
};

struct FramePicture {
    std::string data_url;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

using FrameCanvas = std::variant<rasterizer::RasterizedSpread, FrameSkip>;
// (frame index, long edge) -> the marked canvas or a skip. Called from several threads.
using CanvasSource = std::function<std::expected<FrameCanvas, ExportError>(std::size_t, std::uint32_t)>;

using FrameOutcome = std::variant<FramePicture, FrameSkip>;

// The frame's picture in the options' format at quality 75: WebP flattened over white, or a
// JPEG carrying the sRGB profile; as a data URL.
[[nodiscard]] std::expected<FrameOutcome, ExportError> frame_picture(const CanvasSource& source, std::size_t index,
                                                                     const SelectionFileOptions& options);

struct EncodedFrames {
    std::vector<SelectionFrame> frames;
    std::vector<SkippedFrame> skipped;
};

using ProgressSink = std::function<void(const ExportProgress&)>;

// Every frame's picture on max(threads, 1) workers. Progress "encoded" per frame (from the
// workers, counts possibly out of order). The first error ends the run; a set cancel flag
// gives "cancelled" even when every frame was done. At most 5,000 frames.
[[nodiscard]] std::expected<EncodedFrames, ExportError> encode_frames(
    std::span<const std::string> names, const std::vector<bool>& recommended, const SelectionFileOptions& options,
    const CanvasSource& source, unsigned threads, const std::atomic<bool>* cancel, const ProgressSink& progress);

}  // namespace folio_harbor::export_engine::selection_package
