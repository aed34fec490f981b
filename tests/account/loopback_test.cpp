// The loopback listener the browser returns to, driven over real sockets.

#include "account/loopback.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <future>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace folio_harbor::account::loopback {
namespace {

using namespace std::chrono_literals;

// A failed connect is recorded as a test failure, but the descriptor is still returned, and the
// caller closes it.
int connect_to(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// Sends the pieces (pausing between them) and reads the whole answer.
std::string exchange(std::uint16_t port, std::vector<std::string> pieces) {
    const int fd = connect_to(port);
    // The pauses make it likely that the listener reads the pieces separately. Send errors are
    // ignored because the listener may answer and close before everything is sent; MSG_NOSIGNAL
    // keeps that from ending the test process with SIGPIPE.
    for (const auto& piece : pieces) {
        (void)::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for(30ms);
    }
    std::string answer;
    char buffer[4096];
    // Reads until the listener closes the connection or an error occurs, so an answer is complete
    // only once the other side has closed.
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return answer;
}

// Builds a whole request head, including the blank line that ends it; the defaults give a plain
// GET over HTTP/1.1.
std::string get(std::string_view target, std::string_view version = "HTTP/1.1", std::string_view method = "GET") {
    return fmt::format("{} {} {}\r\nHost: 127.0.0.1\r\n\r\n", method, target, version);
}

// 26 lower-case letters, a code of the accepted length. The tests cut one off or add one to get 25
// and 27.
const std::string kCode = "abcdefghijklmnopqrstuvwxyz";

// Runs the listener's wait on another thread. The member order matters: outcome is declared last
// and so destroyed first, and the future of std::async blocks until its task ends, so listener and
// cancel outlive the wait. A test that leaves early may therefore take up to the 30 second
// deadline.
struct Waiting {
    Listener listener = Listener::bind_in("fr").value();
    std::atomic<bool> cancel{false};
    std::future<Outcome> outcome;
    Waiting() {
        outcome = std::async(std::launch::async, [this] { return listener.wait(cancel, Clock::now() + 30s); });
    }
};

TEST(Loopback, TargetsOtherThanTheCallbackGetNotFoundAndTheWaitGoesOn) {
    Waiting w;
    const std::uint16_t port = w.listener.port();
    // The array runs the exchanges one after another against the same wait, so each also shows
    // that the one before did not end it.
    const std::string not_found[] = {
        exchange(port, {get("/corvane/callback?code=" + kCode.substr(1))}),   // 25
        exchange(port, {get("/corvane/callback?code=" + kCode + "a")}),       // 27
        exchange(port, {get("/corvane/callback?code=A" + kCode.substr(1))}),  // upper case
        exchange(port, {get("/corvane/callback?code=" + kCode, "HTTP/1.1", "POST")}),
        exchange(port, {get("/corvane/callback?error=other")}),
        exchange(port, {get("/corvane/callback?code=" + kCode + "&x=1")}),
        exchange(port, {get("/corvane/callback?code=" + kCode, "HTTP/2")}),
        exchange(port, {std::string(9000, 'x')}),
    };
    for (const auto& answer : not_found) {
        EXPECT_EQ(answer.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << answer.substr(0, 40);
        EXPECT_NE(answer.find("\r\n\r\nNot found"), std::string::npos);
    }
    // Asking with 0 ms does not block; timeout means that the wait is still running.
    EXPECT_EQ(w.outcome.wait_for(0ms), std::future_status::timeout);

    // A request line in several packets, in HTTP/1.0, is served and ends the wait.
    const std::string target = "/corvane/callback?code=" + kCode;
    // The first cut falls inside the path, after "/corvane/c", and the blank line comes in a piece
    // of its own, so the listener has to join the pieces before it can decide.
    const auto answer = exchange(port, {"GET " + target.substr(0, 10), target.substr(10) + " HTTP/1.0\r\n", "\r\n"});
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n", 0), 0u);
    EXPECT_NE(answer.find("Cache-Control: no-store\r\n"), std::string::npos);
    EXPECT_NE(answer.find("Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'\r\n"),
              std::string::npos);
    const auto got = w.outcome.get();
    ASSERT_TRUE(std::holds_alternative<Code>(got));
    EXPECT_EQ(std::get<Code>(got).code, kCode);
}

TEST(Loopback, SilentOrDrippingClientsGetNotFoundAfterTwoSecondsThenARefusalEndsTheWait) {
    Waiting w;
    // Connects and sends nothing, so the read below blocks until the listener gives up on this
    // client.
    const int silent = connect_to(w.listener.port());
    const auto started = std::chrono::steady_clock::now();
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = ::recv(silent, buffer, sizeof buffer, 0)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(n));
    ::close(silent);
    // The clock starts only after the connection is made, so 1900 ms leaves a margin below the two
    // seconds.
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1900ms);
    EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u);

