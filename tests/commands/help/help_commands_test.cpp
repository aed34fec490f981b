// Help pages and support mail: which addresses may be opened, the mail link's encoding, and
// the commands through corvane-invoke with a recording stand-in for the desktop's opener.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commands/help_commands.hpp"
#include "platform/http/client.hpp"
#include "support/files.hpp"
#include "support/invoke.hpp"

namespace {

namespace fs = std::filesystem;
namespace help = folio_harbor::commands::help;
namespace ts = folio_harbor::test_support;

// Tests the address check, the mailto builder and the percent encoder as plain functions, then the
// commands built on them. For the commands, a script named xdg-open in the home's bin directory
// appends what it receives to opened.txt, which opened() reads back. CORVANE_HELP_URL is set
// before a call to propose another help site, and the helpBase in the get_help_config reply tells
// whether the proposal was taken.
constexpr std::string_view kBase = "https://corvane.app/";

TEST(HelpAddress, OnlyPlainPathsInsideTheHelpSite) {
    // The base has 20 characters, so 180 letters bring the address to exactly 200, which is still
    // allowed; one more letter makes 201 and is refused.
    const std::string at_limit = std::string(kBase) + std::string(200 - kBase.size(), 'a');
    struct Case {
        std::string address;
        bool allowed;
    };
    const Case cases[] = {
        {std::string(kBase), true},
        {std::string(kBase) + "en/help/", true},
        {std::string(kBase) + "de/help/print-check/", true},
        {at_limit, true},
        {at_limit + "a", false},
        {std::string(kBase) + "en/help/Print", false},
        {std::string(kBase) + "en/help/a.b", false},
        {std::string(kBase) + "en/help/?q=1", false},
        {std::string(kBase) + "en/help/#top", false},
        {"https://corvane.app.evil.example/en/help/", false},
        {"https://example.com/", false},
        {"http://corvane.app/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(help::help_address_allowed(c.address, kBase), c.allowed) << c.address;
}

TEST(TranslationReport, SubjectAndBodyLimitsAndEncoding) {
    // The subject loses its outer spaces. In the body, \n becomes %0D%0A, \r\n stays a single
    // %0D%0A, and a lone \r stays %0D.
    const auto link = help::translation_report_url("  Translation error (Deutsch) ", "a\nb\r\nc\rd", "s@x.example");
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(*link, "mailto:s@x.example?subject=Translation%20error%20%28Deutsch%29&body=a%0D%0Ab%0D%0Ac%0Dd");
    // Both limits are inclusive: 200 for the subject and 2000 for the body. The loop below goes
    // one past each.
    EXPECT_TRUE(help::translation_report_url(std::string(200, 'x'), "", "s@x").has_value());
    EXPECT_TRUE(help::translation_report_url("s", std::string(2000, 'y'), "s@x").has_value());
    EXPECT_TRUE(help::translation_report_url("ééé", "ü", "s@x").has_value());
    // Besides length, a subject fails when it is blank after trimming or holds a control
    // character, here a tab and U+0085 in UTF-8. That literal is split because the hex escape
    // would otherwise take the following b as another digit.
    for (const auto& [subject, body] :
         std::initializer_list<std::pair<std::string, std::string>>{{std::string(201, 'x'), ""},
                                                                    {"   ", ""},
                                                                    {"a\tb", ""},
                                                                    {"a\xC2\x85"
                                                                     "b",
                                                                     ""},
                                                                    {"s", std::string(2001, 'y')}}) {
        const auto refused = help::translation_report_url(subject, body, "s@x");
        ASSERT_FALSE(refused.has_value()) << subject;
        EXPECT_EQ(refused.error(), "translation_report.bad_request");
    }
    // Encoding works byte by byte, so é gives %C3%A9. The marks ~-._ stay as they are, while a
    // slash is encoded.
    EXPECT_EQ(help::percent_encode("a b&c+é~-._/"), "a%20b%26c%2B%C3%A9~-._%2F");
}

class HelpCommands : public ::testing::Test {
protected:
    // The script appends, so several openings in one test add up in order. It records before it
    // looks for the fail file, and it finds both through $HOME, which must therefore be
    // home_.root().
    void SetUp() override {
        // The desktop's opener: records its arguments, exits with the status in a file.
        ts::write_text(home_.bin_dir() / "xdg-open",
                       "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$HOME/opened.txt\"\n"
                       "[ -f \"$HOME/fail\" ] && exit 3\nexit 0\n");
        fs::permissions(home_.bin_dir() / "xdg-open", fs::perms::owner_all);
    }
    // No file means the opener never ran, which reads as an empty string.
    std::string opened() const {
        const auto file = home_.root() / "opened.txt";
        return fs::exists(file) ? ts::read_text(file) : std::string();
    }
    ts::InvokeHome home_;
};

TEST_F(HelpCommands, OpensCheckedAddressesAndRefusesOthers) {
    // The override lacks a final slash and the reply adds it. Without that slash, a sibling path
    // such as /sitex would also begin with the base.
    home_.set_env("CORVANE_HELP_URL", "http://127.0.0.1:9/site");
    const auto config = home_.invoke("get_help_config");
    ASSERT_TRUE(config.ok) << config.out;
    EXPECT_EQ(config.value["helpBase"], folio_harbor::json::Value("http://127.0.0.1:9/site/"));

    const auto page = home_.invoke("open_help_page", R"({"url":"http://127.0.0.1:9/site/de/help/print-check/"})");
    ASSERT_TRUE(page.ok) << page.out;
    // While the override holds, even the default site lies outside the base.
    const auto outside = home_.invoke("open_help_page", R"({"url":"https://corvane.app/en/help/"})");
    ASSERT_FALSE(outside.ok);
    EXPECT_EQ(outside.error_text(), "help.bad_address");

    // The \n is a JSON escape inside a raw literal; it is decoded to a line feed and reaches the
    // link as %0D%0A.
    const auto mail = home_.invoke("report_translation", R"({"subject":"Corvane 0.9.3","body":"What happened?\n"})");
    ASSERT_TRUE(mail.ok) << mail.out;
    // Two lines in call order, so the refused address never got to the opener.
    EXPECT_EQ(opened(),
              "http://127.0.0.1:9/site/de/help/print-check/\n"
              "mailto:support@corvane.app?subject=Corvane%200.9.3&body=What%20happened%3F%0D%0A\n");

    const auto bad = home_.invoke("report_translation", R"({"subject":" ","body":""})");
    EXPECT_EQ(bad.error_text(), "translation_report.bad_request");

    // The script tests only whether this file exists, so empty content is enough to make it exit
    // with 3.
    ts::write_text(home_.root() / "fail", "");
    const auto failed = home_.invoke("open_help_page", R"({"url":"http://127.0.0.1:9/site/"})");
    ASSERT_FALSE(failed.ok);
    EXPECT_TRUE(failed.error_text().starts_with("address.open_failed: ")) << failed.error_text();
}

TEST_F(HelpCommands, ANonLoopbackOverrideIsIgnored) {
    home_.set_env("CORVANE_HELP_URL", "https://evil.example/");
    const auto config = home_.invoke("get_help_config");
    ASSERT_TRUE(config.ok);
    EXPECT_EQ(config.value["helpBase"], folio_harbor::json::Value("https://corvane.app/"));
    // The proposed address is refused as a page too, since the base stayed at the default.
    const auto refused = home_.invoke("open_help_page", R"({"url":"https://evil.example/"})");
    EXPECT_EQ(refused.error_text(), "help.bad_address");
    EXPECT_EQ(opened(), "");
}

// Every service override takes the same check; the help base shows which address it kept.
TEST_F(HelpCommands, OnlyAnAddressWhoseParsedHostIsLoopbackReplacesTheHelpSite) {
    struct Case {
        const char* address;
        bool kept;
    };
    const Case cases[] = {
        {"http://127.0.0.1:9/site/", true},
        {"http://localhost:8080/", true},
        {"https://[::1]:9/", true},
        {"HTTP://LOCALHOST/", true},
        {"http://localhost:1@203.0.113.9/", false},
        {"http://127.0.0.1@evil.example/", false},
        {"http://user:pw@127.0.0.1/", false},
        {"http://localhost.evil.example/", false},
        {"http://127.0.0.1.evil.example/", false},
        {"http://127.0.0.1\\@evil.example/", false},
        {"http://127.0.0.1 @evil.example/", false},
        {"http://127.0.0.1/#@evil.example", false},
        {"ftp://127.0.0.1/", false},
        {"file:///etc/", false},
        {"127.0.0.1:9", false},
    };
    for (const auto& c : cases) {
        // The function and the command must agree on each address.
        EXPECT_EQ(folio_harbor::platform::http::is_loopback_address(c.address), c.kept) << c.address;
        home_.set_env("CORVANE_HELP_URL", c.address);
        const auto config = home_.invoke("get_help_config");
        ASSERT_TRUE(config.ok) << config.out;
        const auto base = *config.value["helpBase"].as_string();
        // A kept address is compared only with the default, because the reply may differ from the
        // given text, for instance by an added slash.
        if (c.kept)
            EXPECT_NE(base, "https://corvane.app/") << c.address;
        else
            EXPECT_EQ(base, "https://corvane.app/") << c.address;
    }
}

}  // namespace
