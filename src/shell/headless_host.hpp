#pragma once

// An in-process shell without windows, for tests and command-line tools. It serves the same
// contract as the WebKitGTK shell: invokes go through the real dispatcher, task commands run
// on a worker pool, and replies, channel messages and events are handed to a main-loop queue
// that the owner pumps on the thread that created the host (its "main thread").
//
//     commands::StateRegistry states;
//     shell::HeadlessHost host(states);
//     auto call = host.invoke("log_diagnostic", args);
//     host.wait_for_reply(*call);
//     call->reply  // the one reply; call->channel_messages  // in order

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "app_config/command_acl.hpp"
#include "commands/dispatcher.hpp"
#include "commands/reply.hpp"
#include "commands/shell_contract.hpp"
#include "commands/state_registry.hpp"
#include "commands/worker_pool.hpp"
#include "json/value.hpp"
#include "shell/headless_shell.hpp"

namespace folio_harbor::shell {

struct ChannelMessage {
    std::uint32_t channel_id = 0;
    json::Value message;
};

struct EmittedEvent {
    std::string name;
    json::Value payload;
};

// What the page saw of one invoke. Written on the main thread only (during pumps).
struct CallRecord {
    std::string command;
    // False when the command was refused (unknown, or not granted to the window): the reply
    // is then the refusal.
    bool dispatched = false;
    std::vector<ChannelMessage> channel_messages;
    std::optional<commands::Reply> reply;
    // How many channel messages had arrived when the reply came.
    std::size_t messages_before_reply = 0;
    // How many replies arrived (more than one would be a fault of the command layer).
    int reply_count = 0;
};

class HeadlessHost final : public commands::AppHandle, public commands::MainLoop {
public:
    struct Options {
        std::size_t worker_threads = commands::WorkerPool::default_thread_count();
        // The commands served; the application's table when empty.
        const commands::CommandTable* table = nullptr;
        // What each window may call of the shell's own commands.
        std::span<const config::CommandGrant> grants = config::command_grants();
    };

    // The calling thread becomes the host's main thread. Registers the objects every host
    // needs (the application's flags, the job registry, the queue of opened files) in `states`
    // when they are missing.
    explicit HeadlessHost(commands::StateRegistry& states);
    HeadlessHost(commands::StateRegistry& states, Options options);
    // Lets running and queued tasks finish, then runs what they handed to the main loop.
    ~HeadlessHost() override;
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    // AppHandle
    commands::MainLoop& main_loop() override { return *this; }
    commands::ShellControl& shell() override { return shell_; }
    commands::TaskRunner& tasks() override { return workers_; }
    commands::StateRegistry& states() override { return states_; }
    void emit(std::string_view event, json::Value payload) override;

    // MainLoop
    void post(commands::MainTask task) override;
    [[nodiscard]] bool on_main_thread() const override;

    // Sends one invoke from a view of the window `window_label` through the dispatcher, as the
    // shell does for a page's call. Main thread only.
    std::shared_ptr<const CallRecord> invoke(std::string command, json::Value args, std::string window_label = "main");
    // The same with a raw byte body.
    std::shared_ptr<const CallRecord> invoke_raw(std::string command, std::vector<std::uint8_t> body,
                                                 std::string window_label = "main");

    // Runs every main-loop task queued so far (and those they queue). Returns how many ran.
    std::size_t pump();
    // Pumps until `call` has its reply or `timeout` passes; true when it has its reply.
    bool wait_for_reply(const CallRecord& call, std::chrono::milliseconds timeout = std::chrono::milliseconds::max());
    // Waits for the workers to go idle and pumps what they handed over (for tests that want
    // to see that nothing else arrives). Ends the worker pool: later task invokes are dropped
    // with an error reply.
    void finish_tasks();

    // Events emitted so far, oldest first. Main thread only.
    [[nodiscard]] const std::vector<EmittedEvent>& events() const { return events_; }

    // What the commands asked of the shell (launch card, main window, menu, panels).
    [[nodiscard]] HeadlessShell& headless_shell() { return shell_; }

private:
    class View;
    class Sink;

    std::shared_ptr<const CallRecord> send(std::string command, commands::InvokeBody body, std::string window_label);

    commands::StateRegistry& states_;
    const commands::CommandTable& table_;
    std::span<const config::CommandGrant> grants_;
    HeadlessShell shell_;
    std::thread::id main_thread_;
    std::mutex queue_mutex_;
    std::condition_variable queue_changed_;
    std::deque<commands::MainTask> queue_;
    std::vector<EmittedEvent> events_;
    // Last, so that it stops first: running tasks may still post to the queue.
    commands::WorkerPool workers_;
};

}  // namespace folio_harbor::shell
