/*
 * Keeps installed catalogs on disk and merges them with the bundled catalog and the one built from
 * the user's lab profiles. An import is verified, staged in a temporary folder, renamed to its
 * version folder and then named in the index file, which decides the version that listing loads.
 * Changes to the index and version folders run under one process-wide mutex, while reads take no
 * lock. Listing skips what it cannot load, whereas updates stop on a damaged index.
 */
#include "lab_catalog/store.hpp"

#include <unistd.h>

#include <mutex>
#include <utility>

#include <tbb/parallel_for.h>
#include <system_error>

#include "color/profiles.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"
#include "lab_catalog/builtin.hpp"
#include "lab_catalog/legacy.hpp"
#include "lab_catalog/validate.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/read.hpp"
#include "platform/platform_paths.hpp"
#include "preflight/lab_profile_store.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::lab_catalog {
namespace fs = std::filesystem;
namespace pfs = platform::fs;

namespace {

constexpr std::string_view kActiveFile = "active.json";
constexpr std::string_view kManifestFile = "manifest.json";
// Version folders are named by digits alone, so a name with this prefix cannot be mistaken for
// one.
constexpr std::string_view kStagingPrefix = ".tmp-";

// Stage, commit and remove of every store in the process.
std::mutex& store_mutex() {
    // Shared by separate CatalogStore objects, since two of them may point at the same folder.
    // std::mutex is not recursive: code that already holds it must call stage_locked and
    // commit_locked, because stage or commit would lock it a second time.
    static std::mutex mutex;
    return mutex;
}

// The content of the index file: catalog id to the active version and the one before it.
struct ActiveFile {
    ActiveMap catalogs;
};

[[maybe_unused]] const json::Fields<ActiveFile>& json_record(json::Tag<ActiveFile>) {
    static const json::Fields<ActiveFile> fields{
        "ActiveFile",
        json::field_with_default("catalogs", &ActiveFile::catalogs),
    };
    return fields;
}

CatalogError io_error(std::error_code ec) { return CatalogError::io(pfs::FsError::system(ec)); }

// Removes everything in `dir` whose name the predicate picks; failures are ignored.
template <class Pick>
void remove_entries(const fs::path& dir, Pick pick) {
    // A missing directory sets ec, so the loop body never runs. Removal errors go to a separate
    // variable, so one entry that cannot be deleted does not end the walk.
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (!pick(it->path().filename().string())) continue;
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
    }
}

// Whether the file is at most `cap` bytes of JSON whose top level is a non-empty object
// with a "labName" key: an older single lab profile rather than an envelope.
bool is_lab_profile_file(std::string_view bytes) {
    // The size limit comes before the parse, so a large envelope is not parsed here just to be
    // classified.
    if (bytes.size() > kMaxLegacyProfileBytes) return false;
    // Text that is not JSON is no error at this point; import_path then treats it as an envelope,
    // and verify_envelope reports the failure.
    const auto value = json::parse(bytes);
    if (!value || !value->is_object()) return false;
    const json::Object& object = *value->as_object();
    return !object.empty() && object.contains("labName");
}

}  // namespace

const json::Fields<ActiveEntry>& json_record(json::Tag<ActiveEntry>) {
    static const json::Fields<ActiveEntry> fields{
        "ActiveEntry",
        json::field("active", &ActiveEntry::active),
        json::field("previous", &ActiveEntry::previous),
    };
    return fields;
}

CatalogStore::CatalogStore(fs::path catalogs_dir, fs::path config_dir)
    : catalogs_dir_(std::move(catalogs_dir)), config_dir_(std::move(config_dir)) {}

CatalogStore CatalogStore::from_paths(const platform::PlatformPaths& paths) {
    return CatalogStore(paths.app_data_dir() / color::profiles::kCatalogFolder, paths.app_config_dir());
}

// Catalog "acme" at version 7 lives in acme/7 below the catalogs folder. The id is joined
// unchecked, and an absolute path would replace the base folder, so load_verified and
// commit_locked test is_identifier first.
fs::path CatalogStore::version_dir(std::string_view catalog_id, std::uint32_t version) const {
    return catalogs_dir_ / catalog_id / std::to_string(version);
}

