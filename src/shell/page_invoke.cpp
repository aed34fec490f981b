/*
 * Looks the command up, checks the calling window's grant where one is needed, then dispatches it
 * or answers with the refusal.
 */
#include "shell/page_invoke.hpp"

#include <string>

namespace folio_harbor::shell {

Routed route_page_invoke(commands::Invoke invoke, const commands::CommandTable& table,
                         std::span<const config::CommandGrant> grants) {
    const commands::CommandRow* row = table.find(invoke.command);
    const bool needs_grant =
        row != nullptr ? !row->grant.empty() : invoke.command.starts_with(config::kShellCommandPrefix);
    if (needs_grant) {
        // An invoke without a view is checked under an empty label.
        const std::string label(invoke.view != nullptr ? invoke.view->window_label() : std::string_view());
        const config::Caller caller{label, label, config::ContentOrigin::local};
        if (auto allowed = config::check(caller, invoke.command, grants); !allowed) {
            invoke.reply.err(json::Value(allowed.error()));
            return Routed::Refused;
        }
    }
    // The lines below still use the invoke, so they rely on dispatch leaving it intact when it
    // returns false.
    if (table.dispatch(std::move(invoke))) return Routed::Dispatched;
    invoke.reply.err(json::Value(commands::command_not_found_text(invoke.command)));
    return Routed::Refused;
}

}  // namespace folio_harbor::shell
