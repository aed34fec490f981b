/*
 * Answers the settings commands and the analysis cache commands by passing them on to the
 * preferences module and the vision cache. A wrapper reads what it needs from the Invoke, builds
 * the store or opens the cache for that one call, and sends the result or an error text as the
 * reply. Nothing is kept here between calls, so the settings file and the cache hold all the
 * state. The table at the end ties command names to wrappers and says which ones run as tasks.
 */
#include "commands/preferences_commands.hpp"

#include <array>
#include <chrono>
#include <string>

#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "image_engine/vision/analysis_cache.hpp"
#include "platform/platform_paths.hpp"
#include "platform/rfc3339.hpp"
#include "preferences/application_store.hpp"
#include "preferences/settings_commands.hpp"

namespace folio_harbor::commands {
namespace {

namespace settings = preferences::commands;

// Built anew for each use from the paths the environment gives at that moment, so no wrapper works
// on a store left over from an earlier command.
preferences::PreferencesStore current_store() {
    return preferences::application_preferences_store(platform::PlatformPaths::from_environment());
}

std::string now_text() { return platform::format_rfc3339_utc(std::chrono::system_clock::now()); }

namespace vision = image_engine::vision;

// Opens the default cache, or answers with the error's display text.
std::optional<vision::AnalysisCache> open_cache(Invoke& invoke) {
    auto cache = vision::AnalysisCache::open_default();
    if (!cache) {
        // The reply is sent here, so a caller that gets nullopt must return without answering
        // again.
        reply_error(invoke, CommandError(cache.error().display()));
        return std::nullopt;
    }
    return std::move(*cache);
}

void wrap_get_preferences(Invoke& invoke) {
    // Reading has no error branch: the payload goes straight out as a success, unlike the saving
    // commands, whose result may carry an error.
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

void wrap_prune_analysis_cache(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, limit, args.optional<std::uint32_t>("limitMb"));
    // The test is for presence, not for a value above zero: {limitMb: 0} prunes with a limit of 0,
    // while {} loads the settings and takes their limit.
    const std::uint32_t limit_mb =
        limit ? *limit : current_store().load().preferences.performance.analysis_cache_limit_mb;
    auto cache = open_cache(invoke);
    if (!cache) return;
    auto report = cache->enforce_limit(limit_mb);
    if (!report) return reply_error(invoke, CommandError(report.error().display()));
    invoke.reply.ok(json::to_value(*report));
}

void wrap_analysis_cache_size(Invoke& invoke) {
    auto cache = open_cache(invoke);
    if (!cache) return;
    auto stats = cache->stats();
    if (!stats) return reply_error(invoke, CommandError(stats.error().display()));
    invoke.reply.ok(json::Value(stats->bytes));
}

void wrap_clear_analysis_cache(Invoke& invoke) {
    auto cache = open_cache(invoke);
    if (!cache) return;
    auto removed = cache->clear();
    if (!removed) return reply_error(invoke, CommandError(removed.error().display()));
    invoke.reply.ok(json::Value(*removed));
}

constexpr std::array kRows = std::to_array<CommandRow>({
    {"get_preferences", CommandMode::AtOnce, wrap_get_preferences},
    {"set_preferences", CommandMode::AtOnce, wrap_set_preferences},
    {"reset_preferences", CommandMode::AtOnce, wrap_reset_preferences},
    {"get_onboarding_state", CommandMode::AtOnce, wrap_get_onboarding_state},
    {"mark_onboarding_completed", CommandMode::AtOnce, wrap_mark_onboarding_completed},
    {"prune_analysis_cache", CommandMode::Task, wrap_prune_analysis_cache},
    {"analysis_cache_size", CommandMode::Task, wrap_analysis_cache_size},
    {"clear_analysis_cache", CommandMode::Task, wrap_clear_analysis_cache},
});

}  // namespace

// The span views the constant table above, which lives as long as the program, so a caller may
// keep it.
std::span<const CommandRow> preferences_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
