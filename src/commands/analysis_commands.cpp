/*
 * Runs photo analyses and detailed face scans as jobs that can be cancelled, and looks up stored
 * results. For a run, prepare checks the arguments and maps each usable photo id to a preview path
 * and perhaps a source file. run_analysis_job then starts the job and hands JobInputs to the
 * vision code, which finds previews through the resolve_preview callback and reports through the
 * progress channel. Runs and lookups use the same cache file, while cancels reach a run through
 * the JobRegistry.
 */
#include "commands/analysis_commands.hpp"

#include <array>
#include <chrono>
#include <thread>
#include <variant>

#include "commands/args.hpp"
#include "commands/channel.hpp"
#include "commands/command_error.hpp"
#include "commands/photo_commands.hpp"
#include "image_engine/file_classification.hpp"
#include "image_engine/vision/analysis_cache.hpp"
#include "image_engine/vision/analysis_job.hpp"
#include "image_engine/vision/provider.hpp"
#include "image_io/probe.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/platform_paths.hpp"
#include "preferences/application_store.hpp"
#include "project_engine/active_read_roots.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::commands {

namespace vision = image_engine::vision;
using preflight::assets::ExportAsset;
using project_engine::read_roots::ActiveReadRoots;
using project_engine::read_roots::ReadRoots;

namespace {

// Looks at the entry itself without following a link, so a dangling symbolic link counts as
// present. Any error, such as a folder that may not be searched, counts as absent.
bool present(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error)) && !error;
}

std::filesystem::path cache_file() {
    return vision::AnalysisCache::file_in(platform::PlatformPaths::from_environment().caches_dir());
}

// Loads the preferences afresh on each call, so whoever holds this function gets the limit as it
// is at that moment.
std::uint32_t settings_cache_limit_mb() {
    return preferences::application_preferences_store(platform::PlatformPaths::from_environment())
        .load()
        .preferences.performance.analysis_cache_limit_mb;
}

// The arguments and checks both runs share (steps before the run starts).
struct Prepared {
    std::vector<std::string> photo_ids;
    std::optional<std::string> project_path;
    // The callbacks made in inputs_of refer to sources and channel in place. A Prepared must
    // therefore outlive its JobInputs and must not be moved while they are in use.
    SourceMap sources;
    Channel channel;
};

// An empty result means the reply has already been sent, so the caller must return without
// answering again.
std::optional<Prepared> prepare(Invoke& invoke, const image_engine::ThumbnailCache& thumbnails) {
    const Args args(invoke);
    auto ids = args.required<std::vector<std::string>>("photoIds");
    if (!ids) return reject(invoke, ids.error()), std::nullopt;
    auto channel = args.channel("progress");
    if (!channel) return reject(invoke, channel.error()), std::nullopt;
    // Optional arguments have two layers: the outer one fails when the argument is malformed, the
    // inner one is empty when it was not given. Testing only the outer one would lead to reading
    // an absent value.
    auto project = args.optional<std::string>("projectPath");
    if (!project) return reject(invoke, project.error()), std::nullopt;
    auto assets = args.optional<std::vector<ExportAsset>>("assets");
    if (!assets) return reject(invoke, assets.error()), std::nullopt;
    if (*project) {
        if (auto checked = path_guard::ensure_allowed_read_path(**project, path_guard::extensions::kProject); !checked)
            return reply_error(invoke, checked.error()), std::nullopt;
    }
    if (*assets) {
        // One refused asset path refuses the whole request, before a job exists. Assets without a
        // path are skipped here, and their photos can still be found through the thumbnail record.
        for (const ExportAsset& asset : **assets) {
            if (!asset.absolute_path) continue;
            if (auto checked = path_guard::ensure_image_read_path(*asset.absolute_path, image_engine::is_image_name);
                !checked)
                return reply_error(invoke, checked.error()), std::nullopt;
        }
    }
    // This comes before any job begins, so a scan refused for lack of models does not stop the
    // scan already running.
    if (!vision::ensure_vision_loaded()) {
        const auto refusal =
            vision::AnalysisError::provider_unavailable("vision models are not available on this system");
        reply_error(invoke, CommandError(refusal.coded()));
        return std::nullopt;
    }
    // Must stay ahead of the return, which moves the ids and so leaves nothing to collect from.
    SourceMap sources = collect_sources(*ids, *assets, thumbnails);
    return Prepared{std::move(*ids), std::move(*project), std::move(sources), std::move(*channel)};
}

