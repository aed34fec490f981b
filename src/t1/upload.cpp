// The upload run: a pending deletion first, then each eligible finished shoot's package, part
// by part, with the retry waits and the outcomes recorded in the state.

#include <fmt/format.h>

#include "t1/client.hpp"
#include "t1/run.hpp"

namespace folio_harbor::t1::run {

namespace {

// The idle time a shoot needs before it goes out: 43,200,000 ms is 12 × 3,600 × 1,000.
constexpr std::int64_t kSettledMs = 43'200'000;  // 12 hours after the last decision
constexpr std::size_t kMinReviewed = 50;
constexpr std::uint64_t kMaxDelaySeconds = 60;

// What became of a part, and so of its shoot. In tick, sent moves on to the next part, refused is
// recorded and the loop goes on with the next shoot, and the other four end the run.
enum class Outcome { sent, refused, disabled, unreachable, failed, stopped };

// The optional times are tested before they are dereferenced, so a shoot without a first or last
// decision is not eligible. Both the opening and the first decision must lie at or after `since`:
// a shoot opened earlier stays out even if its decisions are new.
bool eligible(const ShootFacts& facts, std::int64_t since, std::int64_t now) {
    return facts.opened_ms >= since && facts.first_ms && *facts.first_ms >= since && facts.last_ms &&
           now - *facts.last_ms >= kSettledMs && facts.reviewed >= kMinReviewed;
}

bool revoked(const RunContext& context) { return context.revoked != nullptr && context.revoked->load() > 0; }

// One part with the retry rule: no reply, 429 and 500-504 wait and try again.
Outcome send_part(const RunContext& context, const client::Client& client, const std::string& path,
                  const std::string& token, const std::string& body) {
    // Stands in when the context has no revocation flag, so the sleeper gets a valid reference
    // either way; being static, it outlives the call.
    static const std::atomic<int> never{0};
    const std::atomic<int>& flag = context.revoked != nullptr ? *context.revoked : never;
    std::size_t waits_used = 0;
    for (;;) {
        // Checked before each attempt, so a revocation that arrives during a wait stops the next
        // put.
        if (revoked(context)) return Outcome::stopped;
        auto sent = client.put(path, token, body);
        if (sent) return Outcome::sent;
        std::optional<std::uint64_t> retry_after;
        bool retry = false;
        if (std::holds_alternative<client::NoReply>(sent.error())) {
            retry = true;
        } else if (const auto* failure = std::get_if<client::ServiceFailure>(&sent.error())) {
            const auto status = failure->status;
            if (status == 429 || (status >= 500 && status <= 504)) {
                retry = true;
                // May be empty, in which case the wait from the context's list applies.
                retry_after = failure->retry_after;
            } else if (status == 413 || status == 422) {
                return Outcome::refused;
            } else if (status == 403 && failure->code == "t1_disabled") {
                return Outcome::disabled;
            }
        }
        if (!retry) return Outcome::failed;
        // The list of waits bounds the attempts: with three waits, put is called at most four
        // times. A reply that names its own delay still uses up one entry.
        if (waits_used >= context.waits.size()) return Outcome::unreachable;
        const auto wait = context.waits[waits_used++];
        // Compared in seconds before the multiplication below, so a huge value cannot overflow. A
        // delay of 60 is honoured as 60,000 ms; 61 gives up at once.
        if (retry_after && *retry_after > kMaxDelaySeconds) return Outcome::unreachable;
        const auto delay = retry_after ? std::chrono::milliseconds(*retry_after * 1000) : wait;
        if (delay > std::chrono::seconds(kMaxDelaySeconds)) return Outcome::unreachable;
        if (!context.sleeper(delay, flag)) return Outcome::stopped;
    }
}

}  // namespace

State tick(const RunContext& context) {
    // With the phase Off, the loaded state goes back before any deletion, sending or saving.
    State state = load(context.dir, *context.keychain);
    if (context.phase == Phase::Off) return state;
    // The result replaces the loaded state, so the token, salt and sent records used below are
    // those left after the deletion step.
    if (state.delete_pending) state = delete_sent(context, false);
    std::optional<client::Client> client;
    if (context.base)
        if (auto made = client::Client::make(*context.base)) client = std::move(*made);
    const bool full = send_full(state);
    // The client is missing when there is no base address or it was not accepted. `status` is
    // tested before its `enabled` is read. Returning here skips the pruning and the save at the
    // end.
    if (!client || !state.token || !state.salt || !state.consent || context.phase != Phase::Open || !state.status ||
        !state.status->enabled || context.source == nullptr || revoked(context))
        return state;

    std::uint64_t counted = 0;
    for (const std::string& key : pending(context.culling, state.since_ms, context.now)) {
        if (revoked(context)) break;
        std::vector<std::string> parts;
        // Reading, the eligibility test and building share one try block, so an exception from one
        // shoot does not keep the later ones from being sent.
        try {
            const auto shoot = context.source->read(context.culling, key);
            if (!eligible(shoot->facts(), state.since_ms, context.now)) continue;
            parts = shoot->build(*state.salt, full);
        } catch (const std::exception&) {
            continue;  // a shoot that cannot be read or built is only skipped
        }
        if (parts.empty()) continue;
        const std::string digest = context.source->digest(parts);
        // An unchanged package is not sent again. Refused packages are recorded with their digest
        // too, so they are retried only once their content gives another digest, or their record
        // has been pruned.
        if (const auto found = state.sent.find(key); found != state.sent.end() && found->second.digest == digest)
            continue;
        const std::string id = context.source->shoot_id(*state.salt, key);
        Outcome outcome = Outcome::sent;
        // Stops at the first part that is not sent. No progress within a shoot is recorded, so a
        // later run starts again from part 0.
        for (std::size_t n = 0; n < parts.size() && outcome == Outcome::sent; ++n)
            outcome =
                send_part(context, *client, fmt::format("/v1/t1/shoots/{}/parts/{}", id, n), *state.token, parts[n]);
        if (outcome == Outcome::sent) {
            state.unreachable = false;
            state.sent.insert_or_assign(key, Sent{digest, parts.size(), context.now});
            ++counted;
            continue;
        }
        if (outcome == Outcome::refused) {
            // Zero parts marks a refusal; a sent shoot has at least one, since empty packages were
            // skipped above.
            state.sent.insert_or_assign(key, Sent{digest, 0, context.now});
            continue;
        }
        if (outcome == Outcome::disabled) {
            // Moving the start to now makes shoots opened before this moment ineligible, even if
            // sharing is enabled again later; max keeps the start from moving back.
            state.since_ms = std::max(state.since_ms, context.now);
            state.status = ServerStatus{false, Profile::lean};
            state.unreachable = false;
        } else if (outcome == Outcome::unreachable) {
            state.unreachable = true;
        }
        // Reached for disabled, unreachable, failed and stopped. Shoots not yet visited get no
        // record and stay open to a later run.
        break;
    }
    std::erase_if(state.sent, [&](const auto& entry) { return context.now - entry.second.at_ms > kPendingWindowMs; });
    // A run that sent nothing keeps the previous record, even if it met refusals.
    if (counted > 0) state.last = LastRun{context.now, counted};
    (void)save(context.dir, state, *context.keychain);
    return state;
}

}  // namespace folio_harbor::t1::run
