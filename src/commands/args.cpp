/*
 * Turns failed argument reads into the reply text and holds the parts of Args that need no
 * template. Reads of body members go through member(), and channel() adds its own checks on top of
 * required().
 */
#include "commands/args.hpp"

#include <fmt/format.h>

#include "json/write.hpp"

namespace folio_harbor::commands {

ArgError invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    return ArgError{fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason)};
}

std::string missing_key_reason(std::string_view command, std::string_view key) {
    return fmt::format("command {} missing required key {}", command, key);
}

const json::Value* Args::member(std::string_view key) const {
    // A raw byte body holds the other kind of content, so get_if gives null and the key counts as
    // absent.
    const json::Value* body = std::get_if<json::Value>(&invoke_.body);
    if (body == nullptr) return nullptr;
    const json::Object* object = body->as_object();
    return object == nullptr ? nullptr : object->find(key);
}

std::expected<Channel, ArgError> Args::channel(std::string_view key) const {
    auto text = required<std::string>(key);
    if (!text) return std::unexpected(std::move(text.error()));
    // "__CHANNEL__:7" gives 7; "__CHANNEL__:" has no digits and is refused.
    const auto id = parse_channel_handle(*text);
    if (!id) {
        return std::unexpected(invalid_args(key, invoke_.command,
                                            fmt::format("invalid channel handle {}, expected a string of the form {}",
                                                        json::quoted(*text), kChannelHandleForm)));
    }
    // Tested after the handle, so a malformed handle is reported first. The line below
    // dereferences `app` and relies on this check.
    if (invoke_.app == nullptr || !invoke_.view) {
        return std::unexpected(invalid_args(key, invoke_.command, "the call has no web view to send messages to"));
    }
    return Channel(*id, invoke_.view, invoke_.app->main_loop());
}

ArgError Args::missing_state(std::string_view parameter) const {
    return ArgError{
        fmt::format("command {} needs the shared state `{}`, which is not registered", invoke_.command, parameter)};
}

void reject(Invoke& invoke, const ArgError& error) { invoke.reply.err(error.reply_value()); }

}  // namespace folio_harbor::commands
