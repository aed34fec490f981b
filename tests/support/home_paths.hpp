#pragma once

// The application's folders under a scratch home for in-process tests, as the corvane-invoke
// harness sets them for the tool. Header-only, so the support library links no area above json.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform_paths.hpp"

namespace folio_harbor::test_support {

// HOME and the XDG data, configuration and cache folders under `home`; nothing else is set.
inline platform::PlatformPaths home_paths(const std::filesystem::path& home) {
    return platform::PlatformPaths(
        platform::PlatformPaths::Sources{[home](std::string_view name) -> std::optional<std::string> {
                                             if (name == "HOME") return home.string();
                                             if (name == "XDG_DATA_HOME") return (home / "data").string();
                                             if (name == "XDG_CONFIG_HOME") return (home / "config").string();
                                             if (name == "XDG_CACHE_HOME") return (home / "cache").string();
                                             return std::nullopt;
                                         },
                                         {}});
}

}  // namespace folio_harbor::test_support
