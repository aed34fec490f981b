#pragma once

// Commands that exist only in tests, to drive the dispatcher's paths (modes, argument kinds,
// failures, channels, state) through the headless host.

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>

#include "commands/args.hpp"
#include "commands/dispatcher.hpp"
#include "json/record.hpp"

namespace folio_harbor::commands::probes {

// A shared state object for the state look-up tests.
struct Counter {
    std::atomic<int> calls{0};
};

inline void echo_u32(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, session_id, args.required<std::uint32_t>("sessionId"));
    invoke.reply.ok(json::Value(session_id));
}

inline void echo_optional_u64(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, active, args.optional<std::uint64_t>("active"));
    invoke.reply.ok(active ? json::Value(*active) : json::Value(nullptr));
}

inline void echo_path(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("projectPath"));
    invoke.reply.ok(json::Value(path));
}

// Replies with whether it ran on the host's main thread.
inline void where_am_i(Invoke& invoke) { invoke.reply.ok(json::Value(invoke.app->main_loop().on_main_thread())); }

inline void throws(Invoke&) { throw std::runtime_error("boom"); }

inline void forgets_to_reply(Invoke&) {}

// Sends `count` numbered messages on `onEvent`, then replies with the count.
inline void counts_on_channel(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, count, args.required<std::uint32_t>("count"));
    CORVANE_TRY_ARG(invoke, channel, args.channel("onEvent"));
    for (std::uint32_t i = 0; i < count; ++i) channel.send(json::Value(i));
    invoke.reply.ok(json::Value(count));
}

// Hands its channel and reply to a thread of its own, which sends and answers later.
inline void answers_from_own_thread(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, channel, args.channel("onEvent"));
    std::thread([channel, reply = std::move(invoke.reply)]() mutable {
        for (int i = 0; i < 50; ++i) channel.send(json::Value(i));
        reply.ok(json::Value("done"));
    }).detach();
}

inline void uses_counter(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, counter, args.state<Counter>("counter"));
    invoke.reply.ok(json::Value(++counter.calls));
}

// Two calls of this task meet: each waits (bounded) until both are running at once.
inline std::atomic<int> rendezvous_arrivals{0};
inline void rendezvous(Invoke& invoke) {
    rendezvous_arrivals.fetch_add(1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (rendezvous_arrivals.load() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    invoke.reply.ok(json::Value(rendezvous_arrivals.load() >= 2));
}

inline std::vector<CommandRow> rows() {
    return {
        {"echo_u32", CommandMode::AtOnce, echo_u32},
        {"echo_optional_u64", CommandMode::AtOnce, echo_optional_u64},
        {"echo_path", CommandMode::AtOnce, echo_path},
        {"echo_path_task", CommandMode::Task, echo_path},
        {"where_at_once", CommandMode::AtOnce, where_am_i},
        {"where_task", CommandMode::Task, where_am_i},
        {"throws", CommandMode::AtOnce, throws},
        {"throws_task", CommandMode::Task, throws},
        {"forgets", CommandMode::AtOnce, forgets_to_reply},
        {"forgets_task", CommandMode::Task, forgets_to_reply},
        {"count_at_once", CommandMode::AtOnce, counts_on_channel},
        {"count_task", CommandMode::Task, counts_on_channel},
        {"own_thread", CommandMode::AtOnce, answers_from_own_thread},
        {"uses_counter", CommandMode::AtOnce, uses_counter},
        {"rendezvous", CommandMode::Task, rendezvous},
    };
}

}  // namespace folio_harbor::commands::probes
