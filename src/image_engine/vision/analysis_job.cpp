/*
 * Runs the photo analysis and the detailed face scan, and gives their progress and summary records
 * a JSON form. The analysis goes through the photo ids in order on the caller's thread and takes
 * each record from the cache or from a fresh computation. With more than one thread, helpers
 * compute uncached photos in advance and hand them over by position, while cache reads and writes
 * stay on the run's thread. The scan has no helpers and builds on analyses already stored. In
 * both, a photo that fails is counted and the work goes on, and the stop flag is looked at between
 * photos.
 */
#include "image_engine/vision/analysis_job.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <variant>

#include "image_engine/analysis/palette.hpp"
#include "image_engine/vision/provider.hpp"

namespace folio_harbor::image_engine::vision {

using analysis::PhotoAnalysis;

const json::Fields<AnalysisProgress>& json_record(json::Tag<AnalysisProgress>) {
    using P = AnalysisProgress;
    static const json::Fields<AnalysisProgress> fields{
        "AnalysisProgress",
        json::field("completed", &P::completed),
        json::field("total", &P::total),
        json::optional_field("photoId", &P::photo_id).omit_when_none(),
        json::field("stage", &P::stage),
    };
    return fields;
}

const json::Fields<AnalysisSummary>& json_record(json::Tag<AnalysisSummary>) {
    using S = AnalysisSummary;
    static const json::Fields<AnalysisSummary> fields{
        "AnalysisSummary",
        json::field("total", &S::total),
        json::field("analyzed", &S::analyzed),
        json::field("cached", &S::cached),
        json::field("failed", &S::failed),
        json::field("cancelled", &S::cancelled),
        json::field("analysisVersion", &S::analysis_version),
        json::field("providerVersion", &S::provider_version),
    };
    return fields;
}

const json::Fields<DetailScanSummary>& json_record(json::Tag<DetailScanSummary>) {
    using S = DetailScanSummary;
    static const json::Fields<DetailScanSummary> fields{
        "DetailScanSummary",
        json::field("total", &S::total),
        json::field("scanned", &S::scanned),
        json::field("alreadyScanned", &S::already_scanned),
        json::field("failed", &S::failed),
        json::field("cancelled", &S::cancelled),
        json::field("detailVersion", &S::detail_version),
        json::field("providerVersion", &S::provider_version),
        json::field("scannedIds", &S::scanned_ids),
    };
    return fields;
}

bool is_joinable_photo_id(std::string_view id) {
    if (id.size() == 64 &&
        std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
        return true;
    // all_of holds for an empty range, so an empty id has to be refused here. Dots and slashes are
    // outside the accepted characters, so "../x" fails at its first one.
    if (id.empty() || id.size() > 128) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

// Linux keeps the nice value per thread, so the thread id limits the change to the caller. The
// destructor asks for the id again, so the value must end on the thread that made it.
LowPriorityScope::LowPriorityScope() {
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    // getpriority can return -1 as a real priority, so only errno tells a failure.
    errno = 0;
    before_ = ::getpriority(PRIO_PROCESS, tid);
    // A thread at nice 15 stays there, since setting 10 would raise its priority; one at 0 goes to
    // 10 and back.
    if (errno == 0 && before_ < 10) changed_ = ::setpriority(PRIO_PROCESS, tid, 10) == 0;
}

LowPriorityScope::~LowPriorityScope() {
    // Raising the priority back needs no privilege only up to the limit; a refusal leaves
    // the pool thread at nice 10.
    if (changed_) (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), before_);
}

namespace {

void send(const JobInputs& inputs, AnalysisProgress record) {
    if (inputs.progress) inputs.progress(record);
}

bool stopped(const JobInputs& inputs) { return inputs.cancel != nullptr && inputs.cancel->load(); }

}  // namespace

namespace {

// What the vision and colour steps made of one photo: its record (not yet stored), or a
// failure of the preview or of the provider.
using Computed = std::optional<PhotoAnalysis>;

// Workers call this at the same time with the same inputs, so with more than one thread
// resolve_preview has to bear concurrent calls. Storing the record is left to the run.
Computed compute(const JobInputs& inputs, const VisionProvider& provider, const std::string& id) {
    auto preview = inputs.resolve_preview(id);
    if (!preview) return std::nullopt;
    auto result = provider.run(*preview, {.faces = true, .saliency = true, .feature_print = true});
    if (!result) return std::nullopt;
    PhotoAnalysis record;
    record.photo_id = id;
    record.analysis_version = analysis::ANALYSIS_VERSION;
    record.faces = analysis::sort_and_identify_faces(std::move(result->faces));
    record.saliency_rect = result->saliency_rect;
    if (result->feature_print) record.feature_print = analysis::FeaturePrint{std::move(*result->feature_print)};
    record.aesthetics_score = result->aesthetics_score;
    record.is_utility = result->is_utility;
    analysis::enrich_with_color(record, *preview);
    return record;
}

// Computes the photos the cache lacks on helper threads, at most `window` photos ahead of
// the run, so that the run finds them ready in its order. Ending it waits for the photos
// under way and leaves the others alone.
class Lookahead {
public:
    // The positions must ascend, because take finds them by binary search. The inputs and the
    // provider are held by reference and have to outlive this object.
    Lookahead(const JobInputs& inputs, const VisionProvider& provider, std::vector<std::size_t> positions,
              std::size_t threads)
        : inputs_(inputs),
          provider_(provider),
          positions_(std::move(positions)),
          slots_(positions_.size()),
          window_(threads * 2) {
        for (std::size_t k = 0; k < threads && k < positions_.size(); ++k) workers_.emplace_back([this] { work(); });
    }
    ~Lookahead() {
        {
            const std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
    }
    Lookahead(const Lookahead&) = delete;
    Lookahead& operator=(const Lookahead&) = delete;

    // The computed photo at position `at` of the run, waiting for it; none when the
    // lookahead does not take that position.
    std::optional<Computed> take(std::size_t at) {
        // Turns a position in the run into a slot number: with positions 0, 3 and 4, take(3) waits
        // for slot 1 and take(2) returns none at once.
        const auto found = std::lower_bound(positions_.begin(), positions_.end(), at);
        if (found == positions_.end() || *found != at) return std::nullopt;
        const std::size_t k = std::size_t(found - positions_.begin());
        std::unique_lock lock(mutex_);
        // Moves the window on: with 4 threads it is 8 wide, so asking for slot 1 lets the workers
        // start slots up to 9.
        consumed_ = std::max(consumed_, k + 1);
        changed_.notify_all();
        changed_.wait(lock, [&] { return slots_[k].has_value(); });
        // The slot stays engaged after the move, so a second take of the same position would get a
        // spent record; the run asks for each position once.
        return std::move(slots_[k]);
    }

private:
    void work() {
        const LowPriorityScope low_priority;
        for (;;) {
            std::size_t k = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || next_ >= positions_.size() || next_ < consumed_ + window_; });
                if (stop_ || next_ >= positions_.size()) return;
                k = next_++;
            }
            // A photo taken is finished even when a cancel comes: the run may be waiting for it.
            Computed computed = compute(inputs_, provider_, inputs_.photo_ids[positions_[k]]);
            {
                const std::lock_guard lock(mutex_);
                slots_[k] = std::move(computed);
            }
            // The run and the workers wait on one condition variable, so waking a single waiter
            // could reach a worker and leave the run asleep.
            changed_.notify_all();
        }
    }

    const JobInputs& inputs_;
    const VisionProvider& provider_;
    const std::vector<std::size_t> positions_;  // ascending positions in the run
    // An empty slot is a photo not finished yet; a slot holding an empty Computed is a photo that
    // failed.
    std::vector<std::optional<Computed>> slots_;
    const std::size_t window_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;
    std::size_t consumed_ = 0;
    bool stop_ = false;
    // Declared last, so destroyed first: the threads are joined while the mutex, the condition
    // variable and the slots still exist.
    std::vector<std::jthread> workers_;
};

}  // namespace