// Reads the index for a caller that will write it back. A missing file means nothing is installed
// yet and gives an empty map. Any other failure must stay an error: treating it as empty would
// make the next write_active drop every installed catalog from the index.
std::expected<ActiveMap, CatalogError> CatalogStore::read_active_for_update() const {
    auto text = pfs::read_file(catalogs_dir_ / kActiveFile, {.cap = kMaxEnvelopeBytes});
    if (!text) {
        if (text.error().is_not_found()) return ActiveMap{};
        if (text.error().kind() == pfs::FsError::Kind::System) return std::unexpected(CatalogError::io(text.error()));
        return std::unexpected(CatalogError::schema("catalog index is damaged: " + text.error().message()));
    }
    auto file = json::read_from_text<ActiveFile>(*text);
    if (!file) return std::unexpected(CatalogError::schema("catalog index is damaged: " + file.error().message()));
    return std::move(file->catalogs);
}

// For listing only: an unreadable index counts as empty, so the bundled and custom catalogs still
// appear. Never write this result back.
ActiveMap CatalogStore::read_active() const { return read_active_for_update().value_or(ActiveMap{}); }

// Writes the whole map, not a change to it, so the caller must hold the store mutex from reading
// the index until this returns. Otherwise two updates could each start from the same map and one
// would be lost.
std::expected<void, CatalogError> CatalogStore::write_active(const ActiveMap& catalogs) const {
    if (auto made = platform::ensure_private_dir(catalogs_dir_); !made) return std::unexpected(io_error(made.error()));
    const std::string text = json::write_pretty(ActiveFile{catalogs});
    if (auto written = pfs::atomic_write_bytes(catalogs_dir_ / kActiveFile, text); !written)
        return std::unexpected(CatalogError::io(written.error()));
    return {};
}

// Loads one installed version and validates its manifest again, so a file damaged after
// installation is refused.
std::expected<LoadedCatalog, CatalogError> CatalogStore::load_verified(std::string_view catalog_id,
                                                                       std::uint32_t version) const {
    if (!is_identifier(catalog_id))
        return std::unexpected(CatalogError::not_found("catalog " + std::string(catalog_id)));
    auto bytes = pfs::read_file(version_dir(catalog_id, version) / kManifestFile, {.cap = kMaxEnvelopeBytes});
    if (!bytes) return std::unexpected(CatalogError::io(bytes.error()));
    auto manifest = parse_and_validate(*bytes);
    if (!manifest) return std::unexpected(std::move(manifest).error());
    // list_of filters by index id before loading, which is only correct if the manifest inside
    // carries that same id.
    if (manifest->catalog_id != catalog_id || manifest->catalog_version != version)
        return std::unexpected(CatalogError::schema("stored manifest does not match its directory"));
    return LoadedCatalog{std::move(*manifest), CatalogTrust::Verified};
}

// Built afresh from the profile store on each call; nothing of it is kept in the catalogs folder.
// No profiles, or profiles that cannot be read, mean no custom catalog.
std::optional<LoadedCatalog> CatalogStore::custom_catalog() const {
    const auto profiles = preflight::lab_profile::LabProfileStore(config_dir_).user_profiles();
    if (!profiles || profiles->empty()) return std::nullopt;
    return LoadedCatalog{legacy::profile_to_manifest(*profiles), CatalogTrust::Custom};
}

std::vector<LoadedCatalog> CatalogStore::list() const { return list_of(std::nullopt); }