    // A client that drips its request is cut off after two seconds in all.
    const int drip = connect_to(w.listener.port());
    const auto dripping = std::chrono::steady_clock::now();
    std::string cut;
    // Sends one byte about every 400 ms, at most ten, which is 4 seconds in all. If each byte
    // started the limit anew, the loop would run to its end and miss the 3600 ms bound. poll
    // serves as the pause and also ends the loop once an answer arrives.
    for (int i = 0; i < 10; ++i) {
        (void)::send(drip, "G", 1, MSG_NOSIGNAL);
        pollfd answer{drip, POLLIN, 0};
        if (::poll(&answer, 1, 400) > 0) break;
    }
    for (ssize_t n; (n = ::recv(drip, buffer, sizeof buffer, 0)) > 0;) cut.append(buffer, static_cast<std::size_t>(n));
    ::close(drip);
    EXPECT_EQ(cut.rfind("HTTP/1.1 404", 0), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - dripping, 3600ms);

    // Two clients have been turned away by now and the same wait still serves the browser. The
    // page is French because the listener was bound with "fr".
    const auto page = exchange(w.listener.port(), {get("/corvane/callback?error=beta_full")});
    EXPECT_NE(page.find("<html lang=\"fr\">"), std::string::npos);
    const auto got = w.outcome.get();
    ASSERT_TRUE(std::holds_alternative<Refused>(got));
    EXPECT_EQ(std::get<Refused>(got).reason, "beta_full");
}

TEST(Loopback, CancelAndDeadlineEndTheWait) {
    Waiting w;
    std::this_thread::sleep_for(100ms);
    w.cancel = true;
    // One second is far below the 30 second deadline, so only the flag can have ended the wait.
    EXPECT_EQ(w.outcome.wait_for(1s), std::future_status::ready);
    EXPECT_TRUE(std::holds_alternative<Cancelled>(w.outcome.get()));

    // A clock that has already passed the deadline.
    auto listener = Listener::bind_in("en").value();
    std::atomic<bool> cancel{false};
    const auto deadline = Clock::now() + 600s;
    // The clock passed in already reads one second past the deadline, so the wait times out
    // without 600 real seconds going by.
    EXPECT_TRUE(std::holds_alternative<TimedOut>(listener.wait(cancel, deadline, [&] { return deadline + 1s; })));
}

TEST(Loopback, PageShowsTheLanguageFirstThenEnglish) {
    // For "en" the page opens in Turkish and English follows as the second block; for another
    // language such as "de" that language comes first.
    const std::string english = page("en", true);
    EXPECT_NE(english.find("<html lang=\"tr\">"), std::string::npos);
    const auto tr = english.find("<h1 lang=\"tr\">");
    const auto en = english.find("<h1 lang=\"en\" style=\"margin-top:24px\">You’re signed in</h1>");
    ASSERT_NE(tr, std::string::npos);
    ASSERT_NE(en, std::string::npos);
    EXPECT_LT(tr, en);
    EXPECT_NE(english.find("<p lang=\"en\">You can go back to Corvane.</p>"), std::string::npos);
    const std::string refused = page("de", false);
    EXPECT_NE(refused.find("<html lang=\"de\">"), std::string::npos);
    EXPECT_NE(refused.find("New accounts can’t be opened right now"), std::string::npos);
    // A text missing from the catalogs would show up on the page as its key.
    EXPECT_EQ(page("en", true).find("signIn.returnPage"), std::string::npos);  // every text is in the catalogs
}

}  // namespace
}  // namespace folio_harbor::account::loopback
