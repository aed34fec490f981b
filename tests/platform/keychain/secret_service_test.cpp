// The keychain against a real Secret Service (a private gnome-keyring, see with_keyring.sh), and
// without one (a bus address that leads nowhere).

#include "platform/keychain/secret_service_keychain.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <glib.h>
#include <gtest/gtest.h>

#include "account/store.hpp"
#include "commands/service_errors.hpp"
#include "platform/keychain/shared_keychain.hpp"

namespace folio_harbor::platform::keychain {
namespace {

using namespace std::chrono_literals;

// Items stored and read with the desktop's own tool, so the attributes are the ones it sees.
void tool_store(const std::string& account, const std::string& bytes) {
    // The account goes between single quotes in a shell command, so it must contain no single
    // quote itself.
    const std::string command =
        "timeout 10 secret-tool store --label=seeded service com.corvane.mac account '" + account + "'";
    FILE* pipe = ::popen(command.c_str(), "w");
    ASSERT_NE(pipe, nullptr);
    // The secret travels through the tool's standard input with an explicit length, so bytes such
    // as NUL arrive unchanged and never meet the shell.
    std::fwrite(bytes.data(), 1, bytes.size(), pipe);
    // pclose waits for the command and returns its status; a tool that fails, or that timeout
    // kills after 10 seconds, gives a nonzero value. The item is therefore stored before the
    // caller goes on.
    ASSERT_EQ(::pclose(pipe), 0);
}

// Returns what the tool printed on standard output. The exit status is dropped, so a missing item
// and a failed command both come back as whatever was printed, usually an empty string.
std::string tool_run(const std::string& arguments) {
    const std::string command = "timeout 10 secret-tool " + arguments + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// Counts the lines that begin with a bracket, one heading per listed item. The loop finds those
// after a newline, and the last line adds one when the text itself opens with a bracket:
// "[/1]\nlabel = x\n[/2]\n" gives 1 + 1 = 2.
int tool_items(const std::string& account) {
    const std::string listed = tool_run("search --all service com.corvane.mac account '" + account + "'");
    int count = 0;
    for (size_t at = listed.find("\n["); at != std::string::npos; at = listed.find("\n[", at + 1)) ++count;
    return count + (listed.rfind("[", 0) == 0 ? 1 : 0);
}

TEST(SecretService, StoresReplacesReadsAndDeletesItems) {
    SecretServiceKeychain keychain(10s);
    // A missing item is a successful read holding nullopt, not an error, and removing it succeeds
    // too.
    EXPECT_EQ(keychain.get("gallery-pin-none").value(), std::nullopt);
    EXPECT_TRUE(keychain.remove("gallery-pin-none").has_value());

    ASSERT_TRUE(keychain.set("gallery-pin-a1", "2468").has_value());
    ASSERT_TRUE(keychain.set("gallery-pin-a1", "1357").has_value());
    EXPECT_EQ(keychain.get("gallery-pin-a1").value(), std::optional<std::string>("1357"));
    EXPECT_EQ(tool_run("lookup service com.corvane.mac account gallery-pin-a1"), "1357");
    // One item after two sets shows that the second replaced the first instead of adding a twin
    // with the same attributes.
    EXPECT_EQ(tool_items("gallery-pin-a1"), 1);

    ASSERT_TRUE(keychain.set("empty-value", "").has_value());
    // A stored empty string must stay distinct from nullopt, which means there is no item.
    EXPECT_EQ(keychain.get("empty-value").value(), std::optional<std::string>(""));

    ASSERT_TRUE(keychain.remove("gallery-pin-a1").has_value());
    EXPECT_EQ(keychain.get("gallery-pin-a1").value(), std::nullopt);
    EXPECT_EQ(tool_items("gallery-pin-a1"), 0);
}

TEST(SecretService, ReadsItemsOtherToolsStoredAndRefusesDataThatIsNotUtf8) {
    SecretServiceKeychain keychain(10s);
    tool_store("seeded-text", "caf\xc3\xa9 token");
    EXPECT_EQ(keychain.get("seeded-text").value(), std::optional<std::string>("caf\xc3\xa9 token"));

    // The length of 4 keeps the NUL and the z after it, which a plain C string would cut off. The
    // byte 0xff cannot occur in UTF-8, so the read has to refuse the value.
    tool_store("seeded-binary", std::string("\xff\xfe\x00z", 4));
    SharedKeychain shared(std::make_unique<SecretServiceKeychain>(10s));
    // The second round shows that the refusal was not cached as a value or as an absence: the read
    // fails the same way again and the key stays unknown.
    for (int i = 0; i < 2; ++i) {
        auto read = shared.get("seeded-binary");
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().message(), "keychain error: stored token is not UTF-8");
        EXPECT_EQ(shared.known("seeded-binary"), std::nullopt);
    }
}

TEST(SecretService, TheAccountSessionRoundTripsThroughTheProcessKeychain) {
    auto keychain = shared_keychain();
    const std::string token(52, 'a');
    ASSERT_TRUE(account::store::set_session(*keychain, token).has_value());
    ASSERT_TRUE(account::store::set_account_id(*keychain, "acct_17").has_value());
    // This getter takes no keychain, so it finds the token only if it reads through the same
    // process-wide keychain that was written above.
    EXPECT_EQ(account::session_token().value(), token);
    EXPECT_EQ(account::account_id(), std::optional<std::string>("acct_17"));
    EXPECT_EQ(tool_run("lookup service com.corvane.mac account account-session"), token);

    account::store::clear(*keychain);
    EXPECT_EQ(account::session_token(), std::nullopt);
    EXPECT_EQ(account::account_id(), std::nullopt);
    EXPECT_EQ(tool_items("account-session") + tool_items("account-id"), 0);
}

// Run with DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent: every call fails with a keychain
// error, quickly, and nothing is written anywhere instead.
TEST(NoSecretService, EveryCallFailsWithAKeychainErrorAndWritesNoFile) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || std::string(bus) != "unix:path=/nonexistent") GTEST_SKIP() << "needs the dead bus";
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    SecretServiceKeychain keychain(10s);
    // One clock covers the three calls together. The 9 second bound is below the 10 second limit
    // of a single call, so none of them may have waited its limit out.
    const auto started = std::chrono::steady_clock::now();
    auto read = keychain.get("account-session");
    auto written = keychain.set("gallery-pin-a1", "2468");
    auto removed = keychain.remove("gallery-pin-a1");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 9s);
    ASSERT_FALSE(read.has_value());
    ASSERT_FALSE(written.has_value());
    ASSERT_FALSE(removed.has_value());
    for (const auto& error : {read.error(), written.error(), removed.error()}) {
        EXPECT_EQ(error.kind(), PlatformError::Kind::Keychain);
        EXPECT_EQ(error.message().rfind("keychain error: ", 0), 0u) << error.message();
        // The value being stored must not turn up in an error text, which may end in a log.
        EXPECT_EQ(error.message().find("2468"), std::string::npos);
    }
    // HOME has to be an empty folder when the test starts; a fallback file written there would
    // show up here.
    EXPECT_TRUE(std::filesystem::is_empty(home));
    EXPECT_EQ(folio_harbor::commands::reply_text(account::store::set_session(keychain, std::string(52, 'b')).error())
                  .rfind("account.keychain: keychain error: ", 0),
              0u);
}

