/*
 * Checks that the ground colours built into the GTK shell equal those the page sources declare, by
 * searching the CSS and HTML as text and comparing lower-case hex strings.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include <fmt/format.h>

#include "shell/gtk/window_grounds.hpp"
#include "support/files.hpp"

namespace folio_harbor::shell::gtk {
namespace {

std::string read_source(std::string_view relative) {
    return test_support::read_text(test_support::source_path(relative));
}

std::string hex(Ground ground) { return fmt::format("#{:02x}{:02x}{:02x}", ground.red, ground.green, ground.blue); }

// The first colour a CSS rule matching `selector` gives `property`.
std::string declared(const std::string& css, const std::string& selector, const std::string& property) {
    // The part [^}]*? keeps the match inside one rule block. A colour must have six hex digits; a
    // short form such as #fff does not match.
    const std::regex rule(selector + R"(\s*\{[^}]*?)" + property + R"(\s*:\s*(#[0-9a-fA-F]{6}))");
    std::smatch match;
    if (!std::regex_search(css, match, rule)) return "(none)";
    std::string colour = match[1];
    // std::tolower needs a value in the range of unsigned char.
    for (char& c : colour) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return colour;
}

TEST(WindowGrounds, AreThePagesOwnGrounds) {
    EXPECT_EQ(declared(read_source("ui/src/app/app.css"), R"(:root)", "--bg"), hex(kInterfaceGround));
    EXPECT_EQ(declared(read_source("ui/splash.html"), R"(#splash-card)", "background"), hex(kLaunchCardGround));
}

}  // namespace
}  // namespace folio_harbor::shell::gtk