// The installed versions are read and validated on the task pool (each is independent), then
// merged in catalog-id order. With `only`, the index entries and the custom catalog are
// limited to that id: resolving needs nothing else, and since a stored manifest must carry
// its folder's id, the first catalog of that id is the same as in the whole list.
std::vector<LoadedCatalog> CatalogStore::list_of(std::optional<std::string_view> only) const {
    // The bundled catalog is always the first element, even when only names another id.
    std::vector<LoadedCatalog> catalogs{{bundled_catalog(), CatalogTrust::Bundled}};
    std::vector<std::pair<std::string, std::uint32_t>> wanted;
    for (const auto& [id, entry] : read_active())
        if (!only || id == *only) wanted.emplace_back(id, entry.active);
    // One slot per wanted version, sized in advance. Each task writes only its own slot, so no
    // lock is needed and the order of the index survives parallel loading.
    std::vector<std::optional<LoadedCatalog>> loaded(wanted.size());
    tbb::parallel_for(std::size_t{0}, wanted.size(), [&](std::size_t i) {
        // A version that fails to load leaves its slot empty and is left out of the list without
        // an error.
        if (auto one = load_verified(wanted[i].first, wanted[i].second)) loaded[i] = std::move(*one);
    });
    for (auto& one : loaded) {
        if (!one) continue;
        const auto same = std::find_if(catalogs.begin(), catalogs.end(), [&](const LoadedCatalog& c) {
            return c.manifest.catalog_id == one->manifest.catalog_id;
        });
        // An installed catalog replaces the bundled one of the same id only when it is newer. With
        // version 3 bundled, an installed 5 takes its place in the list, while an installed 3 or 2
        // is dropped.
        if (same == catalogs.end())
            catalogs.push_back(std::move(*one));
        else if (one->manifest.catalog_version > same->manifest.catalog_version)
            *same = std::move(*one);
    }
    if (!only || *only == kCustomCatalogId)
        if (auto custom = custom_catalog()) catalogs.push_back(std::move(*custom));
    return catalogs;
}

std::expected<LoadedCatalog, CatalogError> CatalogStore::get(std::string_view catalog_id) const {
    // The list is a temporary owned by this loop, so the match can be moved out instead of copied.
    for (LoadedCatalog& catalog : list())
        if (catalog.manifest.catalog_id == catalog_id) return std::move(catalog);
    return std::unexpected(CatalogError::not_found("catalog " + std::string(catalog_id)));
}

// Takes a catalog out of the index, then deletes its folder. The custom and bundled ids are
// refused, so an installed update of the bundled catalog cannot be removed either.
std::expected<void, CatalogError> CatalogStore::remove(std::string_view catalog_id) const {
    if (catalog_id == kCustomCatalogId || catalog_id == kBundledCatalogId)
        return std::unexpected(CatalogError::protected_catalog(std::string(catalog_id)));
    const auto not_found = [&] {
        return std::unexpected(CatalogError::not_found("catalog " + std::string(catalog_id)));
    };
    if (!is_identifier(catalog_id)) return not_found();
    const std::lock_guard lock(store_mutex());
    auto catalogs = read_active_for_update();
    if (!catalogs) return std::unexpected(std::move(catalogs).error());
    const auto entry = catalogs->find(std::string(catalog_id));
    if (entry == catalogs->end()) return not_found();
    catalogs->erase(entry);
    // The index is written before the files go. If writing fails, the catalog stays fully
    // installed; if deleting fails, only files that the index no longer names remain.
    if (auto written = write_active(*catalogs); !written) return written;
    std::error_code ignored;
    fs::remove_all(catalogs_dir_ / catalog_id, ignored);
    return {};
}

// Resolves against the catalogs of the selected id, then looks on disk for the ICC file when the
// profile comes from a catalog. For other profile kinds icc_present keeps the value the resolver
// gave it.
std::expected<ResolvedLabSpec, CatalogError> CatalogStore::resolve(const domain::album::LabSelection& selection) const {
    const std::vector<LoadedCatalog> catalogs = list_of(selection.catalog_id);
    auto spec = resolve::resolve_lab_selection(selection, catalogs);
    if (!spec) return spec;
    if (spec->color.profile.kind == color::ProfileRef::Kind::catalog) {
        // The hash comes from a validated manifest, so it is a plain file name.
        const fs::path file = version_dir(spec->selection.catalog_id, spec->selection.catalog_version) / "icc" /
                              (spec->color.profile.sha256 + ".icc");
        std::error_code ec;
        // A missing file is not an error; the caller still gets the spec, with the flag false.
        spec->icc_present = fs::is_regular_file(file, ec) && !ec;
    }
    return spec;
}

// Staging the same id again discards what an earlier call staged, because stage_locked clears the
// temporary folders of that id.
std::expected<StagedCatalog, CatalogError> CatalogStore::stage(const VerifiedCatalog& verified) const {
    const std::lock_guard lock(store_mutex());
    return stage_locked(verified);
}

std::expected<CatalogSummary, CatalogError> CatalogStore::commit(const StagedCatalog& staged) const {
    const std::lock_guard lock(store_mutex());
    return commit_locked(staged);
}

