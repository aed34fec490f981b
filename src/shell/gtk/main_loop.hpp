#pragma once

// Hands work to the GTK main loop from any thread. Every GTK and WebKit call of the shell runs
// on the main thread; workers and timers reach it only through these functions.

#include <cstdint>
#include <functional>

namespace folio_harbor::shell::gtk {

// Records the calling thread as the main thread. Called once, before the loop runs.
void adopt_main_thread();

// True on the thread that called adopt_main_thread.
bool on_main_thread();

// Queues `work` on the default main context. Always queued, never run inline, so work posted
// from one thread runs in the order it was posted.
void post_to_main(std::function<void()> work);

// Runs `work` inline on the main thread, else queues it there.
void on_main(std::function<void()> work);

// Runs `work` on the main thread and waits for it: inline when already there.
void run_on_main_and_wait(const std::function<void()>& work);

// Runs `work` once after `milliseconds` on the main loop.
void post_to_main_after(unsigned milliseconds, std::function<void()> work);

// Guards the code that creates, uses or releases a GTK, WebKit or JSC object: off the main
// thread it counts the breach and prints `what`; a debug build then aborts, since such a
// release can tear down the page's script context under the main loop.
void expect_main_thread(const char* what);

// How many times expect_main_thread found itself off the main thread in this process.
std::uint64_t main_thread_breaches();

}  // namespace folio_harbor::shell::gtk
