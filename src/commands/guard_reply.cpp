#include "commands/guard_reply.hpp"

#include <utility>

namespace folio_harbor::commands {

std::string guard_reply(const path_guard::GuardError& error) {
    std::string text(kPathNotAllowed);
    text += error.message();
    return text;
}

std::expected<path_guard::GuardedPath, std::string> guard_replied(path_guard::GuardResult checked) {
    if (!checked) return std::unexpected(guard_reply(checked.error()));
    return std::move(*checked);
}

std::expected<void, std::string> guard_replied(path_guard::TextCheck checked) {
    if (!checked) return std::unexpected(guard_reply(checked.error()));
    return {};
}

}  // namespace folio_harbor::commands
