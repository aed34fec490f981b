#pragma once

// The installed lab catalogs, in the data folder's "lab-catalogs":
//
//   active.json                        {"catalogs": {id: {"active": n, "previous": m|null}}}
//   <id>/<version>/manifest.json       the manifest bytes exactly as signed
//   <id>/<version>/icc/<sha256>.icc    the catalog's ICC files, named by their hash
//   <id>/.tmp-<version>-<pid>          a staging folder of the same layout
//
// beside the carried catalog and the custom one made from the photographer's lab profiles
// (in the configuration folder). Every call reads the disk afresh.
//
// Installing stages into a fresh folder (each file flushed as it is written), renames it
// into place, records it in active.json (a unique temporary name, flushed, renamed, the
// folder flushed), then prunes every version but the new and the former active one. Stage,
// commit and remove run under one process-wide mutex, so two imports or an import and a
// removal never interleave. A damaged active.json hides the installed catalogs from list,
// but commit and remove fail on it ("catalog index is damaged: ...") and write nothing,
// so one bad read never rewrites the index without the other catalogs. Every catalog id,
// from active.json or from a caller, passes the identifier rule before it is joined into
// a path; one that does not is NotFound and nothing is touched.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "domain/album/lab_selection.hpp"
#include "lab_catalog/catalog_error.hpp"
#include "lab_catalog/resolve.hpp"
#include "lab_catalog/signature.hpp"

namespace folio_harbor::platform {
class PlatformPaths;
}

namespace folio_harbor::lab_catalog {

struct ActiveEntry {
    std::uint32_t active = 0;
    std::optional<std::uint32_t> previous;
    friend bool operator==(const ActiveEntry&, const ActiveEntry&) = default;
};

using ActiveMap = std::map<std::string, ActiveEntry>;

struct StagedCatalog {
    std::string catalog_id;
    std::filesystem::path staging_dir;
    std::uint32_t catalog_version = 0;
};

// A file of at most this many bytes with a "labName" key is an older lab profile.
inline constexpr std::size_t kMaxLegacyProfileBytes = 262'144;

class CatalogStore {
public:
    CatalogStore(std::filesystem::path catalogs_dir, std::filesystem::path config_dir);
    // The data folder's "lab-catalogs" and the configuration folder.
    [[nodiscard]] static CatalogStore from_paths(const platform::PlatformPaths& paths);

    [[nodiscard]] const std::filesystem::path& catalogs_dir() const { return catalogs_dir_; }

    // Installs a signed envelope, or adds an older lab-profile file to the lab profiles.
    [[nodiscard]] std::expected<CatalogSummary, CatalogError> import_path(
        const std::filesystem::path& path, std::span<const TrustedKey> trusted_keys) const;
    // The carried catalog first, the installed ones by id, the custom one last. Never fails.
    [[nodiscard]] std::vector<LoadedCatalog> list() const;
    [[nodiscard]] std::expected<LoadedCatalog, CatalogError> get(std::string_view catalog_id) const;
    [[nodiscard]] std::expected<void, CatalogError> remove(std::string_view catalog_id) const;
    // Resolution against list(), with `iccPresent` looked up in the version folder.
    [[nodiscard]] std::expected<ResolvedLabSpec, CatalogError> resolve(
        const domain::album::LabSelection& selection) const;
    [[nodiscard]] std::optional<LoadedCatalog> custom_catalog() const;

    // The index; a missing or damaged one reads as empty.
    [[nodiscard]] ActiveMap read_active() const;
    // The index; a missing one is empty, a damaged one Schema "catalog index is damaged: ...".
    [[nodiscard]] std::expected<ActiveMap, CatalogError> read_active_for_update() const;
    [[nodiscard]] std::expected<void, CatalogError> write_active(const ActiveMap& catalogs) const;

    [[nodiscard]] std::filesystem::path version_dir(std::string_view catalog_id, std::uint32_t version) const;
    [[nodiscard]] std::expected<LoadedCatalog, CatalogError> load_verified(std::string_view catalog_id,
                                                                           std::uint32_t version) const;
    [[nodiscard]] std::expected<StagedCatalog, CatalogError> stage(const VerifiedCatalog& verified) const;
    [[nodiscard]] std::expected<CatalogSummary, CatalogError> commit(const StagedCatalog& staged) const;

private:
    [[nodiscard]] std::vector<LoadedCatalog> list_of(std::optional<std::string_view> only) const;
    [[nodiscard]] std::expected<StagedCatalog, CatalogError> stage_locked(const VerifiedCatalog& verified) const;
    [[nodiscard]] std::expected<CatalogSummary, CatalogError> commit_locked(const StagedCatalog& staged) const;
    [[nodiscard]] std::expected<CatalogSummary, CatalogError> import_profile(std::string_view text) const;

    std::filesystem::path catalogs_dir_;
    std::filesystem::path config_dir_;
};

const json::Fields<ActiveEntry>& json_record(json::Tag<ActiveEntry>);

}  // namespace folio_harbor::lab_catalog
