// The soft-proof commands answered through the real dispatcher (corvane-invoke).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/invoke.hpp"

namespace folio_harbor::proof_commands_test {
namespace {

using test_support::InvokeHome;

TEST(ProofCommands, RenderRefusesMalformedRequestsAndOtherwiseSaysItIsUnavailable) {
    const InvokeHome home;
    const struct {
        std::string args;
        std::string prefix;
    } cases[] = {
        {"{}", "invalid args `request` for command `render_proof`: "},
        {R"({"request":"spread"})", "invalid args `request` for command `render_proof`: "},
        {R"({"request":[1,2,3]})", "invalid args `request` for command `render_proof`: "},
        {R"({"request":{"spreadIndex":0}})", "proof.unavailable: "},
        {R"({"request":[{},0,2000,{}]})", "proof.unavailable: "},
    };
    for (const auto& c : cases) {
        const auto r = home.invoke("render_proof", c.args);
        ASSERT_FALSE(r.ok) << r.line;
        EXPECT_EQ(r.error_text().rfind(c.prefix, 0), 0u) << r.line;
    }
    // Nothing was made in the cache.
    EXPECT_FALSE(std::filesystem::exists(home.cache_dir() / "thumbnails" / "proof"));
}

TEST(ProofCommands, CancelAnswersNull) {
    const InvokeHome home;
    EXPECT_EQ(home.invoke("cancel_proof", "").line, R"({"ok":null})");
    EXPECT_EQ(home.invoke("cancel_proof", "{}").line, R"({"ok":null})");
}

}  // namespace
}  // namespace folio_harbor::proof_commands_test
