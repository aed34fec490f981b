#pragma once

// The windows the shell opens at start, as data. Sizes and positions are logical pixels.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace folio_harbor::config {

struct LogicalSize {
    double width;
    double height;
};

struct LogicalPosition {
    double x;
    double y;
};

struct Rgba {
    std::uint8_t red, green, blue, alpha;
};

// "Overlay" draws the page under a transparent title bar with the window buttons inset. GTK
// has no such form: the shell shows a normally decorated window and tells the page to use no
// inset for window buttons.
enum class TitleBarStyle { visible, transparent, overlay };

struct WindowConfig {
    std::string_view label;
    bool create;           // opened by the shell at start
    std::string_view url;  // page in the embedded interface table
    std::string_view title;
    LogicalSize size;
    std::optional<LogicalSize> min_size;
    std::optional<LogicalSize> max_size;
    std::optional<LogicalPosition> position;  // none: the system places the window
    bool center;
    bool resizable;
    bool maximizable;
    bool minimizable;
    bool closable;
    bool visible;
    bool focus;
    bool focusable;
    bool fullscreen;
    bool maximized;
    bool decorations;
    TitleBarStyle title_bar_style;
    bool hidden_title;
    std::optional<LogicalPosition> traffic_light_position;  // window buttons
    bool transparent;
    std::optional<Rgba> background_color;  // none: the system's
    bool shadow;
    bool always_on_top;
    bool skip_taskbar;
    bool drag_drop_enabled;  // file drops taken over by the shell instead of the page
    bool allow_link_preview;
};

inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr std::string_view kSplashWindowLabel = "splash";

// Two rows in opening order: "main" (also the description "main" is re-created from), "splash".
std::span<const WindowConfig> window_table();

// The row with that label, or nullptr.
const WindowConfig* find_window(std::string_view label);

}  // namespace folio_harbor::config
