#include "commands/photo_commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "commands/args.hpp"
#include "commands/channel.hpp"
#include "commands/command_error.hpp"
#include "commands/jobs.hpp"
#include "diagnostics/log.hpp"
#include "domain/error/app_error.hpp"
#include "image_engine/file_classification.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/fs/unique_fd.hpp"
#include "platform/platform_paths.hpp"
#include "preferences/application_store.hpp"
#include "project_engine/active_read_roots.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::commands {

namespace scanner = image_engine::scanner;
using domain::error::AppError;
using project_engine::read_roots::ActiveReadRoots;
using project_engine::read_roots::RootSource;

namespace {

AppError refused(const path_guard::GuardError& error) {
    return AppError::invalid_directory(std::string(CommandError(error).text()));
}
AppError refused(const project_engine::read_roots::RootError& error) {
    return AppError::invalid_directory(std::string(CommandError(error).text()));
}

// Starts the scan's job, stopping the scan before it, and its work on the task pool, and
// replies with its id. `work` runs the scan with the flag, the id and the sink that sends
// each event on the channel.
template <class Work>
void start_scan(Invoke& invoke, AppState& state, JobRegistry& jobs, Channel channel, Work work) {
    Job job = jobs.start(JobKind::Scan, {JobKind::Scan});
    const std::uint64_t scan_id = state.take_scan_id();
    state.scan_started();
    // The reply goes out before the scan can send anything: the page learns the scan's id
    // before its first event ("started") names it.
    auto& tasks = invoke.app->tasks();
    invoke.reply.ok(json::Value(scan_id));
    tasks.spawn(
        [&state, channel = std::move(channel), job = std::move(job), scan_id, work = std::move(work)]() mutable {
            // Lowered on every way out of the scan.
            struct Running {
                AppState& state;
                ~Running() { state.scan_ended(); }
            } running{state};
            // The scanner polls its flag; a stop of the job raises it, also one that came
            // before the task began.
            const scanner::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
            const JobFlagRelay relay(job, *cancel);
            const scanner::ProgressSink sink = [&channel](const domain::photo::ScanProgressEvent& event) {
                channel.send(json::to_value(event));
            };
            std::expected<scanner::ScanSummary, AppError> summary = work(cancel, scan_id, sink);
            // The command has replied already; the failure is kept in the log.
            if (!summary) diagnostics::log::error("scan", summary.error().display());
        });
}

}  // namespace

domain::photo::RuntimeDiagnostics runtime_diagnostics(const AppState& state) {
    const image_engine::CacheStats stats = state.thumbnail_cache.stats();
    return {
        .rss_memory_mb = scanner::resident_memory_mb(),
        .cache_directory = text::utf8_lossy(state.thumbnail_cache.folder().native()),
        .cached_thumbnails_count = stats.thumbnails,
        .cached_bytes = stats.total_bytes,
        .cache_size_mb = domain::photo::round_to_places(static_cast<double>(stats.total_bytes) / 1'048'576.0, 2),
        .is_scan_active = state.is_scan_active(),
    };
}

namespace {

std::uint32_t settings_cache_limit_mb() {
    return preferences::application_preferences_store(platform::PlatformPaths::from_environment())
        .load()
        .preferences.performance.cache_limit_mb;
}

}  // namespace

void prune_to_settings_limit(const image_engine::ThumbnailCache& cache, const std::stop_token& stop) {
    if (stop.stop_requested()) return;
    (void)cache.prune(settings_cache_limit_mb(), {}, stop);
}

namespace {

// start_folder_scan (task): folderPath, onEvent; replies the scan id.
void wrap_start_folder_scan(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, folder, args.required<std::string>("folderPath"));
    CORVANE_TRY_ARG(invoke, channel, args.channel("onEvent"));
    CORVANE_TRY_ARG(invoke, state, args.state<AppState>("state"));
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    auto checked = path_guard::ensure_allowed_read_directory(folder);
    if (!checked) {
        reply_error(invoke, refused(checked.error()));
        return;
    }
    if (auto granted = roots.grant(folder, RootSource::Dialog); !granted) {
        reply_error(invoke, refused(granted.error()));
        return;
    }
    // The folder that was checked, held open: the scan lists it through this descriptor, so
    // a link re-pointed after the check cannot bring another folder in.
    auto held = checked->reopen(O_RDONLY | O_DIRECTORY);
    if (!held) {
        reply_error(invoke, AppError::from_io(held.error().code()));
        return;
    }
    const image_engine::ThumbnailCache& cache = state.thumbnail_cache;
    start_scan(
        invoke, state, jobs, std::move(channel),
        [folder = std::filesystem::path(folder), held = std::make_shared<platform::fs::UniqueFd>(std::move(*held)),
         &cache](const scanner::CancelFlag& cancel, std::uint64_t scan_id, const scanner::ProgressSink& sink) {
            return scanner::scan_folder_at_with_progress(held->get(), folder, cache, cancel, scan_id, sink);
        });
}

