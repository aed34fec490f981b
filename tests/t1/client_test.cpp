// The service client: which addresses it accepts, how replies are judged, and the status and
// deletion requests against the fake service.

#include <gtest/gtest.h>

#include "commands/service_errors.hpp"

#include "support/fake_t1/fake_t1_process.hpp"
#include "t1/client.hpp"

namespace folio_harbor::t1::client {
using folio_harbor::commands::reply_text;
namespace {

TEST(ClientAddress, HttpsOnlyExceptOnLoopback) {
    const std::pair<const char*, bool> cases[] = {
        {"  https://t1.example.com  ", true}, {"http://localhost:8080", true},
        {"http://127.0.0.1", true},           {"http://[::1]:9", true},
        {"http://192.168.1.5", false},        {"http://127.0.0.2", false},
        {"ftp://localhost", false},           {"http://example.com", false},
    };
    for (auto [address, accepted] : cases) {
        auto client = Client::make(address);
        EXPECT_EQ(client.has_value(), accepted) << address;
        if (!accepted && client.error().detail.find("https only") == std::string::npos)
            ADD_FAILURE() << address << ": " << reply_text(client.error());
    }
    // An address without a scheme is refused under the same `t1.address` prefix but with another
    // reason than the https rule.
    auto relative = Client::make("v1/status");
    ASSERT_FALSE(relative);
    EXPECT_TRUE(reply_text(relative.error()).starts_with("t1.address: ")) << reply_text(relative.error());
    EXPECT_NE(reply_text(relative.error()), "t1.address: https only");
}

// Blanks and one leading plus are dropped before the digits. The largest 64-bit value still reads,
// while a number of 21 digits would overflow and gives nothing, as do a sign alone, a fraction and
// the date form of the header.
TEST(ClientReplies, RetryAfterIsWholeSecondsOnly) {
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"120", 120},
        {" +7 ", 7},
        {"\t5", 5},
        {"-1", std::nullopt},
        {"1.5", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
        {"123456789012345678901", std::nullopt},
        {"18446744073709551615", UINT64_MAX},
    };
    for (auto [header, expected] : cases) EXPECT_EQ(retry_after(header), expected) << header;
}

// The limit lies at 40 characters: `forty` passes and one more letter empties the code. Capitals,
// blanks and a body that is not JSON empty it too, but the reply stays a failure.
TEST(ClientReplies, ErrorCodesAreShortPlainWords) {
    const std::string forty(40, 'a');
    const std::pair<std::string, std::string> cases[] = {
        {R"({"error":"t1_disabled"})", "t1_disabled"},
        {R"({"error":")" + forty + R"("})", forty},
        {R"({"error":")" + forty + R"(b"})", ""},
        {R"({"error":"Bad"})", ""},
        {R"({"error":"a b"})", ""},
        {"not json", ""},
    };
    for (const auto& [body, code] : cases) {
        auto judged = ok(Reply{403, body, false, std::nullopt});
        ASSERT_FALSE(judged);
        EXPECT_EQ(judged.error().code, code) << body;
    }
    EXPECT_TRUE(ok(Reply{204, "", false, std::nullopt}).has_value());
    // A redirect is judged as a failure, not followed, and its "3" arrives as the number 3 in the
    // failure.
    auto redirect = ok(Reply{302, "", false, "3"});
    ASSERT_FALSE(redirect);
    EXPECT_EQ(redirect.error(), (ServiceFailure{302, "", 3}));
}

// Both bodies also read from an array, with the members by position: `more` is the second one in
// [3,true]. An unknown key is ignored, while a missing `enabled` or a repeated key refuses the
// status.
TEST(ClientReplies, StatusAndDeleteBodies) {
    EXPECT_FALSE(parse_status(R"({"enabled":true})")->full());
    EXPECT_TRUE(parse_status(R"({"enabled":true,"profile":"full","x":1})")->full());
    EXPECT_TRUE(parse_status(R"([true,"full"])")->full());
    EXPECT_FALSE(parse_status(R"({"profile":"full"})"));
    EXPECT_FALSE(parse_status(R"({"enabled":true,"enabled":false})"));
    EXPECT_TRUE(parse_delete(R"({"more":true})")->more);
    EXPECT_TRUE(parse_delete(R"([3,true])")->more);
    EXPECT_FALSE(parse_delete(R"({"more":false})")->more);
}

// Each test gets a fresh fixture, so a script set in one does not reach the next. `fake` must stay
// declared before `client`, since members are initialized in that order and the client needs the
// running service's address. The extra path and query in that address must not show up in the
// requests.
struct AgainstFake : ::testing::Test {
    test_support::FakeT1 fake;
    Client client = Client::make(fake.base() + "/some/path?q=1").value();
    // ASSERT_TRUE leaves only this helper, so after a failed control request the calling test
    // still runs on.
    void control(const std::string& path, const std::string& body) {
        ASSERT_TRUE(client.send("POST", path, std::nullopt, body).has_value());
    }
};

// Separates three outcomes: an absent status is a successful answer with the switch off, a 503 is
// a failure, and a dropped connection is a failure holding NoReply.
TEST_F(AgainstFake, StatusReadsTheSwitch) {
    auto lean = client.status();
    ASSERT_TRUE(lean);
    EXPECT_TRUE(lean->enabled);
    EXPECT_FALSE(lean->full());
    control("/__fake/config", R"({"status":"absent"})");
    auto absent = client.status();
    ASSERT_TRUE(absent);
    EXPECT_FALSE(absent->enabled);
    control("/__fake/script", R"({"route":"status","status":503})");
    EXPECT_FALSE(client.status());
    control("/__fake/script", R"({"route":"status","drop":true})");
    auto dropped = client.status();
    ASSERT_FALSE(dropped);
    EXPECT_TRUE(std::holds_alternative<NoReply>(dropped.error()));
}

// The two requests have to come before the log is fetched, as the log is what shows their headers.
// The status request must carry an empty authorization; the deletion carries "T1 " and the 64
// characters passed to remove.
TEST_F(AgainstFake, RequestsCarryOnlyTheProductNameAndTheCredentialWhereNeeded) {
    ASSERT_TRUE(client.status());
    ASSERT_TRUE(client.remove(std::string(64, 'a')));
    auto log = client.send("GET", "/__fake/requests", std::nullopt, std::nullopt);
    ASSERT_TRUE(log);
    EXPECT_NE(log->body.find(R"("path":"/v1/t1/status","authorization":"","userAgent":"Corvane")"), std::string::npos)
        << log->body;
    EXPECT_NE(log->body.find(R"("path":"/v1/t1/mine","authorization":"T1 )" + std::string(64, 'a')), std::string::npos);
}

}  // namespace
}  // namespace folio_harbor::t1::client