// The result borrows roots, cancel and parts of prepared by reference or pointer. All three must
// stay alive until the run has finished with the inputs.
vision::JobInputs inputs_of(const Prepared& prepared, const ReadRoots& roots, const std::atomic<bool>& cancel) {
    vision::JobInputs inputs;
    inputs.photo_ids = prepared.photo_ids;
    inputs.resolve_preview = [&roots, &sources = prepared.sources](const std::string& id) {
        return resolve_preview(roots, sources, id);
    };
    if (prepared.project_path) inputs.project_path = std::filesystem::path(*prepared.project_path);
    inputs.progress = [&channel = prepared.channel](const vision::AnalysisProgress& record) {
        channel.send(json::to_value(record));
    };
    inputs.cancel = &cancel;
    inputs.cache_file = cache_file();
    // Passes the function, not its result, so the limit is read when the run asks for it.
    inputs.cache_limit_mb = settings_cache_limit_mb;
    inputs.threads = vision::analysis_threads();
    return inputs;
}

}  // namespace

SourceMap collect_sources(std::span<const std::string> photo_ids, const std::optional<std::vector<ExportAsset>>& assets,
                          const image_engine::ThumbnailCache& thumbnails) {
    std::unordered_map<std::string, std::string> asset_paths;
    // When several assets with a path share an id, the last one wins: a with /x.jpg and then a
    // with /y.jpg gives /y.jpg.
    if (assets)
        for (const ExportAsset& asset : *assets)
            if (asset.absolute_path) asset_paths.insert_or_assign(asset.photo_id, *asset.absolute_path);
    SourceMap map;
    for (const std::string& id : photo_ids) {
        // An id that could leave the thumbnail folder is never joined into a path.
        if (!vision::is_joinable_photo_id(id)) continue;
        AnalysisSource entry;
        // The id abc gives abc_1600.jpg. The number matches the size resolve_preview passes when
        // it makes the file, so change both together.
        entry.preview = thumbnails.folder() / (id + "_1600.jpg");
        std::optional<std::string> candidate;
        // An asset's path takes precedence over the thumbnail record. The record is consulted only
        // when no asset path was given for the id, not when that path turns out to be absent.
        if (auto found = asset_paths.find(id); found != asset_paths.end()) {
            candidate = found->second;
        } else if (auto cached = thumbnails.get_cached(id); cached && !cached->last_known_source_path.empty()) {
            candidate = cached->last_known_source_path;
        }
        // A missing source is not an error yet: the entry is kept, because an existing preview is
        // enough for the photo.
        if (candidate && present(*candidate)) entry.source = std::filesystem::path(*candidate);
        map.insert_or_assign(id, std::move(entry));
    }
    return map;
}

std::expected<std::filesystem::path, std::string> resolve_preview(const ReadRoots& roots, const SourceMap& sources,
                                                                  const std::string& photo_id) {
    const auto found = sources.find(photo_id);
    // Ids that collect_sources skipped as not joinable end here, as does any id that was not in
    // its list.
    if (found == sources.end()) return std::unexpected("no analysis source for " + photo_id);
    const AnalysisSource& entry = found->second;
    // An existing preview is used without looking at the source or the read roots, so a photo
    // whose original is gone or not readable can still be analysed.
    if (present(entry.preview)) return entry.preview;
    if (!entry.source) return std::unexpected("source file is unavailable for " + photo_id);
    // The roots take text, so the native path is converted first; bytes that are not valid UTF-8
    // do not survive this unchanged.
    const auto outcome = roots.resolve(text::utf8_lossy(entry.source->native()));
    const auto* readable = std::get_if<project_engine::read_roots::Readable>(&outcome);
    // Every outcome other than Readable gets this one message.
    if (readable == nullptr) return std::unexpected("source file is waiting for permission: " + photo_id);
    // Reads from the path the roots returned, not the one in the entry. The preview is written to
    // its usual place, so later calls find it and skip this step.
    if (auto made = image_io::generate_proxy_jpeg(readable->path, entry.preview, 1600); !made)
        return std::unexpected("thumbnail generation failed: " + made.error());
    return entry.preview;
}

