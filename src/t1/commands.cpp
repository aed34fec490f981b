/*
 * Derives a View from the stored State, the phase of the programme and the service's last answer.
 * Here::now_at fixes paths, address, time and phase together, so later steps judge by the same
 * moment. status_check brings the State up to date and saves it, view_of computes the View from it
 * without any I/O, and to_json writes that View out.
 */
#include "t1/commands.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/http/client.hpp"
#include "t1/client.hpp"

namespace folio_harbor::t1::commands {

// Wall-clock time since the epoch, which can jump backwards when the clock is set.
std::int64_t system_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

Phase phase_at(std::int64_t now_ms, bool in_build) {
    if (!in_build) return Phase::Off;
    // A clock set before the epoch counts as open.
    return now_ms < kProgrammeEndSeconds * 1000 ? Phase::Open : Phase::Ended;
}

std::string service_address() {
    const char* override_address = std::getenv("CORVANE_T1_URL");
    // An empty variable counts as unset. A non-loopback value is ignored with one notice per
    // process, which does not repeat the value.
    if (override_address != nullptr && *override_address != '\0') {
        if (platform::http::is_loopback_address(override_address)) return override_address;
        static std::once_flag logged;
        std::call_once(logged, [] {
            std::fprintf(stderr, "CORVANE_T1_URL ignored: only a loopback address replaces the service\n");
        });
    }
    return std::string(kServiceAddress);
}

Here Here::now_at(const std::filesystem::path& data_dir, const Clock& clock, bool in_build) {
    Here here;
    here.dir = data_dir / "t1";
    here.culling = data_dir / "culling";
    here.base = service_address();
    here.now = clock();
    // Uses the stored time instead of a second clock reading, so now and phase cannot disagree
    // across the end of the programme.
    here.phase = phase_at(here.now, in_build);
    return here;
}

// The context gets the addresses of the keychain and the counter and the source pointer, so all of
// these must outlive it.
RunContext Here::context(KeychainProvider& keychain, const ShootSource* source,
                         const std::atomic<int>& withdrawals) const {
    RunContext context;
    context.dir = dir;
    context.culling = culling;
    context.base = base;
    context.now = now;
    context.phase = phase;
    context.keychain = &keychain;
    context.source = source;
    context.revoked = &withdrawals;
    return context;
}

View view_of(const State& s, Phase phase) {
    View v;
    if (phase == Phase::Off) return v;
    v.sharing = s.consent.has_value();
    // Full needs both the consent and the last known status; a full consent under a lean status
    // shows "lean".
    if (s.consent)
        v.profile =
            s.consent->profile == Profile::full && s.status && s.status->profile == Profile::full ? "full" : "lean";
    v.sent_shoots = s.last ? s.last->shoots : 0;
    v.enabled = phase == Phase::Open && s.status && s.status->enabled;
    // Nothing is asked while the service is not enabled, and the View is visible only if a token
    // exists.
    if (!v.enabled) {
        v.line = s.delete_pending ? "deletionPending" : "off";
        v.visible = s.token.has_value();
        return v;
    }
    v.visible = true;
    // The status can be dereferenced because v.enabled is true only when it is present.
    const bool status_full = s.status->profile == Profile::full;
    if (!s.consent) {
        // Any earlier question suppresses the first one. The wider question needs a lean consent,
        // a full status and no earlier question about full.
        if (!s.asked) v.ask = status_full ? "firstFull" : "first";
    } else if (s.consent->profile == Profile::lean && status_full && s.asked != Profile::full) {
        v.ask = "wider";
    }
    // The order sets the priority: a pending deletion hides an unreachable service, which hides an
    // earlier sending. If nothing applies, the line stays empty.
    if (s.delete_pending)
        v.line = "deletionPending";
    else if (s.unreachable)
        v.line = "unreachable";
    else if (s.last)
        v.line = "sent";
    else if (s.deleted)
        v.line = "deleted";
    else if (s.consent)
        v.line = "none";
    return v;
}

json::Value to_json(const View& v) {
    json::Object o;
    // An absent text becomes a default json::Value, so its key is still written.
    const auto text = [](const std::optional<std::string>& t) { return t ? json::Value(*t) : json::Value(); };
    o.insert_or_assign("visible", v.visible);
    o.insert_or_assign("enabled", v.enabled);
    o.insert_or_assign("sharing", v.sharing);
    o.insert_or_assign("ask", text(v.ask));
    o.insert_or_assign("profile", text(v.profile));
    o.insert_or_assign("line", text(v.line));
    o.insert_or_assign("sentShoots", v.sent_shoots);
    return json::Value(std::move(o));
}

State status_check(const Here& here, KeychainProvider& keychain) {
    State state = load(here.dir, keychain);
    const std::string today = run::day(here.now);
    if (here.phase != Phase::Open || (state.checked_day && *state.checked_day == today)) return state;
    auto client = client::Client::make(here.base);
    if (!client) return state;
    // Set before the request, so a failed attempt also uses up the day. An unusable address
    // returns earlier and leaves the day open.
    state.checked_day = today;
    if (auto body = client->status()) {
        // The start moves to now unless the service was enabled before and still is. The maximum
        // keeps it from going back: with 5000 stored and a clock at 3000 it stays 5000.
        if (!body->enabled || !state.status || !state.status->enabled)
            state.since_ms = std::max(state.since_ms, here.now);
        state.status = ServerStatus{body->enabled, body->full() ? Profile::full : Profile::lean};
        state.unreachable = false;
    } else {
        // The previous status is kept, so view_of can still report enabled, with the line
        // "unreachable".
        state.unreachable = true;
    }
    (void)save(here.dir, state, keychain);
    return state;
}

}  // namespace folio_harbor::t1::commands
