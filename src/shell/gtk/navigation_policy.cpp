/*
 * Sorts addresses into those a view may load, those handed to the desktop and those turned away,
 * and cuts request paths out of the application's own addresses. The origin test and the path both
 * rest on the same prefix length, so they agree on where the authority ends.
 */
#include "shell/gtk/navigation_policy.hpp"

#include "text/ascii_case.hpp"

namespace folio_harbor::shell::gtk {
namespace {

// Length of "corvane://localhost" when `uri` begins with the app origin and the authority ends
// there; 0 otherwise.
std::size_t app_origin_prefix(std::string_view uri) {
    const std::string_view scheme_part = "corvane://";
    if (!text::starts_with_ignoring_ascii_case(uri, scheme_part)) return 0;
    std::string_view rest = uri.substr(scheme_part.size());
    if (rest.substr(0, kAppHost.size()) != kAppHost) return 0;
    rest.remove_prefix(kAppHost.size());
    if (!rest.empty() && rest.front() != '/' && rest.front() != '?' && rest.front() != '#') return 0;
    return scheme_part.size() + kAppHost.size();
}

}  // namespace

bool is_app_origin(std::string_view uri) { return app_origin_prefix(uri) != 0; }

NavigationVerdict classify_navigation(std::string_view uri, Initiator initiator) {
    if (is_app_origin(uri)) return NavigationVerdict::Allow;
    if (uri == "about:blank" || uri == "about:srcdoc") return NavigationVerdict::Allow;
    const bool web_or_mail = text::starts_with_ignoring_ascii_case(uri, "https://") ||
                             text::starts_with_ignoring_ascii_case(uri, "http://") ||
                             text::starts_with_ignoring_ascii_case(uri, "mailto:");
    if (web_or_mail && initiator == Initiator::UserGesture) return NavigationVerdict::OpenExternally;
    return NavigationVerdict::Refuse;
}

std::string app_request_path(std::string_view uri) {
    const std::size_t prefix = app_origin_prefix(uri);
    std::string_view rest = uri.substr(prefix);
    if (rest.empty() || rest.front() != '/') return "/" + std::string(rest);
    return std::string(rest);
}

}  // namespace folio_harbor::shell::gtk
