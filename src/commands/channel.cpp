/*
 * Parses channel handles and carries messages from any thread to the page in the order sent.
 * Copies of a Channel share one State, whose queue is filled by send() and emptied by drain() on
 * the main thread.
 */
#include "commands/channel.hpp"

#include <deque>
#include <mutex>

#include <fmt/format.h>

namespace folio_harbor::commands {

std::optional<std::uint32_t> parse_channel_handle(std::string_view text) {
    if (!text.starts_with(kChannelHandlePrefix)) return std::nullopt;
    const std::string_view digits = text.substr(kChannelHandlePrefix.size());
    // Ten digits stay far below the 64-bit range, so the sum cannot overflow. The check after the
    // loop then accepts 4294967295 and refuses 4294967296.
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

std::string channel_handle(std::uint32_t id) { return fmt::format("{}{}", kChannelHandlePrefix, id); }

struct Channel::State {
    std::uint32_t id;
    std::shared_ptr<CallingView> view;
    MainLoop* loop;
    std::mutex mutex;
    std::deque<json::Value> waiting;
    bool drain_posted = false;

    // Main thread: delivers everything queued so far, oldest first. The main thread is the
    // only consumer, so the order of the queue is the order of delivery.
    void drain() {
        for (;;) {
            json::Value message;
            {
                std::lock_guard lock(mutex);
                if (waiting.empty()) {
                    // Cleared under the same lock that saw the queue empty. Otherwise a send in
                    // between would see a drain still posted, post none and leave its message
                    // waiting.
                    drain_posted = false;
                    return;
                }
                message = std::move(waiting.front());
                waiting.pop_front();
            }
            // Called without the lock, so senders are not held up meanwhile.
            view->deliver_channel_message(id, message);
        }
    }
};

Channel::Channel(std::uint32_t id, std::shared_ptr<CallingView> view, MainLoop& loop)
    : state_(std::make_shared<State>()) {
    state_->id = id;
    state_->view = std::move(view);
    state_->loop = &loop;
}

void Channel::send(json::Value message) const {
    const bool on_main = state_->loop->on_main_thread();
    bool post = false;
    {
        std::lock_guard lock(state_->mutex);
        state_->waiting.push_back(std::move(message));
        // One posted drain serves a whole burst of messages.
        if (!on_main && !state_->drain_posted) {
            state_->drain_posted = true;
            post = true;
        }
    }
    if (on_main) {
        state_->drain();
    } else if (post) {
        // The captured pointer keeps the state alive after the last Channel is gone.
        state_->loop->post([state = state_] { state->drain(); });
    }
}

std::uint32_t Channel::id() const { return state_->id; }

}  // namespace folio_harbor::commands
