/*
 * Lets the environment name one point where the process kills itself and one where a thread waits.
 * The settings are read on the first call of armed() or reach() and shared by all threads from
 * then on; afterwards only the two atomics change. reach() tests the kill before the hold, so a
 * name given to both can die before it waits.
 */
#include "platform/test_points.hpp"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/fs/atomic_write.hpp"
#include "platform/fs/file_system.hpp"

namespace folio_harbor::platform::test_points {
namespace {

struct Points {
    std::string kill;           // the point to die at
    std::uint64_t kill_at = 1;  // at the how-many-th time it is reached
    std::string hold;           // the point to wait at
    std::filesystem::path hold_folder;
    std::atomic<std::uint64_t> kill_reached{0};
    std::atomic<bool> held{false};
};

Points& points() {
    // Initialising a local static is thread-safe, so the environment is read once. The object is
    // never deleted, so threads still running while the process exits can go on using it.
    static Points* const read = [] {
        auto* p = new Points;
        if (const char* kill = std::getenv("CORVANE_KILL_AT"); kill != nullptr) {
            std::string_view text(kill);
            // "save#3" means the third arrival at "save". If what follows the last "#" is not a
            // whole number above 0, as in "save#x" or "save#0", the entire text stays the name and
            // kill_at stays 1.
            if (const auto hash = text.rfind('#'); hash != std::string_view::npos) {
                std::uint64_t n = 0;
                const std::string_view digits = text.substr(hash + 1);
                const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
                if (error == std::errc() && end == digits.data() + digits.size() && n > 0) {
                    p->kill_at = n;
                    text = text.substr(0, hash);
                }
            }
            p->kill = std::string(text);
        }
        if (const char* hold = std::getenv("CORVANE_HOLD_AT"); hold != nullptr) {
            const std::string_view text(hold);
            // The first colon splits, so the folder may contain colons itself. Without a colon, or
            // with nothing before it, no hold is set.
            if (const auto colon = text.find(':'); colon != std::string_view::npos && colon > 0) {
                p->hold = std::string(text.substr(0, colon));
                p->hold_folder = std::filesystem::path(std::string(text.substr(colon + 1)));
            }
        }
        return p;
    }();
    return *read;
}

}  // namespace

bool armed() {
    const Points& p = points();
    return !p.kill.empty() || !p.hold.empty();
}

void reach(std::string_view name) {
    if (!armed()) return;
    Points& p = points();
    // fetch_add returns the count before this arrival, hence the + 1. Testing for equality lets
    // exactly one arrival match, even when threads get here together.
    if (name == p.kill && p.kill_reached.fetch_add(1) + 1 == p.kill_at) ::kill(::getpid(), SIGKILL);
    // exchange lets one thread through to the wait; later arrivals see true and carry on without
    // stopping.
    if (name != p.hold || p.held.exchange(true)) return;
    const std::string base(name);
    fs::AtomicWriteOptions options;
    options.mode = 0644;
    (void)fs::atomic_write_bytes(p.hold_folder / (base + ".held"), std::string_view(), options);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < until) {
        if (fs::default_file_system().status(p.hold_folder / (base + ".go"), fs::FollowLinks::No)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace folio_harbor::platform::test_points
