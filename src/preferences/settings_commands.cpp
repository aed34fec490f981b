/*
 * Turns each settings command into one call on the store and shapes the outcome as a reply. Values
 * reach the rest of the process along two paths: get_preferences publishes what it loaded, while
 * set and reset publish the document the store reports as written. The two onboarding commands
 * answer from the document without publishing. The json_record tables give the replies their keys.
 */
#include "preferences/settings_commands.hpp"

#include "preferences/published_values.hpp"

namespace folio_harbor::preferences::commands {

namespace {

void write_onboarding_state(json::Writer& writer, const OnboardingPreferences& state) {
    writer.begin_object();
    writer.write_key("completed");
    writer.write_bool(state.completed);
    // Without a time the key is absent, not null.
    if (state.completed_at_iso) {
        writer.write_key("completedAtIso");
        writer.write_string(*state.completed_at_iso);
    }
    writer.end_object();
}

std::expected<Preferences, PreferencesError> published_on_success(std::expected<Preferences, PreferencesError> stored) {
    // What goes out is the normalised copy that save returned, not the caller's argument, so the
    // process and the file agree. On an error the values published earlier stay in force.
    if (stored) publish_document_values(*stored);
    return stored;
}

}  // namespace

const json::Fields<PreferencesPayload>& json_record(json::Tag<PreferencesPayload>) {
    using P = PreferencesPayload;
    static const json::Fields<P> fields{
        "PreferencesPayload",
        json::field("preferences", &P::preferences),
        json::field("path", &P::path),
        json::field("created", &P::created),
        json::optional_field("warning", &P::warning).omit_when_none(),
    };
    return fields;
}

const json::Fields<OnboardingStatePayload>& json_record(json::Tag<OnboardingStatePayload>) {
    using O = OnboardingStatePayload;
    static const json::Fields<O> fields{
        "OnboardingStatePayload",
        json::field("state", &O::state).write_with(write_onboarding_state),
        json::field("firstLaunch", &O::first_launch),
        json::field("preferencesPath", &O::preferences_path),
    };
    return fields;
}

void publish_document_values(const Preferences& preferences) {
    LOW_DPI_WARNING.store(preferences.general.low_dpi_warning);
    publish_typesetting_language(preferences.general.language);
}

PreferencesPayload get_preferences(const PreferencesStore& store) {
    LoadedPreferences loaded = store.load();
    // Has to precede the return, which moves the document out of `loaded`. A damaged file
    // publishes as well: load then gives defaults with a warning, and those defaults replace the
    // earlier values.
    publish_document_values(loaded.preferences);
    return PreferencesPayload{
        .preferences = std::move(loaded.preferences),
        .path = store.path().string(),
        .created = loaded.created,
        .warning = std::move(loaded.warning),
    };
}

std::expected<Preferences, PreferencesError> set_preferences(const PreferencesStore& store,
                                                             const Preferences& preferences,
                                                             std::string_view time_text) {
    return published_on_success(store.save(preferences, time_text));
}

std::expected<Preferences, PreferencesError> reset_preferences(const PreferencesStore& store,
                                                               std::string_view time_text) {
    return published_on_success(store.reset(time_text));
}

OnboardingStatePayload get_onboarding_state(const PreferencesStore& store) {
    const LoadedPreferences loaded = store.load();
    // A file alone does not end the first launch: after a set_preferences with `completed` false,
    // `created` is false but `first_launch` is still true.
    return OnboardingStatePayload{
        .state = loaded.preferences.onboarding,
        .first_launch = loaded.created || !loaded.preferences.onboarding.completed,
        .preferences_path = store.path().string(),
    };
}

std::expected<OnboardingStatePayload, PreferencesError> mark_onboarding_completed(const PreferencesStore& store,
                                                                                  std::string_view time_text) {
    auto stored = store.mark_onboarding_completed(time_text);
    if (!stored) return std::unexpected(std::move(stored.error()));
    // Built from the document that save returned, so the file is not read again.
    return OnboardingStatePayload{
        .state = stored->onboarding,
        .first_launch = false,
        .preferences_path = store.path().string(),
    };
}

}  // namespace folio_harbor::preferences::commands
