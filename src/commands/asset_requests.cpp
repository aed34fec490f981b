#include "commands/asset_requests.hpp"

#include "commands/photo_commands.hpp"
#include "diagnostics/panic.hpp"
#include "project_engine/active_read_roots.hpp"

namespace folio_harbor::commands {

namespace ap = asset_protocol;

namespace {

template <class T>
T& registered(StateRegistry& states) {
    T* found = states.find<T>();
    // The states are registered before the scheme; a missing one is a fault of start-up.
    if (found == nullptr) diagnostics::panic::fatal("album-asset: a shared state is not registered");
    return *found;
}

}  // namespace

std::string_view address_query(std::string_view uri) {
    const auto mark = uri.find('?');
    if (mark == std::string_view::npos) return {};
    std::string_view query = uri.substr(mark + 1);
    return query.substr(0, query.find('#'));
}

ap::AssetResponse serve_album_asset(StateRegistry& states, std::string_view path, std::string_view query) {
    if (path.empty()) path = "/";
    (void)query;
    switch (ap::route_of(path)) {
        // The culling and client-gallery pictures and the turned views have no handler in
        // this build yet.
        case ap::Route::Cull:
        case ap::Route::Gallery:
        case ap::Route::Turned: return ap::error_response(404, "Not Found");
        case ap::Route::Cache: break;
    }
    const AppState& app = registered<AppState>(states);
    const auto& roots = registered<project_engine::read_roots::ActiveReadRoots>(states);
    return ap::handle_album_asset_request(app.thumbnail_cache, roots, path);
}

}  // namespace folio_harbor::commands
