// The sharing operations, the view and the upload run, against the fake service with an
// in-memory keychain and a stand-in for the culling session's packages.

#include <fcntl.h>
#include <sys/stat.h>
#include <utime.h>

#include <fstream>

#include <gtest/gtest.h>

#include "commands/service_errors.hpp"

#include "json/parse.hpp"
#include "platform/keychain/memory_keychain.hpp"
#include "support/fake_t1/fake_t1_process.hpp"
#include "support/scratch_dir.hpp"
#include "t1/client.hpp"
#include "t1/commands.hpp"
#include "t1/run.hpp"

namespace folio_harbor::t1 {
using folio_harbor::commands::reply_text;
namespace {

using namespace std::chrono_literals;
// About 405 days before the instant at which phase_at turns to Ended, so tests that step a few
// days either way stay in the open phase.
constexpr std::int64_t kNow = 1'790'000'000'000;  // in the open phase
constexpr std::int64_t kHour = 3'600'000;

// Opens in append mode so that an existing log keeps its content, and closes the stream before
// stamping so that a late flush can't move the time again. Both timestamps get the same value,
// split into seconds and nanoseconds: kNow - 1 becomes 1'789'999'999 s and 999'000'000 ns.
void touch(const std::filesystem::path& path, std::int64_t ms) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::app).close();
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ms / 1000;
    times[0].tv_nsec = times[1].tv_nsec = (ms % 1000) * 1'000'000;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Builds a shoot key of 24 lower-case hex digits, padded with zeros. n is written in hex, so
// key(100) ends in "64". Keys of small numbers sort as the numbers do.
std::string key(int n) {
    char text[32];
    std::snprintf(text, sizeof text, "%024x", n);
    return text;
}

// The files cover both edges of the time window and the near misses of the name pattern. A pending
// name is exactly 24 hex digits of either case followed by ".decisions.jsonl".
TEST(Pending, NamesTimesAndOrder) {
    test_support::ScratchDir scratch;
    const auto culling = scratch / "culling";
    // The window's old edge is inclusive: this file is still listed, while the next one, a
    // millisecond older, is not.
    touch(culling / (key(1) + ".decisions.jsonl"), kNow - run::kPendingWindowMs);      // exactly 60 days
    touch(culling / (key(2) + ".decisions.jsonl"), kNow - run::kPendingWindowMs - 1);  // one ms more
    touch(culling / ("ABCDEF" + key(3).substr(6) + ".decisions.jsonl"), kNow - 5);
    // One digit short. The next three names fail on one digit too many, a trailing suffix and a
    // letter that is not hex.
    touch(culling / (key(4).substr(1) + ".decisions.jsonl"), kNow);
    touch(culling / (key(5) + "0.decisions.jsonl"), kNow);
    touch(culling / (key(6) + ".decisions.jsonl.bak"), kNow);
    touch(culling / ("g" + key(7).substr(1) + ".decisions.jsonl"), kNow);
    touch(culling / (key(8) + ".decisions.jsonl"), kNow - 5);
    touch(culling / (key(9) + ".decisions.jsonl"), kNow + kHour);  // in the future
    // Newest first. Two files share kNow - 5, and the tie goes to the higher name, so "ABCDEF..."
    // comes before "0000...8". The future file is not dropped; it leads the list.
    const std::vector<std::string> expected = {key(9), "ABCDEF" + key(3).substr(6), key(8), key(1)};
    EXPECT_EQ(run::pending(culling, 0, kNow), expected);
    // The second argument is a lower bound on the file time: with kNow - 4, the two files at kNow
    // - 5 drop out and the future one stays.
    EXPECT_EQ(run::pending(culling, kNow - 4, kNow), std::vector<std::string>{key(9)});
    // A culling folder that doesn't exist is an empty result, not an error.
    EXPECT_TRUE(run::pending(scratch / "none", 0, kNow).empty());
}

// 25 files, each a second older than the one before. The cap cuts from the old end, so key(120) to
// key(124) are the ones lost.
TEST(Pending, KeepsTheTwentyNewest) {
    test_support::ScratchDir scratch;
    for (int i = 0; i < 25; ++i) touch(scratch / (key(100 + i) + ".decisions.jsonl"), kNow - i * 1000);
    const auto keys = run::pending(scratch.path(), 0, kNow);
    ASSERT_EQ(keys.size(), 20u);
    EXPECT_EQ(keys.front(), key(100));
    EXPECT_EQ(keys.back(), key(119));
}

TEST(Day, UtcDatesAroundTheEpoch) {
    EXPECT_EQ(run::day(0), "1970-01-01");
    // Needs division that rounds down: -1 / 86'400'000 truncates to 0 in C++, which would give the
    // first day of 1970 instead of the day before it.
    EXPECT_EQ(run::day(-1), "1969-12-31");
    // An exact midnight, 21'123 whole days after the epoch, belongs to the day it starts. It is
    // also the instant at which the phase turns to Ended.
    EXPECT_EQ(run::day(1'825'027'200'000), "2027-11-01");
}

// Each state is a copy of an earlier one with a small change, so the order of these lines matters:
// a change made to `consented` after a copy was taken would not reach that copy.
TEST(View, FollowsTheStateAndPhase) {
    State fresh;
    State lean_on;
    lean_on.status = ServerStatus{true, Profile::lean};
    State full_on = lean_on;
    full_on.status->profile = Profile::full;
    // The consent covers lean while the server now takes full, and the user was last asked about
    // lean. That gap is what makes the view ask "wider".
    State consented = full_on;
    consented.consent = Consent{1, "t1-1", Profile::lean};
    consented.asked = Profile::lean;
    consented.token = std::string(64, 'a');
    // The wider question has already been put and lean was kept, so asked is full and the view
    // asks nothing more.
    State declined_wider = consented;
    declined_wider.asked = Profile::full;
    State sent = consented;
    sent.last = LastRun{5, 3};
    State sent_unreachable = sent;
    sent_unreachable.unreachable = true;
    // A deletion still waiting while the server has switched off: its line wins over "off", and
    // the remaining consent still shows as sharing.
    State pending_off = consented;
    pending_off.delete_pending = true;
    pending_off.status->enabled = false;

    using commands::View;
    // Takes the values in the order of View's fields, so a table row reads across like the view
    // itself; {} stands for an absent optional.
    const auto v = [](bool visible, bool enabled, bool sharing, std::optional<std::string> ask,
                      std::optional<std::string> profile, std::optional<std::string> line,
                      std::uint64_t n) { return View{visible, enabled, sharing, ask, profile, line, n}; };
    // The last two rows reuse `consented` to show the phase alone at work. Ended keeps the view
    // visible and sharing but not enabled, while Off hides it and clears even the line.
    const std::tuple<State, Phase, View> cases[] = {
        {fresh, Phase::Open, v(false, false, false, {}, {}, "off", 0)},
        {lean_on, Phase::Open, v(true, true, false, "first", {}, {}, 0)},
        {full_on, Phase::Open, v(true, true, false, "firstFull", {}, {}, 0)},
        {consented, Phase::Open, v(true, true, true, "wider", "lean", "none", 0)},
        {declined_wider, Phase::Open, v(true, true, true, {}, "lean", "none", 0)},
        {sent, Phase::Open, v(true, true, true, "wider", "lean", "sent", 3)},
        {sent_unreachable, Phase::Open, v(true, true, true, "wider", "lean", "unreachable", 3)},
        {pending_off, Phase::Open, v(true, false, true, {}, "lean", "deletionPending", 0)},
        {consented, Phase::Ended, v(true, false, true, {}, "lean", "off", 0)},
        {consented, Phase::Off, v(false, false, false, {}, {}, {}, 0)},
    };
    int row = 0;
    for (const auto& [state, phase, view] : cases) EXPECT_EQ(commands::view_of(state, phase), view) << "row " << row++;
}

// The end instant itself already counts as Ended, so the open phase stops one millisecond before
// it. There is no lower limit, as -5 is still Open, and a false second argument gives Off whatever
// the time.
TEST(Phase, ClosesAtTheProgrammeEnd) {
    EXPECT_EQ(commands::phase_at(1'825'027'199'999), Phase::Open);
    EXPECT_EQ(commands::phase_at(1'825'027'200'000), Phase::Ended);
    EXPECT_EQ(commands::phase_at(-5), Phase::Open);
    EXPECT_EQ(commands::phase_at(0, false), Phase::Off);
}

// A shoot of the stand-in source: its facts and its parts.
struct FakeShoot {
    ShootFacts facts;
    std::vector<std::string> parts;
};

// Serves shoots from a map that the tests edit between ticks, which is how a shoot "changes" here.
// The folder passed to read is ignored, so the files on disk matter for finding keys and not for
// content.
class FakeSource final : public ShootSource {
public:
    std::map<std::string, FakeShoot> shoots;
    std::unique_ptr<ReadShoot> read(const std::filesystem::path&, const std::string& key) const override {
        // Holds its own copy of the shoot, so editing the map later doesn't alter a reader already
        // handed out.
        struct Read final : ReadShoot {
            FakeShoot shoot;
            ShootFacts facts() const override { return shoot.facts; }
            std::vector<std::string> build(std::string_view, bool) const override { return shoot.parts; }
        };
        auto read = std::make_unique<Read>();
        // An unknown key still gives a reader, with default facts and no parts, never a null
        // pointer.
        if (auto it = shoots.find(key); it != shoots.end()) read->shoot = it->second;
        return read;
    }
    // The key serves as the id, which lets the tests write the expected upload paths by hand.
    std::string shoot_id(std::string_view, const std::string& key) const override { return key; }
    // Joins the parts with a bar after each: {"a","b"} gives "a|b|" and {"ab"} gives "ab|".
    // Changing, adding or removing a part in these tests therefore gives a new digest.
    std::string digest(const std::vector<std::string>& parts) const override {
        std::string all;
        for (const auto& p : parts) all += p + "|";
        return all;
    }
};

// Member order matters: control_client is built from fake.base(), so fake has to come first. The
// contexts handed out point at keychain, source and revoke and must not outlive the fixture.
struct Sharing : ::testing::Test {
    test_support::ScratchDir scratch;
    test_support::FakeT1 fake;
    client::Client control_client = client::Client::make(fake.base()).value();
    platform::keychain::MemoryKeychain keychain;
    FakeSource source;
    std::atomic<int> revoke{0};
    // The delays the code under test asked for, in order; tests clear it between ticks.
    std::vector<std::chrono::milliseconds> slept;

