#pragma once

// The application context the shell is built from: the fixed configuration, the parsed
// version, the embedded interface and the command grants. Built once at start, read-only
// afterwards, so any thread may read it without a lock.

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "app_config/app_identity.hpp"
#include "app_config/command_acl.hpp"
#include "app_config/content_security_policy.hpp"
#include "app_config/interface_table.hpp"
#include "app_config/semantic_version.hpp"
#include "app_config/updater_settings.hpp"
#include "app_config/window_table.hpp"

namespace folio_harbor::config {

struct ConfigError {
    std::string message;
};

struct AppConfig {
    AppIdentity identity = kAppIdentity;
    std::span<const WindowConfig> windows = window_table();
    std::string_view content_security_policy = kContentSecurityPolicy;
    std::string_view dev_address = kDevAddressText;
    std::string_view frontend_dist = kFrontendDist;
    UpdaterSettings updater;
    std::span<const CommandGrant> grants = command_grants();
};

struct AppContext {
    AppConfig config;
    SemanticVersion version;  // kAppIdentity.version, parsed
    InterfaceTable interface;

    // Whether a page's call of a shell command may run (the application's commands always may).
    std::expected<void, std::string> check_command(const Caller& caller, std::string_view command_key) const {
        return check(caller, command_key, config.grants);
    }
};

}  // namespace folio_harbor::config

namespace folio_harbor::run {

// Builds the application context over an interface table (normally
// config::embedded_interface_data()). Fails only when a build value is malformed.
std::expected<config::AppContext, config::ConfigError> inner(const config::InterfaceTableData& interface);

}  // namespace folio_harbor::run
