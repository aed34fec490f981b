/*
 * Turns frame names into numbered pictures by letting a pool of threads draw indexes from one
 * atomic counter. Each worker has frame_picture fetch and encode one canvas, then files the result
 * with its index under a mutex. The threads are joined before the results are read, so sorting and
 * numbering run on the calling thread alone. An error or a cancel stops workers from taking
 * further frames, and the partial lists are then dropped.
 */
#include "export_engine/selection_package/encode.hpp"

#include <algorithm>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "export_engine/proof_package/render.hpp"

namespace folio_harbor::export_engine::selection_package {

std::expected<FrameOutcome, ExportError> frame_picture(const CanvasSource& source, std::size_t index,
                                                       const SelectionFileOptions& options) {
    auto canvas = source(index, options.long_edge_px);
    if (!canvas) return std::unexpected(std::move(canvas.error()));
    // A skip is a successful outcome, not an error, so one frame without a canvas does not end the
    // run.
    if (auto* skip = std::get_if<FrameSkip>(&*canvas)) return FrameOutcome(*skip);
    const auto& page = std::get<rasterizer::RasterizedSpread>(*canvas);
    auto url = proof_package::encode_page(page, options.image_format, kPictureQuality);
    if (!url) return std::unexpected(std::move(url.error()));
    return FrameOutcome(FramePicture{std::move(*url), page.width, page.height});
}

std::expected<EncodedFrames, ExportError> encode_frames(std::span<const std::string> names,
                                                        const std::vector<bool>& recommended,
                                                        const SelectionFileOptions& options, const CanvasSource& source,
                                                        unsigned threads, const std::atomic<bool>* cancel,
                                                        const ProgressSink& progress) {
    if (auto valid = options.validate(); !valid) return std::unexpected(std::move(valid.error()));
    if (names.empty()) return std::unexpected(ExportError::invalid_scope("no frames to send"));
    if (names.size() > kMaxFrames)
        return std::unexpected(
            ExportError::invalid_scope(fmt::format("{} frames (at most {})", names.size(), kMaxFrames)));

    const auto total = static_cast<std::uint32_t>(names.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint32_t> finished{0};
    std::mutex lists;
    std::vector<std::pair<std::size_t, SelectionFrame>> pictures;
    std::vector<std::pair<std::size_t, SkippedFrame>> skipped;
    std::optional<ExportError> first_error;
    std::atomic<bool> failed{false};
    // Relaxed order is enough because the flag guards no other data; a null pointer means the run
    // cannot be cancelled.
    auto cancelled = [cancel] { return cancel != nullptr && cancel->load(std::memory_order_relaxed); };

    auto work = [&] {
        for (;;) {
            // Checked only between frames, so a frame already being encoded is finished first.
            if (cancelled() || failed.load()) return;
            // fetch_add hands each index to exactly one worker. The counter runs past names.size()
            // at the end, as each idle worker draws one index too many and leaves.
            const std::size_t i = next.fetch_add(1);
            if (i >= names.size()) return;
            auto made = frame_picture(source, i, options);
            if (!made) {
                const std::lock_guard lock(lists);
                // Several workers may fail at about the same time; the lock and this test keep the
                // first error to arrive, which need not be that of the lowest index.
                if (!first_error) first_error = std::move(made.error());
                failed.store(true);
                return;
            }
            if (auto* skip = std::get_if<FrameSkip>(&*made)) {
                const std::lock_guard lock(lists);
                skipped.emplace_back(i, SkippedFrame{names[i], *skip});
            } else {
                auto& picture = std::get<FramePicture>(*made);
                // The number stays 0 here, since it depends on how many earlier frames get
                // skipped. A recommended list shorter than the names counts as false for the rest.
                SelectionFrame frame{names[i],
                                     std::move(picture.data_url),
                                     0,
                                     picture.width,
                                     picture.height,
                                     i < recommended.size() && recommended[i]};
                const std::lock_guard lock(lists);
                pictures.emplace_back(i, std::move(frame));
            }
            const std::uint32_t done = finished.fetch_add(1) + 1;
            // Called outside the lock, so the sink may run on several threads at once and must
            // cope with that. Skipped frames count too.
            if (progress) progress(ExportProgress::make(done, total, "encoded", names[i]));
        }
    };
    const unsigned count = std::max(threads, 1U);
    {
        // The jthread destructors join at the end of this block; without it the code below would
        // read the lists while workers still write to them.
        std::vector<std::jthread> workers;
        workers.reserve(count);
        for (unsigned t = 0; t < count; ++t) workers.emplace_back(work);
    }
    if (first_error) return std::unexpected(std::move(*first_error));
    if (cancelled()) return std::unexpected(ExportError::cancelled());

    auto by_index = [](const auto& a, const auto& b) { return a.first < b.first; };
    std::sort(pictures.begin(), pictures.end(), by_index);
    std::sort(skipped.begin(), skipped.end(), by_index);
    EncodedFrames out;
    out.frames.reserve(pictures.size());
    for (auto& [index, frame] : pictures) {
        // If frame 1 of 0..3 was skipped, frames 0, 2 and 3 get the numbers 1, 2 and 3.
        frame.n = static_cast<std::uint32_t>(out.frames.size() + 1);
        out.frames.push_back(std::move(frame));
    }
    out.skipped.reserve(skipped.size());
    for (auto& [index, frame] : skipped) out.skipped.push_back(std::move(frame));
    return out;
}

}  // namespace folio_harbor::export_engine::selection_package
