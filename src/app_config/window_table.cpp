#include "app_config/window_table.hpp"

namespace folio_harbor::config {

namespace {

// Every property not listed has the same value in both rows: not always at the bottom, not on
// all workspaces, content not protected from capture, not incognito, no zoom hot keys, scripts
// and form autofill enabled, no parent window, no user agent override, no proxy, no data
// directory of its own, no window effects, and the theme follows the system appearance.
constexpr WindowConfig kWindows[] = {
    {
        .label = kMainWindowLabel,
        .create = true,
        .url = "index.html",
        .title = "Corvane \u2014 Professional Photo Album Design",
        .size = {1440, 900},
        .min_size = LogicalSize{1024, 680},
        .max_size = std::nullopt,
        .position = std::nullopt,
        .center = false,
        .resizable = true,
        .maximizable = true,
        .minimizable = true,
        .closable = true,
        .visible = false,
        .focus = true,
        .focusable = true,
        .fullscreen = false,
        .maximized = false,
        .decorations = true,
        .title_bar_style = TitleBarStyle::overlay,
        .hidden_title = true,
        .traffic_light_position = LogicalPosition{14, 24},
        .transparent = false,
        .background_color = std::nullopt,
        .shadow = true,
        .always_on_top = false,
        .skip_taskbar = false,
        .drag_drop_enabled = false,
        .allow_link_preview = true,
    },
    {
        .label = kSplashWindowLabel,
        .create = true,
        .url = "splash.html",
        .title = "Corvane",
        .size = {560, 380},
        .min_size = std::nullopt,
        .max_size = std::nullopt,
        .position = std::nullopt,
        .center = true,
        .resizable = false,
        .maximizable = false,
        .minimizable = false,
        .closable = true,
        .visible = true,
        .focus = true,
        .focusable = true,
        .fullscreen = false,
        .maximized = false,
        .decorations = false,
        .title_bar_style = TitleBarStyle::visible,
        .hidden_title = false,
        .traffic_light_position = std::nullopt,
        .transparent = true,
        .background_color = Rgba{0, 0, 0, 0},
        .shadow = false,
        .always_on_top = true,
        .skip_taskbar = true,
        .drag_drop_enabled = false,
        .allow_link_preview = true,
    },
};

}  // namespace

std::span<const WindowConfig> window_table() { return kWindows; }

const WindowConfig* find_window(std::string_view label) {
    for (const WindowConfig& window : kWindows) {
        if (window.label == label) return &window;
    }
    return nullptr;
}

}  // namespace folio_harbor::config
