// The sharing commands through corvane-invoke, against the fake culling-data service and a
// private Secret Service (the binary runs inside with_keyring.sh).

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "culling_session/decisions.hpp"
#include "culling_session/files.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"
#include "json/write.hpp"
#include "platform/keychain/secret_service_keychain.hpp"
#include "support/fake_t1/fake_t1_process.hpp"
#include "support/invoke.hpp"
#include "t1/client.hpp"

namespace folio_harbor::t1 {
namespace {

using namespace std::chrono_literals;
using culling_session::FrameSignals;
constexpr std::int64_t kHour = 3'600'000;
// 24 hex digits, the shape a culling log's name must have to be picked up.
const std::string kKey = "00112233445566778899aabb";

// The real clock, because the invoked binary reads its own time and can't be given a fixed one.
// The times below are therefore set hours away from any limit.
std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The fixture talks to the fake service and to the keyring directly, so it can check what the
// binary did from outside. fake is declared before control, which is built from its address.
struct T1Commands : ::testing::Test {
    test_support::FakeT1 fake;
    test_support::InvokeHome home;
    client::Client control = client::Client::make(fake.base()).value();
    platform::keychain::SecretServiceKeychain keychain{10s};

    T1Commands() {
        // Hands on the test's own session bus, so the binary and `keychain` see the same stored
        // secrets.
        home.set_env("DBUS_SESSION_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS"));
        home.set_env("CORVANE_T1_URL", fake.base());
    }
    // The keyring is shared by the tests that run in the same session, so secrets left behind
    // would reach the next one. The results are ignored because several tests never store any.
    ~T1Commands() override {
        (void)keychain.remove("t1-token");
        (void)keychain.remove("t1-salt");
    }
    std::filesystem::path state_file() const { return home.data_dir() / "t1/state.json"; }

    // Returns the reply as compact JSON, so a test compares the whole view at once and notices an
    // added, missing or reordered field.
    std::string view(const std::string& command, const std::string& args = "{}") {
        auto reply = home.invoke(command, args);
        EXPECT_TRUE(reply.ok) << command << ": " << reply.line;
        return json::write_compact(reply.value);
    }
    json::Value requests() {
        return json::parse(control.send("GET", "/__fake/requests", std::nullopt, std::nullopt)->body).value();
    }
    // Returns copies, because the parsed log they come from ends with this function.
    std::vector<json::Value> puts() {
        std::vector<json::Value> out;
        const json::Value log = requests();
        for (const auto& r : *log.as_array())
            if (*r.find("method")->as_string() == "PUT") out.push_back(r);
        return out;
    }
    // Moves the consent's start back, as if it was given days ago.
    void consent_days_ago(int days) {
        // Edits the saved file directly, as no command can backdate a consent. Without it,
        // since_ms would be now and a shoot opened 48 hours ago would be left out. Everything but
        // sinceMs is kept.
        const std::string text = read_text(state_file());
        auto value = json::parse(text).value();
        const std::int64_t since = now_ms() - days * 24 * kHour;
        value.as_object()->insert_or_assign("sinceMs", since);
        std::ofstream(state_file(), std::ios::binary | std::ios::trunc) << json::write_compact(value);
    }
    // A finished shoot: 60 measured frames, 50 reviewed, its last decision 13 hours ago.
    void prepared_shoot() {
        const auto culling = home.data_dir() / "culling";
        std::filesystem::create_directories(culling);
        const std::int64_t opened = now_ms() - 48 * kHour;
        // Three files share the key: the signals, the marks and the decision log.
        culling_session::SignalsFile signals;
        signals.version = culling_session::kSignalsVersion;
        culling_session::MarksFile marks;
        marks.opened_ms = opened;
        std::string log;
        for (int i = 0; i < 60; ++i) {
            FrameSignals f;
            f.name = fmt::format("Wedding_Smith_{:04}.CR3", i);
            // Name, size and time all differ from frame to frame, and key_of takes all three, so
            // the 60 decision keys are distinct.
            f.size = 25'000'000 + static_cast<std::uint64_t>(i);
            f.modified_ms = opened - 1000 * i;
            f.has_raw = true;
            f.capture_time = 1000.0 + i;
            f.width = 6000;
            f.height = 4000;
            f.luma_mean = 110;
            signals.signals.push_back(f);
            // Frames 0 to 49, which is exactly the number of reviews the upload asks for.
            if (i < 50) marks.reviewed.push_back(f.name);
            const std::string key = culling_session::decisions::key_of(f.name, f.size, f.modified_ms);
            // The doubled braces are literal ones in the format string. Decisions are a second
            // apart, starting when the shoot was opened.
            log += fmt::format(R"({{"atMs":{},"action":"keep","value":null,"view":"loupe","frame":"{}"}})"
                               "\n",
                               opened + 1000 * i, key);
        }
        // A last line cut off inside a string, with no closing quote, brace or newline, as after
        // an interrupted write. The shoot must still upload despite it.
        log += R"({"atMs":)" + std::to_string(now_ms() - 13 * kHour) + R"(,"action":"undo","frame":"torn)";
        std::ofstream(culling / (kKey + ".signals.json")) << json::write_compact(json::to_value(signals));
        std::ofstream(culling / (kKey + ".marks.json")) << json::write_compact(json::to_value(marks));
        const auto log_path = culling / (kKey + ".decisions.jsonl");
        std::ofstream(log_path) << log;
        // Set after the log is written, since writing would stamp it with the present. The
        // milliseconds are dropped, which makes the file up to a second older and leaves it well
        // past the 12-hour limit.
        const std::int64_t modified = now_ms() - 13 * kHour;
        timespec times[2];
        times[0].tv_sec = times[1].tv_sec = modified / 1000;
        times[0].tv_nsec = times[1].tv_nsec = 0;
        ::utimensat(AT_FDCWD, log_path.c_str(), times, 0);
    }
};

