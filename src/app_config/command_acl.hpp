#pragma once

// Which of the shell's own commands ("plugin:<module>|<command>") each window may call.
// The application's own commands are not subject to this check.

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace folio_harbor::config {

enum class ContentOrigin { local, remote };

struct CommandGrant {
    std::string_view command_key;                // e.g. "plugin:dialog|open"
    std::string_view manifest;                   // the permission manifest that allows it, e.g. "dialog"
    std::string_view permission;                 // e.g. "allow-open"
    std::span<const std::string_view> windows;   // window label patterns ("*" and "?" wildcards)
    std::span<const std::string_view> webviews;  // web-view label patterns
    ContentOrigin origin;                        // calls must come from this kind of content
};

struct Caller {
    std::string_view window_label;
    std::string_view webview_label;
    ContentOrigin origin = ContentOrigin::local;
};

// The prefix of the shell's own command keys.
inline constexpr std::string_view kShellCommandPrefix = "plugin:";
// The shell command that hands channel data to the page; exempt like the application's commands.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__channel__|fetch";

// The six grants, all to the window "main", from local content only.
std::span<const CommandGrant> command_grants();

// Whether a label matches a pattern in which "*" stands for any run of characters and "?" for one.
bool label_matches(std::string_view pattern, std::string_view label);

// Ok when the call may run; otherwise the reply text "Command <key> not allowed by ACL".
std::expected<void, std::string> check(const Caller& caller, std::string_view command_key,
                                       std::span<const CommandGrant> grants = command_grants());

// A call from the window's own web view (same label) showing local content.
std::expected<void, std::string> check(std::string_view window_label, std::string_view command_key);

}  // namespace folio_harbor::config
