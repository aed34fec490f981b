/*
 * Gives every invoke its one answer, whichever thread produces it. All answers, including the
 * error a destroyed or overwritten handle sends for itself, go through send, which uses up the
 * sink. Owning a sink is what makes a handle pending, so a moved-from or answered handle destroys
 * silently. The loop is held by plain pointer and must outlive each pending handle.
 */
#include "commands/reply.hpp"

#include <cassert>

#include <fmt/format.h>

#include "diagnostics/log.hpp"

namespace folio_harbor::commands {

std::string unanswered_reply_text(std::string_view command) {
    return fmt::format("internal: command {} ended without a reply", command);
}

ReplyHandle::ReplyHandle(std::unique_ptr<ReplySink> sink, MainLoop& loop, std::string command)
    : sink_(std::move(sink)), loop_(&loop), command_(std::move(command)) {}

ReplyHandle& ReplyHandle::operator=(ReplyHandle&& other) noexcept {
    if (this != &other) {
        assert(!pending() && "a pending reply handle was overwritten");
        if (pending()) err(json::Value(unanswered_reply_text(command_)));
        sink_ = std::move(other.sink_);
        loop_ = other.loop_;
        command_ = std::move(other.command_);
    }
    return *this;
}

ReplyHandle::~ReplyHandle() {
    if (pending()) err(json::Value(unanswered_reply_text(command_)));
}

void ReplyHandle::ok(json::Value value) { send(Reply{ReplyKind::Ok, std::move(value)}); }

void ReplyHandle::ok_text(std::string json_text) {
    send(Reply{ReplyKind::Ok, json::Value(nullptr), std::move(json_text)});
}

void ReplyHandle::err(json::Value value) { send(Reply{ReplyKind::Err, std::move(value)}); }

void ReplyHandle::send(Reply reply) {
    if (!pending()) {
        assert(false && "an invoke was answered twice");
        diagnostics::log::record(diagnostics::log::LogLevel::Error, "commands",
                                 fmt::format("command {} answered twice; the second reply was dropped", command_));
        return;
    }
    // Taking the sink first marks the handle answered before deliver runs. Off the main thread,
    // the posted closure owns both sink and reply, so the handle may die before the loop runs it.
    std::unique_ptr<ReplySink> sink = std::move(sink_);
    if (loop_->on_main_thread()) {
        sink->deliver(std::move(reply));
        return;
    }
    loop_->post([sink = std::move(sink), reply = std::move(reply)]() mutable { sink->deliver(std::move(reply)); });
}

}  // namespace folio_harbor::commands
