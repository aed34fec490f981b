/*
 * Checks the path from a requested address to a complete response. serve resolves the request to a
 * file in an InterfaceTable, takes its decompressed body and, for an HTML page, adds a content
 * security policy with nonces from the given source. Paths that match nothing, and bodies that
 * cannot be decompressed, fall back to the index page. Most expectations come from comparing the
 * response with the fixture files on disk. The last tests cover the interface built into the
 * program and PreparedBodies, whose bodies made ahead must not change an answer.
 */
#include "app_config/interface_server.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <vector>

#include "app_config/content_security_policy.hpp"
#include "app_config/interface_table.hpp"
#include "app_config/test_nonces.hpp"

namespace folio_harbor::config {
namespace {

using testing::BrokenNonces;
using testing::CountingNonces;
using testing::fixture_interface_data;

// The key starts with a slash and is appended directly to the folder. Binary mode keeps the bytes
// unchanged for exact comparison. A file that cannot be opened is reported by the check, and the
// function then returns an empty string.
std::string read_fixture(std::string_view key) {
    std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/tests/app_config/data/dist-fixture" + std::string(key),
                     std::ios::binary);
    EXPECT_TRUE(in) << key;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Digests of the fixture's scripts, computed with Python's hashlib from the files on disk.
constexpr std::string_view kIndexScriptDigest = "'sha256-AuIkIwI58nV5sOhGn4MJ6ZlaI4aRW0kysPAun9EJ6cs='";
constexpr std::string_view kWorkerDigest = "'sha256-AkxWopttAWsMJDQDvLZpCgPejbRetIbnauu9s8E52p4='";
constexpr std::string_view kSplashScriptDigest = "'sha256-mzJTbdN1XfFsKjJepQJRKUqpFPTRiAEEy207ag9oc8U='";
// Belongs to the script inside the index page itself, so it is expected in that page's policy and
// not in the splash page's.
constexpr std::string_view kIndexInlineDigest = "'sha256-r3hgyl8J3d6FeOXYxYt9zOFNWv/iV6yNswGI+l95Tn0='";

// Returns the sources of one directive joined by single blanks. "<missing>" keeps an absent
// directive apart from one that is present without sources, which gives an empty string. found
// points into parsed, so parsed has to live until the loop is done.
std::string directive(const std::string& policy, std::string_view name) {
    const Policy parsed = Policy::parse(policy);
    const PolicyDirective* found = parsed.find(name);
    if (found == nullptr) return "<missing>";
    std::string out;
    for (const std::string& source : found->sources) out += (out.empty() ? "" : " ") + source;
    return out;
}

class InterfaceServerTest : public ::testing::Test {
protected:
    InterfaceTable table{fixture_interface_data()};
    CountingNonces nonces{1000};
};

TEST_F(InterfaceServerTest, IndexPolicyAdmitsSelfThenScriptFileDigestsThenItsInlineScript) {
    // An empty path, a missing leading slash, a query and a fragment must all lead to the same
    // index page.
    for (std::string_view request : {"", "/", "/index.html", "index.html", "/index.html?theme=dark", "/#/studio"}) {
        SCOPED_TRACE(request);
        const Response response = serve(table, request, nonces);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.mime, "text/html");
        EXPECT_EQ(response.body, read_fixture("/index.html"));
        ASSERT_NE(response.header("Content-Security-Policy"), nullptr);
        const std::string& policy = *response.header("Content-Security-Policy");
        // The whole text is compared, so order counts: the base policy, 'self', the three script
        // file digests in table order, then the digest of the inline script.
        EXPECT_EQ(policy, std::string(kContentSecurityPolicy) + "; script-src 'self' " +
                              std::string(kIndexScriptDigest) + " " + std::string(kWorkerDigest) + " " +
                              std::string(kSplashScriptDigest) + " " + std::string(kIndexInlineDigest));
        EXPECT_EQ(directive(policy, "style-src"), "'self' 'unsafe-inline'");
        // The name is in lower case here and in mixed case in later tests; header lookup has to
        // ignore case.
        ASSERT_NE(response.header("access-control-allow-origin"), nullptr);
        EXPECT_EQ(*response.header("access-control-allow-origin"), "corvane://localhost");
    }
    EXPECT_EQ(nonces.calls, 0) << "a page without placeholders draws no nonce";
}

TEST_F(InterfaceServerTest, SplashGetsAFreshStyleNonceThatMatchesTheOneInItsText) {
    SystemNonceSource system;
    const std::regex header_nonce("'nonce-([0-9]+)'");
    const std::regex body_nonce("<style nonce=\"([0-9]+)\">");
    std::vector<std::string> seen;
    // Three loads from the real source show that a nonce is made for each response and not kept
    // from the first one.
    for (int load = 0; load < 3; ++load) {
        const Response response = serve(table, "/splash.html", system);
        ASSERT_EQ(response.status, 200);
        ASSERT_NE(response.header("Content-Security-Policy"), nullptr);
        const std::string style = directive(*response.header("Content-Security-Policy"), "style-src");
        std::smatch in_header, in_body;
        ASSERT_TRUE(std::regex_search(style, in_header, header_nonce)) << style;
        ASSERT_TRUE(std::regex_search(response.body, in_body, body_nonce)) << response.body;
        // The browser accepts the style block by its nonce only if header and page carry the same
        // number, so the two are read separately and compared.
        EXPECT_EQ(in_header[1].str(), in_body[1].str());
        EXPECT_EQ(style, "'self' 'unsafe-inline' 'nonce-" + in_header[1].str() + "'");
        EXPECT_EQ(response.body.find(kStyleNoncePlaceholder), std::string::npos);

        std::string expected = read_fixture("/splash.html");
        // The file on disk has a plain <style> tag, 7 characters long, while the served page has
        // the nonce attribute in it. With that tag put in, the rest of the page must match byte
        // for byte.
        expected.replace(expected.find("<style>"), 7, "<style nonce=\"" + in_body[1].str() + "\">");
        EXPECT_EQ(response.body, expected);

        // The splash policy lists the digests of all three script files, also those the page does
        // not load, but not the index page's inline digest.
        EXPECT_EQ(directive(*response.header("Content-Security-Policy"), "script-src"),
                  std::string("'self' ") + std::string(kIndexScriptDigest) + " " + std::string(kWorkerDigest) + " " +
                      std::string(kSplashScriptDigest));
        seen.push_back(in_header[1].str());
    }
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
}

TEST_F(InterfaceServerTest, ScriptsStylesAndFontsCarryNoPolicy) {
    struct Case {
        std::string_view key;
        std::string_view mime;
    };
    for (const Case& c :
         {Case{"/splash.js", "text/javascript"}, Case{"/assets/index-T3stB0dy.js", "text/javascript"},
          Case{"/assets/worker-W0rkEr12.js", "text/javascript"}, Case{"/assets/index-St7le5hE.css", "text/css"},
          Case{"/assets/Inter-Regular-F0nt5abc.ttf", "font/ttf"}}) {
        SCOPED_TRACE(c.key);
        const Response response = serve(table, c.key, nonces);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.mime, c.mime);
        EXPECT_EQ(response.body, read_fixture(c.key));
        EXPECT_EQ(response.header("Content-Security-Policy"), nullptr);
        ASSERT_NE(response.header("Access-Control-Allow-Origin"), nullptr);
        EXPECT_EQ(*response.header("Access-Control-Allow-Origin"), "corvane://localhost");
    }
}

