#include "commands/preferences_commands.hpp"

#include <array>
#include <chrono>
#include <string>

#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "platform/platform_paths.hpp"
#include "platform/rfc3339.hpp"
#include "preferences/application_store.hpp"
#include "preferences/settings_commands.hpp"

namespace folio_harbor::commands {
namespace {

namespace settings = preferences::commands;

constexpr std::array kRows = std::to_array<CommandRow>({
    {"get_preferences", CommandMode::AtOnce, wrap_get_preferences},
    {"set_preferences", CommandMode::AtOnce, wrap_set_preferences},
    {"reset_preferences", CommandMode::AtOnce, wrap_reset_preferences},
    {"get_onboarding_state", CommandMode::AtOnce, wrap_get_onboarding_state},
    {"mark_onboarding_completed", CommandMode::AtOnce, wrap_mark_onboarding_completed},
});

preferences::PreferencesStore current_store() {
    return preferences::application_preferences_store(platform::PlatformPaths::from_environment());
}

std::string now_text() { return platform::format_rfc3339_utc(std::chrono::system_clock::now()); }

}  // namespace

void wrap_get_preferences(Invoke& invoke) {
    invoke.reply.ok(json::to_value(settings::get_preferences(current_store())));
}

void wrap_set_preferences(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, document, args.required<preferences::Preferences>("preferences"));
    reply(invoke, settings::set_preferences(current_store(), document, now_text()));
}

void wrap_reset_preferences(Invoke& invoke) { reply(invoke, settings::reset_preferences(current_store(), now_text())); }

void wrap_get_onboarding_state(Invoke& invoke) {
    invoke.reply.ok(json::to_value(settings::get_onboarding_state(current_store())));
}

void wrap_mark_onboarding_completed(Invoke& invoke) {
    reply(invoke, settings::mark_onboarding_completed(current_store(), now_text()));
}

std::span<const CommandRow> preferences_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
