// corvane-invoke COMMAND [JSON-ARGS]
// corvane-invoke --follow COMMAND [JSON-ARGS]
// corvane-invoke --script FILE
// corvane-invoke --run-migration
//
// Sends invokes through the real command dispatcher on the headless host, with the
// application's folders and shared state, and prints one JSON value per line: each channel
// message as {"channel":"<argument key>","message":<value>} while the command runs, then
// {"ok":<reply>} or {"err":<error reply>}. Exit status: 0 for ok, 1 for err, 2 for bad usage.
//
// Channels are passed as the page passes them, as handle strings among the arguments:
//     corvane-invoke start_folder_scan '{"folderPath":"/photos","onEvent":"__CHANNEL__:1"}'
//
// --follow keeps printing the channel messages that come after the reply, until one carries
// the event "completed" or "cancelled", or the phase "finished" (or 60 seconds pass). --script runs the file's lines
// one after another in one process, so they share the shared state: "COMMAND [JSON-ARGS]",
// "--follow COMMAND [JSON-ARGS]", or "asset PATH[?QUERY]", which asks the picture scheme's
// router for the address and prints {"status","headers","bytes","sha256"}. A call line
// starting "--background" is sent without waiting; "await-message" waits until the newest
// such call has sent a channel message (or replied), and "wait" (or the script's end) prints
// the background calls' messages and replies, in the order they were started. Blank lines
// and lines starting with "#" are skipped. The exit status is the last line's (2 at a bad
// line). "sleep MS" keeps the host pumping for MS milliseconds; background calls started with
// --follow then print, at "wait" or the end, every message they sent until then. "mark PATH"
// writes an empty file at PATH, so a test outside can wait until the script has got there.

#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app_config/app_identity.hpp"
#include "color/digest.hpp"
#include "commands/asset_requests.hpp"
#include "commands/channel.hpp"
#include "commands/dispatcher.hpp"
#include "commands/shared_state.hpp"
#include "commands/state_registry.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "observability/scrub_pii.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/platform_paths.hpp"
#include "platform/thumbnail_dir.hpp"
#include "preferences/application_store.hpp"
#include "shell/headless_host.hpp"
#include "storage/data_migration/data_migration.hpp"