// Without a bus the first call finds out once: the calls after it, through any keychain of the
// process, fail with the same error without trying again, so nothing is printed for them.
TEST(NoSecretService, TheMissingBusIsLookedForOnceAndNothingIsPrinted) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (bus == nullptr || std::string(bus) != "unix:path=/nonexistent") GTEST_SKIP() << "needs the dead bus";
    // Static, because the log writer must be a plain function pointer: a lambda converts to one
    // only without captures, and it can use a static without capturing it.
    static int printed = 0;
    // GLib accepts a log writer only once per process, so no other test in this binary can install
    // its own.
    g_log_set_writer_func(
        [](GLogLevelFlags, const GLogField*, gsize, gpointer) {
            ++printed;
            return G_LOG_WRITER_HANDLED;
        },
        nullptr, nullptr);
    SecretServiceKeychain first(10s);
    const auto failed = first.get("account-session");
    ASSERT_FALSE(failed.has_value());
    SharedKeychain shared(std::make_unique<SecretServiceKeychain>(10s));
    for (int i = 0; i < 3; ++i) {
        const auto again = shared.get("account-session");
        ASSERT_FALSE(again.has_value());
        // The same text must come back through a second keychain object, which shows that the
        // finding belongs to the process and not to one instance.
        EXPECT_EQ(again.error().message(), failed.error().message());
        EXPECT_EQ(shared.set("gallery-pin-a1", "2468").error().message(), failed.error().message());
        EXPECT_EQ(first.remove("gallery-pin-a1").error().message(), failed.error().message());
    }
    EXPECT_EQ(printed, 0);
}

}  // namespace
}  // namespace folio_harbor::platform::keychain
