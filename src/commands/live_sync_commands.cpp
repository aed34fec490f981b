/*
 * Runs the live-sync commands around one shared session. An asset list first passes paths_pass,
 * which refuses the whole request at the first bad path, then readable_assets, which thins it to
 * the granted folders; what is left goes to a new session, to the running one or to a single
 * reconcile pass. LiveSyncState keeps the session and its id together under one mutex, and the id
 * lets late calls for a replaced session fall away without touching the present one. Events leave
 * through the caller's channel, which the session's sink owns.
 */
#include "commands/live_sync_commands.hpp"

#include <array>
#include <string>
#include <vector>

#include "commands/args.hpp"
#include "commands/channel.hpp"
#include "commands/command_error.hpp"
#include "commands/photo_commands.hpp"
#include "image_engine/file_classification.hpp"
#include "live_sync/reconcile.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/platform_paths.hpp"
#include "preferences/application_store.hpp"
#include "project_engine/active_read_roots.hpp"

namespace folio_harbor::commands {

namespace {

using live_sync::WatchedAsset;
using project_engine::read_roots::ActiveReadRoots;
using project_engine::read_roots::ReadRoots;

// Every asset path passes the photo path check, or the first refusal is the reply.
bool paths_pass(Invoke& invoke, const std::vector<WatchedAsset>& assets) {
    // On false the reply has already been given, so a caller must return without replying again.
    // An empty list passes.
    for (const WatchedAsset& asset : assets) {
        if (auto checked = path_guard::ensure_image_read_path(asset.absolute_path, image_engine::is_image_name);
            !checked) {
            reply_error(invoke, CommandError(checked.error()));
            return false;
        }
    }
    return true;
}

// The assets inside the granted folders, in order; the others are dropped silently.
std::vector<WatchedAsset> readable_assets(const std::vector<WatchedAsset>& assets, const ReadRoots& roots) {
    std::vector<WatchedAsset> kept;
    for (const WatchedAsset& asset : assets) {
        if (!std::holds_alternative<project_engine::read_roots::Denied>(roots.resolve(asset.absolute_path))) {
            kept.push_back(asset);
        }
    }
    return kept;
}

}  // namespace

// The old session ends while the mutex is held, so code run by its ticker must not call into this
// class: the join would wait for a thread that waits for the lock.
void LiveSyncState::replace(std::uint32_t id, std::unique_ptr<live_sync::LiveSyncSession> session) {
    std::lock_guard lock(mutex_);
    session_.reset();
    id_ = id;
    session_ = std::move(session);
}

// The id guards against a late stop: once session 2 has replaced session 1, stop(1) leaves session
// 2 running.
void LiveSyncState::stop(std::uint32_t id) {
    std::lock_guard lock(mutex_);
    if (session_ && id_ == id) {
        session_.reset();
        // Ids start at 1, so 0 stands for no session.
        id_ = 0;
    }
}

// The lock is held through update_assets, so a concurrent stop or replace cannot destroy the
// session while it is in use.
std::expected<void, std::string> LiveSyncState::update(std::uint32_t id, const std::vector<WatchedAsset>& assets) {
    std::lock_guard lock(mutex_);
    if (!session_ || id_ != id) return {};
    return session_->update_assets(assets);
}

std::optional<std::uint32_t> LiveSyncState::current_id() const {
    std::lock_guard lock(mutex_);
    if (!session_) return std::nullopt;
    return id_;
}

namespace {

// The new session is started before the old one is dropped, so when the start fails the old one
// keeps running under its id.
void wrap_start_live_sync(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, assets, args.required<std::vector<WatchedAsset>>("assets"));
    CORVANE_TRY_ARG(invoke, channel, args.channel("onEvent"));
    CORVANE_TRY_ARG(invoke, state, args.state<AppState>("state"));
    CORVANE_TRY_ARG(invoke, live, args.state<LiveSyncState>("live_sync"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    if (!paths_pass(invoke, assets)) return;
    const std::vector<WatchedAsset> readable = readable_assets(assets, roots.snapshot());
    // Preferences are read at each start; a changed poll interval reaches a session with the next
    // start, as update passes assets and no options.
    const auto integrations = preferences::application_preferences_store(platform::PlatformPaths::from_environment())
                                  .load()
                                  .preferences.integrations;
    live_sync::SessionOptions options;
    options.poll_interval = std::chrono::seconds(integrations.poll_interval_sec);
    options.poll_network_volumes = integrations.poll_network_volumes;
    // The sink takes the channel by move because events go on after this function and its locals
    // have ended.
    live_sync::EventSink sink = [channel = std::move(channel)](const live_sync::LiveSyncEvent& event) {
        channel.send(live_sync::to_json(event));
    };
    auto session = live_sync::LiveSyncSession::start(readable, std::move(sink), state.thumbnail_cache.folder(),
                                                     std::move(options), roots.snapshot());
    if (!session) {
        reply_error(invoke, CommandError(std::move(session.error())));
        return;
    }
    // The id is taken after the start has succeeded, so a failed start uses up no number.
    const std::uint32_t id = live.take_id();
    live.replace(id, std::move(*session));
    invoke.reply.ok(json::Object{{"sessionId", id}});
}

void wrap_update_live_sync_assets(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, session_id, args.required<std::uint32_t>("sessionId"));
    CORVANE_TRY_ARG(invoke, assets, args.required<std::vector<WatchedAsset>>("assets"));
    CORVANE_TRY_ARG(invoke, live, args.state<LiveSyncState>("live_sync"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    if (!paths_pass(invoke, assets)) return;
    // An id that is no longer current also ends in the null reply below, since
    // LiveSyncState::update counts it as success.
    if (auto updated = live.update(session_id, readable_assets(assets, roots.snapshot())); !updated) {
        reply_error(invoke, CommandError(std::move(updated.error())));
        return;
    }
    invoke.reply.ok(json::Value());
}

void wrap_stop_live_sync(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, session_id, args.required<std::uint32_t>("sessionId"));
    CORVANE_TRY_ARG(invoke, live, args.state<LiveSyncState>("live_sync"));
    live.stop(session_id);
    invoke.reply.ok(json::Value());
}

void wrap_reconcile_assets(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, assets, args.required<std::vector<WatchedAsset>>("assets"));
    CORVANE_TRY_ARG(invoke, state, args.state<AppState>("state"));
    CORVANE_TRY_ARG(invoke, roots, args.state<ActiveReadRoots>("read_roots"));
    if (!paths_pass(invoke, assets)) return;
    // An asset outside the granted folders gets no entry in the reply, so revisions cannot be
    // matched to the request by position.
    const std::vector<WatchedAsset> readable = readable_assets(assets, roots.snapshot());
    json::Array revisions;
    for (const live_sync::AssetRevision& revision : live_sync::reconcile_all(readable, state.thumbnail_cache)) {
        revisions.push_back(json::to_value(revision));
    }
    invoke.reply.ok(json::Value(std::move(revisions)));
}

constexpr std::array kRows = std::to_array<CommandRow>({
    {"start_live_sync", CommandMode::AtOnce, wrap_start_live_sync},
    {"update_live_sync_assets", CommandMode::AtOnce, wrap_update_live_sync_assets},
    {"stop_live_sync", CommandMode::AtOnce, wrap_stop_live_sync},
    {"reconcile_assets", CommandMode::Task, wrap_reconcile_assets},
});

}  // namespace

std::span<const CommandRow> live_sync_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