std::size_t analysis_threads() {
    const unsigned processors = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is unknown, which still gives 1 thread; 6
    // processors give 3 and 16 give 4.
    return std::clamp<std::size_t>(processors / 2, 1, 4);
}

std::expected<AnalysisSummary, AnalysisError> run_analysis(const JobInputs& inputs) {
    auto cache = AnalysisCache::open(inputs.cache_file);
    if (!cache) return std::unexpected(cache.error());
    const std::uint64_t total = inputs.photo_ids.size();
    send(inputs, {0, total, std::nullopt, "preparing"});
    AnalysisSummary summary;
    summary.total = total;
    summary.provider_version = provider_version();
    const VisionProvider provider;
    // The first place of every photo the cache lacks now, for the helper threads.
    std::optional<Lookahead> lookahead;
    if (inputs.threads > 1 && total > 1) {
        std::set<std::string> known;
        // Cached ids enter the set first, so the loop below skips them as it skips repeats: for a,
        // b, a, c with b cached the positions are 0 and 3. If the lookup fails, every distinct
        // photo is computed ahead and the run still prefers a stored record.
        if (auto cached = cache->cached_ids(inputs.photo_ids, analysis::ANALYSIS_VERSION, summary.provider_version))
            known.insert(cached->begin(), cached->end());
        std::vector<std::size_t> positions;
        for (std::size_t i = 0; i < inputs.photo_ids.size(); ++i)
            if (known.insert(inputs.photo_ids[i]).second) positions.push_back(i);
        lookahead.emplace(inputs, provider, std::move(positions), inputs.threads);
    }
    std::vector<PhotoAnalysis> handled;
    std::uint64_t done = 0;
    for (const std::string& id : inputs.photo_ids) {
        if (stopped(inputs)) {
            summary.cancelled = true;
            break;
        }
        send(inputs, {done, total, id, "analyzing"});
        // done rises once per pass, so it is also the position in the list. A repeated id has no
        // slot: it is normally found in the cache, and if its first try failed it is computed
        // again on this thread.
        std::optional<Computed> ahead = lookahead ? lookahead->take(std::size_t(done)) : std::nullopt;
        if (auto stored = cache->get(id, analysis::ANALYSIS_VERSION, summary.provider_version)) {
            handled.push_back(std::move(*stored));
            ++summary.cached;
        } else if (Computed record = ahead ? std::move(*ahead) : compute(inputs, provider, id); !record) {
            ++summary.failed;
        } else if (cache->put(*record, summary.provider_version)) {
            handled.push_back(std::move(*record));
            ++summary.analyzed;
        } else {
            // A record that could not be stored counts as failed and is also kept out of the
            // project copy.
            ++summary.failed;
        }
        ++done;
        send(inputs, {done, total, id, "analyzing"});
        // The flag is not looked at after the last photo.
        if (done == total) break;
    }
    // Joins the helpers before "complete" is sent, so no preview is still being worked on after
    // that record. After a cancel this waits only for photos already begun.
    lookahead.reset();
    send(inputs, {done, total, std::nullopt, "complete"});
    // This also happens after a cancel, with the photos handled so far. Errors of the copy and of
    // the upkeep below are dropped and leave the summary as it is.
    if (inputs.project_path) (void)mirror_to_project(*inputs.project_path, handled);
    const std::uint32_t limit = inputs.cache_limit_mb ? inputs.cache_limit_mb() : 500;
    (void)cache->delete_stale_versions(analysis::ANALYSIS_VERSION, summary.provider_version);
    (void)cache->enforce_limit(limit);
    return summary;
}