// The view before any status check: with no answer from the server stored, nothing is offered.
constexpr const char* kOff =
    R"({"visible":false,"enabled":false,"sharing":false,"ask":null,"profile":null,"line":"off","sentShoots":0})";

TEST_F(T1Commands, FreshStatusAndANo) {
    EXPECT_EQ(view("t1_view"), kOff);
    EXPECT_EQ(
        view("t1_status"),
        R"({"visible":true,"enabled":true,"sharing":false,"ask":"first","profile":null,"line":null,"sentShoots":0})");
    // Taken after the first status call, which did save. The next comparison then shows that a
    // second call on that day writes nothing.
    const std::string before = read_text(state_file());
    EXPECT_EQ(view("t1_status"), view("t1_view"));
    EXPECT_EQ(read_text(state_file()), before);  // the same day: no request, nothing saved
    // A shoot is on disk and ready, so the lack of consent is what keeps the tick from uploading.
    prepared_shoot();
    (void)view("t1_tick");
    EXPECT_EQ(requests().as_array()->size(), 1u);  // without consent only the status check
    EXPECT_EQ(
        view("t1_answer", R"({"share":false})"),
        R"({"visible":true,"enabled":true,"sharing":false,"ask":null,"profile":null,"line":null,"sentShoots":0})");
    // Leaving out "share" is an error and is not taken as a no.
    EXPECT_FALSE(home.invoke("t1_answer", "{}").ok);
}

TEST_F(T1Commands, ConsentKeepsTheCredentialInTheKeyringAndUploadsWhatThePreviewShows) {
    // Has to come first: a yes is refused until the server's status is known.
    ASSERT_TRUE(home.invoke("t1_status").ok);
    EXPECT_EQ(
        view("t1_answer", R"({"share":true})"),
        R"({"visible":true,"enabled":true,"sharing":true,"ask":null,"profile":"lean","line":"none","sentShoots":0})");
    struct stat st {};
    ASSERT_EQ(::stat(state_file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::string state = read_text(state_file());
    EXPECT_EQ(state.find("token"), std::string::npos) << state;
    EXPECT_EQ(state.find("salt"), std::string::npos) << state;
    const auto token = keychain.get("t1-token").value();
    ASSERT_TRUE(token);
    EXPECT_EQ(token->size(), 64u);

    // Three days back puts the consent before the shoot's opening 48 hours ago. It must follow the
    // answer, which creates the file's consent.
    consent_days_ago(3);
    prepared_shoot();
    auto preview = home.invoke("t1_preview");
    ASSERT_TRUE(preview.ok);
    EXPECT_EQ(*preview.value.find("parts")->as_u64(), 1u);
    const std::string shown = *preview.value.find("json")->as_string();
    // What would leave the machine holds neither a word from the file names nor the local shoot
    // key.
    EXPECT_EQ(shown.find("Wedding"), std::string::npos);
    EXPECT_EQ(shown.find(kKey), std::string::npos);

    EXPECT_EQ(
        view("t1_tick"),
        R"({"visible":true,"enabled":true,"sharing":true,"ask":null,"profile":"lean","line":"sent","sentShoots":1})");
    auto sent = puts();
    ASSERT_EQ(sent.size(), 1u);
    // The body sent is, character for character, the text the preview showed, so the user sees the
    // real upload and not a summary.
    EXPECT_EQ(*sent[0].find("body")->as_string(), shown);
    EXPECT_EQ(*sent[0].find("authorization")->as_string(), "T1 " + *token);
    EXPECT_TRUE(sent[0].find("path")->as_string()->ends_with("/parts/0"));
    (void)view("t1_tick");
    EXPECT_EQ(puts().size(), 1u);  // unchanged: not sent again

    const std::string deleted =
        R"({"visible":true,"enabled":true,"sharing":false,"ask":null,"profile":null,"line":"deleted","sentShoots":0})";
    EXPECT_EQ(view("t1_delete", R"({"alsoOff":true})"), deleted);
    // A separate run of the binary gives the same view, so the deletion was saved and not just
    // reported.
    EXPECT_EQ(view("t1_view"), deleted);
    // The old token is no longer in the keyring once the deletion is complete.
    EXPECT_NE(keychain.get("t1-token").value(), token);
}

TEST_F(T1Commands, WithoutASecretServiceConsentFailsAndNothingIsSaved) {
    // A bus address that nothing serves. The status check still works, since it has no secret to
    // store, and consent is the first step to need the keyring.
    home.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    ASSERT_TRUE(home.invoke("t1_status").ok);
    const std::string before = read_text(state_file());
    auto refused = home.invoke("t1_answer", R"({"share":true})");
    ASSERT_FALSE(refused.ok);
    EXPECT_TRUE(refused.error_text().starts_with("t1.keychain: ")) << refused.error_text();
    // The yes leaves no trace in the file, and the view after it still asks the first question.
    EXPECT_EQ(read_text(state_file()), before);
    EXPECT_EQ(
        view("t1_view"),
        R"({"visible":true,"enabled":true,"sharing":false,"ask":"first","profile":null,"line":null,"sentShoots":0})");
}

// Points the binary at a private-network address instead of the loopback one set by the fixture.
// The command still replies normally, and the fake's log stays empty.
TEST_F(T1Commands, TheOverrideMustBeLoopback) {
    home.set_env("CORVANE_T1_URL", "http://192.168.0.1:9");
    (void)view("t1_status");
    EXPECT_TRUE(requests().as_array()->empty());
}

}  // namespace
}  // namespace folio_harbor::t1
