#include "commands/shared_state.hpp"

#include <fmt/format.h>

namespace folio_harbor::commands {
namespace {

template <class T, class... Args>
std::expected<void, std::string> add(StateRegistry& registry, std::string_view name, Args&&... args) {
    if (!registry.emplace<T>(std::forward<Args>(args)...)) {
        return std::unexpected(fmt::format("shared state {} registered twice", name));
    }
    return {};
}

}  // namespace

std::expected<void, std::string> register_shared_state(StateRegistry& registry, const platform::PlatformPaths& paths) {
    // The objects go here in their start-up order, one `add` each, e.g.
    //   if (auto r = add<AppState>(registry, "AppState", thumbnail_dir(paths)); !r) return r;
    (void)registry;
    (void)paths;
    return {};
}

}  // namespace folio_harbor::commands
