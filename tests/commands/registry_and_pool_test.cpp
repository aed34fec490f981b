/*
 * Checks three parts of the command layer inside the test process: the registry that finds shared
 * objects by type, the worker pool and the handle that answers an invoke. The handle tests replace
 * the main loop and the reply's receiver with fakes. A handle asks the loop whether it is on the
 * main thread, then either delivers to its sink at once or posts a task that the test runs by
 * hand. The sinks write into a vector of the test, so the vector and the loop are declared before
 * the handles and outlive them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <latch>
#include <thread>

#include "commands/reply.hpp"
#include "commands/state_registry.hpp"
#include "commands/worker_pool.hpp"
#include "reply_printer.hpp"

namespace folio_harbor::commands {
namespace {

TEST(StateRegistryTest, EachTypeIsRegisteredOnceAndFoundByType) {
    struct Alpha {
        int value;
    };
    struct Beta {};
    StateRegistry registry;
    EXPECT_EQ(registry.find<Alpha>(), nullptr);
    EXPECT_TRUE(registry.emplace<Alpha>(Alpha{1}));
    EXPECT_FALSE(registry.emplace<Alpha>(Alpha{2}));  // the first object stays
    // A null pointer is refused and leaves no entry, which is why the lookup of `Beta` finds
    // nothing and the size stays 1.
    EXPECT_FALSE(registry.manage<Beta>(nullptr));
    ASSERT_NE(registry.find<Alpha>(), nullptr);
    EXPECT_EQ(registry.find<Alpha>()->value, 1);
    EXPECT_EQ(registry.find<Beta>(), nullptr);
    EXPECT_EQ(registry.size(), 1u);
}

TEST(WorkerPoolTest, ShutDownRunsQueuedTasksAndLaterTasksAreDroppedUnrun) {
    std::atomic<int> ran{0};
    WorkerPool pool(2);
    for (int i = 0; i < 100; ++i) pool.spawn([&ran] { ++ran; });
    // Two threads can't have finished 100 tasks for certain by now, so the exact count below holds
    // only because shut_down drains the queue before it returns.
    pool.shut_down();
    EXPECT_EQ(ran.load(), 100);

    // A dropped task is destroyed, which is what answers an invoke it carried.
    auto destroyed = std::make_shared<std::atomic<bool>>(false);
    struct Flag {
        std::shared_ptr<std::atomic<bool>> flag;
        ~Flag() {
            if (flag) *flag = true;
        }
    };
    pool.spawn([flag = Flag{destroyed}, &ran] { ++ran; });
    EXPECT_TRUE(destroyed->load());
    EXPECT_EQ(ran.load(), 100);
}

TEST(WorkerPoolTest, ThreadsStartOnlyWhenTasksWaitForThem) {
    WorkerPool pool(4);
    EXPECT_EQ(pool.thread_count(), 0u);
    // Three tasks that wait for each other can only finish with a thread each.
    std::latch all_running(3);
    for (int i = 0; i < 3; ++i) pool.spawn([&all_running] { all_running.arrive_and_wait(); });
    // wait() does not count down, so the latch opens only when all three tasks are running at the
    // same time. With fewer than three threads this line would block for good.
    all_running.wait();
    // Three, although four are allowed: the number follows the waiting tasks, not the limit.
    EXPECT_EQ(pool.thread_count(), 3u);
    pool.shut_down();
    EXPECT_EQ(pool.thread_count(), 0u);
}

// A main loop whose "main thread" is whatever the test says, with posts kept for inspection.
class FakeLoop final : public MainLoop {
public:
    // The task is only stored. That gives the test a moment in which the answer has been given but
    // not yet delivered.
    void post(MainTask task) override { posted.push_back(std::move(task)); }
    [[nodiscard]] bool on_main_thread() const override { return on_main; }
    bool on_main = true;
    std::deque<MainTask> posted;
};

// The handle owns its sink and destroys it, so the replies are kept outside, in a vector the sink
// only refers to.
class RecordingSink final : public ReplySink {
public:
    explicit RecordingSink(std::vector<Reply>& out) : out_(out) {}
    void deliver(Reply reply) override { out_.push_back(std::move(reply)); }

private:
    std::vector<Reply>& out_;
};

TEST(ReplyHandleTest, AnswersDirectlyOnTheMainThreadAndThroughTheLoopElsewhere) {
    FakeLoop loop;
    std::vector<Reply> replies;
    {
        ReplyHandle direct(std::make_unique<RecordingSink>(replies), loop, "c");
        direct.ok(json::Value(1));
        EXPECT_FALSE(direct.pending());
    }
    // Still one reply after the handle's scope has ended: destroying a handle that has answered
    // adds nothing.
    ASSERT_EQ(replies.size(), 1u);

    loop.on_main = false;
    ReplyHandle posted(std::make_unique<RecordingSink>(replies), loop, "c");
    posted.err(json::Value("x"));
    EXPECT_EQ(replies.size(), 1u);  // not delivered off the main thread
    ASSERT_EQ(loop.posted.size(), 1u);
    loop.posted.front()();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1], (Reply{ReplyKind::Err, json::Value("x")}));
}

TEST(ReplyHandleTest, DroppedOrMovedHandlesAnswerOnce) {
    FakeLoop loop;
    std::vector<Reply> replies;
    {
        ReplyHandle first(std::make_unique<RecordingSink>(replies), loop, "cmd");
        ReplyHandle moved = std::move(first);
        // At the end of this scope `moved` is destroyed first and sends the error for the
        // unanswered command. `first` gave up its duty with the move, so it must stay silent, or
        // there would be two replies.
        EXPECT_FALSE(first.pending());
    }
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], (Reply{ReplyKind::Err, json::Value("internal: command cmd ended without a reply")}));
}

TEST(ReplyHandleDeathTest, ASecondAnswerIsAFault) {
    FakeLoop loop;
    std::vector<Reply> replies;
    ReplyHandle handle(std::make_unique<RecordingSink>(replies), loop, "cmd");
    handle.ok(json::Value(1));
    // Asserts in debug builds; elsewhere the second answer is dropped.
    EXPECT_DEBUG_DEATH(handle.ok(json::Value(2)), "answered twice");
    // In a debug build the second answer runs in a child process, so this vector is not touched by
    // it. In a build without assertions it runs right here, and the count shows that it was
    // dropped.
    EXPECT_EQ(replies.size(), 1u);
}

}  // namespace
}  // namespace folio_harbor::commands