TEST_F(InterfaceServerTest, PathsResolveThroughDecodingDerivedNamesAndTheIndexFallback) {
    struct Case {
        std::string_view request;
        std::string_view served_as;
    };
    // Escapes are decoded before the lookup: %2D becomes a hyphen, and %2Fsplash.js becomes
    // /splash.js. A name without an exact match can still find its .html file, so /splash and
    // /splash/ give /splash.html. What is left unmatched gets the index page with status 200, even
    // when it looks like a missing script.
    for (const Case& c : {
             Case{"/albums/2024-smith/spread/3", "/index.html"},  // a route of the interface
             Case{"/assets/missing-123.js", "/index.html"},
             Case{"/assets/", "/index.html"},
             Case{"/%zz%4", "/index.html"},  // malformed escapes stay literal
             Case{"/assets/index%2DT3stB0dy.js", "/assets/index-T3stB0dy.js"},
             Case{"%2Fsplash.js", "/splash.js"},
             Case{"/splash.js?v=2", "/splash.js"},
             Case{"/splash", "/splash.html"},
             Case{"/splash/", "/splash.html"},
         }) {
        SCOPED_TRACE(c.request);
        const Response response = serve(table, c.request, nonces);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.mime, table.find(c.served_as)->mime);
        std::string expected = read_fixture(c.served_as);
        if (c.served_as == "/splash.html") {
            // The nonce differs from request to request, so the served tag is copied into the
            // expected text. The prefix is 14 characters long, so the search for the closing quote
            // starts right at the number. With nonce 1000, end - at is 18, and adding 2 takes in
            // the quote and the bracket: 20 characters.
            const std::size_t at = response.body.find("<style nonce=\"");
            ASSERT_NE(at, std::string::npos);
            const std::size_t end = response.body.find('"', at + 14);
            expected.replace(expected.find("<style>"), 7, response.body.substr(at, end + 2 - at));
        }
        EXPECT_EQ(response.body, expected);
        // Whether a policy is sent depends on the file that is served, not on the request:
        // /assets/missing-123.js gets one because it ends at the index page.
        EXPECT_EQ(response.header("Content-Security-Policy") != nullptr, c.served_as.ends_with(".html"));
    }
}

