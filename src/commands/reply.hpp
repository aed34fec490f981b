#pragma once

// The reply side of an invoke: every handled invoke is answered exactly once.
//
// A ReplyHandle owns the shell's ReplySink for one invoke. Answering on the main thread
// delivers at once; answering on any other thread hands the reply to the main loop. A handle
// that is destroyed unanswered (a wrapper that returned early, a task dropped by a stopping
// pool, an exception) answers with an internal error, so the page's promise always settles.
// A second answer is a programming fault: it asserts in debug builds and is dropped (and
// logged) otherwise.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "commands/shell_contract.hpp"
#include "json/value.hpp"

namespace folio_harbor::commands {

enum class ReplyKind { Ok, Err };

struct Reply {
    ReplyKind kind = ReplyKind::Ok;
    json::Value value;
    // The answer already written as compact JSON text (`value` is then null): a long list
    // written straight from its records skips building and rewriting a value tree, and
    // the main thread only hands the text on.
    std::optional<std::string> text;

    friend bool operator==(const Reply&, const Reply&) = default;
};

// The shell's end of one pending call.
class ReplySink {
public:
    virtual ~ReplySink() = default;
    // Settles the page's call. Called once, on the main thread.
    virtual void deliver(Reply reply) = 0;
};

// The error text of a handle that was dropped unanswered.
[[nodiscard]] std::string unanswered_reply_text(std::string_view command);

class ReplyHandle {
public:
    ReplyHandle() = default;
    ReplyHandle(std::unique_ptr<ReplySink> sink, MainLoop& loop, std::string command);
    ReplyHandle(ReplyHandle&& other) noexcept = default;
    // Only into an empty or answered handle.
    ReplyHandle& operator=(ReplyHandle&& other) noexcept;
    ReplyHandle(const ReplyHandle&) = delete;
    ReplyHandle& operator=(const ReplyHandle&) = delete;
    ~ReplyHandle();

    void ok(json::Value value);
    // Answers with a value already written as compact JSON text.
    void ok_text(std::string json_text);
    void err(json::Value value);
    void send(Reply reply);

    // True while the handle still has to answer.
    [[nodiscard]] bool pending() const { return sink_ != nullptr; }

private:
    std::unique_ptr<ReplySink> sink_;
    MainLoop* loop_ = nullptr;
    std::string command_;
};

}  // namespace folio_harbor::commands