    RunContext context(std::int64_t now = kNow) {
        RunContext c;
        c.dir = scratch / "t1";
        c.culling = scratch / "culling";
        c.base = fake.base();
        c.now = now;
        c.keychain = &keychain;
        c.source = &source;
        c.revoked = &revoke;
        // Records the wait and returns at once, so retry tests take no real time. The result says
        // whether to go on: false once the flag is no longer 0.
        c.sleeper = [this](std::chrono::milliseconds delay, const std::atomic<int>& flag) {
            slept.push_back(delay);
            return flag.load() == 0;
        };
        return c;
    }
    // Sets up the fake's next replies. ASSERT_TRUE needs a void function, and on failure it leaves
    // this helper and not the calling test.
    void control(const std::string& path, const std::string& body) {
        ASSERT_TRUE(control_client.send("POST", path, std::nullopt, body).has_value());
    }
    // The log grows for the whole test and is never reset, so later counts include earlier steps.
    // Calls to the /__fake/ paths are not in it, which is why the exact counts hold.
    json::Value requests() {
        return json::parse(control_client.send("GET", "/__fake/requests", std::nullopt, std::nullopt)->body).value();
    }
    std::vector<std::string> put_paths() {
        std::vector<std::string> out;
        // Kept in a named variable because the loop walks an array inside it; a temporary would be
        // gone before the first pass.
        const json::Value log = requests();
        for (const auto& r : *log.as_array())
            if (*r.find("method")->as_string() == "PUT") out.push_back(*r.find("path")->as_string());
        return out;
    }
    // A consented state, saved.
    State consent() {
        State s;
        s.status = ServerStatus{true, Profile::lean};
        // Consent lies 100 hours back and shoot() opens its shoots 99 hours back, so these start
        // an hour after sharing began.
        EXPECT_TRUE(agree(s, Phase::Open, kNow - 100 * kHour).has_value());
        EXPECT_TRUE(save(scratch / "t1", s, keychain).has_value());
        return s;
    }
    // An eligible shoot with `parts` parts whose log was written at `last`.
    void shoot(const std::string& k, std::size_t parts, std::int64_t last = kNow - 13 * kHour) {
        FakeShoot s;
        // Sits just inside the limits: 50 reviewed frames pass where 49 don't, and the default
        // last decision is 13 hours old where 12 are required.
        s.facts = ShootFacts{kNow - 99 * kHour, kNow - 98 * kHour, last, 50};
        for (std::size_t i = 0; i < parts; ++i) s.parts.push_back("{\"part\":" + std::to_string(i) + "}");
        source.shoots[k] = s;
        // Without this log file the tick would not find the key; its time also sets the order in
        // which shoots are sent.
        touch(scratch / "culling" / (k + ".decisions.jsonl"), last);
    }
};

TEST_F(Sharing, DailyStatusCheckAsksOncePerUtcDay) {
    commands::Here here;
    here.dir = scratch / "t1";
    here.base = fake.base();
    here.now = kNow;
    State s = commands::status_check(here, keychain);
    EXPECT_TRUE(s.status && s.status->enabled);
    EXPECT_EQ(s.since_ms, kNow);
    (void)commands::status_check(here, keychain);
    EXPECT_EQ(requests().as_array()->size(), 1u);
    // One day on is a new UTC day, so the next check asks again.
    here.now += 24 * kHour;
    control("/__fake/script", R"({"route":"status","status":500})");
    s = commands::status_check(here, keychain);
    EXPECT_TRUE(s.unreachable);
    // A failed check marks the service unreachable but keeps the last known answer, so sharing
    // isn't switched off by an outage.
    EXPECT_TRUE(s.status->enabled);
    EXPECT_EQ(s.since_ms, kNow);  // stops at the first check that found it on
    EXPECT_EQ(commands::view_of(s, Phase::Open).line, "unreachable");
    EXPECT_EQ(requests().as_array()->size(), 2u);
    here.now += 24 * kHour;
    control("/__fake/config", R"({"status":"absent"})");
    s = commands::status_check(here, keychain);
    EXPECT_FALSE(s.status->enabled);
    // An "off" answer moves since_ms forward to this check, unlike the failed check before it.
    EXPECT_EQ(s.since_ms, here.now);
}

TEST_F(Sharing, AnswerAndSwitchKeepTheFileOnRefusal) {
    // No status has been fetched yet, and that alone refuses the switch. Nothing is written, not
    // even a default file.
    auto refused = run::set_sharing(context(), true);
    ASSERT_FALSE(refused);
    EXPECT_EQ(reply_text(refused.error()), "t1.off: sharing is off on the server");
    EXPECT_FALSE(std::filesystem::exists(scratch / "t1/state.json"));
    auto declined = run::answer(context(), false);
    ASSERT_TRUE(declined);
    // Saying no needs no server status. It is recorded as asked about lean, the narrower profile.
    EXPECT_EQ(declined->asked, Profile::lean);
    const State s = consent();
    auto off = run::set_sharing(context(), false);
    ASSERT_TRUE(off);
    // Switching off drops the consent and leaves token and salt in place, so the credential is not
    // renewed by a mere switch.
    EXPECT_FALSE(off->consent);
    EXPECT_EQ(off->token, s.token);
    EXPECT_EQ(off->salt, s.salt);
}

TEST_F(Sharing, DeletionFollowsMoreAndRenewsTheCredential) {
    const State s = consent();
    // Two replies say there is more, so the deletion takes three requests: two that continue and
    // one that finishes.
    control("/__fake/config", R"({"more":2})");
    const State done = run::delete_sent(context(), false);
    EXPECT_TRUE(done.deleted);
    EXPECT_FALSE(done.delete_pending);
    EXPECT_TRUE(done.consent);
    // Once all is deleted, a new token and salt replace the old pair, and the keychain holds the
    // new token. The consent stays because the second argument was false.
    EXPECT_NE(done.token, s.token);
    EXPECT_NE(done.salt, s.salt);
    EXPECT_EQ(keychain.items().at("t1-token"), *done.token);
    EXPECT_EQ(requests().as_array()->size(), 3u);

    // More rounds than one call will do. It stops after 50 requests and leaves the deletion
    // pending for a later try.
    control("/__fake/config", R"({"more":60})");
    const State endless = run::delete_sent(context(), true);
    EXPECT_TRUE(endless.delete_pending);
    EXPECT_TRUE(endless.unreachable);
    // The consent goes at once when asked to, even though the deletion has not finished.
    EXPECT_FALSE(endless.consent);
    EXPECT_EQ(requests().as_array()->size(), 3u + 50u);
    EXPECT_EQ(load(scratch / "t1", keychain), endless);
}

TEST_F(Sharing, DeletionWithoutCredentialOrServiceEndsAsThePartSays) {
    State s;
    s.delete_pending = true;
    ASSERT_TRUE(save(scratch / "t1", s, keychain).has_value());
    // With no token there is nothing that could have been sent, so the pending mark is cleared
    // without a request.
    EXPECT_FALSE(run::delete_sent(context(), false).delete_pending);
    consent();
    RunContext away = context();
    // Port 1 on the loopback address, where nothing is expected to listen, so the connection fails
    // at once.
    away.base = "http://127.0.0.1:1";
    const State failed = run::delete_sent(away, true);
    EXPECT_TRUE(failed.delete_pending);
    EXPECT_TRUE(failed.unreachable);
    // The pending deletion takes precedence over "unreachable" in the view's line, though both are
    // set.
    EXPECT_EQ(commands::view_of(failed, Phase::Open).line, "deletionPending");
}

// key(1) and key(2) qualify. The other three each break one condition and are otherwise like
// key(2), so a missing check would show up as an extra PUT.
TEST_F(Sharing, TickSendsEligibleShootsPartByPartAndSkipsThemUnchanged) {
    const State s = consent();
    shoot(key(1), 3);
    shoot(key(2), 1, kNow - 14 * kHour);
    shoot(key(3), 1, kNow - 12 * kHour + 60'000);  // last decision 11 h 59 min ago
    source.shoots[key(4)] = source.shoots[key(2)];
    source.shoots[key(4)].facts.reviewed = 49;
    touch(scratch / "culling" / (key(4) + ".decisions.jsonl"), kNow - 20 * kHour);
    source.shoots[key(5)] = source.shoots[key(2)];
    source.shoots[key(5)].facts.opened_ms = s.since_ms - 1;  // opened before consent
    touch(scratch / "culling" / (key(5) + ".decisions.jsonl"), kNow - 20 * kHour);

    const State after = run::tick(context());
    EXPECT_EQ(after.sent.size(), 2u);
    EXPECT_EQ(after.sent.at(key(1)).parts, 3u);
    EXPECT_EQ(after.last, (LastRun{kNow, 2}));
    // key(1) goes first because its log is newer, 13 hours old against 14, and the parts of a
    // shoot go out in index order.
    const std::vector<std::string> expected = {
        "/v1/t1/shoots/" + key(1) + "/parts/0", "/v1/t1/shoots/" + key(1) + "/parts/1",
        "/v1/t1/shoots/" + key(1) + "/parts/2", "/v1/t1/shoots/" + key(2) + "/parts/0"};
    EXPECT_EQ(put_paths(), expected);
    const json::Value log = requests();
    for (const auto& r : *log.as_array())
        if (*r.find("method")->as_string() == "PUT") {
            EXPECT_EQ(*r.find("authorization")->as_string(), "T1 " + *s.token);
            EXPECT_EQ(*r.find("contentType")->as_string(), "application/json");
        }

    (void)run::tick(context());
    // The total is still 4: both digests match the saved ones, so the second tick sends nothing.
    EXPECT_EQ(put_paths().size(), 4u);
    // Changes the content without touching the log file. The new digest alone gets this one-part
    // shoot sent again, for a total of 5.
    source.shoots[key(2)].parts[0] = R"({"changed":1})";
    (void)run::tick(context());
    EXPECT_EQ(put_paths().size(), 5u);
}

TEST_F(Sharing, RetriesFollowRetryAfterAndTheWaits) {
    consent();
    shoot(key(1), 1);
    control("/__fake/script", R"({"route":"put","status":503,"retryAfter":"5"})");
    EXPECT_EQ(run::tick(context()).sent.size(), 1u);
    // The server's Retry-After replaces the first built-in wait of 2 s.
    EXPECT_EQ(slept, std::vector<std::chrono::milliseconds>{5s});

    slept.clear();
    shoot(key(2), 1, kNow - 14 * kHour);
    // Four dropped connections use up the first attempt and its three retries, after waits of 2, 8
    // and 30 s. The shoot is not recorded as sent, so the next tick offers it again.
    control("/__fake/script", R"({"route":"put","drop":true,"count":4})");
    const State unreachable = run::tick(context());
    EXPECT_TRUE(unreachable.unreachable);
    EXPECT_FALSE(unreachable.sent.contains(key(2)));
    EXPECT_EQ(slept, (std::vector<std::chrono::milliseconds>{2s, 8s, 30s}));

    slept.clear();
    // A wait of 120 s is too long to sit out. The tick gives up without sleeping and reports the
    // service as unreachable.
    control("/__fake/script", R"({"route":"put","status":429,"retryAfter":"120"})");
    EXPECT_TRUE(run::tick(context()).unreachable);
    EXPECT_TRUE(slept.empty());
}

TEST_F(Sharing, RefusalsAndTheServiceSwitchingOff) {
    consent();
    shoot(key(1), 3);
    shoot(key(2), 1, kNow - 14 * kHour);
    // The scripted replies are used in order: parts 0 and 1 of key(1) are accepted, then part 2
    // gets the 413. key(2) follows and meets the fake's normal reply.
    control("/__fake/script", R"({"route":"put","status":204,"count":2})");
    control("/__fake/script", R"({"route":"put","status":413})");
    const State refused = run::tick(context());
    // Zero parts marks a refused shoot: its digest is remembered, but it isn't counted in
    // last->shoots.
    EXPECT_EQ(refused.sent.at(key(1)).parts, 0u);  // not offered again until it changes
    EXPECT_EQ(refused.sent.at(key(2)).parts, 1u);
    EXPECT_EQ(refused.last->shoots, 1u);

    // The extra part changes the digest, so the refused shoot is offered again.
    source.shoots[key(1)].parts.push_back("{}");
    control("/__fake/script", R"({"route":"put","status":403,"error":"t1_disabled"})");
    const State disabled = run::tick(context());
    // This error code turns the stored status off and restarts since_ms, but keeps the profile.
    EXPECT_EQ(disabled.status, (ServerStatus{false, Profile::lean}));
    EXPECT_EQ(disabled.since_ms, kNow);
    EXPECT_FALSE(commands::view_of(disabled, Phase::Open).enabled);

    State other = disabled;
    other.status = ServerStatus{true, Profile::lean};
    ASSERT_TRUE(save(scratch / "t1", other, keychain).has_value());
    // The same HTTP status with another error code is a plain failure: sharing stays enabled and
    // the service still counts as reachable.
    control("/__fake/script", R"({"route":"put","status":403,"error":"forbidden"})");
    const State failed = run::tick(context());
    EXPECT_FALSE(failed.unreachable);
    EXPECT_TRUE(failed.status->enabled);
}

TEST_F(Sharing, AWithdrawalStopsTheUploadBeforeItsNextPart) {
    consent();
    shoot(key(1), 3);
    control("/__fake/script", R"({"route":"put","status":503,"retryAfter":"1"})");
    RunContext c = context();
    // Returns true, "go on", although the flag is now set, so the upload has to check the flag
    // itself after a wait.
    c.sleeper = [this](std::chrono::milliseconds, const std::atomic<int>&) {
        revoke.store(1);  // switched off while the upload waits
        return true;
    };
    const State stopped = run::tick(c);
    EXPECT_FALSE(stopped.sent.contains(key(1)));
    // Not even the refused part is tried again, and the unfinished shoot is not recorded as sent.
    EXPECT_EQ(put_paths().size(), 1u);
}

TEST_F(Sharing, OldSentEntriesAreForgottenOnlyAfterThePreconditions) {
    State s = consent();
    // A day beyond the 60-day window, so the entry is due to be dropped.
    s.sent[key(9)] = Sent{"d", 1, kNow - 61 * 24 * kHour};
    ASSERT_TRUE(save(scratch / "t1", s, keychain).has_value());
    RunContext ended = context();
    ended.phase = Phase::Ended;
    // In the Ended phase the tick stops before its clean-up and the old entry survives.
    EXPECT_TRUE(run::tick(ended).sent.contains(key(9)));
    EXPECT_FALSE(run::tick(context()).sent.contains(key(9)));
}

}  // namespace
}  // namespace folio_harbor::t1