namespace {

namespace fh = folio_harbor;

constexpr int kExitOk = 0;
constexpr int kExitErr = 1;
constexpr int kExitUsage = 2;
constexpr auto kFollowLimit = std::chrono::seconds(60);

constexpr std::string_view kUsage =
    "usage: corvane-invoke COMMAND [JSON-ARGS]\n"
    "       corvane-invoke --follow COMMAND [JSON-ARGS]\n"
    "       corvane-invoke --script FILE\n";

int usage(std::string_view problem) {
    fmt::print(stderr, "corvane-invoke: {}\n{}", problem, kUsage);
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

bool ends_follow(const fh::json::Value& message) {
    const fh::json::Object* object = message.as_object();
    if (object == nullptr) return false;
    for (const fh::json::Member& member : *object) {
        // A gallery upload's progress ends with its "finished" record.
        if (member.key == "phase" && member.value.as_str() == std::optional<std::string_view>("finished")) return true;
        if (member.key != "event") continue;
        const auto text = member.value.as_str();
        return text && (*text == "completed" || *text == "cancelled");
    }
    return false;
}

// The router's answer to "PATH[?QUERY]": status, headers, body length and its SHA-256.
fh::json::Value asset_line(fh::commands::StateRegistry& states, std::string_view address) {
    const auto mark = address.find('?');
    const std::string_view path = address.substr(0, mark);
    const fh::commands::AssetResponse answer =
        fh::commands::serve_album_asset_now(states, path, fh::commands::address_query(address));
    fh::json::Object headers;
    for (const auto& [name, value] : answer.headers) headers.insert_or_assign(name, fh::json::Value(value));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(answer.body.data());
    return fh::json::Object{
        {"status", answer.status},
        {"headers", std::move(headers)},
        {"bytes", answer.body.size()},
        {"sha256", fh::color::sha256_hex({bytes, answer.body.size()})},
    };
}

struct Call {
    bool follow = false;
    std::string command;
    fh::json::Value args = fh::json::Object{};
};

// COMMAND [JSON-ARGS] after an optional --follow; the problem text on failure.
std::expected<Call, std::string> read_call(bool follow, std::string command, std::optional<std::string_view> args) {
    Call call{follow, std::move(command)};
    if (args) {
        auto parsed = fh::json::parse_refusing_duplicate_keys(*args);
        if (!parsed) return std::unexpected(fmt::format("bad JSON arguments: {}", parsed.error().message()));
        call.args = std::move(*parsed);
    }
    return call;
}

// A call on its way: its record and what of its channel messages is printed.
struct Running {
    Call call;
    std::shared_ptr<const fh::shell::CallRecord> record;
    std::map<std::uint32_t, std::string> keys;
    std::size_t printed = 0;
    bool ended = false;
    // A sleep line ran while it was in the background: its messages so far are all it prints.
    bool slept = false;

    void print_messages_up_to(std::size_t end) {
        for (; printed < end; ++printed) {
            const auto& message = record->channel_messages[printed];
            const auto key = keys.find(message.channel_id);
            print_line(fh::json::Object{
                {"channel", key != keys.end() ? fh::json::Value(key->second)
                                              : fh::json::Value(fh::commands::channel_handle(message.channel_id))},
                {"message", message.message},
            });
            if (ends_follow(message.message)) ended = true;
        }
    }
};

Running start_call(fh::shell::HeadlessHost& host, Call call) {
    auto keys = channel_keys(call.args);
    auto record = host.invoke(call.command, call.args);
    return Running{std::move(call), std::move(record), std::move(keys)};
}

// Waits for the reply, printing the messages before it, the reply, and with --follow the
// messages after it.
int finish_call(fh::shell::HeadlessHost& host, Running& running) {
    while (!host.wait_for_reply(*running.record, std::chrono::milliseconds(100))) {
        running.print_messages_up_to(running.record->channel_messages.size());
    }
    // Messages sent before the reply; without --follow any that follow it are not part of
    // the call's output.
    running.print_messages_up_to(running.record->messages_before_reply);

    const fh::commands::Reply& reply = *running.record->reply;
    const bool ok = reply.kind == fh::commands::ReplyKind::Ok;
    print_line(fh::json::Object{{ok ? "ok" : "err", reply.value}});
    if (running.call.follow && ok) {
        running.print_messages_up_to(running.record->channel_messages.size());
        const auto deadline = std::chrono::steady_clock::now() + kFollowLimit;
        while (!running.ended && !running.slept && std::chrono::steady_clock::now() < deadline) {
            host.pump();
            running.print_messages_up_to(running.record->channel_messages.size());
            if (!running.ended) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    return ok ? kExitOk : kExitErr;
}

int run_call(fh::shell::HeadlessHost& host, Call call) {
    Running running = start_call(host, std::move(call));
    return finish_call(host, running);
}

int run_script(fh::shell::HeadlessHost& host, fh::commands::StateRegistry& states, const char* file) {
    std::ifstream in(file);
    if (!in) return usage(fmt::format("cannot read the script {}", file));
    int status = kExitOk;
    std::vector<Running> background;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        const auto first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        std::string_view rest = std::string_view(line).substr(first);
        const auto word = [&rest]() {
            const auto end = rest.find_first_of(" \t");
            std::string_view taken = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
            const auto next = rest.find_first_not_of(" \t");
            rest = next == std::string_view::npos ? std::string_view() : rest.substr(next);
            return std::string(taken);
        };
        std::string command = word();
        if (command == "asset") {
            print_line(asset_line(states, rest));
            status = kExitOk;
            continue;
        }
        if (command == "await-message") {
            // Until the newest background call has sent a channel message.
            if (background.empty()) return usage(fmt::format("line {}: no call runs in the background", number));
            const auto deadline = std::chrono::steady_clock::now() + kFollowLimit;
            while (background.back().record->channel_messages.empty() && !background.back().record->reply &&
                   std::chrono::steady_clock::now() < deadline) {
                host.pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            continue;
        }
        if (command == "sleep") {
            // Keeps the host pumping for MS milliseconds, so a background call's events
            // (a settling file's) arrive meanwhile.
            std::uint64_t ms = 0;
            const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), ms);
            if (error != std::errc() || end != rest.data() + rest.size() || rest.empty()) {
                return usage(fmt::format("line {}: expected sleep MS", number));
            }
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
            while (std::chrono::steady_clock::now() < deadline) {
                host.pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            for (Running& running : background) running.slept = true;
            continue;
        }
        if (command == "mark") {
            if (rest.empty()) return usage(fmt::format("line {}: expected mark PATH", number));
            if (auto written = fh::platform::fs::atomic_write_bytes(std::filesystem::path(rest), std::string_view());
                !written) {
                return usage(fmt::format("line {}: cannot write the mark {}", number, rest));
            }
            continue;
        }
        if (command == "wait") {
            for (Running& running : background) status = finish_call(host, running);
            background.clear();
            continue;
        }
        const bool in_background = command == "--background";
        if (in_background) command = word();
        const bool follow = command == "--follow";
        if (follow) command = word();
        if (command.empty()) return usage(fmt::format("line {}: expected a command name", number));
        auto call = read_call(follow, command, rest.empty() ? std::nullopt : std::optional<std::string_view>(rest));
        if (!call) return usage(fmt::format("line {}: {}", number, call.error()));
        if (in_background) {
            background.push_back(start_call(host, std::move(*call)));
        } else {
            status = run_call(host, std::move(*call));
        }
    }
    for (Running& running : background) status = finish_call(host, running);
    return status;
}

}  // namespace

namespace {

// Runs the one-time data migration as a start does, before any folder is made: its log entries
// as {"level","source","message"} lines, then {"ok":"migrated"|"already_done"|"nothing_to_copy"}
// or {"err":<text>}.
int run_migration(const fh::platform::PlatformPaths& paths) {
    namespace dm = fh::storage::data_migration;
    std::expected<dm::MigrationOutcome, std::string> outcome = std::unexpected(std::string());
    const auto entries = dm::run_at_startup(dm::homes_of(paths), fh::config::kAppIdentity.version, &outcome);
    for (const auto& entry : entries) {
        fh::json::Object line;
        line.insert_or_assign("level", fh::json::Value(std::string(entry.level == dm::LogLevel::Info   ? "info"
                                                                   : entry.level == dm::LogLevel::Warn ? "warn"
                                                                                                       : "error")));
        line.insert_or_assign("source", fh::json::Value(std::string(dm::kLogSource)));
        line.insert_or_assign("message", fh::json::Value(fh::observability::scrub_pii(entry.message)));
        print_line(fh::json::Value(std::move(line)));
    }
    fh::json::Object reply;
    if (!outcome) {
        reply.insert_or_assign("err", fh::json::Value(fh::observability::scrub_pii(outcome.error())));
        print_line(fh::json::Value(std::move(reply)));
        return kExitErr;
    }
    const char* kind = outcome->kind == dm::OutcomeKind::Migrated      ? "migrated"
                       : outcome->kind == dm::OutcomeKind::AlreadyDone ? "already_done"
                                                                       : "nothing_to_copy";
    reply.insert_or_assign("ok", fh::json::Value(std::string(kind)));
    print_line(fh::json::Value(std::move(reply)));
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--run-migration") {
        const fh::platform::PlatformPaths paths = fh::platform::PlatformPaths::from_environment();
        if (const auto home = paths.home_dir()) fh::observability::set_home_folder(home->string());
        return run_migration(paths);
    }
    if (argc == 2 && std::string_view(argv[1]) == "--list-commands") {
        fh::json::Array names;
        for (const fh::commands::CommandRow& row : fh::commands::application_commands().rows()) {
            names.emplace_back(std::string(row.name));
        }
        print_line(names);
        return kExitOk;
    }
    std::optional<Call> single;
    const char* script = nullptr;
    if (argc == 3 && std::string_view(argv[1]) == "--script") {
        script = argv[2];
    } else {
        const bool follow = argc >= 2 && std::string_view(argv[1]) == "--follow";
        const int first = follow ? 2 : 1;
        if (argc - first < 1 || argc - first > 2) {
            return usage("expected a command name and at most one JSON argument text");
        }
        auto call = read_call(follow, argv[first],
                              argc - first == 2 ? std::optional<std::string_view>(argv[first + 1]) : std::nullopt);
        if (!call) return usage(call.error());
        single = std::move(*call);
    }

    if (auto table = fh::commands::check_command_table(); !table) {
        fmt::print(stderr, "corvane-invoke: {}", table.error());
        return kExitUsage;
    }
    const fh::platform::PlatformPaths paths = fh::platform::PlatformPaths::from_environment();
    // Texts that leave the session have this home folder removed, as in the application.
    if (const auto home = paths.home_dir()) fh::observability::set_home_folder(home->string());
    // The thumbnail folder, made as the application makes it at start.
    if (auto thumbnails = fh::platform::create_thumbnail_dir(paths); !thumbnails) {
        fmt::print(stderr, "corvane-invoke: {}\n", thumbnails.error());
        return kExitUsage;
    }
    fh::commands::StateRegistry states;
    if (auto registered = fh::commands::register_shared_state(states, paths); !registered) {
        fmt::print(stderr, "corvane-invoke: {}\n", registered.error());
        return kExitUsage;
    }
    fh::preferences::install_newer_project_text(paths);

    fh::shell::HeadlessHost host(states);
    if (script != nullptr) return run_script(host, states, script);
    return run_call(host, std::move(*single));
}
