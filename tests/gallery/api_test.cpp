#include "gallery/api.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "commands/service_errors.hpp"
#include "gallery/gallery_error.hpp"

#include "json/parse.hpp"
#include "support/fake_service/fake_service_process.hpp"

using folio_harbor::commands::reply_text;
using folio_harbor::gallery::GalleryError;

namespace folio_harbor::gallery::api {
namespace {

using namespace std::chrono_literals;
const std::string kToken(52, 'a');
const std::string kId = "abcdefghijklmnopqrstuvwxyz";

TEST(GalleryApi, AcceptsHttpsAndLoopbackHttpOnly) {
    struct Case {
        std::string address;
        std::string outcome;  // the base, or the error's display
    };
    const Case cases[] = {
        {"  https://galleries.example.com  ", "https://galleries.example.com"},
        {"https://galleries.example.com/api/", "https://galleries.example.com/api"},
        {"http://localhost:8123", "http://localhost:8123"},
        {"http://LOCALHOST", "http://localhost"},
        {"http://127.0.0.1:9", "http://127.0.0.1:9"},
        {"http://[::1]:9", "http://[::1]:9"},
        {"http://127.0.0.2", "gallery.protocol: server address: https only"},
        {"http://example.com", "gallery.protocol: server address: https only"},
        {"file:///etc/passwd", "gallery.protocol: server address: https only"},
        {"ftp://example.com", "gallery.protocol: server address: https only"},
    };
    for (const auto& c : cases) {
        auto api = Api::create(c.address);
        EXPECT_EQ(api ? api->base() : reply_text(GalleryError(api.error())), c.outcome) << c.address;
    }
    auto bad = Api::create("not a url at all");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(reply_text(GalleryError(bad.error())).rfind("gallery.protocol: server address: ", 0), 0u);
}

TEST(GalleryApi, AddressesKeepTheOriginAndCheckTheId) {
    auto api = Api::create("https://galleries.example.com/api/").value();
    EXPECT_EQ(api.path_url("/v1/usage").value(), "https://galleries.example.com/v1/usage");
    EXPECT_EQ(api.gallery_url(kId, "/items").value(), "https://galleries.example.com/v1/galleries/" + kId + "/items");
    const std::vector<std::string> ids = {kId.substr(1), kId + "a", "Abcdefghijklmnopqrstuvwxyz",
                                          "0bcdefghijklmnopqrstuvwxyz", "abcdefghijklmnopqrstuvw/.."};
    for (const std::string& id : ids)
        EXPECT_EQ(reply_text(GalleryError(api.gallery_url(id, "").error())), "gallery.protocol: gallery id") << id;
}

TEST(GalleryApi, UploadsGoOnlyToTheServicesOwnUploadPath) {
    auto api = Api::create("http://127.0.0.1:8000").value();
    EXPECT_TRUE(api.upload_allowed("http://127.0.0.1:8000/v1/upload/g/i?sig=1"));
    EXPECT_FALSE(api.upload_allowed("http://127.0.0.1:8001/v1/upload/g/i"));
    EXPECT_FALSE(api.upload_allowed("https://127.0.0.1:8000/v1/upload/g/i"));
    EXPECT_FALSE(api.upload_allowed("http://evil.example/v1/upload/g/i"));
    EXPECT_FALSE(api.upload_allowed("http://127.0.0.1:8000/v1/galleries/x"));
    EXPECT_FALSE(api.upload_allowed("http://127.0.0.1:8000@evil.example/v1/upload/g/i"));
}

TEST(GalleryApi, RetryAfterIsWholeSecondsOnly) {
    const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
        {"30", 30},           {" +7 ", 7},
        {"\t0", 0},           {"1.5", std::nullopt},
        {"-1", std::nullopt}, {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
        {"", std::nullopt},   {"3\x01", std::nullopt},
    };
    for (const auto& [header, seconds] : cases) EXPECT_EQ(retry_after(header), seconds) << header;
}

TEST(GalleryApi, ServerErrorsTakeOnlyASoundCode) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"error":"not_found"})", "gallery.server.not_found: HTTP 404"},
        {R"({"error":"Not Found"})", "gallery.server.http: HTTP 404"},
        {R"({"error":")" + std::string(41, 'a') + R"("})", "gallery.server.http: HTTP 404"},
        {R"({"error":7})", "gallery.server.http: HTTP 404"},
        {"", "gallery.server.http: HTTP 404"},
        {"<html>", "gallery.server.http: HTTP 404"},
    };
    for (const auto& [body, display] : cases)
        EXPECT_EQ(reply_text(GalleryError(server_error({404, body, {}}))), display) << body;
}

