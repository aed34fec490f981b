#include "commands/shared_state.hpp"

#include "commands/live_sync_commands.hpp"

#include <fmt/format.h>

#include "account/runtime.hpp"
#include "asset_turned/turned_views.hpp"
#include "commands/analysis_commands.hpp"
#include "commands/app_flags.hpp"
#include "commands/auto_adjust_commands.hpp"
#include "commands/gallery_commands.hpp"
#include "commands/jobs.hpp"
#include "commands/live_sync_commands.hpp"
#include "commands/photo_commands.hpp"
#include "commands/shell_commands.hpp"
#include "culling_session/culling_window.hpp"
#include "platform/thumbnail_dir.hpp"
#include "project_engine/active_read_roots.hpp"
#include "project_engine/project_lock.hpp"
#include "project_engine/recovery.hpp"
#include "proof_engine/proof_engine.hpp"
#include "t1/commands.hpp"

namespace folio_harbor::commands {
namespace {

template <class T>
std::expected<void, std::string> add(StateRegistry& registry, std::string_view name, std::shared_ptr<T> object) {
    if (!registry.manage(std::move(object))) {
        return std::unexpected(fmt::format("shared state {} registered twice", name));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> register_shared_state(StateRegistry& registry, const platform::PlatformPaths& paths) {
    // Start-up order; the objects of areas not built yet take their places when they come.
    using project_engine::project_lock::ProjectLockState;
    using project_engine::read_roots::ActiveReadRoots;
    using project_engine::recovery::RecoveryManager;
    // The photo-scan state first: the picture scheme and several commands look it up.
    if (auto r = add(registry, "AppState", std::make_shared<AppState>(platform::thumbnail_dir(paths))); !r) return r;
    if (auto r = add(registry, "AppFlags", std::make_shared<AppFlags>()); !r) return r;
    auto jobs = std::make_shared<JobRegistry>();
    if (auto r = add(registry, "JobRegistry", jobs); !r) return r;
    if (auto r = add(registry, "OpenedFiles", std::make_shared<OpenedFiles>()); !r) return r;
    // The proof cache folder is fixed here and made only when a proof is written.
    if (auto r = add(registry, "ProofEngine",
                     std::make_shared<color::proof_engine::ProofEngine>(platform::thumbnail_dir(paths) / "proof"));
        !r)
        return r;
    if (auto r = add<ProjectLockState>(registry, "ProjectLockState",
                                       project_engine::project_lock::make_project_lock_state());
        !r) {
        return r;
    }
    if (auto r = add<ActiveReadRoots>(registry, "ActiveReadRoots",
                                      project_engine::read_roots::make_active_read_roots(paths));
        !r) {
        return r;
    }
    // The live-sync session, none until the interface starts one.
    if (auto r = add(registry, "LiveSyncState", std::make_shared<LiveSyncState>()); !r) return r;
    if (auto r = add(registry, "RecoveryManager",
                     std::make_shared<RecoveryManager>(RecoveryManager::for_application(paths)));
        !r) {
        return r;
    }
    // The analysis runs' and the detailed scans' cancellations, with the quick-adjust
    // commands' tone samples between them.
    if (auto r = add(registry, "AnalysisCancellation", std::make_shared<AnalysisCancellation>()); !r) return r;
    if (auto r = add(registry, "ToneCache", std::make_shared<ToneCache>()); !r) return r;
    if (auto r = add(registry, "DetailCancellation", std::make_shared<DetailCancellation>()); !r) return r;
    // The culling window state: the open session and the culling pictures' workers; its
    // views lie in the thumbnail cache folder.
    if (auto r = add(registry, "CullWindowState",
                     std::make_shared<culling_session::CullWindowState>(platform::thumbnail_dir(paths)));
        !r)
        return r;
    // The client galleries' background upload, a job of the registry above.
    if (auto r = add(registry, "GalleryUploads", std::make_shared<GalleryUploads>(jobs)); !r) return r;
    // The account's facts of the run, the sign-in's flags and the refresh lock.
    if (auto r = add(registry, "AccountState", std::make_shared<account::runtime::AccountState>()); !r) return r;
    // The data-sharing state's lock and its withdrawals.
    if (auto r = add(registry, "T1StateGuard", std::make_shared<t1::commands::StateGuard>()); !r) return r;
    // Last: the turned views' caches of decoded photos (128 MiB) and finished pictures (48 MiB).
    if (auto r = add(registry, "TurnedViews", std::make_shared<asset_turned::TurnedViews>()); !r) return r;
    return {};
}

void ensure_host_state(StateRegistry& registry) {
    // emplace keeps an object already registered.
    registry.emplace<AppFlags>();
    registry.emplace<JobRegistry>();
    registry.emplace<OpenedFiles>();
}

}  // namespace folio_harbor::commands
