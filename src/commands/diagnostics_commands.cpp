/*
 * Serves the session log and a support bundle made of system facts, chosen preferences, catalog
 * summaries, recent log entries and optional runtime figures. Preview and export both start from
 * gather_input and hand its result to build_files; the preview replies with names and sizes
 * instead of contents, while the export packs the files into a zip and writes it to a path that
 * has passed the guard. Each of the two gathers afresh, so an export can hold log entries that an
 * earlier preview did not count.
 */
#include "commands/diagnostics_commands.hpp"

#include <array>
#include <string>
#include <vector>

#include "commands/args.hpp"
#include "diagnostics/log.hpp"
#include "diagnostics/log_json.hpp"
#include "diagnostics/zip.hpp"
#include "lab_catalog/store.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/target_path.hpp"
#include "platform/platform_paths.hpp"
#include "preferences/application_store.hpp"
#include "storage/storage_error.hpp"

#ifndef CORVANE_APP_VERSION
// Used only when the build does not define the version; the bundle then reports 0.0.0.
#define CORVANE_APP_VERSION "0.0.0"
#endif

namespace folio_harbor::commands {
namespace {

namespace bundle = folio_harbor::diagnostics::bundle;
namespace guard = path_guard;

// Gives the name that the JSON form of the enum uses, so the bundle and the JSON replies spell a
// value alike. The enum needs a json_enum overload that takes its Tag.
template <class E>
std::string name_of(E value) {
    return std::string(json_enum(json::Tag<E>{}).to_name(value));
}

// Copies field by field, so a preference added later stays out of the bundle until it is listed
// here.
bundle::PreferencesDigest digest_of(const preferences::Preferences& p) {
    bundle::PreferencesDigest d;
    d.language = name_of(p.general.language);
    d.theme = name_of(p.general.theme);
    d.units = name_of(p.general.units);
    d.export_dpi = p.general.export_dpi;
    d.jpeg_quality = p.export_.jpeg_quality;
    d.pdf_quality = p.export_.pdf_quality;
    d.autosave_seconds = p.general.autosave_seconds;
    d.undo_depth = p.general.undo_depth;
    d.cache_limit_mb = p.performance.cache_limit_mb;
    d.analysis_cache_limit_mb = p.performance.analysis_cache_limit_mb;
    d.worker_threads = p.performance.worker_threads;
    d.canvas_anti_aliasing = p.performance.canvas_anti_aliasing;
    d.preview_quality = name_of(p.performance.preview_quality);
    return d;
}

// Lists the name and the size in bytes of each file, never its content; the order of the files is
// kept.
json::Value files_value(const std::vector<folio_harbor::diagnostics::zip::ZipFile>& files) {
    json::Array list;
    for (const auto& f : files) {
        json::Object entry;
        entry.insert_or_assign("name", json::Value(f.name));
        entry.insert_or_assign("bytes", json::Value(static_cast<std::uint64_t>(f.bytes.size())));
        list.emplace_back(json::Value(std::move(entry)));
    }
    return json::Value(std::move(list));
}

json::Value system_value(const bundle::SystemInfo& s) {
    json::Object o;
    o.insert_or_assign("appVersion", json::Value(s.app_version));
    o.insert_or_assign("osVersion", json::Value(s.os_version));
    o.insert_or_assign("arch", json::Value(s.arch));
    o.insert_or_assign("cpuCores", json::Value(static_cast<std::uint64_t>(s.cpu_cores)));
    o.insert_or_assign("memoryGb", json::Value(s.memory_gb));
    return json::Value(std::move(o));
}

}  // namespace

namespace diagnostics {

bundle::BundleInput gather_input(std::optional<bundle::RuntimeStats> runtime) {
    const auto paths = platform::PlatformPaths::from_environment();
    bundle::BundleInput input;
    input.system = bundle::collect_system_info(CORVANE_APP_VERSION);
    input.preferences = digest_of(preferences::application_preferences_store(paths).load().preferences);
    // Only a summary of each catalog goes in, with its lab count instead of the labs.
    for (const auto& loaded : lab_catalog::CatalogStore::from_paths(paths).list()) {
        const auto summary = lab_catalog::summary_of(loaded);
        // The braces fill the catalog entry by position, so their order must follow its
        // declaration.
        input.catalogs.push_back({summary.catalog_id, summary.catalog_version, summary.publisher,
                                  name_of(summary.trust), summary.lab_count, summary.published_at_iso});
    }
    // Written from folio_harbor down, because a bare `diagnostics` here means the commands' own
    // namespace of that name.
    input.log_entries = folio_harbor::diagnostics::log::recent(bundle::kLogEntries);
    input.runtime = runtime;
    return input;
}

// Builds the files in full to learn their sizes, then drops the content. It uses build_files as
// write_bundle does, so both describe an input through the same files.
json::Value preview_reply(const bundle::BundleInput& input) {
    json::Object o;
    o.insert_or_assign("system", system_value(input.system));
    o.insert_or_assign("files", files_value(bundle::build_files(input)));
    o.insert_or_assign("logEntries", json::Value(static_cast<std::uint64_t>(bundle::logged_count(input.log_entries))));
    return json::Value(std::move(o));
}

std::expected<json::Value, CommandError> write_bundle(std::string_view path, const bundle::BundleInput& input) {
    auto target = guard::ensure_allowed_path(path, guard::extensions::kZip);
    if (!target) return std::unexpected(CommandError(target.error()));
    const auto files = bundle::build_files(input);
    const auto archive = folio_harbor::diagnostics::zip::zip_stored(files);
    // Both a missing folder and a failed write get the code diagnostics_write_failed; a refused
    // path keeps the guard's own error.
    const auto failed = [](const platform::fs::FsError& error) {
        return std::unexpected(CommandError::coded("diagnostics_write_failed", storage::to_storage_error(error)));
    };
    if (!target->folder_exists()) return failed(platform::fs::parent_missing(platform::fs::parent_dir_of(path)));
    // Writes through the directory descriptor and name of the checked target instead of resolving
    // the text of `path` again.
    if (auto written = platform::fs::atomic_write_bytes_at(target->dir_fd(), target->name(), archive); !written)
        return failed(written.error());
    json::Object o;
    o.insert_or_assign("path", json::Value(target->text()));
    // The size of the archive, which is more than the sum of the file sizes, as the zip format
    // adds its own headers.
    o.insert_or_assign("bytes", json::Value(static_cast<std::uint64_t>(archive.size())));
    o.insert_or_assign("files", files_value(files));
    o.insert_or_assign("logEntries", json::Value(static_cast<std::uint64_t>(bundle::logged_count(input.log_entries))));
    return json::Value(std::move(o));
}

}  // namespace diagnostics

namespace {

// log_diagnostic (at once): level ("info", "warn" or "error"), source and message texts;
// records them in the session log and replies null.
void wrap_log_diagnostic(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, level, args.required<folio_harbor::diagnostics::log::LogLevel>("level"));
    CORVANE_TRY_ARG(invoke, source, args.required<std::string>("source"));
    CORVANE_TRY_ARG(invoke, message, args.required<std::string>("message"));
    folio_harbor::diagnostics::log::record(level, source, message);
    invoke.reply.ok(nullptr);
}

// preview_diagnostics (at once): `runtime` (optional); nothing is written.
void wrap_preview_diagnostics(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, runtime, args.optional<bundle::RuntimeStats>("runtime"));
    invoke.reply.ok(diagnostics::preview_reply(diagnostics::gather_input(runtime)));
}

// export_diagnostics_bundle (at once): `path`, `runtime` (optional).
void wrap_export_diagnostics_bundle(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    CORVANE_TRY_ARG(invoke, runtime, args.optional<bundle::RuntimeStats>("runtime"));
    auto written = diagnostics::write_bundle(path, diagnostics::gather_input(runtime));
    if (!written) return reply_error(invoke, std::move(written.error()));
    invoke.reply.ok(std::move(*written));
}

// AtOnce rows run on the dispatching thread, so an export has been written or has failed by the
// time dispatch returns.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"log_diagnostic", CommandMode::AtOnce, wrap_log_diagnostic},
    {"preview_diagnostics", CommandMode::AtOnce, wrap_preview_diagnostics},
    {"export_diagnostics_bundle", CommandMode::AtOnce, wrap_export_diagnostics_bundle},
});

}  // namespace

std::span<const CommandRow> diagnostics_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
