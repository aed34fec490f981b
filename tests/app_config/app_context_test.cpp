/*
 * Checks the application's version, its window table, its updater settings and the refusal of an
 * interface table that has no index page. Some tests pass interface data to run::inner and read
 * the context or the error it returns; the others call the version parser, the window table or
 * make_updater_settings directly. The helpers base64 and minisign_pubkey_text build updater keys
 * for the last group, both the accepted one and several that must be refused.
 */
#include "app_config/app_context.hpp"

#include <gtest/gtest.h>

#include <vector>

#include <fmt/format.h>

#include "app_config/test_nonces.hpp"

namespace folio_harbor::config {
namespace {

TEST(AppVersion, ReadsAndOrdersAsSemanticVersionZeroNineThree) {
    auto context = run::inner(testing::fixture_interface_data());
    ASSERT_TRUE(context.has_value()) << context.error().message;
    EXPECT_EQ(context->version.to_string(), "0.9.3");
    EXPECT_EQ(context->version.major, 0u);
    EXPECT_EQ(context->version.minor, 9u);
    EXPECT_EQ(context->version.patch, 3u);
    EXPECT_TRUE(context->version.pre_release.empty());
    EXPECT_TRUE(context->version.build.empty());

    struct Case {
        std::string_view other;
        std::strong_ordering ours_vs_other;
    };
    // Parts compare as numbers, so 0.9.10 is above 0.9.3 although it sorts below it as text. A
    // pre-release ranks under its own release, which puts 0.9.3-beta.1 below 0.9.3, but
    // 0.9.4-alpha is still higher because the patch number decides first. Build text does not
    // count: 0.9.3+build.7 compares equal.
    for (const Case& c :
         {Case{"0.9.2", std::strong_ordering::greater}, Case{"0.9.10", std::strong_ordering::less},
          Case{"0.10.0", std::strong_ordering::less}, Case{"1.0.0", std::strong_ordering::less},
          Case{"0.9.3-beta.1", std::strong_ordering::greater}, Case{"0.9.3+build.7", std::strong_ordering::equal},
          Case{"0.9.4-alpha", std::strong_ordering::less}}) {
        SCOPED_TRACE(c.other);
        auto other = SemanticVersion::parse(c.other);
        ASSERT_TRUE(other.has_value()) << other.error();
        EXPECT_EQ(context->version <=> *other, c.ours_vs_other);
    }
}

TEST(AppVersion, PreReleasesOrderByTheirIdentifiersAndBadTextIsRefused) {
    // Keep this list sorted, since the loop compares neighbours only. It covers a shorter
    // identifier list before a longer one (alpha, alpha.1), a number before a word (alpha.1,
    // alpha.beta) and numeric order inside identifiers (beta.2, beta.11).
    const std::vector<std::string_view> ascending = {"1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                                                     "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1",       "1.0.0"};
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        SCOPED_TRACE(fmt::format("{} < {}", ascending[i], ascending[i + 1]));
        EXPECT_LT(*SemanticVersion::parse(ascending[i]), *SemanticVersion::parse(ascending[i + 1]));
    }
    // The less obvious refusals are leading zeros, both in a version part (00) and in a numeric
    // pre-release identifier (01), and 18446744073709551616, which is 2 to the power 64 and so one
    // more than 64 unsigned bits can hold.
    for (std::string_view bad : {"", "0.9", "0.9.3.1", "v0.9.3", "00.9.3", "0.9.-3", "0.9.3-", "0.9.3-01", "0.9.3+",
                                 "0.9.3-be ta", "18446744073709551616.0.0"}) {
        SCOPED_TRACE(bad);
        auto parsed = SemanticVersion::parse(bad);
        ASSERT_FALSE(parsed.has_value());
        // rfind with position 0 can match only at the start, so this is a prefix test; whatever
        // follows the quoted input in the message is left open.
        EXPECT_EQ(parsed.error().rfind(fmt::format("invalid version `{}`", bad), 0), 0u) << parsed.error();
    }
}

TEST(AppContext, RefusesAnInterfaceWithoutIndex) {
    const InterfaceTableData& fixture = testing::fixture_interface_data();
    std::vector<InterfaceFile> files;
    for (const InterfaceFile& file : fixture.files) {
        if (file.path != "/index.html") files.push_back(file);
    }
    auto context = run::inner(InterfaceTableData{files, fixture.script_digests});
    ASSERT_FALSE(context.has_value());
    EXPECT_EQ(context.error().message, "the interface table has no /index.html");
}

TEST(WindowTable, OpensMainHiddenThenTheSplashCardWithTheirPages) {
    const auto windows = window_table();
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].label, "main");
    EXPECT_EQ(windows[0].url, "index.html");
    EXPECT_EQ(windows[0].title, "Corvane \xE2\x80\x94 Professional Photo Album Design");
    EXPECT_FALSE(windows[0].visible);
    EXPECT_EQ(windows[1].label, "splash");
    EXPECT_EQ(windows[1].url, "splash.html");
    EXPECT_TRUE(windows[1].visible);
    // Comparing addresses shows that find_window returns the entry of the shared table and not a
    // copy. The next line shows that labels are case-sensitive.
    EXPECT_EQ(find_window("splash"), &windows[1]);
    EXPECT_EQ(find_window("Splash"), nullptr);
    // Both pages exist in the table the shell serves.
    const InterfaceTable table(testing::fixture_interface_data());
    for (const WindowConfig& window : windows) EXPECT_NE(table.find("/" + std::string(window.url)), nullptr);
}

