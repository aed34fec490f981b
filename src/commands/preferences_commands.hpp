#pragma once

// The settings commands. All are answered at once, on the main thread, one at a time, so two
// saves of the settings file never overlap.
//
//   get_preferences            {}                       -> PreferencesPayload
//   set_preferences            {preferences: document}  -> the stored document | error text
//   reset_preferences          {}                       -> the stored document | error text
//   get_onboarding_state       {}                       -> OnboardingStatePayload
//   mark_onboarding_completed  {}                       -> OnboardingStatePayload | error text
//
// The analysis cache's commands are tasks: the cache may wait 5 s for another connection's
// write lock, which the main thread must not.
//
//   prune_analysis_cache       {limitMb?}               -> EvictionReport | error text
//   analysis_cache_size        {}                       -> bytes | error text
//   clear_analysis_cache       {}                       -> analyses removed | error text

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::span<const CommandRow> preferences_command_rows();

}  // namespace folio_harbor::commands