// Checks that the catalog may be installed, then writes it to a temporary folder beside the
// version folders. The index is read but not changed, so listing does not see the catalog until
// commit_locked runs. The caller must hold the store mutex.
std::expected<StagedCatalog, CatalogError> CatalogStore::stage_locked(const VerifiedCatalog& verified) const {
    const LabCatalogManifest& m = verified.manifest;
    if (m.catalog_id == kCustomCatalogId)
        return std::unexpected(CatalogError::schema("catalogId `custom` is reserved"));
    // Validation holds the id to the identifier rule; checked again because it names folders.
    if (!is_identifier(m.catalog_id)) return std::unexpected(CatalogError::not_found("catalog " + m.catalog_id));
    const auto required = parse_version(m.min_app_version);
    const auto current = parse_version(kAppVersion);
    // A version string that does not parse, on either side, is refused in the same way as an app
    // that is too old. The tests for empty values must come before the comparison dereferences
    // them.
    if (!required || !current || *required > *current)
        return std::unexpected(CatalogError::incompatible_app(m.min_app_version, std::string(kAppVersion)));
    // Headers are checked before the disk is touched, so a bad profile leaves no partial folder
    // behind.
    for (const auto& [name, bytes] : verified.assets)
        if (auto header = validate_icc_header(bytes); !header) return std::unexpected(std::move(header).error());

    auto catalogs = read_active_for_update();
    if (!catalogs) return std::unexpected(std::move(catalogs).error());
    std::optional<std::uint32_t> installed;
    if (const auto entry = catalogs->find(m.catalog_id); entry != catalogs->end()) installed = entry->second.active;
    // For the bundled id the floor is the higher of the installed and built-in versions: with 2 in
    // the index and 3 built in, the new one must be at least 4.
    if (m.catalog_id == kBundledCatalogId)
        installed = std::max(installed.value_or(0), bundled_catalog().catalog_version);
    // An equal version is refused too, so importing the same catalog twice reports a downgrade the
    // second time.
    if (installed && m.catalog_version <= *installed)
        return std::unexpected(CatalogError::downgrade(m.catalog_version, *installed));

    const fs::path id_dir = catalogs_dir_ / m.catalog_id;
    // Clears folders left by a stage that was never committed. On a first install the folder does
    // not exist and nothing happens.
    remove_entries(id_dir, [](const std::string& name) { return name.starts_with(kStagingPrefix); });
    // Lies in the same parent as the final folder, so commit_locked can rename it without crossing
    // file systems. Version 7 in process 1234 gives ".tmp-7-1234".
    const fs::path staging =
        id_dir / (std::string(kStagingPrefix) + std::to_string(m.catalog_version) + "-" + std::to_string(::getpid()));
    // Failures from here on go through this, so a half-written staging folder is removed before
    // the error is returned.
    const auto fail = [&](CatalogError error) {
        std::error_code ignored;
        fs::remove_all(staging, ignored);
        return std::unexpected(std::move(error));
    };
    if (auto made = platform::ensure_private_dir(staging / "icc"); !made) return fail(io_error(made.error()));
    // The signed bytes are written as they came; writing the parsed manifest out again could
    // change them.
    if (auto written = pfs::atomic_write_bytes(staging / kManifestFile, verified.manifest_bytes); !written)
        return fail(CatalogError::io(written.error()));
    for (const auto& [name, bytes] : verified.assets)
        if (auto written = pfs::atomic_write_bytes(staging / "icc" / (name + ".icc"), bytes); !written)
            return fail(CatalogError::io(written.error()));
    return StagedCatalog{m.catalog_id, staging, m.catalog_version};
}

