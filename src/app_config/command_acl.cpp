#include "app_config/command_acl.hpp"

#include <fmt/format.h>

namespace folio_harbor::config {

namespace {

constexpr std::string_view kMainWindowOnly[] = {"main"};

constexpr CommandGrant kGrants[] = {
    {"plugin:dialog|open", "dialog", "allow-open", kMainWindowOnly, {}, ContentOrigin::local},
    {"plugin:dialog|save", "dialog", "allow-save", kMainWindowOnly, {}, ContentOrigin::local},
    {"plugin:event|listen", "core:event", "allow-listen", kMainWindowOnly, {}, ContentOrigin::local},
    {"plugin:event|unlisten", "core:event", "allow-unlisten", kMainWindowOnly, {}, ContentOrigin::local},
    {"plugin:window|is_fullscreen", "core:window", "allow-is-fullscreen", kMainWindowOnly, {}, ContentOrigin::local},
    {"plugin:window|start_dragging", "core:window", "allow-start-dragging", kMainWindowOnly, {}, ContentOrigin::local},
};

bool any_matches(std::span<const std::string_view> patterns, std::string_view label) {
    for (std::string_view pattern : patterns) {
        if (label_matches(pattern, label)) return true;
    }
    return false;
}

}  // namespace

std::span<const CommandGrant> command_grants() { return kGrants; }

bool label_matches(std::string_view pattern, std::string_view label) {
    // Iterative wildcard match with single-star backtracking.
    std::size_t p = 0, l = 0;
    std::size_t star = std::string_view::npos, resume = 0;
    while (l < label.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == label[l])) {
            ++p;
            ++l;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = l;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            l = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

std::expected<void, std::string> check(const Caller& caller, std::string_view command_key,
                                       std::span<const CommandGrant> grants) {
    if (!command_key.starts_with(kShellCommandPrefix) || command_key == kChannelFetchCommand) return {};
    for (const CommandGrant& grant : grants) {
        if (grant.command_key != command_key || grant.origin != caller.origin) continue;
        if (any_matches(grant.windows, caller.window_label) || any_matches(grant.webviews, caller.webview_label)) {
            return {};
        }
    }
    return std::unexpected(fmt::format("Command {} not allowed by ACL", command_key));
}

std::expected<void, std::string> check(std::string_view window_label, std::string_view command_key) {
    return check(Caller{window_label, window_label, ContentOrigin::local}, command_key);
}

}  // namespace folio_harbor::config
