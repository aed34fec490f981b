#include "commands/lab_catalog_commands.hpp"

#include <array>
#include <string>

#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "lab_catalog/signature.hpp"
#include "lab_catalog/spine.hpp"
#include "lab_catalog/store.hpp"
#include "lab_catalog/validate.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/platform_paths.hpp"

namespace folio_harbor::commands {

namespace catalog = lab_catalog;
namespace guard = path_guard;

namespace {

struct SpineReply {
    double spine_mm = 0;
};

[[maybe_unused]] const json::Fields<SpineReply>& json_record(json::Tag<SpineReply>) {
    static const json::Fields<SpineReply> fields{"SpineReply", json::field("spineMm", &SpineReply::spine_mm)};
    return fields;
}

template <class T>
std::expected<T, CommandError> answered(std::expected<T, catalog::CatalogError> result) {
    if (!result) return std::unexpected(CommandError(result.error().reply_text()));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*result);
}

catalog::CatalogStore store() { return catalog::CatalogStore::from_paths(platform::PlatformPaths::from_environment()); }

std::vector<catalog::CatalogSummary> list_lab_catalogs() {
    std::vector<catalog::CatalogSummary> summaries;
    for (const catalog::LoadedCatalog& loaded : store().list()) summaries.push_back(catalog::summary_of(loaded));
    return summaries;
}

std::expected<catalog::LabCatalogManifest, catalog::CatalogError> get_lab_catalog(const std::string& id) {
    auto loaded = store().get(id);
    if (!loaded) return std::unexpected(std::move(loaded).error());
    return std::move(loaded->manifest);
}

// A rule that validation refuses would give Inf or NaN (a roundToMm of 0), so the rule is
// checked as a catalog's would be.
std::expected<SpineReply, catalog::CatalogError> compute_spine(const catalog::SpineRule& rule, double caliper,
                                                               std::uint64_t pages) {
    if (auto valid = catalog::validate_spine(rule); !valid) return std::unexpected(std::move(valid).error());
    auto width = catalog::spine::spine_width_mm(rule, pages, caliper);
    if (!width) return std::unexpected(std::move(width).error());
    return SpineReply{*width};
}

std::expected<catalog::CatalogSummary, CommandError> import_lab_catalog(const std::string& path) {
    const auto source = CORVANE_TRY(guard::ensure_allowed_read_path(path, guard::extensions::kLabCatalog));
    // Read through the folder the guard holds, so a name swapped after the check is not
    // what gets read.
    return answered(store().import_path(source.descriptor_path(), catalog::trusted_keys()));
}

// list_lab_catalogs: no arguments; [CatalogSummary], the carried catalog first.
void wrap_list_lab_catalogs(Invoke& invoke) { invoke.reply.ok(json::to_value(list_lab_catalogs())); }

// get_lab_catalog: `catalogId`; the catalog document with every key.
void wrap_get_lab_catalog(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("catalogId"));
    reply(invoke, answered(get_lab_catalog(id)));
}

// remove_lab_catalog: `catalogId`; null.
void wrap_remove_lab_catalog(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("catalogId"));
    reply(invoke, answered(store().remove(id)));
}

// resolve_lab_selection: `selection` (LabSelection); the resolved lab spec.
void wrap_resolve_lab_selection(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, selection, args.required<domain::album::LabSelection>("selection"));
    reply(invoke, answered(store().resolve(selection)));
}

// compute_spine: `rule` (SpineRule, validated first), `sheetCaliperMm`, `pageCount`;
// {"spineMm": width}.
void wrap_compute_spine(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, rule, args.required<catalog::SpineRule>("rule"));
    CORVANE_TRY_ARG(invoke, caliper, args.required<double>("sheetCaliperMm"));
    CORVANE_TRY_ARG(invoke, pages, args.required<std::uint64_t>("pageCount"));
    reply(invoke, answered(compute_spine(rule, caliper, pages)));
}

// import_lab_catalog: `path` (.albumlab or .json); the CatalogSummary of what was installed.
void wrap_import_lab_catalog(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    reply(invoke, import_lab_catalog(path));
}

// Import reads up to 64 MiB, checks a signature and writes the version folder, so it runs
// on the worker pool; the others read a few small files and answer inside the dispatch.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"compute_spine", CommandMode::AtOnce, wrap_compute_spine},
    {"get_lab_catalog", CommandMode::AtOnce, wrap_get_lab_catalog},
    {"import_lab_catalog", CommandMode::Task, wrap_import_lab_catalog},
    {"list_lab_catalogs", CommandMode::AtOnce, wrap_list_lab_catalogs},
    {"remove_lab_catalog", CommandMode::AtOnce, wrap_remove_lab_catalog},
    {"resolve_lab_selection", CommandMode::AtOnce, wrap_resolve_lab_selection},
});

}  // namespace

std::span<const CommandRow> lab_catalog_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
