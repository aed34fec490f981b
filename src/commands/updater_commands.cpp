#include "commands/updater_commands.hpp"

#include <array>
#include <chrono>

#include "json/record.hpp"
#include "platform/platform_paths.hpp"
#include "updater/store.hpp"

#ifndef CORVANE_APP_VERSION
#define CORVANE_APP_VERSION "0.0.0"
#endif

namespace folio_harbor::commands {
namespace {

constexpr std::array kRows = std::to_array<CommandRow>({
    {"get_updater_settings", CommandMode::AtOnce, wrap_get_updater_settings},
});

}  // namespace

void wrap_get_updater_settings(Invoke& invoke) {
    const auto file = platform::PlatformPaths::from_environment().app_config_dir() / updater::kUpdaterFileName;
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    invoke.reply.ok(json::to_value(updater::status(file, CORVANE_APP_VERSION, now)));
}

std::span<const CommandRow> updater_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
