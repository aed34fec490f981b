/*
 * Pins down what the sharing code hands to other programs: percent-encoded message addresses, a QR
 * code as an SVG path, the call to an address opener and the one-line text check. The case tables
 * fold a value and an error into one string, so a case lists either the expected output or the
 * reply text of the refusal. The opener test writes its own script to scratch space; the other
 * tests work on plain values.
 */
#include "gallery/share.hpp"

#include <cstdio>
#include <filesystem>

#include <gtest/gtest.h>

#include "commands/service_errors.hpp"

#include "gallery/commands.hpp"

using folio_harbor::commands::reply_text;

namespace folio_harbor::gallery {
namespace {

TEST(GalleryShare, EncodeKeepsOnlyTheUnreservedCharacters) {
    EXPECT_EQ(share::encode(", !\u00e9~-._aZ9/:%+&\n"), "%2C%20%21%C3%A9~-._aZ9%2F%3A%25%2B%26%0A");
    EXPECT_EQ(share::encode(""), "");
}

TEST(GalleryShare, ShareAddresses) {
    using share::ShareKind;
    struct Case {
        ShareKind kind;
        std::string message;
        std::optional<std::string> subject;
        std::string outcome;
    };
    const std::string gmail = "https://mail.google.com/mail/?view=cm&fs=1";
    // Email turns a lone \n into %0D%0A and leaves an existing pair single, while Gmail keeps %0A.
    // A blank subject is dropped, and WhatsApp leaves a good subject out but still refuses a bad
    // one.
    const Case cases[] = {
        {ShareKind::email, "a\nb", std::nullopt, "mailto:?body=a%0D%0Ab"},
        {ShareKind::email, "a\r\nb", std::string("   "), "mailto:?body=a%0D%0Ab"},
        {ShareKind::email, "a\rb", std::string("Hi"), "mailto:?subject=Hi&body=a%0Db"},
        {ShareKind::gmail, "a\nb", std::string("Hi"), gmail + "&su=Hi&body=a%0Ab"},
        {ShareKind::whatsapp, "  hello  ", std::string("ignored"), "https://wa.me/?text=hello"},
        {ShareKind::whatsapp, " \n\u3000 ", std::nullopt, "gallery.bad_request: message"},
        {ShareKind::whatsapp, "x", std::string("a\tb"), "gallery.bad_request: subject"},
        {ShareKind::email, "x", std::string(201, 's'), "gallery.bad_request: subject"},
        {ShareKind::email, std::string(4001, 'm'), std::nullopt, "gallery.bad_request: message"},
    };
    for (const auto& c : cases) {
        auto url = share::share_url(c.kind, c.message, c.subject);
        EXPECT_EQ(url ? *url : reply_text(url.error()), c.outcome) << c.message;
    }
    // Limits count characters, not bytes: these 4000 letters take 8000 bytes and still pass.
    std::string two_byte;
    for (int i = 0; i < 4000; ++i) two_byte += "\u00e9";
    EXPECT_TRUE(share::share_url(ShareKind::email, two_byte, std::string(200, 's')).has_value());
}

TEST(GalleryShare, QrPathsInModuleSquares) {
    auto small = share::qr_path("HELLO").value();
    EXPECT_EQ(small.size, 21);
    EXPECT_EQ(small.path.rfind("M0 0h1v1h-1zM1 0h1v1h-1z", 0), 0u);
    EXPECT_EQ(reply_text(share::qr_path(std::string(3000, 'x')).error()),
              "gallery.bad_request: too long for a QR code");
}

TEST(GalleryShare, OpenAddressWaitsForTheOpenersVerdict) {
    const std::string refusing = ::testing::TempDir() + "/refusing-opener.sh";
    {
        std::FILE* script = std::fopen(refusing.c_str(), "w");
        std::fputs("#!/bin/sh\nexit 1\n", script);
        // The script must be closed before it is run, or its text could still sit in the stdio
        // buffer.
        std::fclose(script);
    }
    std::filesystem::permissions(refusing, std::filesystem::perms::owner_all);
    const std::string address = "https://help.example.com/?token=SECRET";
    auto refused = share::open_address(address, {.program = refusing});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(reply_text(refused.error()).rfind("address.open_failed: ", 0), 0u);
    EXPECT_EQ(reply_text(refused.error()).find("SECRET"), std::string::npos);
    EXPECT_TRUE(share::open_address(address, {.program = "true"}).has_value());
}

TEST(GalleryShare, OneLineTexts) {
    struct Case {
        std::optional<std::string> text;
        std::string outcome;  // the text, "<none>", or the error
    };
    const Case cases[] = {
        {std::nullopt, "<none>"},
        {std::string("   "), "<none>"},
        {"  " + std::string(80, 'a') + " ", std::string(80, 'a')},
        {std::string(81, 'a'), "gallery.bad_request: studio"},
        {std::string("a\tb"), "gallery.bad_request: studio"},
        {std::string("a\u2028b"), "gallery.bad_request: studio"},
        {std::string("\u00e9").append(79, 'a'), std::string("\u00e9").append(79, 'a')},
    };
    for (const auto& c : cases) {
        auto line = commands::one_line(c.text, 80, "studio");
        EXPECT_EQ(line ? line->value_or("<none>") : reply_text(line.error()), c.outcome);
    }
}

}  // namespace
}  // namespace folio_harbor::gallery
