/*
 * Sends each invoke through route_page_invoke on the calling thread and gathers what comes back in
 * a CallRecord shared by the caller, the call's view and its reply sink. Other threads reach the
 * host through post, whose queue has a mutex of its own; queued work runs only inside pump, which
 * wait_for_reply and finish_tasks also call. The owner therefore invokes, pumps and then reads the
 * record.
 */
#include "shell/headless_host.hpp"

#include "commands/invoke.hpp"
#include "commands/shared_state.hpp"
#include "json/parse.hpp"
#include "shell/page_invoke.hpp"

namespace folio_harbor::shell {

// Each invoke gets a view of its own, so that its channel messages land in its record.
class HeadlessHost::View final : public commands::CallingView {
public:
    View(std::string window_label, std::shared_ptr<CallRecord> record)
        : window_label_(std::move(window_label)), record_(std::move(record)) {}

    [[nodiscard]] std::string_view window_label() const override { return window_label_; }

    void deliver_channel_message(std::uint32_t channel_id, const json::Value& message) override {
        record_->channel_messages.push_back(ChannelMessage{channel_id, message});
    }

private:
    std::string window_label_;
    std::shared_ptr<CallRecord> record_;
};

class HeadlessHost::Sink final : public commands::ReplySink {
public:
    explicit Sink(std::shared_ptr<CallRecord> record) : record_(std::move(record)) {}

    void deliver(commands::Reply reply) override {
        ++record_->reply_count;
        if (record_->reply) return;  // the record keeps the first; reply_count shows the fault
        record_->messages_before_reply = record_->channel_messages.size();
        // A reply given as text is read back, so callers see the value the page would parse.
        if (reply.text) {
            auto parsed = json::parse(*reply.text);
            if (parsed) {
                reply.value = std::move(*parsed);
            } else {
                reply.kind = commands::ReplyKind::Err;
                reply.value = json::Value(std::string("internal: the reply text is not JSON"));
            }
            // Cleared on both paths, so a recorded reply carries its content in value alone.
            reply.text.reset();
        }
        record_->reply = std::move(reply);
    }

private:
    std::shared_ptr<CallRecord> record_;
};

HeadlessHost::HeadlessHost(commands::StateRegistry& states) : HeadlessHost(states, Options{}) {}

// The table is held by reference and the grants as a span, so those a caller passes in must
// outlive the host.
HeadlessHost::HeadlessHost(commands::StateRegistry& states, Options options)
    : states_(states),
      table_(options.table != nullptr ? *options.table : commands::application_commands()),
      grants_(options.grants),
      main_thread_(std::this_thread::get_id()),
      workers_(options.worker_threads) {
    commands::ensure_host_state(states_);
}

// The body runs before any member is destroyed, so the last tasks still find the queue, the events
// and the shell.
HeadlessHost::~HeadlessHost() { finish_tasks(); }

void HeadlessHost::emit(std::string_view event, json::Value payload) {
    // The name is copied because the caller's view may be gone when the task runs. events_ is
    // appended to only inside the task, on the pumping thread, and so has no lock.
    post([this, name = std::string(event), payload = std::move(payload)]() mutable {
        events_.push_back(EmittedEvent{std::move(name), std::move(payload)});
    });
}

void HeadlessHost::post(commands::MainTask task) {
    {
        std::lock_guard lock(queue_mutex_);
        queue_.push_back(std::move(task));
    }
    queue_changed_.notify_all();
}

bool HeadlessHost::on_main_thread() const { return std::this_thread::get_id() == main_thread_; }

std::shared_ptr<const CallRecord> HeadlessHost::invoke(std::string command, json::Value args,
                                                       std::string window_label) {
    return send(std::move(command), commands::InvokeBody(std::move(args)), std::move(window_label));
}

std::shared_ptr<const CallRecord> HeadlessHost::invoke_raw(std::string command, std::vector<std::uint8_t> body,
                                                           std::string window_label) {
    return send(std::move(command), commands::InvokeBody(commands::RawBody{std::move(body)}), std::move(window_label));
}

std::shared_ptr<const CallRecord> HeadlessHost::send(std::string command, commands::InvokeBody body,
                                                     std::string window_label) {
    // Shared ownership keeps the record alive for a late reply or channel message even when the
    // caller has dropped its pointer.
    auto record = std::make_shared<CallRecord>();
    record->command = command;

    commands::Invoke invoke;
    invoke.command = command;
    invoke.body = std::move(body);
    invoke.view = std::make_shared<View>(std::move(window_label), record);
    invoke.app = this;
    invoke.reply = commands::ReplyHandle(std::make_unique<Sink>(record), *this, command);

    record->dispatched = route_page_invoke(std::move(invoke), table_, grants_) == Routed::Dispatched;
    return record;
}

std::size_t HeadlessHost::pump() {
    std::size_t ran = 0;
    for (;;) {
        commands::MainTask task;
        {
            std::lock_guard lock(queue_mutex_);
            if (queue_.empty()) return ran;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        // Runs with the lock released, so the task can post again without deadlock. One queued
        // task that posts a second makes pump return 2.
        task();
        ++ran;
    }
}

bool HeadlessHost::wait_for_reply(const CallRecord& call, std::chrono::milliseconds timeout) {
    // The maximum is handled apart because adding it to the current time would overflow the
    // clock's time point.
    const bool forever = timeout == std::chrono::milliseconds::max();
    const auto deadline =
        forever ? std::chrono::steady_clock::time_point::max() : std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pump();
        if (call.reply) return true;
        std::unique_lock lock(queue_mutex_);
        // A task posted between the pump and this lock leaves the queue non-empty, and the loop
        // pumps again instead of sleeping. The deadline counts only once the queue is empty: with
        // a timeout of 0, tasks already queued still run first.
        if (queue_.empty()) {
            if (forever) {
                queue_changed_.wait(lock, [this] { return !queue_.empty(); });
            } else if (!queue_changed_.wait_until(lock, deadline, [this] { return !queue_.empty(); })) {
                return call.reply.has_value();
            }
        }
    }
}

void HeadlessHost::finish_tasks() {
    // The workers end first, so that what they post while finishing is in the queue when it is
    // pumped.
    workers_.shut_down();
    pump();
}

}  // namespace folio_harbor::shell