TEST(GalleryApi, IsProductMatchesTheDomainAndItsSubdomains) {
    EXPECT_TRUE(is_product("https://corvane.app"));
    EXPECT_TRUE(is_product(" https://Galleries.CORVANE.app/x "));
    EXPECT_FALSE(is_product("https://corvane.app.evil.example"));
    EXPECT_FALSE(is_product("https://notcorvane.app"));
    EXPECT_FALSE(is_product("nonsense"));
}

// Against the fake service, with the back-off waits recorded instead of slept.
struct GalleryApiLive : ::testing::Test {
    test_support::FakeService fake;
    Api api = Api::create(fake.base()).value();
    std::vector<std::chrono::milliseconds> waits;

    GalleryApiLive() {
        api.set_waiter([this](std::chrono::milliseconds delay, const std::atomic<bool>&) {
            waits.push_back(delay);
            return true;
        });
    }
    void fault(const std::string& json) {
        ASSERT_TRUE(api.send("POST", fake.base() + "/__fake/fault", "x", json, Retry::Repeatable, NEVER).has_value());
    }
    std::expected<Answer, ApiError> usage(Retry retry) {
        return api.send("GET", api.path_url("/v1/usage").value(), kToken, std::nullopt, retry, NEVER);
    }
};

TEST_F(GalleryApiLive, RetriesFollowTheBackOffAndStopAfterFourAttempts) {
    fault(R"({"route":"usage","status":503,"count":3})");
    ASSERT_TRUE(usage(Retry::Repeatable).has_value());
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{500ms, 1000ms, 2000ms}));

    waits.clear();
    fault(R"({"route":"usage","status":503,"error":"busy","count":4})");
    EXPECT_EQ(reply_text(GalleryError(usage(Retry::Repeatable).error())), "gallery.server.busy: HTTP 503");
    EXPECT_EQ(waits.size(), 3u);
}

TEST_F(GalleryApiLive, WhichAnswersAreRetried) {
    struct Case {
        std::string fault;
        Retry retry;
        std::vector<std::chrono::milliseconds> waits;
        bool succeeds;
    };
    const Case cases[] = {
        {R"({"route":"usage","status":503})", Retry::NonRepeatable, {}, false},
        {R"({"route":"usage","status":429})", Retry::NonRepeatable, {500ms}, true},
        {R"({"route":"usage","status":501})", Retry::Repeatable, {}, false},
        {R"({"route":"usage","status":301})", Retry::Repeatable, {}, false},
        {R"({"route":"usage","status":503,"retryAfter":"30"})", Retry::Repeatable, {30000ms}, true},
        {R"({"route":"usage","status":503,"retryAfter":"31"})", Retry::Repeatable, {}, false},
        {R"({"route":"usage","status":503,"retryAfter":"Wed, 21 Oct 2026 07:28:00 GMT"})",
         Retry::Repeatable,
         {500ms},
         true},
        {R"({"route":"usage","kind":"drop"})", Retry::Repeatable, {500ms}, true},
        {R"({"route":"usage","kind":"drop"})", Retry::NonRepeatable, {}, false},
    };
    for (const auto& c : cases) {
        waits.clear();
        fault(c.fault);
        auto answer = usage(c.retry);
        EXPECT_EQ(answer.has_value(), c.succeeds) << c.fault;
        EXPECT_EQ(waits, c.waits) << c.fault;
        if (!answer) {
            EXPECT_EQ(reply_text(GalleryError(answer.error())).find("127.0.0.1"), std::string::npos);
        }
    }
}

TEST_F(GalleryApiLive, ACancelStopsABackOffWaitQuickly) {
    Api real = Api::create(fake.base()).value();  // the real waiter
    fault(R"({"route":"usage","status":503,"retryAfter":"20"})");
    std::atomic<bool> cancel{false};
    std::thread raiser([&] {
        std::this_thread::sleep_for(150ms);
        cancel = true;
    });
    const auto started = std::chrono::steady_clock::now();
    auto answer = real.send("GET", real.path_url("/v1/usage").value(), kToken, std::nullopt, Retry::Repeatable, cancel);
    const auto took = std::chrono::steady_clock::now() - started;
    raiser.join();
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(reply_text(GalleryError(answer.error())), "gallery.cancelled: stopped");
    EXPECT_LT(took, 2s);
}