std::expected<DetailScanSummary, AnalysisError> run_detail_scan(
    const JobInputs& inputs, const detail::DetailedFaceProvider& provider,
    const std::function<void(std::chrono::milliseconds)>& pause) {
    auto cache = AnalysisCache::open(inputs.cache_file);
    if (!cache) return std::unexpected(cache.error());
    DetailScanSummary summary;
    summary.provider_version = provider_version();
    auto status = cache->detail_status(inputs.photo_ids, summary.provider_version);
    // If the status cannot be read the list is empty, and the scan ends as complete with a total
    // of 0.
    const std::vector<std::pair<std::string, bool>> entries = status ? std::move(*status) : decltype(entries){};
    summary.total = entries.size();
    summary.already_scanned =
        std::size_t(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.second; }));
    // Photos already scanned count as completed, but failed ones do not: of 10 photos with 4
    // current and 1 failing, progress runs from 4 to 9.
    std::uint64_t completed = summary.already_scanned;
    send(inputs, {completed, summary.total, std::nullopt, "scanning"});
    for (const auto& [id, current] : entries) {
        if (current) continue;
        if (stopped(inputs)) {
            summary.cancelled = true;
            break;
        }
        const auto started = std::chrono::steady_clock::now();
        bool ok = false;
        // The tile faces are merged into the faces of the stored analysis, so a photo without a
        // current one fails here; the scan does not analyse it itself.
        if (auto record = cache->get(id, analysis::ANALYSIS_VERSION, summary.provider_version)) {
            if (auto preview = inputs.resolve_preview(id)) {
                if (auto tiles = provider.detect_tile_faces(*preview)) {
                    const auto faces = detail::merge_tile_faces(record->faces, std::move(*tiles));
                    ok = cache->put_detail(id, faces, summary.provider_version).has_value();
                }
            }
        }
        if (ok) {
            summary.scanned_ids.push_back(id);
            ++completed;
        } else {
            ++summary.failed;
        }
        send(inputs, {completed, summary.total, std::nullopt, "scanning"});
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        if (pause) pause(std::min(took, std::chrono::milliseconds(detail::SCAN_PAUSE_CAP_MS)));
    }
    send(inputs, {completed, summary.total, std::nullopt, "complete"});
    if (inputs.project_path) {
        std::vector<PhotoAnalysis> records;
        // Reads the records back from the cache, because only there do they carry the detailed
        // faces just stored.
        for (const std::string& id : summary.scanned_ids)
            if (auto record = cache->get(id, analysis::ANALYSIS_VERSION, summary.provider_version))
                records.push_back(std::move(*record));
        (void)mirror_to_project(*inputs.project_path, records);
    }
    summary.scanned = summary.scanned_ids.size();
    return summary;
}

}  // namespace folio_harbor::image_engine::vision