// Packs three bytes into 24 bits and emits them as four 6-bit indexes, with = in place of the
// characters that have no input byte. For "Ed" the bytes 0x45 0x64 give the indexes 17, 22 and 16,
// so the result is RWQ=.
std::string base64(std::string_view bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to unsigned char matters for bytes from 0x80 up: as a negative char they would
        // be sign-extended and spill over the other bits.
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
    }
    return out;
}

// The Base64 text of a minisign public-key file: a comment line, then "Ed" + key id + key.
std::string minisign_pubkey_text(std::string_view comment, std::size_t key_bytes, std::string_view algorithm = "Ed") {
    // The filler bytes are arbitrary but repeatable. With key_bytes at 40 the inner key is 42
    // bytes long, which is 56 characters in Base64.
    std::string key(algorithm);
    for (std::size_t i = 0; i < key_bytes; ++i) key += static_cast<char>(i * 37 + 11);
    return base64(fmt::format("{}\n{}\n", comment, base64(key)));
}

TEST(UpdaterSettings, TakesTheReleaseHostAndAKeyOfTheMinisignForm) {
    const std::string good_key = minisign_pubkey_text("untrusted comment: minisign public key 0123456789ABCDEF", 40);
    // The comment has 55 characters and the inner key 56; with two newlines that makes 113 bytes,
    // or 38 groups of three, the last one padded, hence 38 * 4 = 152 characters.
    ASSERT_EQ(good_key.size(), 152u);
    auto settings = make_updater_settings("releases.example.com", good_key);
    ASSERT_TRUE(settings.has_value()) << settings.error();
    EXPECT_EQ(settings->endpoints, std::vector<std::string>{"https://releases.example.com/beta/latest.json"});
    EXPECT_EQ(settings->to_json(), fmt::format("{{\"endpoints\":[\"https://releases.example.com/beta/latest.json\"],"
                                               "\"pubkey\":\"{}\",\"windows\":{{\"installMode\":\"passive\"}}}}",
                                               good_key));
    EXPECT_TRUE(make_updater_settings("releases.example.com", "").has_value()) << "a build without a key";

    struct Case {
        const char* what;
        std::string host, key;
    };
    // The host cases leave the key empty, which was accepted just above, so only the host can
    // cause the refusal. The '*' key and the "ED" key both keep the accepted length of 152, so a
    // length check alone would let them through.
    const std::vector<Case> refused = {
        {"host with a path", "example.com/evil", ""},
        {"host with a port", "example.com:8443", ""},
        {"empty host", "", ""},
        {"key too short", "example.com", good_key.substr(0, 148)},
        {"key not Base64", "example.com", std::string(152, '*')},
        {"no comment line", "example.com",
         minisign_pubkey_text("trusted comment: minisign public key 0123456789ABCD", 40)},
        {"not an Ed25519 key", "example.com",
         minisign_pubkey_text("untrusted comment: minisign public key 0123456789ABCDEF", 40, "ED")},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(make_updater_settings(c.host, c.key).has_value());
    }
}

TEST(UpdaterSettings, TheValuesOfThisBuildAreWellFormed) {
    auto context = run::inner(testing::fixture_interface_data());
    ASSERT_TRUE(context.has_value()) << context.error().message;
    ASSERT_EQ(context->config.updater.endpoints.size(), 1u);
    // Only the start and the end of the address are checked, so the test does not depend on which
    // release host the build was given.
    EXPECT_TRUE(context->config.updater.endpoints[0].starts_with("https://"));
    EXPECT_TRUE(context->config.updater.endpoints[0].ends_with("/beta/latest.json"));
    EXPECT_EQ(context->config.updater.windows_install_mode, "passive");
}

}  // namespace
}  // namespace folio_harbor::config