TEST_F(GalleryApiLive, ACancelStopsARequestInFlight) {
    fault(R"({"route":"usage","kind":"delay","delayMs":5000})");
    std::atomic<bool> cancel{false};
    std::thread raiser([&] {
        std::this_thread::sleep_for(150ms);
        cancel = true;
    });
    const auto started = std::chrono::steady_clock::now();
    auto answer = api.send("GET", api.path_url("/v1/usage").value(), kToken, std::nullopt, Retry::Repeatable, cancel);
    raiser.join();
    EXPECT_EQ(answer.error().kind, ApiError::Kind::Cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST_F(GalleryApiLive, AConnectFailureIsRetriedEvenForANonRepeatableRequestAndNamesNoAddress) {
    // Port 9 (discard) has no listener here.
    Api nowhere = Api::create("http://127.0.0.1:9").value();
    std::vector<std::chrono::milliseconds> seen;
    nowhere.set_waiter([&](std::chrono::milliseconds d, const std::atomic<bool>&) {
        seen.push_back(d);
        return true;
    });
    auto answer =
        nowhere.send("POST", nowhere.path_url("/v1/galleries").value(), kToken, "{}", Retry::NonRepeatable, NEVER);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().kind, ApiError::Kind::Network);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(reply_text(GalleryError(answer.error())).find("127.0.0.1"), std::string::npos)
        << reply_text(GalleryError(answer.error()));
}

// The item declaration goes out on the connection the fault request opened; a time-out after
// the request was sent is not a failed connect, so a non-repeatable request is sent once.
TEST_F(GalleryApiLive, ATimeOutOnAReusedConnectionIsNeverResent) {
    fault(R"({"route":"items","kind":"delay","delayMs":4000,"count":-1})");
    api.set_time_limit(800ms);
    const std::string id(26, 'a');
    const auto started = std::chrono::steady_clock::now();
    auto declared =
        api.send("POST", api.gallery_url(id, "/items").value(), kToken, R"({"items":[]})", Retry::NonRepeatable, NEVER);
    const auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(declared.has_value());
    EXPECT_EQ(declared.error().kind, ApiError::Kind::Network);
    EXPECT_TRUE(waits.empty());
    EXPECT_LT(took, 2s);
    auto log = json::parse(
                   api.send("GET", fake.base() + "/__fake/requests", "x", std::nullopt, Retry::Repeatable, NEVER)->body)
                   .value();
    std::size_t items = 0;
    for (const auto& entry : *log.as_array()) items += *entry.find("route")->as_string() == "items" ? 1 : 0;
    EXPECT_EQ(items, 1u);
}

TEST_F(GalleryApiLive, RequestsCarryTheBearerTokenAndUploadsNone) {
    auto created = api.send("POST", api.path_url("/v1/galleries").value(), kToken, R"({"title":"T"})",
                            Retry::NonRepeatable, NEVER);
    ASSERT_TRUE(created.has_value());
    const auto id = *json::parse(created->body)->find("id")->as_string();
    auto declared = api.send("POST", api.gallery_url(id, "/items").value(), kToken,
                             R"({"items":[{"kind":"photo","name":"a","bytes":3}]})", Retry::NonRepeatable, NEVER);
    ASSERT_TRUE(declared.has_value());
    const auto permits = json::parse(declared->body).value();
    const std::string url = *(*permits.find("items")->as_array())[0].find("uploadUrl")->as_string();
    ASSERT_TRUE(api.upload(url, "abc", NEVER).has_value());

    auto log = json::parse(
                   api.send("GET", fake.base() + "/__fake/requests", "x", std::nullopt, Retry::Repeatable, NEVER)->body)
                   .value();
    std::map<std::string, bool> authorized;
    for (const auto& entry : *log.as_array())
        authorized[*entry.find("route")->as_string()] = *entry.find("authorized")->as_bool();
    EXPECT_TRUE(authorized.at("create"));
    EXPECT_TRUE(authorized.at("items"));
    EXPECT_FALSE(authorized.at("upload"));
}

}  // namespace
}  // namespace folio_harbor::gallery::api