namespace {

// The frame of an analysis job: the prepared photos, a job `Cancellation` can stop, the read
// roots and a low priority; then `run(inputs)`, whose summary is replied.
template <class Cancellation, class Run>
void run_analysis_job(Invoke& invoke, Run&& run) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<AppState>("state"));
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, cancellation, args.state<Cancellation>("cancellation"));
    CORVANE_TRY_ARG(invoke, read_roots, args.state<ActiveReadRoots>("read_roots"));
    // Comes before begin, so a request that fails its checks never registers a job or cancels
    // another.
    std::optional<Prepared> prepared = prepare(invoke, state.thumbnail_cache);
    if (!prepared) return;
    // For a detailed scan this also stops the previous scan; analyses start alongside those
    // already running.
    const Job job = cancellation.begin(jobs);
    std::atomic<bool> cancel{false};
    // Connects the job to the plain flag the vision code watches. It is declared after both, so it
    // is destroyed before either of them.
    const JobFlagRelay relay(job, cancel);
    const ReadRoots roots = read_roots.snapshot();
    const vision::LowPriorityScope low_priority;
    // The inputs refer to locals of this function, so run must be done with them when it returns
    // and must not hand them to work that goes on afterwards.
    auto summary = run(inputs_of(*prepared, roots, cancel));
    if (!summary) return reply_error(invoke, CommandError(summary.error().coded()));
    invoke.reply.ok(json::to_value(*summary));
}

void wrap_analyze_photos(Invoke& invoke) {
    run_analysis_job<AnalysisCancellation>(
        invoke, [](const vision::JobInputs& inputs) { return vision::run_analysis(inputs); });
}

void wrap_scan_detailed_faces(Invoke& invoke) {
    run_analysis_job<DetailCancellation>(invoke, [](const vision::JobInputs& inputs) {
        // The provider is created inside the run, so a request refused by prepare never builds
        // one.
        const vision::VisionProvider provider;
        // The scan takes its pauses through this callback, which blocks the thread the task runs
        // on.
        return vision::run_detail_scan(inputs, provider,
                                       [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); });
    });
}

void wrap_get_photo_analysis(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("photoId"));
    auto cache = vision::AnalysisCache::open(cache_file());
    if (!cache) return reply_error(invoke, CommandError(cache.error().coded()));
    // Asks for the current analysis and provider versions along with the id. When no record comes
    // back the reply is null, not an error.
    auto record = cache->get(id, image_engine::analysis::ANALYSIS_VERSION, vision::provider_version());
    invoke.reply.ok(record ? json::to_value(*record) : json::Value());
}

void wrap_get_cached_analysis_ids(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, ids, args.required<std::vector<std::string>>("photoIds"));
    const std::filesystem::path file = cache_file();
    // With no ids or no cache file the answer is known to be empty, so the cache is not opened at
    // all.
    if (ids.empty() || !present(file)) return invoke.reply.ok(json::to_value(std::vector<std::string>{}));
    auto cache = vision::AnalysisCache::open(file);
    if (!cache) return reply_error(invoke, CommandError(cache.error().coded()));
    auto found = cache->cached_ids(ids, image_engine::analysis::ANALYSIS_VERSION, vision::provider_version());
    if (!found) return reply_error(invoke, CommandError(found.error().coded()));
    invoke.reply.ok(json::to_value(*found));
}

void wrap_cancel_analysis(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, analysis, args.state<AnalysisCancellation>("cancellation"));
    CORVANE_TRY_ARG(invoke, detail, args.state<DetailCancellation>("detail"));
    // All three state objects were fetched above, so a failed lookup cancels nothing instead of
    // only one of the two kinds.
    analysis.cancel(jobs);
    detail.cancel(jobs);
    invoke.reply.ok(json::Value());
}

void wrap_cancel_detail_scan(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, detail, args.state<DetailCancellation>("detail"));
    // Stops only the detailed scan; running analyses carry on.
    detail.cancel(jobs);
    invoke.reply.ok(json::Value());
}

// Commands that run a job or open the cache are tasks. The two cancels only go through the
// JobRegistry, so they can be answered at once, even while a run is busy.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"analyze_photos", CommandMode::Task, wrap_analyze_photos},
    {"scan_detailed_faces", CommandMode::Task, wrap_scan_detailed_faces},
    {"get_photo_analysis", CommandMode::Task, wrap_get_photo_analysis},
    {"get_cached_analysis_ids", CommandMode::Task, wrap_get_cached_analysis_ids},
    {"cancel_analysis", CommandMode::AtOnce, wrap_cancel_analysis},
    {"cancel_detail_scan", CommandMode::AtOnce, wrap_cancel_detail_scan},
});

}  // namespace

std::span<const CommandRow> analysis_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
