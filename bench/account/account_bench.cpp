// Figures of the account paths, each beside an anchor timed in the same run:
//   sign-in   the browser sign-in round trip against the fake service (PKCE, listener, the
//             stand-in browser following the start address back, the exchange, the keyring
//             write), beside the stand-in browser alone fetching the fake's health address
//   keyring   a session written and read back through the keychain layer, and a cached read
//             of the shared keychain (ns), beside `secret-tool store` + `lookup` in the same
//             keyring
//   listener  a 404 served by the loopback listener (connect, request, answer), beside a bare
//             TCP connect and close to the same listener
// Run inside a private keyring: tests/support/with_keyring.sh build/bin/bench_account

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "account/flows.hpp"
#include "account/loopback.hpp"
#include "account/store.hpp"
#include "commands/service_errors.hpp"
#include "platform/keychain/memory_keychain.hpp"
#include "platform/keychain/secret_service_keychain.hpp"
#include "platform/keychain/shared_keychain.hpp"
#include "support/fake_service/fake_service_process.hpp"

using namespace folio_harbor;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Calls f n times and takes the middle of the times it returns; f does its own timing, so its
// setup can stay out of the figure. With n = 15 the result is times[7] after sorting; for an even
// n it would be the upper of the two middle values. n must be at least 1, as an empty vector has
// no middle element.
template <class F>
double median_of(int n, F&& f) {
    std::vector<double> times;
    for (int i = 0; i < n; ++i) times.push_back(f());
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The time includes starting the shell that std::system uses. A failing command is only reported
// on stderr: its time is still returned and still counts in the caller's median.
double run_shell(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    return ms_since(start);
}

// Letters and digits only, so keyring_figures can put it inside single quotes as a shell printf
// format without escaping.
const std::string kToken = "abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrst";

void sign_in_figures() {
    test_support::FakeService fake;
    auto keychain = std::make_shared<platform::keychain::SecretServiceKeychain>(std::chrono::seconds(10));
    account::flows::Ctx ctx{account::client::Client(fake.base()), keychain};
    std::atomic<bool> cancel{false};
    // Returns as soon as the thread is started, so sign_in gets control back while curl is still
    // following the redirects (-L).
    auto browser = [](std::string_view address) -> std::expected<void, account::AccountError> {
        // The address is copied into the thread, because the view's text may be gone once this
        // call has returned.
        std::thread([a = std::string(address)] {
            (void)std::system(("curl -s -L -o /dev/null '" + a + "'").c_str());
        }).detach();
        return {};
    };
    // A failed sign-in is printed but its time stays among the 15, so the figure only holds for a
    // run with no such message on stderr.
    const double round_trip = median_of(15, [&] {
        const auto start = Clock::now();
        auto ref = account::flows::sign_in(ctx, browser, cancel);
        if (!ref) std::fprintf(stderr, "sign-in failed: %s\n", commands::reply_text(ref.error()).c_str());
        return ms_since(start);
    });
    // The round trip also pays for a shell and a curl process, so the anchor starts the same two
    // and fetches one small page.
    const double browser_alone =
        median_of(15, [&] { return run_shell("curl -s -o /dev/null '" + fake.base() + "/healthz'"); });
    account::store::clear(*keychain);
    std::printf("sign-in   round trip %.1f ms (median of 15) | anchor: the stand-in browser alone %.1f ms\n",
                round_trip, browser_alone);
}

void keyring_figures() {
    auto secret = std::make_shared<platform::keychain::SecretServiceKeychain>(std::chrono::seconds(10));
    const double write_read = median_of(15, [&] {
        const auto start = Clock::now();
        if (!account::store::set_session(*secret, kToken)) std::fprintf(stderr, "keyring write failed\n");
        (void)account::store::read(*secret);
        return ms_since(start);
    });
    // Each run starts a shell and two secret-tool processes, and their start-up is part of the
    // anchor. The && makes a failed store show in the exit status that run_shell checks.
    const double tool = median_of(15, [&] {
        return run_shell(
            fmt::format("printf '{}' | secret-tool store --label=bench service com.corvane.bench account "
                        "bench-session && secret-tool lookup service com.corvane.bench account "
                        "bench-session >/dev/null",
                        kToken));
    });
    (void)run_shell("secret-tool clear service com.corvane.bench account bench-session");
    // The single get after this is left untimed, so that the first read, which has to go to the
    // keyring, stays out of the cached figure.
    platform::keychain::SharedKeychain shared(
        std::make_unique<platform::keychain::SecretServiceKeychain>(std::chrono::seconds(10)));
    (void)shared.get("account-session");
    constexpr int kReads = 200000;
    const auto start = Clock::now();
    // Adding up the sizes uses every value read, and sum / kReads prints as the value's length:
    // 200000 reads of a 52-character token add up to 10400000, which prints as 52.
    std::size_t sum = 0;
    for (int i = 0; i < kReads; ++i) sum += shared.get("account-session")->value_or("").size();
    // Milliseconds to nanoseconds per read: 20 ms for the loop is 20 * 1e6 / 200000 = 100 ns.
    const double cached_ns = ms_since(start) * 1e6 / kReads;
    account::store::clear(*secret);
    std::printf(
        "keyring   write + read back %.2f ms, cached get %.0f ns (%zu) | anchor: secret-tool store + lookup "
        "%.2f ms; ratio %.2fx\n",
        write_read, cached_ns, sum / kReads, tool, write_read / tool);
}

// The caller owns the returned descriptor and has to close it.
int connect_to(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

void listener_figures() {
    auto listener = account::loopback::Listener::bind_in("en").value();
    std::atomic<bool> cancel{false};
    // The listener serves on a second thread while this one plays the client. The task holds
    // listener and cancel by reference, so it has to end before this function returns.
    auto waiting = std::async(std::launch::async, [&] {
        return listener.wait(cancel, account::loopback::Clock::now() + std::chrono::minutes(5));
    });
    const std::string request = "GET /elsewhere HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    auto not_found = [&] {
        const auto start = Clock::now();
        const int fd = connect_to(listener.port());
        (void)::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[512];
        // Reads until the listener closes the connection (0) or an error occurs (negative), so the
        // time covers the whole answer and the close, not just the first bytes.
        while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
        }
        ::close(fd);
        return ms_since(start);
    };
    // The kernel completes a TCP connect from the listen queue, so this figure does not wait for
    // the listener's thread to accept.
    auto bare = [&] {
        const auto start = Clock::now();
        ::close(connect_to(listener.port()));
        return ms_since(start);
    };
    // Twenty untimed requests first, so that first-use costs stay out of the medians.
    for (int i = 0; i < 20; ++i) (void)not_found();
    const double served = median_of(101, not_found);
    const double connect = median_of(101, bare);
    // Has to come before the get below, which would otherwise block until the five-minute
    // deadline.
    cancel = true;
    (void)waiting.get();
    std::printf("listener  404 served %.3f ms | anchor: bare connect + close %.3f ms; ratio %.2fx\n", served, connect,
                served / connect);
}

}  // namespace

int main(int argc, char** argv) {
    // Without an argument all three groups run in this order; a name that matches none of them
    // prints nothing and still exits with 0.
    const std::string only = argc > 1 ? argv[1] : "";
    if (only.empty() || only == "sign-in") sign_in_figures();
    if (only.empty() || only == "keyring") keyring_figures();
    if (only.empty() || only == "listener") listener_figures();
    return 0;
}
