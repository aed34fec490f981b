// The sharing state file: tolerant loading, the fixed written form with owner-only access, the
// secrets kept in the keychain only, and the consent step.

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "commands/service_errors.hpp"

#include "platform/keychain/memory_keychain.hpp"
#include "support/scratch_dir.hpp"
#include "t1/state.hpp"

namespace folio_harbor::t1 {
using folio_harbor::commands::reply_text;
namespace {

// A missing file reads as an empty string, so a comparison with the expected text fails instead of
// the test crashing.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the next load.
    std::ofstream(path, std::ios::binary) << text;
}

// Masks off the file type bits and keeps the permissions. If stat fails, the zeroed struct gives
// 0, which matches none of the expected modes.
mode_t mode_of(const std::filesystem::path& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

struct StateFile : ::testing::Test {
    test_support::ScratchDir scratch;
    // Not created by the fixture, so save has to make the folder itself. It is built from scratch,
    // which must therefore be declared first.
    std::filesystem::path dir = scratch / "data/t1";
    platform::keychain::MemoryKeychain keychain;
};

// Fields at their default are left out of the file; version and sinceMs are written even so.
TEST_F(StateFile, MissingFileSavesTheBareDefaultOwnerOnly) {
    const State state = load(dir, keychain);
    EXPECT_EQ(state, State{});
    ASSERT_TRUE(save(dir, state, keychain).has_value());
    EXPECT_EQ(read_text(dir / "state.json"), R"({"version":1,"sinceMs":0})");
    EXPECT_EQ(mode_of(dir / "state.json"), 0600u);
    EXPECT_EQ(mode_of(dir), 0700u);
}

// A single bad field discards the whole record. Several cases carry sinceMs 5, so a loader that
// kept the good fields would differ from State{}.
TEST_F(StateFile, UnusableFilesReadAsTheDefault) {
    const char* cases[] = {
        R"({"version":2,"sinceMs":5})",
        R"({"sinceMs":5})",
        R"({"version":1,"sinceMs":5} x)",
        R"({"version":1,"sinceMs":5,"sinceMs":6})",
        R"({"version":1,"sinceMs":null})",
        R"({"version":1,"consent":{"atMs":1,"text":"t1-1"}})",
        R"({"version":1,"status":{"enabled":true,"profile":"huge"}})",
        R"({"version":1,"sent":{"k":{"digest":"d","parts":-1,"atMs":0}}})",
        R"([1])",
    };
    for (const char* text : cases) {
        write_text(dir / "state.json", text);
        EXPECT_EQ(load(dir, keychain), State{}) << text;
    }
    // Oversized: a valid record padded past 1 MiB.
    write_text(dir / "state.json", std::string(R"({"version":1,"sinceMs":5})") + std::string(1u << 20, ' '));
    EXPECT_EQ(load(dir, keychain), State{});
}

// A null status, consent or last counts as absent, whereas a null sinceMs makes the file unusable.
TEST_F(StateFile, NullsAndUnknownKeysAreTolerated) {
    write_text(dir / "state.json",
               R"({"zz":1,"version":1,"status":null,"consent":null,"last":null,"sinceMs":7,)"
               R"("sent":{"b":{"digest":"2","parts":1,"atMs":3},"a":{"digest":"1","parts":2,"atMs":4}}})");
    const State state = load(dir, keychain);
    EXPECT_EQ(state.since_ms, 7);
    EXPECT_FALSE(state.status);
    ASSERT_TRUE(save(dir, state, keychain).has_value());
    // The unknown key is gone after a save, the nulls are not written back, and the sent entries
    // come out sorted by key, "a" before "b" although the input had them the other way round.
    EXPECT_EQ(read_text(dir / "state.json"),
              R"({"version":1,"sinceMs":7,"sent":{"a":{"digest":"1","parts":2,"atMs":4},)"
              R"("b":{"digest":"2","parts":1,"atMs":3}}})");
}

// load does more than read here: finding secrets in the file, it stores them in the keychain and
// rewrites the file without them.
TEST_F(StateFile, SecretsLiveInTheKeychainAndAnOldFileIsMovedThere) {
    const std::string token(64, 'a'), salt(64, 'b');
    write_text(dir / "state.json",
               R"({"version":1,"sinceMs":1,"token":")" + token + R"(","salt":")" + salt + R"(","deleted":true})");
    const State state = load(dir, keychain);
    EXPECT_EQ(state.token, token);
    EXPECT_EQ(state.salt, salt);
    EXPECT_TRUE(state.deleted);
    EXPECT_EQ(keychain.items().at("t1-token"), token);
    EXPECT_EQ(keychain.items().at("t1-salt"), salt);
    const std::string text = read_text(dir / "state.json");
    EXPECT_EQ(text, R"({"version":1,"sinceMs":1,"deleted":true})");
    // The second load takes the secrets from the keychain, since the file no longer has them, and
    // arrives at the same state.
    EXPECT_EQ(load(dir, keychain), state);
}

TEST_F(StateFile, AKeychainThatRefusesLeavesTheFileAsItWas) {
    // Done while the keychain still works, to leave a known file behind for the comparison at the
    // end.
    ASSERT_TRUE(save(dir, State{}, keychain).has_value());
    keychain.fail_sets("no secret service");
    State state;
    state.token = std::string(64, 'c');
    state.since_ms = 99;
    auto saved = save(dir, state, keychain);
    ASSERT_FALSE(saved);
    EXPECT_EQ(reply_text(saved.error()), "t1.keychain: keychain error: no secret service");
    // sinceMs is still 0 and not 99: the secrets have to be stored before the file is replaced, or
    // a refusal would leave a new state without its token.
    EXPECT_EQ(read_text(dir / "state.json"), R"({"version":1,"sinceMs":0})");
}

// True for exactly 64 lower-case hex digits; an absent value, another length or an upper-case
// letter gives false.
bool lower_hex64(const std::optional<std::string>& text) {
    return text && text->size() == 64 && text->find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Three calls on one state: the first creates the consent, the second widens it to full, and the
// third meets a server that is back at lean.
TEST(Agree, ConsentIsCreatedWidenedAndNeverLowered) {
    State state;
    state.status = ServerStatus{true, Profile::lean};
    ASSERT_TRUE(agree(state, Phase::Open, 1000).has_value());
    ASSERT_TRUE(state.consent);
    EXPECT_EQ(*state.consent, (Consent{1000, "t1-1", Profile::lean}));
    EXPECT_EQ(state.asked, Profile::lean);
    EXPECT_EQ(state.since_ms, 1000);
    EXPECT_TRUE(lower_hex64(state.token));
    EXPECT_TRUE(lower_hex64(state.salt));
    EXPECT_NE(state.token, state.salt);

    const auto token = state.token;
    state.status->profile = Profile::full;
    ASSERT_TRUE(agree(state, Phase::Open, 5000).has_value());
    // Widening changes the profile and keeps the first consent's time, since_ms and token, so data
    // already sent stays under the same credential.
    EXPECT_EQ(*state.consent, (Consent{1000, "t1-1", Profile::full}));
    EXPECT_EQ(state.asked, Profile::full);
    EXPECT_EQ(state.since_ms, 1000);
    EXPECT_EQ(state.token, token);

    state.status->profile = Profile::lean;
    ASSERT_TRUE(agree(state, Phase::Open, 6000).has_value());
    // A narrower offer from the server does not narrow what was agreed.
    EXPECT_EQ(state.consent->profile, Profile::full);
    EXPECT_EQ(state.asked, Profile::full);
}

// A consent given at 1000 does not pull since_ms back from 9000: the later of the two is kept.
TEST(Agree, KeepsALaterSinceAndRenewsAHalfCredential) {
    State state;
    state.status = ServerStatus{true, Profile::lean};
    state.since_ms = 9000;
    // A token without a salt is not a usable pair, so agree replaces the token too instead of just
    // adding the salt.
    state.token = std::string(64, 'a');
    ASSERT_TRUE(agree(state, Phase::Open, 1000).has_value());
    EXPECT_EQ(state.since_ms, 9000);
    EXPECT_NE(state.token, std::string(64, 'a'));
    EXPECT_TRUE(lower_hex64(state.salt));
}

TEST(Agree, RefusedWhileSharingIsOff) {
    State disabled;
    disabled.status = ServerStatus{false, Profile::full};
    State open;
    open.status = ServerStatus{true, Profile::lean};
    // No status at all, a server that says off, and an enabled server in each of the two phases
    // that aren't open.
    const std::pair<State, Phase> cases[] = {
        {State{}, Phase::Open}, {disabled, Phase::Open}, {open, Phase::Off}, {open, Phase::Ended}};
    // Takes each case by value, since agree works on the state in place and the table is const.
    for (auto [state, phase] : cases) {
        const State before = state;
        auto agreed = agree(state, phase, 1000);
        ASSERT_FALSE(agreed);
        EXPECT_EQ(reply_text(agreed.error()), "t1.off: sharing is off on the server");
        // The refusal comes before any change, so there is no half-made consent or credential.
        EXPECT_EQ(state, before);
    }
}

}  // namespace
}  // namespace folio_harbor::t1
