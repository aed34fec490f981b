#pragma once

// Progress channels: a per-call stream of messages from a command to the web view that
// called it. The page's shell library creates a channel and passes its handle as a string
// argument of the form "__CHANNEL__:<id>" (id: a decimal unsigned 32-bit number).
//
// A Channel may be copied and kept (for instance by a watcher thread) and used from any
// thread. Messages reach the page in the order in which they were sent: sent on the main
// thread they are delivered at once (after any still waiting), sent elsewhere they are
// handed to the main loop.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/shell_contract.hpp"
#include "json/value.hpp"

namespace folio_harbor::commands {

inline constexpr std::string_view kChannelHandlePrefix = "__CHANNEL__:";
inline constexpr std::string_view kChannelHandleForm = "__CHANNEL__:<id>";

// The id of a well-formed handle: the prefix and 1 to 10 decimal digits that fit 32 bits.
[[nodiscard]] std::optional<std::uint32_t> parse_channel_handle(std::string_view text);
// The handle text of `id`.
[[nodiscard]] std::string channel_handle(std::uint32_t id);

class Channel {
public:
    Channel(std::uint32_t id, std::shared_ptr<CallingView> view, MainLoop& loop);

    // Queues `message` for the page. Never fails; once the view is gone messages are dropped
    // by the shell.
    void send(json::Value message) const;

    [[nodiscard]] std::uint32_t id() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace folio_harbor::commands
