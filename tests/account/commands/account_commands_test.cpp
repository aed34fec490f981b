// The account commands through corvane-invoke, against the fake service with a stand-in
// browser and a private Secret Service (the binary runs inside with_keyring.sh).

#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "json/write.hpp"
#include "support/fake_service/fake_service_process.hpp"
#include "support/invoke.hpp"
#include "support/process.hpp"

namespace folio_harbor::account {
namespace {

// Every file under the folder whose bytes hold a session token's form.
std::vector<std::string> files_with_a_token(const std::filesystem::path& root) {
    // The search matches anywhere in a file, so a token inside JSON or a longer run of such
    // characters is found as well.
    const std::regex token("[a-z2-7]{52}");
    std::vector<std::string> found;
    // Folders that may not be opened are skipped; without the option the iterator would throw on
    // them.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (std::regex_search(bytes, token)) found.push_back(entry.path().string());
    }
    return found;
}

// Reads the session item with secret-tool rather than through the program, so the tests see what
// the Secret Service really holds. They rely on an empty string when there is no item.
std::string keyring_token() {
    std::vector<std::string> environment;
    // Variables that are not set are left out of the child's environment.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_RUNTIME_DIR", "PATH"})
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    auto out = test_support::run_process(
        "/usr/bin/secret-tool", {"lookup", "service", "com.corvane.mac", "account", "account-session"}, environment);
    return out.out;
}

struct AccountCommands : ::testing::Test {
    test_support::FakeService fake;
    test_support::InvokeHome home;

    AccountCommands() {
        // The program must reach the same session bus that keyring_token asks, or the two would
        // look at different keyrings.
        home.set_env("DBUS_SESSION_BUS_ADDRESS", std::getenv("DBUS_SESSION_BUS_ADDRESS"));
        home.set_env("CORVANE_SERVICE_URL", fake.base());
        // The browser: follows the start address back to the program's listener.
        const auto opener = home.bin_dir() / "xdg-open";
        // The & lets the script end at once while curl is still following the redirects with -L.
        // The temporary stream is closed at the end of this statement, so the script is complete
        // before it is made executable.
        std::ofstream(opener) << "#!/bin/sh\ncurl -s -L -o /dev/null \"$1\" &\n";
        std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    }
    // The keyring is outside the test's own home, so a session left in it could reach the next
    // test. The result is ignored because a test may have signed out already or never signed in.
    ~AccountCommands() override { (void)home.invoke("account_sign_out"); }
};

// Walks one session from sign-in to sign-out; each step relies on the state left by the one
// before.
TEST_F(AccountCommands, SignInKeepsTheSessionInTheKeyringOnly) {
    auto signed_in = home.invoke("account_sign_in");
    ASSERT_TRUE(signed_in.ok) << signed_in.line << signed_in.err;
    // The reply is compared as text, so the order of the keys is checked too.
    EXPECT_EQ(json::write_compact(signed_in.value),
              R"({"state":{"state":"active","accountName":"Ada Lovelace","notice":null},)"
              R"("account":{"id":"acct_1","name":"Ada Lovelace","email":"ada@example.com"}})");
    const std::string token = keyring_token();
    EXPECT_EQ(token.size(), 52u) << token;
    // The size check above has just shown that a token exists, so an empty list means it is in the
    // keyring and not in a file under the home.
    EXPECT_EQ(files_with_a_token(home.root()), std::vector<std::string>{});

    // Another process knows the session but not the name learned in the first one.
    auto status = home.invoke("account_status");
    ASSERT_TRUE(status.ok);
    EXPECT_EQ(json::write_compact(status.value), R"({"state":"active","accountName":null,"notice":null})");

    auto renamed = home.invoke("account_rename", R"({"name":"  Grace Hopper "})");
    ASSERT_TRUE(renamed.ok) << renamed.line;
    EXPECT_EQ(json::write_compact(renamed.value), R"("Grace Hopper")");
    auto info = home.invoke("account_info");
    ASSERT_TRUE(info.ok) << info.line;
    EXPECT_EQ(info.value["name"].as_str(), "Grace Hopper");
    EXPECT_TRUE(home.invoke("account_server_check").ok);
    EXPECT_TRUE(home.invoke("account_refresh").ok);
    // token still holds the value read before account_refresh, so a difference shows that the
    // refresh replaced the stored item.
    EXPECT_NE(keyring_token(), token);

    auto out = home.invoke("account_sign_out");
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(json::write_compact(out.value), R"({"state":"signed_out","accountName":null,"notice":null})");
    EXPECT_EQ(keyring_token(), "");
    EXPECT_EQ(home.invoke("account_info").error_text(), "account.signed_out: no session");
}

TEST_F(AccountCommands, WithoutASecretServiceSignInFailsAndNoFileHoldsTheToken) {
    // The address names a socket that is not there, so the session cannot be stored even though
    // service and browser work as usual.
    home.set_env("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    auto signed_in = home.invoke("account_sign_in");
    ASSERT_FALSE(signed_in.ok);
    // rfind with position 0 tests for a prefix; the detail after the code is left open.
    EXPECT_EQ(signed_in.error_text().rfind("account.keychain: ", 0), 0u) << signed_in.error_text();
    EXPECT_EQ(files_with_a_token(home.root()), std::vector<std::string>{});
    auto status = home.invoke("account_status");
    EXPECT_EQ(json::write_compact(status.value), R"({"state":"signed_out","accountName":null,"notice":null})");
}

TEST_F(AccountCommands, LegalPagesAndBadArguments) {
    const auto opened = home.root() / "opened";
    // The stand-in opener renames its record into place, so the record is whole once it is there.
    std::ofstream(home.bin_dir() / "xdg-open")
        << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened.string() << ".part'\nmv '" << opened.string() << ".part' '"
        << opened.string() << "'\n";
    EXPECT_TRUE(home.invoke("account_open_legal", R"({"url":"/yasal/v0.9/en/musteri-metinleri"})").ok);
    // The opener may still be running when the command returns, so its record is awaited. If it
    // never appears, the loop ends after 20 seconds and the comparison below fails on an empty
    // string.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!std::filesystem::exists(opened) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(opened);
    // The command gets a path alone, and the opener must receive it with the service's base
    // address in front.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), fake.base() + "/yasal/v0.9/en/musteri-metinleri");
    EXPECT_EQ(home.invoke("account_open_legal", R"({"url":"https://evil.example/yasal/"})").error_text(),
              "account.bad_request: legal page");
    // Refused before the session is even looked at.
    EXPECT_EQ(home.invoke("account_accept_terms", R"({"accepted":[]})").error_text(), "account.bad_request: terms");
    // In the raw string the escape reaches the program as JSON, where it stands for U+2028, the
    // line separator; the name therefore counts as more than one line.
    EXPECT_EQ(home.invoke("account_rename", R"({"name":"a\u2028b"})").error_text(),
              "account.bad_name: one line of at most 80 characters");
    // Cancelling succeeds even though no sign-in is waiting.
    EXPECT_TRUE(home.invoke("account_sign_in_cancel").ok);
}

}  // namespace
}  // namespace folio_harbor::account