// start_paths_import (task): paths, onEvent; replies the scan id.
void wrap_start_paths_import(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, paths, args.required<std::vector<std::string>>("paths"));
    CORVANE_TRY_ARG(invoke, channel, args.channel("onEvent"));
    CORVANE_TRY_ARG(invoke, state, args.state<AppState>("state"));
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    if (paths.empty()) {
        reply_error(invoke, AppError::invalid_directory(""));
        return;
    }
    // Every path is checked before any is granted, and then all are granted or none, so a
    // refused path leaves no grant behind.
    for (const std::string& path : paths) {
        if (auto checked = path_guard::ensure_allowed_input_path(path, image_engine::is_image_name); !checked) {
            reply_error(invoke, refused(checked.error()));
            return;
        }
    }
    if (auto granted = roots.grant_all(paths, RootSource::DragDrop); !granted) {
        reply_error(invoke, refused(granted.error()));
        return;
    }
    const image_engine::ThumbnailCache& cache = state.thumbnail_cache;
    start_scan(invoke, state, jobs, std::move(channel),
               [paths = std::move(paths), &cache](const scanner::CancelFlag& cancel, std::uint64_t scan_id,
                                                  const scanner::ProgressSink& sink) {
                   const std::vector<std::filesystem::path> inputs(paths.begin(), paths.end());
                   // The started event's folder: the first path when it is a folder, else its parent.
                   const std::filesystem::path& first = inputs.front();
                   struct stat status {};
                   std::string folder_text;
                   if (::stat(first.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
                       folder_text = paths.front();
                   } else if (first.has_parent_path() && first.has_filename()) {
                       folder_text = text::utf8_lossy(first.parent_path().native());
                   }
                   return scanner::run_scan(scanner::expand_import_paths(inputs), folder_text, true, cache, cancel,
                                            scan_id, sink);
               });
}

// cancel_active_scan (at once): stops the scans running now; true when a scan has started
// in this process.
void wrap_cancel_active_scan(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<AppState>("state"));
    CORVANE_TRY_ARG(invoke, jobs, args.state<JobRegistry>("jobs"));
    jobs.cancel(JobKind::Scan);
    invoke.reply.ok(json::Value(state.has_scanned()));
}

// get_runtime_diagnostics and clear_thumbnail_cache (at once): RuntimeDiagnostics.
void wrap_get_runtime_diagnostics(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<AppState>("state"));
    invoke.reply.ok(json::to_value(runtime_diagnostics(state)));
}

void wrap_clear_thumbnail_cache(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, state, args.state<AppState>("state"));
    state.thumbnail_cache.clear();
    invoke.reply.ok(json::to_value(runtime_diagnostics(state)));
}

// prune_thumbnail_cache (task): pinnedFingerprints, optional limitMb; a PruneReport.
void wrap_prune_thumbnail_cache(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, pinned, args.required<std::vector<std::string>>("pinnedFingerprints"));
    CORVANE_TRY_ARG(invoke, limit, args.optional<std::uint32_t>("limitMb"));
    CORVANE_TRY_ARG(invoke, state, args.state<AppState>("state"));
    const image_engine::cache_gc::KeySet keys(pinned.begin(), pinned.end());
    auto report = state.thumbnail_cache.prune(limit ? *limit : settings_cache_limit_mb(), keys);
    if (!report) {
        reply_error(invoke, AppError::cache(std::move(report.error())));
        return;
    }
    invoke.reply.ok(json::to_value(*report));
}

constexpr std::array kRows = std::to_array<CommandRow>({
    {"start_folder_scan", CommandMode::Task, wrap_start_folder_scan},
    {"start_paths_import", CommandMode::Task, wrap_start_paths_import},
    {"cancel_active_scan", CommandMode::AtOnce, wrap_cancel_active_scan},
    {"get_runtime_diagnostics", CommandMode::AtOnce, wrap_get_runtime_diagnostics},
    {"clear_thumbnail_cache", CommandMode::AtOnce, wrap_clear_thumbnail_cache},
    {"prune_thumbnail_cache", CommandMode::Task, wrap_prune_thumbnail_cache},
});

}  // namespace

std::span<const CommandRow> photo_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
