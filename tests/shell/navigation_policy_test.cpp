/*
 * Checks how the shell sorts addresses by plain string tables, with no web view involved. One
 * function decides whether an address belongs to the application, another what to do with a
 * navigation given who started it, and a third which path and query to serve.
 */
#include <gtest/gtest.h>

#include "shell/gtk/navigation_policy.hpp"

namespace folio_harbor::shell::gtk {
namespace {

// The scheme matches in any case, but the host must be exactly "localhost", ending at a slash, a
// question mark or the end of the text. A port, a user name or a longer host such as
// "localhost.evil.example" makes the address foreign.
TEST(NavigationPolicy, OnlyTheApplicationOriginCounts) {
    struct Case {
        const char* uri;
        bool app;
    };
    const Case cases[] = {
        {"corvane://localhost/index.html", true},
        {"corvane://localhost", true},
        {"CORVANE://localhost/", true},
        {"corvane://localhost?x=1", true},
        {"corvane://localhost.evil.example/", false},
        {"corvane://localhost:8080/", false},
        {"corvane://user@localhost/", false},
        {"corvane://other/", false},
        {"corvane:localhost/", false},
        {"http://localhost/", false},
        {"about:blank", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_app_origin(c.uri), c.app) << c.uri;
}

// The same https address opens in the browser after a user gesture and is refused without one. A
// gesture does not help file, javascript or data addresses. "about:blank" is allowed although it
// is not of the application's origin.
TEST(NavigationPolicy, ForeignAddressesAreRefusedOrHandedToTheBrowser) {
    struct Case {
        const char* uri;
        Initiator initiator;
        NavigationVerdict verdict;
    };
    const Case cases[] = {
        {"corvane://localhost/splash.html", Initiator::Other, NavigationVerdict::Allow},
        {"about:blank", Initiator::Other, NavigationVerdict::Allow},
        {"https://example.com/help", Initiator::UserGesture, NavigationVerdict::OpenExternally},
        {"mailto:support@example.com", Initiator::UserGesture, NavigationVerdict::OpenExternally},
        {"https://example.com/help", Initiator::Other, NavigationVerdict::Refuse},
        {"file:///etc/passwd", Initiator::UserGesture, NavigationVerdict::Refuse},
        {"javascript:alert(1)", Initiator::UserGesture, NavigationVerdict::Refuse},
        {"data:text/html,<p>x</p>", Initiator::UserGesture, NavigationVerdict::Refuse},
        {"album-asset://localhost/thumb/1", Initiator::Other, NavigationVerdict::Refuse},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_navigation(c.uri, c.initiator), c.verdict) << c.uri;
}

// An address without a path gets "/", placed before any query, so "?x" becomes "/?x".
TEST(NavigationPolicy, RequestPathKeepsTheQuery) {
    EXPECT_EQ(app_request_path("corvane://localhost/assets/a.js?v=2"), "/assets/a.js?v=2");
    EXPECT_EQ(app_request_path("corvane://localhost"), "/");
    EXPECT_EQ(app_request_path("corvane://localhost?x"), "/?x");
}

}  // namespace
}  // namespace folio_harbor::shell::gtk
