/*
 * Routes an album-asset path to the code that answers its family and hands that code the shared
 * states it needs. Gallery and cache pictures are answered on the calling thread, while culling
 * and turned pictures take the reply callback with them. The waiting form wraps the same router in
 * a promise.
 */
#include "commands/asset_requests.hpp"

#include <future>

#include "asset_turned/turned_views.hpp"
#include "commands/photo_commands.hpp"
#include "culling_session/culling_window.hpp"
#include "culling_session/gallery_pictures.hpp"
#include "diagnostics/panic.hpp"
#include "project_engine/active_read_roots.hpp"

namespace folio_harbor::commands {

namespace ap = asset_protocol;

namespace {

// Returns a reference, so callers do no null check of their own; a missing state goes to the panic
// handler and not into a reply.
template <class T>
T& registered(StateRegistry& states) {
    T* found = states.find<T>();
    // The states are registered before the scheme; a missing one is a fault of start-up.
    if (found == nullptr) diagnostics::panic::fatal("album-asset: a shared state is not registered");
    return *found;
}

}  // namespace

std::optional<std::string_view> address_query(std::string_view uri) {
    const auto mark = uri.find('?');
    if (mark == std::string_view::npos) return std::nullopt;
    std::string_view query = uri.substr(mark + 1);
    // Without a "#" the find gives npos and substr takes the rest. "a?x=1#top" gives "x=1", and
    // "a?" gives an empty query, which differs from none.
    return query.substr(0, query.find('#'));
}

void serve_album_asset(StateRegistry& states, std::string_view path, std::optional<std::string_view> query,
                       AssetReply reply) {
    if (path.empty()) path = "/";
    switch (ap::route_of(path)) {
        // Culling pictures are made by the culling window's own workers, never by the
        // shell's picture workers.
        case ap::Route::Cull:
            registered<culling_session::CullWindowState>(states).spawn_image(path, std::move(reply));
            return;
        case ap::Route::Gallery:
            reply(culling_session::gallery_pictures::handle_gallery_asset_request(
                path, registered<culling_session::CullWindowState>(states).views()));
            return;
        case ap::Route::Turned: {
            auto& views = registered<asset_turned::TurnedViews>(states);
            const std::uint64_t ticket = views.arrive(query);
            // Path and query are copied into strings because the answer may come after the
            // caller's views have gone.
            views.submit(std::string(path), query ? std::optional<std::string>(*query) : std::nullopt, ticket,
                         registered<AppState>(states).thumbnail_cache,
                         registered<project_engine::read_roots::ActiveReadRoots>(states), std::move(reply));
            return;
        }
        case ap::Route::Cache: break;
    }
    const AppState& app = registered<AppState>(states);
    const auto& roots = registered<project_engine::read_roots::ActiveReadRoots>(states);
    reply(ap::handle_album_asset_request(app.thumbnail_cache, roots, path));
}

AssetResponse serve_album_asset_now(StateRegistry& states, std::string_view path,
                                    std::optional<std::string_view> query) {
    // The callback refers to this local promise, which get() keeps in place by blocking until the
    // answer arrives. The reply must be called once: a second set_value throws, and with no call
    // the wait does not end.
    std::promise<AssetResponse> answer;
    auto future = answer.get_future();
    serve_album_asset(states, path, query,
                      [&answer](AssetResponse response) { answer.set_value(std::move(response)); });
    return future.get();
}

}  // namespace folio_harbor::commands
