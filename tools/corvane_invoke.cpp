// corvane-invoke COMMAND [JSON-ARGS]
//
// Sends one invoke through the real command dispatcher on the headless host, with the
// application's folders and shared state, and prints one JSON value per line: each channel
// message as {"channel":"<argument key>","message":<value>} while the command runs, then
// {"ok":<reply>} or {"err":<error reply>}. Exit status: 0 for ok, 1 for err, 2 for bad usage.
//
// Channels are passed as the page passes them, as handle strings among the arguments:
//     corvane-invoke start_folder_scan '{"folder":"/photos","onEvent":"__CHANNEL__:1"}'

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "commands/channel.hpp"
#include "commands/dispatcher.hpp"
#include "commands/shared_state.hpp"
#include "commands/state_registry.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "platform/platform_paths.hpp"
#include "preferences/application_store.hpp"
#include "shell/headless_host.hpp"

namespace {

namespace fh = folio_harbor;

constexpr int kExitOk = 0;
constexpr int kExitErr = 1;
constexpr int kExitUsage = 2;

int usage(std::string_view problem) {
    fmt::print(stderr, "corvane-invoke: {}\nusage: corvane-invoke COMMAND [JSON-ARGS]\n", problem);
    return kExitUsage;
}

void print_line(const fh::json::Value& value) {
    const std::string line = fh::json::write_compact(value) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
}

// The argument keys of the channel handles among the top-level arguments, by channel id.
std::map<std::uint32_t, std::string> channel_keys(const fh::json::Value& args) {
    std::map<std::uint32_t, std::string> keys;
    if (const fh::json::Object* object = args.as_object()) {
        for (const fh::json::Member& member : *object) {
            const auto text = member.value.as_str();
            if (!text) continue;
            if (const auto id = fh::commands::parse_channel_handle(*text)) keys.try_emplace(*id, member.key);
        }
    }
    return keys;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--list-commands") {
        fh::json::Array names;
        for (const fh::commands::CommandRow& row : fh::commands::application_commands().rows()) {
            names.emplace_back(std::string(row.name));
        }
        print_line(names);
        return kExitOk;
    }
    if (argc < 2 || argc > 3) return usage("expected a command name and at most one JSON argument text");
    const std::string command = argv[1];
    fh::json::Value args = fh::json::Object{};
    if (argc == 3) {
        auto parsed = fh::json::parse_refusing_duplicate_keys(argv[2]);
        if (!parsed) return usage(fmt::format("bad JSON arguments: {}", parsed.error().message()));
        args = std::move(*parsed);
    }

    if (auto table = fh::commands::check_command_table(); !table) {
        fmt::print(stderr, "corvane-invoke: {}", table.error());
        return kExitUsage;
    }
    const fh::platform::PlatformPaths paths = fh::platform::PlatformPaths::from_environment();
    fh::commands::StateRegistry states;
    if (auto registered = fh::commands::register_shared_state(states, paths); !registered) {
        fmt::print(stderr, "corvane-invoke: {}\n", registered.error());
        return kExitUsage;
    }
    fh::preferences::install_newer_project_text(paths);

    const auto keys = channel_keys(args);
    fh::shell::HeadlessHost host(states);
    const auto call = host.invoke(command, std::move(args));

    // Print channel messages as they arrive, then the reply.
    std::size_t printed = 0;
    const auto print_messages_up_to = [&](std::size_t end) {
        for (; printed < end; ++printed) {
            const auto& message = call->channel_messages[printed];
            const auto key = keys.find(message.channel_id);
            print_line(fh::json::Object{
                {"channel", key != keys.end() ? fh::json::Value(key->second)
                                              : fh::json::Value(fh::commands::channel_handle(message.channel_id))},
                {"message", message.message},
            });
        }
    };
    while (!host.wait_for_reply(*call, std::chrono::milliseconds(100))) {
        print_messages_up_to(call->channel_messages.size());
    }
    // Messages sent before the reply; any that follow it are not part of the call's output.
    print_messages_up_to(call->messages_before_reply);

    const fh::commands::Reply& reply = *call->reply;
    const bool ok = reply.kind == fh::commands::ReplyKind::Ok;
    print_line(fh::json::Object{{ok ? "ok" : "err", reply.value}});
    return ok ? kExitOk : kExitErr;
}