// A copy of the fixture table in which one body is replaced.
struct DamagedTable {
    // Only the entry whose path equals key changes; the others and the script digests stay as in
    // the fixture. A served_size of 0 keeps the recorded size, so a test can damage the bytes, the
    // size or both.
    DamagedTable(std::string_view key, std::string_view stored, std::size_t served_size) {
        const InterfaceTableData& original = fixture_interface_data();
        files.assign(original.files.begin(), original.files.end());
        for (InterfaceFile& file : files) {
            if (file.path == key) {
                file.stored = stored;
                file.served_size = served_size == 0 ? file.served_size : served_size;
            }
        }
        data = InterfaceTableData{files, original.script_digests};
    }
    // Kept as a member beside data, so the entries that data was built from last as long as the
    // damaged table.
    std::vector<InterfaceFile> files;
    InterfaceTableData data;
};

TEST_F(InterfaceServerTest, ABodyThatDoesNotDecompressIsServedAsTheIndex) {
    const InterfaceFile* script = table.find("/assets/index-T3stB0dy.js");
    ASSERT_NE(script, nullptr);
    const std::string truncated(script->stored.substr(0, script->stored.size() / 2));
    std::string flipped(script->stored);
    // XOR with a non-zero value changes each byte it touches, so every third byte, the first
    // included, is certain to differ from the original.
    for (std::size_t i = 0; i < flipped.size(); i += 3) flipped[i] = static_cast<char>(flipped[i] ^ 0x5a);
    const std::string garbage = "this is not brotli at all";

    struct Case {
        const char* what;
        std::string_view stored;
        std::size_t served_size;  // 0: keep the recorded size
    };
    // The last two cases keep the compressed bytes intact and move the recorded size by one. They
    // show that a body counts as readable only when its decompressed length equals the recorded
    // size exactly.
    for (const Case& c :
         {Case{"truncated", truncated, 0}, Case{"bit-flipped", flipped, 0}, Case{"not brotli", garbage, 0},
          Case{"empty", "", 0}, Case{"longer than recorded", script->stored, script->served_size - 1},
          Case{"shorter than recorded", script->stored, script->served_size + 1}}) {
        SCOPED_TRACE(c.what);
        DamagedTable damaged("/assets/index-T3stB0dy.js", c.stored, c.served_size);
        const InterfaceTable damaged_table(damaged.data);
        // The table reports the damage as no value; the fallback to the index page is made by
        // serve, as the response below shows.
        EXPECT_EQ(damaged_table.body("/assets/index-T3stB0dy.js"), std::nullopt);
        const Response response = serve(damaged_table, "/assets/index-T3stB0dy.js", nonces);
        EXPECT_EQ(response.status, 200);
        EXPECT_EQ(response.mime, "text/html");
        EXPECT_EQ(response.body, read_fixture("/index.html"));
        EXPECT_NE(response.header("Content-Security-Policy"), nullptr);
    }
}

