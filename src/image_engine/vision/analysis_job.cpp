#include "image_engine/vision/analysis_job.hpp"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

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
    if (id.empty() || id.size() > 128) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    });
}

LowPriorityScope::LowPriorityScope() {
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    before_ = ::getpriority(PRIO_PROCESS, tid);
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

std::expected<AnalysisSummary, AnalysisError> run_analysis(const JobInputs& inputs) {
    auto cache = AnalysisCache::open(inputs.cache_file);
    if (!cache) return std::unexpected(cache.error());
    const std::uint64_t total = inputs.photo_ids.size();
    send(inputs, {0, total, std::nullopt, "preparing"});
    AnalysisSummary summary;
    summary.total = total;
    summary.provider_version = provider_version();
    const VisionProvider provider;
    std::vector<PhotoAnalysis> handled;
    std::uint64_t done = 0;
    for (const std::string& id : inputs.photo_ids) {
        if (stopped(inputs)) {
            summary.cancelled = true;
            break;
        }
        send(inputs, {done, total, id, "analyzing"});
        if (auto stored = cache->get(id, analysis::ANALYSIS_VERSION, summary.provider_version)) {
            handled.push_back(std::move(*stored));
            ++summary.cached;
        } else if (auto preview = inputs.resolve_preview(id); !preview) {
            ++summary.failed;
        } else if (auto result = provider.run(*preview, {.faces = true, .saliency = true, .feature_print = true});
                   !result) {
            ++summary.failed;
        } else {
            PhotoAnalysis record;
            record.photo_id = id;
            record.analysis_version = analysis::ANALYSIS_VERSION;
            record.faces = analysis::sort_and_identify_faces(std::move(result->faces));
            record.saliency_rect = result->saliency_rect;
            if (result->feature_print) record.feature_print = analysis::FeaturePrint{std::move(*result->feature_print)};
            record.aesthetics_score = result->aesthetics_score;
            record.is_utility = result->is_utility;
            analysis::enrich_with_color(record, *preview);
            if (cache->put(record, summary.provider_version)) {
                handled.push_back(std::move(record));
                ++summary.analyzed;
            } else {
                ++summary.failed;
            }
        }
        ++done;
        send(inputs, {done, total, id, "analyzing"});
        // The flag is not looked at after the last photo.
        if (done == total) break;
    }
    send(inputs, {done, total, std::nullopt, "complete"});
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
    const std::vector<std::pair<std::string, bool>> entries = status ? std::move(*status) : decltype(entries){};
    summary.total = entries.size();
    summary.already_scanned =
        std::size_t(std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.second; }));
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
        for (const std::string& id : summary.scanned_ids)
            if (auto record = cache->get(id, analysis::ANALYSIS_VERSION, summary.provider_version))
                records.push_back(std::move(*record));
        (void)mirror_to_project(*inputs.project_path, records);
    }
    summary.scanned = summary.scanned_ids.size();
    return summary;
}

}  // namespace folio_harbor::image_engine::vision
