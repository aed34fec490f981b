// The soft-proof commands answered through the real dispatcher (corvane-invoke): request
// and path checks before anything is rendered, a proof of the default album rendered and
// then answered from the cache, a missing print profile, and cancel.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "color/output_settings.hpp"
#include "domain/album/create_album.hpp"
#include "json/record.hpp"
#include "support/invoke.hpp"
#include "support/process.hpp"

namespace folio_harbor::proof_commands_test {
namespace {

using test_support::InvokeHome;
namespace fs = std::filesystem;

// One album for the whole run: a new default album carries a new creation time.
const std::string& album() {
    // Built on first use and then kept, so requests made by different tests in one run carry
    // identical album text. The cache test depends on this, since a changed album could change the
    // key.
    static const std::string text = json::write_compact(domain::album::get_default_album());
    return text;
}

// Builds the request as JSON text. The extra fields are placed right after color, so they must
// start with a comma, as in ,"gamutWarning":true. An empty color stands for the default output
// settings.
std::string request(const std::string& more = "", const std::string& color = "", int long_edge = 600) {
    return fmt::format(R"({{"request":{{"album":{},"spreadIndex":0,"longEdgePx":{},"color":{}{}}}}})", album(),
                       long_edge, color.empty() ? json::write_compact(color::OutputColorSpec{}) : color, more);
}

TEST(ProofCommands, RequestsAndPathsAreCheckedBeforeAnythingIsRendered) {
    const InvokeHome home;
    // The cases run from a missing request, through wrong types and missing fields, to well-formed
    // requests with a refused project path, a refused photo path or a long edge of 10. Prefixes
    // are compared because the tail of a message may hold details.
    const struct {
        std::string args;
        std::string prefix;
    } cases[] = {
        {"{}", "invalid args `request` for command `render_proof`: "},
        {R"({"request":"spread"})", "invalid args `request` for command `render_proof`: "},
        {R"({"request":[1,2,3]})", "invalid args `request` for command `render_proof`: "},
        {R"({"request":{"spreadIndex":0}})", "invalid args `request` for command `render_proof`: "},
        {request(R"(,"projectPath":"/tmp/x.txt")"), "path_not_allowed: "},
        {request(R"(,"assets":[{"photoId":"p","absolutePath":"/etc/passwd"}])"), "path_not_allowed: "},
        {request(R"(,"assets":[{"absolutePath":"/x.jpg"}])"), "invalid args `request` for command `render_proof`: "},
        {request("", "", 10), "proof.invalid_request: longEdgePx 10"},
    };
    for (const auto& c : cases) {
        const auto r = home.invoke("render_proof", c.args);
        ASSERT_FALSE(r.ok) << r.line;
        EXPECT_EQ(r.error_text().rfind(c.prefix, 0), 0u) << r.line;
    }
    // No proof folder may exist after all the refusals, which shows that they came before any
    // output was written.
    EXPECT_FALSE(fs::exists(home.cache_dir() / "thumbnails" / "proof"));
}

TEST(ProofCommands, AProofIsRenderedOnceAndThenComesFromTheCache) {
    const InvokeHome home;
    const auto first = home.invoke("render_proof", request(R"(,"gamutWarning":true,"assets":[{"photoId":"none"}])"));
    ASSERT_TRUE(first.ok) << first.line;
    const json::Value* key = first.value.find("key");
    ASSERT_NE(key, nullptr);
    // The key is also the stem of the cached file names, so its value is used below to find them.
    ASSERT_EQ(key->as_string()->size(), 32u);
    EXPECT_EQ(json::write_compact(*first.value.find("cached")), "false");
    EXPECT_NE(first.value.find("outOfGamutRatio")->as_number(), nullptr);
    const fs::path folder = home.cache_dir() / "thumbnails" / "proof";
    // One proof leaves three files under the same key: the image, the gamut mask and a JSON file.
    for (const char* suffix : {".png", "_mask.png", ".json"})
        EXPECT_TRUE(fs::is_regular_file(folder / (*key->as_string() + suffix))) << suffix;

    // The proof carries its profile and nothing else; the mask has no profile.
    const auto chunks = [&](const std::string& suffix) {
        // Runs the external pngcheck tool, which must be installed at this path. Its verbose
        // output has a line for each chunk, and a non-zero exit status means that the image is
        // damaged.
        const auto checked = test_support::run_process("/usr/bin/pngcheck",
                                                       {"-v", (folder / (*key->as_string() + suffix)).string()}, {});
        EXPECT_EQ(checked.exit_status, 0) << checked.out;
        std::string names;
        // Names are collected in the order of this list, not of the file, so the result shows
        // which chunks are present and not how they are arranged. The last four are listed so that
        // an unwanted one would appear and break the comparison.
        for (const char* chunk : {"IHDR", "iCCP", "IDAT", "IEND", "tEXt", "gAMA", "sRGB", "pHYs"})
            if (checked.out.find(std::string("chunk ") + chunk) != std::string::npos) names += std::string(chunk) + " ";
        return names;
    };
    EXPECT_EQ(chunks(".png"), "IHDR iCCP IDAT IEND ");
    EXPECT_EQ(chunks("_mask.png"), "IHDR IDAT IEND ");

    // This request leaves out the assets entry for the photo "none" and must still get the same
    // key, so that entry has no effect on the cache.
    const auto second = home.invoke("render_proof", request(R"(,"gamutWarning":true)"));
    ASSERT_TRUE(second.ok) << second.line;
    EXPECT_EQ(*second.value.find("key")->as_string(), *key->as_string());
    EXPECT_EQ(json::write_compact(*second.value.find("cached")), "true");
    EXPECT_EQ(json::write_compact(*second.value.find("widthPx")), json::write_compact(*first.value.find("widthPx")));
}

TEST(ProofCommands, APrintProfileThatIsGoneIsAColourFailure) {
    const InvokeHome home;
    color::OutputColorSpec spec;
    // Points at a user profile by a well-formed hash that was not imported into this new home. The
    // request therefore passes the argument checks and fails when the profile is needed.
    spec.profile.kind = color::ProfileRef::Kind::user;
    spec.profile.sha256 = std::string(64, 'a');
    const auto r = home.invoke("render_proof", request("", json::write_compact(spec)));
    ASSERT_FALSE(r.ok) << r.line;
    EXPECT_EQ(r.error_text().rfind("proof.color_failed: ICC profile error: ", 0), 0u) << r.line;
}

TEST(ProofCommands, CancelAnswersNull) {
    const InvokeHome home;
    // Both an empty argument text and an empty object are accepted, with no proof running to
    // cancel.
    EXPECT_EQ(home.invoke("cancel_proof", "").line, R"({"ok":null})");
    EXPECT_EQ(home.invoke("cancel_proof", "{}").line, R"({"ok":null})");
}

}  // namespace
}  // namespace folio_harbor::proof_commands_test
