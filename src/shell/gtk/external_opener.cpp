/*
 * Passes an address through the navigation policy, then a byte check, and only then starts the
 * program.
 */
#include "shell/gtk/external_opener.hpp"

#include "platform/process/spawn.hpp"
#include "shell/gtk/navigation_policy.hpp"

namespace folio_harbor::shell::gtk {

bool open_externally(std::string_view uri) {
    if (classify_navigation(uri, Initiator::UserGesture) != NavigationVerdict::OpenExternally) return false;
    for (const char c : uri) {
        // The cast keeps bytes above 0x7f, negative where char is signed, from counting as control
        // characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    return platform::process::spawn_and_reap("xdg-open", {uri}).has_value();
}

}  // namespace folio_harbor::shell::gtk
