/*
 * Both overloads copy the refusal text into a string of their own before the temporary
 * CommandError ends; a passed path is moved out of the result, while a passed text check carries
 * no value.
 */
#include "commands/guard_reply.hpp"

#include <utility>

#include "commands/command_error.hpp"

namespace folio_harbor::commands {

std::expected<path_guard::GuardedPath, std::string> guard_replied(path_guard::GuardResult checked) {
    if (!checked) return std::unexpected(std::string(CommandError(checked.error()).text()));
    return std::move(*checked);
}

std::expected<void, std::string> guard_replied(path_guard::TextCheck checked) {
    if (!checked) return std::unexpected(std::string(CommandError(checked.error()).text()));
    return {};
}

}  // namespace folio_harbor::commands
