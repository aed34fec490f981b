#pragma once

// What the web views may load. Only the application's own origin is ever shown; a link the user
// follows to the web or to mail goes to the system's browser or mail program instead.

#include <string>
#include <string_view>

namespace folio_harbor::shell::gtk {

inline constexpr std::string_view kAppScheme = "corvane";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "corvane://localhost";
inline constexpr std::string_view kAssetScheme = "album-asset";

// True when `uri` is an address on the application's origin: scheme "corvane" (any case),
// host exactly "localhost", no user information and no port, followed by the end, "/", "?" or
// "#".
bool is_app_origin(std::string_view uri);

enum class NavigationVerdict {
    Allow,           // load it in the view
    OpenExternally,  // refuse, and hand it to the desktop's default handler
    Refuse,          // refuse silently
};

enum class Initiator { UserGesture, Other };

// The fate of a navigation of one of our views. Empty documents ("about:blank",
// "about:srcdoc") stay allowed so that frames the interface makes for itself work; they carry
// no origin of their own that could invoke.
NavigationVerdict classify_navigation(std::string_view uri, Initiator initiator);

// The request path of an app-origin address ("corvane://localhost/a/b?x" → "/a/b?x");
// "/" when it has none.
std::string app_request_path(std::string_view uri);

}  // namespace folio_harbor::shell::gtk
