#pragma once

// The ground colours the windows show before their pages paint, so that no frame of either
// window is lighter than the page that follows: the interface's ground (--bg of
// ui/src/app/app.css) and the launch card's (#splash-card of ui/splash.html). A test reads
// both files and holds these to them.

#include <cstdint>

namespace folio_harbor::shell::gtk {

struct Ground {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

inline constexpr Ground kInterfaceGround{0x17, 0x18, 0x1b};
inline constexpr Ground kLaunchCardGround{0x14, 0x14, 0x16};

}  // namespace folio_harbor::shell::gtk