// Makes a staged catalog the active one. The order matters: the folder is moved first, the index
// is switched next, and old versions are deleted last. If the process stops before the index is
// written, the index still names the former version, whose folder has not been pruned. The caller
// must hold the store mutex.
std::expected<CatalogSummary, CatalogError> CatalogStore::commit_locked(const StagedCatalog& staged) const {
    if (!is_identifier(staged.catalog_id))
        return std::unexpected(CatalogError::not_found("catalog " + staged.catalog_id));
    // The index is read first: a damaged one stops the commit before anything moves.
    auto catalogs = read_active_for_update();
    if (!catalogs) return std::unexpected(std::move(catalogs).error());

    const fs::path final_dir = version_dir(staged.catalog_id, staged.catalog_version);
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link in this place is found and removed
    // too. An existing folder must go first, because a rename onto a non-empty directory fails.
    if (fs::exists(fs::symlink_status(final_dir, ec))) {
        fs::remove_all(final_dir, ec);
        if (ec) return std::unexpected(io_error(ec));
    }
    fs::rename(staged.staging_dir, final_dir, ec);
    if (ec) return std::unexpected(io_error(ec));
    (void)pfs::sync_directory(final_dir.parent_path());

    // Empty on a first install. Otherwise it becomes the previous version in the index entry: with
    // 4 active, committing 5 stores 5 as active and 4 as previous.
    std::optional<std::uint32_t> former;
    if (const auto entry = catalogs->find(staged.catalog_id); entry != catalogs->end()) former = entry->second.active;
    (*catalogs)[staged.catalog_id] = ActiveEntry{staged.catalog_version, former};
    if (auto written = write_active(*catalogs); !written) return std::unexpected(std::move(written).error());

    const std::string keep_new = std::to_string(staged.catalog_version);
    // Without a former version both names are equal, so only the new folder is kept.
    const std::string keep_former = former ? std::to_string(*former) : keep_new;
    // Runs after the index is written, so no folder is deleted while the index on disk still names
    // it. With 5 new and 4 former, a folder 3 and any leftover staging folders go.
    remove_entries(final_dir.parent_path(),
                   [&](const std::string& name) { return name != keep_new && name != keep_former; });

    // Reading back from disk makes the summary describe what was stored, and a manifest that
    // cannot be loaded is reported now instead of being skipped by a later listing.
    auto loaded = load_verified(staged.catalog_id, staged.catalog_version);
    if (!loaded) return std::unexpected(std::move(loaded).error());
    return summary_of(*loaded);
}

// Adds an older single lab profile to the profile store. The summary returned covers the whole
// custom catalog, not just the new profile. The index and version folders are not touched, so the
// store mutex is not taken.
std::expected<CatalogSummary, CatalogError> CatalogStore::import_profile(std::string_view text) const {
    if (!text::is_valid_utf8(text)) return std::unexpected(CatalogError::schema("invalid utf-8 sequence"));
    auto imported = preflight::lab_profile::LabProfileStore(config_dir_).import_json(text);
    if (!imported) return std::unexpected(v1_error(imported.error()));
    auto custom = custom_catalog();
    if (!custom) return std::unexpected(CatalogError::schema("custom catalog is empty"));
    return summary_of(*custom);
}

// Imports either kind of file. A lab profile goes to the custom catalog without using
// trusted_keys; anything else must pass verify_envelope before it is staged and committed.
std::expected<CatalogSummary, CatalogError> CatalogStore::import_path(const fs::path& path,
                                                                      std::span<const TrustedKey> trusted_keys) const {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) return std::unexpected(io_error(ec));
    // Refuses an oversized file before any of it is read into memory.
    if (size > kMaxEnvelopeBytes) return std::unexpected(CatalogError::too_large());
    // Capped, so a file that grew since its size was read stops at the limit.
    auto bytes = pfs::read_file(path, {.cap = kMaxEnvelopeBytes});
    if (!bytes) {
        if (bytes.error().kind() == pfs::FsError::Kind::TooLarge) return std::unexpected(CatalogError::too_large());
        return std::unexpected(CatalogError::io(bytes.error()));
    }
    if (is_lab_profile_file(*bytes)) return import_profile(*bytes);

    auto verified = verify_envelope(*bytes, trusted_keys);
    if (!verified) return std::unexpected(std::move(verified).error());
    bytes->clear();
    // Taken after verification, so decoding and hashing do not hold up other threads. It then
    // covers staging and commit together, so no other thread of this process can change the index
    // or clear the staging folder in between.
    const std::lock_guard lock(store_mutex());
    auto staged = stage_locked(*verified);
    if (!staged) return std::unexpected(std::move(staged).error());
    return commit_locked(*staged);
}

}  // namespace folio_harbor::lab_catalog
