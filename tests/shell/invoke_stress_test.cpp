#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "shell/gtk/invoke_reply.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/web_host.hpp"

// Run under a display (xvfb-run): a real web view whose page sends invokes without pause while
// the test reloads it, and replies that are answered, answered twice or dropped unanswered on
// the main thread and on workers, racing the main loop that delivers them. No WebKit or JSC
// object may be released off the main thread (a debug build aborts at once; every build
// counts), and the page must go on getting its answers.
namespace folio_harbor::shell::gtk {
namespace {

constexpr const char* kPage = R"HTML(<!doctype html><html><body><script>
const invoke = window.webkit.messageHandlers.invoke;
let settled = 0;
let round = 0;
async function run() {
  for (;;) {
    round += 1;
    const calls = [];
    for (let i = 0; i < 40; i += 1) {
      calls.push(invoke.postMessage({ cmd: 'echo', args: { round, i } }).then(() => { settled += 1; }, () => { settled += 1; }));
    }
    await Promise.all(calls);
    invoke.postMessage({ cmd: 'tally', args: { settled } }).catch(() => {});
  }
}
run();
</script></body></html>)HTML";

// A few workers fed from one queue.
class Workers {
public:
    explicit Workers(unsigned count) {
        for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { run(); });
    }
    ~Workers() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& thread : threads_) thread.join();
    }
    void post(std::function<void()> task) {
        {
            std::lock_guard lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        wake_.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
                if (tasks_.empty()) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            task();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

TEST(InvokeStress, RepliesRaceTheirDeliveryAndPageReloadsWithEveryWebKitObjectReleasedOnTheMainThread) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    adopt_main_thread();
    const std::uint64_t breaches_before = main_thread_breaches();
    const auto data = std::filesystem::temp_directory_path() / ("corvane-invoke-stress-" + std::to_string(getpid()));

    std::atomic<long> invokes{0};
    std::atomic<long> tallied{0};
    std::vector<std::shared_ptr<InvokeReply>> held;  // main thread only
    auto workers = std::make_unique<Workers>(4);

    WebHostOptions options;
    options.website_data_dir = data / "data";
    options.website_cache_dir = data / "cache";
    options.interface_server = [](std::string_view) {
        SchemeResponse response;
        response.mime = "text/html";
        response.body = kPage;
        return response;
    };
    options.invoke_handler = [&](Invoke invoke) {
        const long n = invokes.fetch_add(1);
        std::shared_ptr<InvokeReply> reply = std::move(invoke.reply);
        if (invoke.command == "tally" || !workers) {
            tallied.fetch_add(1);
            reply->ok("null");
            return;
        }
        std::minstd_rand random(static_cast<unsigned>(n));
        const auto pause = std::chrono::microseconds(random() % 1500);
        switch (n % 6) {
            case 0:  // answered here
                reply->ok("{\"echo\":true}");
                break;
            case 1:  // answered on a worker, which drops its reference at about the time the loop delivers
                workers->post([reply = std::move(reply), pause = pause / 2]() mutable {
                    reply->ok("1");
                    std::this_thread::sleep_for(pause);
                    reply.reset();
                });
                break;
            case 2:  // answered twice after a pause
                workers->post([reply = std::move(reply), pause] {
                    std::this_thread::sleep_for(pause);
                    reply->err("\"no\"");
                    EXPECT_FALSE(reply->ok("2"));
                });
                break;
            case 3:  // dropped unanswered on a worker
                workers->post([reply = std::move(reply), pause]() mutable {
                    std::this_thread::sleep_for(pause);
                    reply.reset();
                });
                break;
            case 4:  // kept by the main thread and answered by a worker: either may release it last
                held.push_back(reply);
                workers->post([reply = std::move(reply)] { reply->ok("4"); });
                break;
            default:  // answered on the main loop later, maybe to a page reloaded since
                post_to_main_after(static_cast<unsigned>(random() % 200),
                                   [reply = std::move(reply)] { reply->ok("5"); });
                break;
        }
    };
    auto host = std::make_unique<WebHost>(std::move(options));
    WebKitWebView* view = host->create_view("main", false);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 320, 240);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    host->load_page(view, "index.html");

    constexpr long kInvokes = 6000;
    constexpr int kReloads = 12;
    int reloads = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto next_reload = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while ((invokes.load() < kInvokes || reloads < kReloads) && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, FALSE);
        if (std::chrono::steady_clock::now() >= next_reload) {
            held.clear();
            webkit_web_view_reload(view);
            ++reloads;
            next_reload = std::chrono::steady_clock::now() + std::chrono::milliseconds(150 + (reloads % 4) * 60);
        }
    }
    EXPECT_GE(invokes.load(), kInvokes);
    EXPECT_GE(reloads, kReloads);
    EXPECT_GT(tallied.load(), 0) << "the page never had a round of answers";

    // Let the workers finish and the loop deliver what they answered; later calls are answered here.
    webkit_web_view_load_uri(view, "about:blank");
    workers.reset();
    held.clear();
    const auto drain = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < drain) g_main_context_iteration(nullptr, FALSE);
    EXPECT_EQ(main_thread_breaches(), breaches_before);

    gtk_widget_destroy(window);
    host.reset();
    std::error_code ignored;
    std::filesystem::remove_all(data, ignored);
}

}  // namespace
}  // namespace folio_harbor::shell::gtk
