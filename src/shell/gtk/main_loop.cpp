/*
 * Wraps work in one-shot GLib sources on the default main context and tells whether the caller is
 * on the adopted main thread. Posted functions move to the heap; run_once calls them, and
 * destroy_work frees them when the source goes, even if they never ran. adopt_main_thread has to
 * come first: until then no thread counts as the main one, and expect_main_thread reports a
 * breach.
 */
#include "shell/gtk/main_loop.hpp"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace folio_harbor::shell::gtk {
namespace {

std::atomic<std::thread::id> g_main_thread{};
std::atomic<std::uint64_t> g_breaches{0};

gboolean run_once(gpointer data) {
    auto* work = static_cast<std::function<void()>*>(data);
    (*work)();
    return G_SOURCE_REMOVE;
}

void destroy_work(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void adopt_main_thread() { g_main_thread.store(std::this_thread::get_id()); }

bool on_main_thread() { return g_main_thread.load() == std::this_thread::get_id(); }

void post_to_main(std::function<void()> work) {
    GSource* source = g_idle_source_new();
    // Idle sources start with a lower priority, behind GTK's redraws; this puts posted work level
    // with ordinary events.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, run_once, new std::function<void()>(std::move(work)), destroy_work);
    g_source_attach(source, nullptr);
    // The context keeps its own reference once the source is attached.
    g_source_unref(source);
}

void post_to_main_after(unsigned milliseconds, std::function<void()> work) {
    GSource* source = g_timeout_source_new(milliseconds);
    g_source_set_callback(source, run_once, new std::function<void()>(std::move(work)), destroy_work);
    g_source_attach(source, nullptr);
    g_source_unref(source);
}

void on_main(std::function<void()> work) {
    if (on_main_thread()) {
        work();
    } else {
        post_to_main(std::move(work));
    }
}

void run_on_main_and_wait(const std::function<void()>& work) {
    if (on_main_thread()) {
        work();
        return;
    }
    std::mutex mutex;
    std::condition_variable done_cv;
    bool done = false;
    // Capturing locals by reference works because this frame waits until `done` is set; the main
    // loop must be running, or the wait does not end.
    post_to_main([&] {
        work();
        std::lock_guard lock(mutex);
        done = true;
        // Notified under the lock, so the waiter cannot return and destroy the condition variable
        // during this call.
        done_cv.notify_one();
    });
    std::unique_lock lock(mutex);
    done_cv.wait(lock, [&] { return done; });
}

void expect_main_thread(const char* what) {
    if (on_main_thread()) return;
    g_breaches.fetch_add(1);
    std::fprintf(stderr, "corvane: %s off the main thread\n", what);
#ifndef NDEBUG
    std::abort();
#endif
}

std::uint64_t main_thread_breaches() { return g_breaches.load(); }

}  // namespace folio_harbor::shell::gtk
