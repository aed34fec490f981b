#pragma once

// Verdicts of a session: the consistent copy of its measured frames taken under the session
// lock (`snapshot`), the frame results computed from it off the lock, the face marks, the
// join of the photographer's marks with the frames for learning, and the shoot counts of
// the recent list.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <vector>

#include "culling_engine/decide.hpp"
#include "culling_engine/learn.hpp"
#include "culling_engine/measure.hpp"
#include "culling_session/culling_window.hpp"
#include "culling_session/recent.hpp"
#include "json/value.hpp"
#include "platform/fs/file_system.hpp"

namespace folio_harbor::culling_session::analysis {

using culling_engine::decide::Verdict;
using culling_engine::thresholds::Thresholds;

enum class FaceMark : std::uint8_t { ok, warn, bad, unjudged, unmeasured };
const json::EnumNames<FaceMark>& json_enum(json::Tag<FaceMark>);

struct FaceMarks {
    FaceMark eyes = FaceMark::unjudged;
    FaceMark sharpness = FaceMark::unjudged;
    FaceMark mouth = FaceMark::unjudged;
};

struct Snapshot {
    std::vector<std::size_t> indices;
    std::vector<FrameSignals> signals;
    Thresholds thresholds;
};

// The thresholds of the settings shifted by learned steps.
[[nodiscard]] Thresholds thresholds_for(const CullSettings& settings, const Learned& learned);
[[nodiscard]] Snapshot snapshot(const Session& session, const CullSettings& settings);

// The marks of face `index` of a frame; `pitch_over_usual` is the face's pitch as the shoot's
// decisions read a look down (decide's `pitches`), where it is known.
[[nodiscard]] FaceMarks face_marks(const FrameSignals& frame, std::size_t index,
                                   const culling_engine::scene::SceneRead& reading, const Thresholds& t,
                                   std::optional<double> pitch_over_usual = std::nullopt);

// The frame results (compact JSON objects), ascending session index.
[[nodiscard]] json::Array results(const Snapshot& snapshot);

// The results of the open session; "culling session changed" without one or when its
// generation is not `generation`.
[[nodiscard]] std::expected<json::Array, std::string> current_results(CullWindowState& state,
                                                                      std::optional<std::uint64_t> generation,
                                                                      const CullSettings& settings);

[[nodiscard]] std::vector<culling_engine::learn::Mark> levels(std::span<const FrameSignals> frames, const Marks& marks);
[[nodiscard]] std::vector<Example> decisions_of(std::span<const FrameSignals> frames, std::span<const Verdict> verdicts,
                                                const Marks& marks, const std::vector<std::string>& reviewed);

[[nodiscard]] recent::ShootCounts shoot_counts(std::span<const std::string> names,
                                               std::span<const FrameSignals> signals, std::span<const Verdict> verdicts,
                                               const Marks& marks);

// The first frame marked keep, else the first frame.
[[nodiscard]] std::optional<std::size_t> cover_frame(std::span<const CullFrame> frames, const Marks& marks);

// Makes the session's cover files when the cover frame changed, reading the frame through its
// shoot folder as hold_shoot holds it (`folder`, `opened`); failures are silent. A stop
// request seen before the picture is written leaves the files as they were.
void make_cover(const CullFrame& frame, const std::string& key, const std::string& folder,
                const std::optional<platform::fs::FolderIdentity>& opened, const std::stop_token& stop = {});

}  // namespace folio_harbor::culling_session::analysis

namespace folio_harbor::culling_session::analysis {

// The engine's frame measuring, as the run calls it: the frames, the thresholds, the thread
// count, the cancel flag, the next-frame hint, the per-frame callback and the one that gets
// a frame's view picture before it (an engine may never call it: the run then makes
// the view itself); the measured signals, or "culling worker: <cause>".
using FrameCallback = std::function<void(std::size_t position, const FrameSignals& signals)>;
using PictureCallback = culling_engine::PictureCallback;
using NextHint = std::function<std::optional<std::size_t>()>;
using MeasureFrames = std::function<std::expected<std::vector<FrameSignals>, std::string>(
    const std::vector<CullFrame>& frames, const Thresholds& t, std::size_t threads, const std::atomic<bool>& cancel,
    const NextHint& hint, const FrameCallback& on_frame, const PictureCallback& on_picture)>;

// The engine's second look over the measured frames (culling_engine::look_again): the new
// signals of the frames it measured anew, by position in `frames`.
using LookAgain = std::function<std::expected<std::vector<std::pair<std::size_t, FrameSignals>>, std::string>(
    const std::vector<CullFrame>& frames, const std::vector<FrameSignals>& signals, const Thresholds& t,
    std::size_t threads, const std::atomic<bool>& cancel)>;

struct Progress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    bool shown = false;
};
const json::Fields<Progress>& json_record(json::Tag<Progress>);

struct RunInputs {
    CullSettings settings;
    std::function<void(const Progress&)> progress;
    // The stop flag of this run (already in the state's slot).
    std::shared_ptr<std::atomic<bool>> stop;
    MeasureFrames measure;
    // Run once every frame is measured, also when a killed run's journal held them all;
    // none: no second look.
    LookAgain look_again;
    std::size_t threads = 2;
    std::uint64_t cache_limit_mb = 5120;
    // The longest wait for the studio's first pictures.
    std::chrono::milliseconds first_pictures_wait{2000};
    // The journal's writes go through this file system (tests fail them); none: the real one.
    platform::fs::FileSystem* journal_files = nullptr;
};

// 4 threads with more than 8 GiB of memory, else 2.
[[nodiscard]] std::size_t measure_threads(std::optional<std::uint64_t> memory_bytes, const Thresholds& t);
[[nodiscard]] std::optional<std::uint64_t> memory_bytes();

// The measuring run of the open session (see cull_analyze): stores each frame's signals as
// it arrives, writes the signals file and the recent entry, answers the frame results.
[[nodiscard]] std::expected<json::Array, std::string> run(CullWindowState& state, RunInputs inputs);

}  // namespace folio_harbor::culling_session::analysis
