/*
 * Carries out the sharing commands on the state kept in the t1 folder. answer, set_sharing and
 * delete_sent each load the state, change the copy in memory and save it; pending and preview only
 * gather what could be sent. Nothing here takes a lock, so the caller holds the StateGuard's lock
 * around a whole call, or two cycles could overwrite each other's changes. context.keychain is
 * dereferenced unchecked and must be set.
 */
#include "t1/run.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "platform/civil_time.hpp"
#include "t1/client.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::t1 {

// Sleeps in slices of at most 50 ms, so a raised flag is noticed without waiting out the delay.
// The flag is read before the deadline, so even a zero delay answers false while it is raised.
bool sleep_unless_revoked(std::chrono::milliseconds delay, const std::atomic<int>& revoked) {
    const auto until = std::chrono::steady_clock::now() + delay;
    for (;;) {
        if (revoked.load() > 0) return false;
        const auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(50)));
    }
}

namespace run {

namespace {

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

std::vector<std::string> pending(const std::filesystem::path& culling, std::int64_t since, std::int64_t now) {
    constexpr std::string_view kSuffix = ".decisions.jsonl";
    struct Entry {
        std::int64_t ms;
        std::string key;
    };
    std::vector<Entry> kept;
    std::error_code error;
    std::filesystem::directory_iterator it(culling, error);
    if (error) return {};
    for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const std::string name = text::utf8_lossy(it->path().filename().native());
        // 24 hexadecimal digits and the 16 characters of the suffix make 40; this check also keeps
        // the +24 below in range.
        if (name.size() != 40 || !name.ends_with(kSuffix)) continue;
        if (!std::all_of(name.begin(), name.begin() + 24, hex_digit)) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        if (st.st_mtim.tv_sec < 0) continue;
        const std::int64_t ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
        // A file time later than `now` gives a negative age and is kept.
        if (ms < since || now - ms > kPendingWindowMs) continue;
        kept.push_back({ms, name.substr(0, 24)});
    }
    // Directory order is unspecified, so all matches are sorted before the cut to 20; cutting
    // earlier could drop the newest.
    std::sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
        if (a.ms != b.ms) return a.ms > b.ms;
        return a.key > b.key;
    });
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < kept.size() && i < kPendingMax; ++i) keys.push_back(std::move(kept[i].key));
    return keys;
}

std::expected<Preview, T1Error> preview(const std::filesystem::path& culling, const State& state, std::int64_t now,
                                        const ShootSource& source) {
    std::string salt;
    if (state.salt) {
        salt = *state.salt;
    } else {
        auto made = random_hex();
        if (!made) return std::unexpected(made.error());
        salt = std::move(*made);
    }
    Preview out;
    if (state.status) {
        const bool status_full = state.status->profile == Profile::full;
        // Before consent the server's profile alone decides; afterwards both must be full, as in
        // send_full.
        out.full = state.consent ? (state.consent->profile == Profile::full && status_full) : status_full;
    }
    // A `since` of 0 leaves only the 60-day limit, so shoots last changed before consent are
    // previewed too.
    const auto keys = pending(culling, 0, now);
    if (keys.empty()) return out;
    const auto shoot = source.read(culling, keys.front());
    const auto parts = shoot->build(salt, out.full);
    out.parts = parts.size();
    if (!parts.empty()) out.json = parts.front();
    return out;
}

// Declining only records the profile asked about and leaves an existing consent alone. When agree
// fails, the return comes before save.
std::expected<State, T1Error> answer(const RunContext& context, bool share) {
    State state = load(context.dir, *context.keychain);
    if (context.phase == Phase::Off) return state;
    if (share) {
        if (auto agreed = agree(state, context.phase, context.now); !agreed) return std::unexpected(agreed.error());
    } else {
        const Profile p = state.status && state.status->profile == Profile::full ? Profile::full : Profile::lean;
        state.asked = raised(state.asked, p);
    }
    if (auto saved = save(context.dir, state, *context.keychain); !saved) return std::unexpected(saved.error());
    return state;
}

std::expected<State, T1Error> set_sharing(const RunContext& context, bool on) {
    State state = load(context.dir, *context.keychain);
    if (context.phase == Phase::Off) return state;
    if (on) {
        if (auto agreed = agree(state, context.phase, context.now); !agreed) return std::unexpected(agreed.error());
    } else {
        // Only the consent goes. The token stays, because delete_sent needs it for a later
        // deletion.
        state.consent.reset();
    }
    if (auto saved = save(context.dir, state, *context.keychain); !saved) return std::unexpected(saved.error());
    return state;
}

State delete_sent(const RunContext& context, bool also_off) {
    State state = load(context.dir, *context.keychain);
    if (context.phase == Phase::Off) return state;
    if (also_off) state.consent.reset();
    if (!state.token) {
        state.delete_pending = false;
        (void)save(context.dir, state, *context.keychain);
        return state;
    }
    bool done = false;
    if (context.base)
        if (auto client = client::Client::make(*context.base)) {
            // A reply with `more` set calls for another request. Only a reply without it counts as
            // done, so a failed request or 50 replies with `more` leave the deletion pending.
            for (int request = 0; request < 50; ++request) {
                auto reply = client->remove(*state.token);
                if (!reply) break;
                if (!reply->more) {
                    done = true;
                    break;
                }
            }
        }
    if (done) {
        // The token is replaced only after the loop, since each remove request uses the old one.
        if (auto token = random_hex()) {
            state.token = std::move(*token);
            if (auto salt = random_hex())
                state.salt = std::move(*salt);
            else
                done = false;
        } else {
            done = false;
        }
    }
    if (done) {
        state.deleted = true;
        state.unreachable = false;
        state.delete_pending = false;
        state.sent.clear();
        state.last.reset();
    } else {
        state.unreachable = true;
        state.delete_pending = true;
    }
    (void)save(context.dir, state, *context.keychain);
    return state;
}

std::string day(std::int64_t ms) {
    // Floor division, so times before the epoch fall on the right day.
    std::int64_t days = ms / 86'400'000;
    // Division truncates toward zero: -1 ms gives day 0 with remainder -1, which becomes day -1,
    // 1969-12-31.
    if (ms % 86'400'000 < 0) --days;
    const auto date = platform::civil_from_days(days);
    if (date.year < 0 || date.year > 9999) return {};
    return fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

bool send_full(const State& state) {
    return state.status && state.consent && state.consent->profile == Profile::full &&
           state.status->profile == Profile::full;
}

}  // namespace run
}  // namespace folio_harbor::t1