TEST_F(InterfaceServerTest, ADamagedIndexIsNotFoundAndAPageWithoutANonceIsAServerError) {
    // An unknown route falls back to the index page, and here that page is unreadable too. With
    // nothing left to fall back to, the answer is 404 instead of another try.
    DamagedTable damaged("/index.html", "broken", 0);
    const InterfaceTable damaged_table(damaged.data);
    const Response missing = serve(damaged_table, "/no/such/route", nonces);
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.header("Content-Security-Policy"), nullptr);
    // Other files are still served.
    EXPECT_EQ(serve(damaged_table, "/splash.js", nonces).body, read_fixture("/splash.js"));

    BrokenNonces broken;
    // The page is present, but its style placeholder needs a nonce. Serving it without one would
    // send text that does not fit its policy, so the request fails as a whole.
    const Response splash = serve(table, "/splash.html", broken);
    EXPECT_EQ(splash.status, 500);
    EXPECT_EQ(splash.header("Content-Security-Policy"), nullptr);
    EXPECT_EQ(splash.body.find("<style"), std::string::npos) << "no page text without its policy";
    // The index needs no nonce, so it is served even then.
    EXPECT_EQ(serve(table, "/", broken).status, 200);
}

// Uses the interface built into the program instead of the fixture, so it checks sizes and counts
// that hold for any build, not particular file names apart from the two pages.
TEST(EmbeddedInterface, EveryBuiltFileDecompressesAndBothPagesArePresent) {
    const InterfaceTable table(embedded_interface_data());
    ASSERT_NE(table.find("/index.html"), nullptr);
    ASSERT_NE(table.find("/splash.html"), nullptr);
    std::size_t scripts = 0;
    for (const InterfaceFile& file : table.files()) {
        SCOPED_TRACE(file.path);
        const auto body = table.body(file.path);
        ASSERT_TRUE(body.has_value());
        EXPECT_EQ(body->size(), file.served_size);
        if (file.mime == "text/javascript") ++scripts;
    }
    // There is one digest for each JavaScript file; a script without one would be missing from the
    // policy of every page.
    EXPECT_EQ(embedded_interface_data().script_digests.size(), scripts);
}

// The start-up's first pages and the files they name are made ahead; every answer served with
// them is the one served without, and a file nobody named at start is still served.
TEST_F(InterfaceServerTest, BodiesMadeAheadServeTheSameAnswers) {
    const PreparedBodies prepared(table, {"/index.html", "/splash.html"});
    for (std::string_view key :
         {"/index.html", "/splash.html", "/splash.js", "/assets/index-T3stB0dy.js", "/assets/index-St7le5hE.css"}) {
        SCOPED_TRACE(key);
        const auto stored = table.body(key);
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(prepared.body(std::string(key)), stored);
    }
    // No value means only that a body was not made ahead: the first two files exist in the table
    // and the third does not, and all give the same result.
    for (std::string_view key : {"/assets/worker-W0rkEr12.js", "/assets/Inter-Regular-F0nt5abc.ttf", "/nothing.js"}) {
        EXPECT_EQ(prepared.body(std::string(key)), std::nullopt) << key;
    }
    // Both counters start at 1000 and see the same requests in the same order. /splash draws one
    // nonce from each, so headers and bodies can be compared directly; an extra draw on either
    // side would show up as a difference.
    CountingNonces again{1000};
    for (std::string_view request : {"/", "/index.html", "/splash", "/assets/index-T3stB0dy.js",
                                     "/assets/worker-W0rkEr12.js", "/albums/3", "/assets/missing-1.js"}) {
        SCOPED_TRACE(request);
        const Response plain = serve(table, request, nonces);
        const Response ahead = serve(table, request, again, &prepared);
        EXPECT_EQ(ahead.status, plain.status);
        EXPECT_EQ(ahead.mime, plain.mime);
        EXPECT_EQ(ahead.headers, plain.headers);
        EXPECT_EQ(ahead.body, plain.body);
    }
}

}  // namespace
}  // namespace folio_harbor::config
