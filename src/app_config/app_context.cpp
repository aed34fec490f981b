#include "app_config/app_context.hpp"

#include <fmt/format.h>

#include "app_config/build_values.hpp"

namespace folio_harbor::run {

std::expected<config::AppContext, config::ConfigError> inner(const config::InterfaceTableData& interface) {
    auto version = config::SemanticVersion::parse(config::kAppIdentity.version);
    if (!version) return std::unexpected(config::ConfigError{version.error()});

    for (const config::CommandGrant& grant : config::command_grants()) {
        for (std::string_view pattern : grant.windows) {
            if (pattern.empty()) {
                return std::unexpected(
                    config::ConfigError{fmt::format("empty window pattern for {}", grant.command_key)});
            }
        }
    }

    auto updater = config::make_updater_settings(CORVANE_RELEASE_HOST, CORVANE_UPDATER_PUBKEY);
    if (!updater) return std::unexpected(config::ConfigError{updater.error()});

    config::InterfaceTable table(interface);
    if (table.find("/index.html") == nullptr) {
        return std::unexpected(config::ConfigError{"the interface table has no /index.html"});
    }

    config::AppConfig app_config;
    app_config.updater = std::move(*updater);
    return config::AppContext{std::move(app_config), std::move(*version), std::move(table)};
}

}  // namespace folio_harbor::run
