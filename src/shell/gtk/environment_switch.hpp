#pragma once

// The shell's switches from the environment (CORVANE_WEB_CONSOLE, CORVANE_WEB_INSPECTOR,
// FOLIOHARBOR_SKIP_SPLASH): on only when set to exactly "1".

#include <cstdlib>
#include <string_view>

namespace folio_harbor::shell::gtk {

inline bool environment_switch_on(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::string_view(value) == "1";
}

}  // namespace folio_harbor::shell::gtk
