/*
 * Gathers the photos an album refers to into one folder, in two ways. `collect_assets` copies them
 * under readable, numbered names and notes fingerprint mismatches without holding the copy back.
 * `collect_project` copies them under fingerprint-prefixed names, checks each copy by hash before
 * it gets its final name, and then adds a project database whose rows point at the copies. Both
 * walk the ids in sorted order, poll the cancel flag between photos, report progress, and end with
 * a manifest, which is also written after a cancel.
 */
#include "export_engine/collect.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <set>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "image_engine/fast_fingerprint.hpp"
#include "platform/blake3_hash.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/copy.hpp"
#include "platform/fs/held_folder.hpp"
#include "platform/fs/read.hpp"
#include "platform/fs/target_path.hpp"
#include "platform/fs/unique_fd.hpp"
#include "platform/rfc3339.hpp"
#include "platform/test_points.hpp"
#include "storage/database_file.hpp"
#include "storage/sqlite_storage.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::export_engine::collect {

namespace fs = std::filesystem;
namespace pfs = platform::fs;
using json::field;

const json::Fields<CollectedFile>& json_record(json::Tag<CollectedFile>) {
    using F = CollectedFile;
    static const json::Fields<F> fields{
        "CollectedFile",
        field("photoId", &F::photo_id),
        field("sourcePath", &F::source_path),
        field("destinationPath", &F::destination_path),
        field("bytes", &F::bytes),
        field("fingerprintOk", &F::fingerprint_ok),
    };
    return fields;
}

// Both collects write this record through `write_manifest`. With `cancelled` true, `files` lists
// only what was copied before the stop.
const json::Fields<CollectManifest>& json_record(json::Tag<CollectManifest>) {
    using M = CollectManifest;
    static const json::Fields<M> fields{
        "CollectManifest",
        field("albumId", &M::album_id),
        field("albumName", &M::album_name),
        field("createdAtIso", &M::created_at_iso),
        field("files", &M::files),
        field("missing", &M::missing),
        field("fingerprintMismatches", &M::fingerprint_mismatches),
        field("cancelled", &M::cancelled),
    };
    return fields;
}

const json::Fields<CollectSummary>& json_record(json::Tag<CollectSummary>) {
    using S = CollectSummary;
    static const json::Fields<S> fields{
        "CollectSummary",
        field("files", &S::files),
        field("missing", &S::missing),
        field("fingerprintMismatches", &S::fingerprint_mismatches),
        field("manifestPath", &S::manifest_path),
        field("elapsedMs", &S::elapsed_ms),
        field("cancelled", &S::cancelled),
    };
    return fields;
}

const json::Fields<CollectOptions>& json_record(json::Tag<CollectOptions>) {
    using O = CollectOptions;
    // `dryRun` defaults to true, so a request that leaves it out gets an estimate and copies
    // nothing; a caller has to send false to have files written.
    static const json::Fields<O> fields{
        "CollectOptions",
        json::field_with_default("includeAnalysis", &O::include_analysis, false),
        json::field_with_default("includeSnapshots", &O::include_snapshots, false),
        json::field_with_default("dryRun", &O::dry_run, true),
    };
    return fields;
}

const json::Fields<CollectResult>& json_record(json::Tag<CollectResult>) {
    using R = CollectResult;
    static const json::Fields<R> fields{
        "CollectResult",
        field("copiedFiles", &R::copied_files),
        field("totalBytes", &R::total_bytes),
        field("estimatedSizeMb", &R::estimated_size_mb),
        field("files", &R::files),
        field("missing", &R::missing),
        field("fingerprintMismatches", &R::fingerprint_mismatches),
        field("manifestPath", &R::manifest_path),
        field("projectPath", &R::project_path),
        field("elapsedMs", &R::elapsed_ms),
        field("cancelled", &R::cancelled),
        field("dryRun", &R::dry_run),
    };
    return fields;
}

// Replaces "/", ":" and control characters with "_" and then strips leading dots, so a name can
// neither leave its folder nor become hidden. "..a/b.jpg" becomes "a_b.jpg". A name made of dots
// alone comes back empty, and callers need a fallback for that.
std::string sanitize_file_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    std::size_t i = 0;
    while (i < name.size()) {
        char32_t c = 0;
        std::size_t len = 1;
        if (!text::decode_utf8(name.substr(i), c, len)) c = 0xFFFD;
        // The ranges cover the control characters below 0x20, DEL at 0x7F and the C1 controls up
        // to 0x9F.
        if (c == U'/' || c == U':' || c < 0x20 || (c >= 0x7F && c <= 0x9F))
            out += '_';
        else
            out.append(name.substr(i, len));
        i += len;
    }
    const auto first = out.find_first_not_of('.');
    return first == std::string::npos ? std::string() : out.substr(first);
}

namespace {

using Clock = std::chrono::steady_clock;

std::string path_text(const fs::path& path) { return text::utf8_lossy(path.native()); }

std::uint64_t elapsed_ms(Clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// Clamps instead of wrapping, so a huge count still shows as a large one.
std::uint32_t count32(std::size_t n) { return static_cast<std::uint32_t>(std::min<std::size_t>(n, UINT32_MAX)); }

void send(const ProgressSink& progress, std::size_t completed, std::size_t total, std::string_view stage,
          std::string_view label) {
    // An empty sink is allowed and means that nobody listens.
    if (progress) progress(ExportProgress::make(count32(completed), count32(total), stage, label));
}

void sort_unique(std::vector<std::string>& list) {
    // `std::unique` drops only neighbouring duplicates, so the sort has to come first.
    std::ranges::sort(list);
    list.erase(std::unique(list.begin(), list.end()), list.end());
}

ExportError io_error(const std::error_code& code) { return ExportError::io(pfs::FsError::system(code)); }

// The manifest, written whole under a temporary name and renamed into place.
std::expected<std::string, ExportError> write_manifest(const fs::path& folder, const domain::album::Album& album,
                                                       const std::vector<CollectedFile>& files,
                                                       const std::vector<std::string>& missing,
                                                       const std::vector<std::string>& mismatches, bool cancelled) {
    // The values follow the member order of CollectManifest, and the time is that of writing, not
    // of the start.
    const CollectManifest manifest{album.id,
                                   album.settings.name,
                                   platform::format_rfc3339_utc(platform::unix_now_ns()),
                                   files,
                                   missing,
                                   mismatches,
                                   cancelled};
    const fs::path path = folder / kManifestName;
    if (auto written = pfs::atomic_write_bytes(path, json::write_pretty(manifest), {.mode = 0644}); !written)
        return std::unexpected(ExportError::io(written.error()));
    return path_text(path);
}

// The copy's candidate name for a source file, as the album collect chooses it.
std::string candidate_name(const fs::path& source, std::string_view photo_id) {
    const std::string last = source.filename().native();
    // A name that is not valid UTF-8 is not repaired: it is replaced by the photo id with ".jpg",
    // as is one that sanitizes to nothing.
    if (text::is_valid_utf8(last)) {
        std::string clean = sanitize_file_name(last);
        // The limit of 250 leaves room for the suffix that `free_name` may add: "-9999" is five
        // characters, which makes 255.
        if (!clean.empty()) return platform::fs::fit_name(clean, 250);
    }
    return sanitize_file_name(std::string(photo_id) + ".jpg");
}

bool entry_exists(int dir_fd, const std::string& name) {
    struct stat st {};
    // Links are not followed, so a dangling link counts as a taken name. Any error other than "no
    // such entry" counts as taken too, because the name cannot then be shown to be free.
    return ::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
}

// The next free name after `candidate`: the candidate itself, then "stem-n.ext" for n from 2.
std::string free_name(const std::string& candidate, const std::set<std::string>& given, int dir_fd) {
    // A name has to be free twice over: not handed out earlier in this run and not present in the
    // folder.
    if (!given.contains(candidate) && !entry_exists(dir_fd, candidate)) return candidate;
    std::string stem = candidate;
    std::optional<std::string> extension;
    // The last dot splits the name, so "a.b.jpg" gives "a.b-2.jpg". A dot in first place does not
    // start an extension.
    if (const auto dot = candidate.rfind('.'); dot != std::string::npos && dot != 0) {
        stem = candidate.substr(0, dot);
        extension = candidate.substr(dot + 1);
    }
    if (stem.empty()) stem = "photo";
    // Numbering starts at 2, as the file without a number counts as the first.
    for (int n = 2; n <= 9999; ++n) {
        std::string name = extension ? fmt::format("{}-{}.{}", stem, n, *extension) : fmt::format("{}-{}", stem, n);
        if (!given.contains(name) && !entry_exists(dir_fd, name)) return name;
    }
    // Every numbered name is taken: count on until one is free.
    for (std::size_t n = given.size() + 2;; ++n) {
        // From here on the names carry no extension.
        std::string name = fmt::format("{}-{}", stem, n);
        if (!given.contains(name) && !entry_exists(dir_fd, name)) return name;
    }
}

}  // namespace

std::expected<CollectSummary, ExportError> collect_assets(const domain::album::Album& album,
                                                          const fs::path& destination,
                                                          const preflight::assets::AssetIndex& index,
                                                          const ProgressSink& progress,
                                                          const CancellationToken::JobFlag& cancel) {
    std::error_code ec;
    if (fs::exists(destination, ec) && !fs::is_directory(destination, ec))
        return std::unexpected(ExportError::collect("destination is not a directory: " + path_text(destination)));
    // Creates missing parents as well and reports no error for a folder that already exists.
    fs::create_directories(destination, ec);
    if (ec) return std::unexpected(io_error(ec));
    const auto start = Clock::now();
    // The folder stays open for the whole run. Name checks, creation and removal go through this
    // descriptor, so they keep to the same folder even if its path is renamed meanwhile.
    const pfs::UniqueFd dir(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return std::unexpected(io_error(std::error_code(errno, std::generic_category())));

    // A set, so a photo used on several spreads is copied once and the order is the same on each
    // run.
    const std::set<std::string> ids = preflight::assets::referenced_photo_ids(album);
    std::set<std::string> given;
    CollectSummary summary;
    std::size_t started = 0;
    for (const std::string& id : ids) {
        // Polled between photos: a copy already under way is finished first, and the manifest
        // below is still written.
        if (cancel.cancelled()) {
            summary.cancelled = true;
            break;
        }
        // The count passed here is of photos begun before this one. With three photos the first
        // reports 0 of 3 here and 1 of 3 once collected. A photo that cannot be found or opened
        // sends no second message.
        send(progress, started, ids.size(), "collecting", id);
        ++started;
        const auto source = index.resolved_path(id);
        if (!source) {
            summary.missing.push_back(id);
            continue;
        }
        // One open through the index (the photo's held folder) for the fingerprint and the copy.
        auto in = index.open_photo(id, *source);
        if (!in) {
            summary.missing.push_back(id);
            continue;
        }
        const auto fingerprint = image_engine::compute_fast_fingerprint(*in);
        // The photo id is itself the expected fast fingerprint, hence the direct comparison. A
        // fingerprint that cannot be computed counts as a mismatch too.
        const bool fingerprint_ok = fingerprint && fingerprint->fingerprint == id;
        // The photo is still copied after a mismatch, with `fingerprint_ok` false. If the copy
        // then fails, its id stands in both this list and `missing`.
        if (!fingerprint_ok) summary.fingerprint_mismatches.push_back(id);

        // A name that appears between the choice and the creation moves on to the next one.
        const std::string candidate = candidate_name(*source, id);
        std::optional<CollectedFile> copied;
        // The limit keeps a folder in which names keep appearing from holding the loop forever; a
        // photo that gets no name in 64 tries is listed as missing.
        for (int attempt = 0; attempt < 64 && !copied; ++attempt) {
            const std::string name = free_name(candidate, given, dir.get());
            // Recorded before the file is created, so that after a collision the next attempt
            // cannot choose the same name again.
            given.insert(name);
            // O_EXCL makes creation fail if the name exists, even as a link, so an existing file
            // is not overwritten. The name check alone could not ensure that, as another process
            // may act between the two calls.
            const pfs::UniqueFd out(
                ::openat(dir.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
            if (!out) {
                if (errno == EEXIST) continue;
                break;
            }
            // The fingerprint read from this same descriptor, so without going back to the start
            // the copy could lack the beginning of the file.
            auto bytes = ::lseek(in->fd.get(), 0, SEEK_SET) == 0
                             ? pfs::copy_contents(in->fd.get(), out.get())
                             : pfs::FsResult<std::uint64_t>(std::unexpected(pfs::FsError::system(errno)));
            // A partial copy is removed and the photo listed as missing; the run goes on with the
            // next one.
            if (!bytes) {
                ::unlinkat(dir.get(), name.c_str(), 0);
                break;
            }
            copied = CollectedFile{id, path_text(*source), path_text(destination / name), *bytes, fingerprint_ok};
        }
        if (copied)
            summary.files.push_back(std::move(*copied));
        else
            summary.missing.push_back(id);
        if (platform::test_points::armed()) platform::test_points::reach("collect-photo-copied");
        send(progress, started, ids.size(), "collected", id);
    }

    auto manifest = write_manifest(destination, album, summary.files, summary.missing, summary.fingerprint_mismatches,
                                   summary.cancelled);
    if (!manifest) return std::unexpected(std::move(manifest.error()));
    summary.manifest_path = std::move(*manifest);
    summary.elapsed_ms = elapsed_ms(start);
    return summary;
}

namespace {

// Compares device and inode after following links, so two different paths to one file match. If
// either path cannot be examined, as when the copy does not exist yet, the answer is false.
bool same_file(const fs::path& a, const fs::path& b) {
    struct stat sa {
    }, sb{};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// A file whose size cannot be read adds nothing to a total instead of ending the collect.
std::uint64_t size_or_zero(const fs::path& p) {
    std::error_code ec;
    const auto size = fs::file_size(p, ec);
    return ec ? 0 : size;
}

ExportError storage_failure(const storage::StorageError& error) { return ExportError::collect(error.message()); }

// The compacted project copy: vacuumed beside its final name, its photo rows pointed at
// the copies (or marked missing), analyses and snapshots dropped unless kept, its log
// folded in, then renamed into place.
std::expected<void, ExportError> copy_project(const storage::SqliteStorage& source, const fs::path& copy_path,
                                              const fs::path& target, const CollectOptions& options,
                                              const std::vector<CollectedFile>& files,
                                              const std::vector<std::string>& missing,
                                              const std::vector<std::string>& mismatches,
                                              const std::map<std::string, storage::PhotoAssetRecord>& rows) {
    const fs::path temp = storage::temp_path_for(copy_path);
    const auto fail = [](const storage::StorageError& e) { return std::unexpected(storage_failure(e)); };
    // Clears what an interrupted run may have left under the temporary name. SQLite's VACUUM INTO
    // refuses a file that already has content, and a stale log beside it could be taken for the
    // new database's own.
    if (auto r = storage::remove_if_exists(temp); !r) return fail(r.error());
    if (auto r = storage::remove_sqlite_sidecars(temp); !r) return fail(r.error());
    if (auto r = source.vacuum_into(temp); !r) return fail(r.error());
    {
        // The inner block matters: the connection to the copy must be closed before the log check
        // and the rename that follow it.
        auto copy = storage::SqliteStorage::open(temp);
        if (!copy) return fail(copy.error());
        std::vector<storage::AssetRelinkUpdate> updates;
        // The trailing slash keeps "/out" from matching "/out2". For target "/out", the copy
        // "/out/assets/ab_x.jpg" gets the relative path "assets/ab_x.jpg"; a path that does not
        // match is stored as absolute only.
        const std::string prefix = target.native() + "/";
        for (const auto& f : files) {
            std::optional<std::string> relative;
            if (f.destination_path.starts_with(prefix)) relative = f.destination_path.substr(prefix.size());
            updates.push_back({f.photo_id, f.destination_path, relative, false});
        }
        // Photos without a good copy keep their old paths and are marked missing in the copy. An
        // id without a row has nothing to update and is skipped.
        for (const auto* list : {&missing, &mismatches})
            for (const auto& id : *list)
                if (const auto row = rows.find(id); row != rows.end())
                    updates.push_back({id, row->second.absolute_path, row->second.relative_path, true});
        if (auto r = copy->apply_asset_relinks(updates); !r) return fail(r.error());
        // The deletions run on the copy's connection, so the source project keeps its analyses and
        // snapshots.
        auto cleared = copy->with_connection([&](storage::Connection& c) -> storage::StorageResult {
            if (!options.include_analysis)
                if (auto r = c.execute_batch("DELETE FROM photo_analysis"); !r) return r;
            if (!options.include_snapshots)
                if (auto r = c.execute_batch("DELETE FROM project_snapshots"); !r) return r;
            return {};
        });
        if (!cleared) return fail(cleared.error());
        // Only the main file is renamed, so changes still sitting in the write-ahead log would be
        // lost without this step. The check after the block confirms that none are left.
        if (auto r = copy->checkpoint(); !r) return fail(r.error());
    }
    if (auto r = storage::ensure_no_pending_wal(temp); !r) return fail(r.error());
    // Comes last, so a failure in an earlier step leaves a project copy from a previous run as it
    // was.
    if (auto r = storage::replace_database_file(temp, copy_path); !r) return fail(r.error());
    return {};
}

}  // namespace

std::expected<CollectResult, ExportError> collect_project(const fs::path& project, const fs::path& target,
                                                          const CollectOptions& options,
                                                          const project_engine::read_roots::ReadRoots* roots,
                                                          const ProgressSink& progress,
                                                          const CancellationToken::JobFlag& cancel) {
    std::error_code ec;
    if (!fs::is_regular_file(project, ec))
        return std::unexpected(ExportError::collect("project does not exist: " + path_text(project)));
    if (fs::exists(target, ec) && !fs::is_directory(target, ec))
        return std::unexpected(ExportError::collect("target is not a directory: " + path_text(target)));
    // Canonical folders, so that a trailing "/" or a link to the project's folder is caught.
    const fs::path project_folder = fs::canonical(project, ec).parent_path();
    // The weak form accepts a target that does not exist yet, resolving the part of the path that
    // does.
    const fs::path target_folder = fs::weakly_canonical(target, ec);
    // The project copy keeps the project's file name, so collecting into the project's own folder
    // would replace the source database.
    if (!ec && project_folder == target_folder)
        return std::unexpected(ExportError::collect("target directory would overwrite the source project"));

    const auto start = Clock::now();
    auto database = storage::SqliteStorage::open(project);
    if (!database) return std::unexpected(storage_failure(database.error()));
    auto album = database->load_album();
    if (!album) return std::unexpected(storage_failure(album.error()));
    auto listed = database->list_photo_assets();
    if (!listed) return std::unexpected(storage_failure(listed.error()));
    std::map<std::string, storage::PhotoAssetRecord> rows;
    // The key is copied before the record is moved from, because a pair builds its first member
    // first.
    for (auto& row : *listed) rows.emplace(row.id, std::move(row));
    const std::set<std::string> ids = preflight::assets::referenced_photo_ids(*album);

    // The source file of a referenced photo, when it may be collected.
    const auto available = [&](const std::string& id) -> const storage::PhotoAssetRecord* {
        // Returns a pointer into `rows`, which stays valid because the map is not changed after it
        // is filled.
        const auto row = rows.find(id);
        if (row == rows.end()) return nullptr;
        // Null `roots` means no restriction. Otherwise a path that does not resolve to Readable is
        // treated like a photo that is not there.
        if (roots != nullptr &&
            !std::holds_alternative<project_engine::read_roots::Readable>(roots->resolve(row->second.absolute_path)))
            return nullptr;
        std::error_code e;
        return fs::is_regular_file(row->second.absolute_path, e) ? &row->second : nullptr;
    };

    CollectResult result;
    // Starts from the project file, since a copy of it is part of the result.
    std::uint64_t estimate_bytes = size_or_zero(project);
    for (const auto& id : ids) {
        if (const auto* row = available(id))
            estimate_bytes += size_or_zero(row->absolute_path);
        else
            result.missing.push_back(id);
    }
    // Megabytes of a million bytes, rounded to two decimals: 12,345,678 bytes give 12.345678, then
    // 1234.5678, rounded to 1235, and so 12.35.
    result.estimated_size_mb = std::round(static_cast<double>(estimate_bytes) / 1e6 * 100) / 100;
    // A dry run ends before any folder is created or file copied, and it writes no manifest.
    if (options.dry_run) {
        sort_unique(result.missing);
        result.dry_run = true;
        result.elapsed_ms = elapsed_ms(start);
        return result;
    }

    // The folder of every photo to collect is held from here on: each is hashed and copied
    // from the folder its path named now, whatever that path names later.
    std::vector<fs::path> sources;
    // Availability is asked again here, so a photo that vanished since the estimate is not held
    // and ends up as missing in the loop below.
    for (const auto& id : ids)
        if (const auto* row = available(id)) sources.emplace_back(row->absolute_path);
    auto held = pfs::HeldFolders::hold(sources);
    if (!held) return std::unexpected(ExportError::collect(held.error()));

    const fs::path assets_folder = target / "assets";
    fs::create_directories(assets_folder, ec);
    if (ec) return std::unexpected(io_error(ec));

    std::size_t started = 0;
    for (const auto& id : ids) {
        // A cancel ends the loop but not the function: finished copies stay, the project copy is
        // skipped and the manifest records the stop.
        if (cancel.cancelled()) {
            result.cancelled = true;
            break;
        }
        send(progress, started, ids.size(), "collecting", id);
        ++started;
        // The photos available at the start, each read through its held folder.
        const auto found = rows.find(id);
        // Only held photos are opened. One that became available after the hold is still treated
        // as missing, so the set stays the one fixed above.
        const auto* row = found != rows.end() && held->holds(found->second.absolute_path) ? &found->second : nullptr;
        // The missing row is turned into a "not found" error so that both cases share the test
        // below.
        auto in = row != nullptr ? held->open(row->absolute_path)
                                 : pfs::FsResult<pfs::OpenedFile>(std::unexpected(pfs::FsError::system(ENOENT)));
        // A photo that is gone is noted and passed over, while any other open error, such as
        // denied access, ends the whole collect. Past this point `row` is not null.
        if (!in && (row == nullptr || in.error().is_not_found())) {
            // The id may already be in the list from the estimate; the sort after the loop removes
            // the repeat.
            result.missing.push_back(id);
            continue;
        }
        const fs::path source = row->absolute_path;
        if (!in)
            return std::unexpected(
                ExportError::collect(fmt::format("cannot copy {}: {}", path_text(source), in.error().message())));
        // The opened file by its descriptor's path, for the readers that take a path.
        const fs::path opened_source = fmt::format("/proc/self/fd/{}", in->fd.get());
        const std::string last = source.filename().native();
        std::string name = text::is_valid_utf8(last) ? sanitize_file_name(last) : std::string();
        if (name.empty()) name = sanitize_file_name(id + ".jpg");
        // The row's fingerprint, or its id if there is none, keeps photos with the same file name
        // apart. Names are not numbered here: an unchanged row leads to the same copy path on each
        // run.
        const std::string prefix = sanitize_file_name(row->fast_fingerprint.empty() ? row->id : row->fast_fingerprint);
        // Keeps prefix, underscore and name within 255. A prefix of 64 leaves 255 - 65 = 190 for
        // the name; from 254 on nothing is left, and the guard also keeps the unsigned subtraction
        // from wrapping.
        const std::size_t limit = prefix.size() >= 254 ? 0 : 255 - (prefix.size() + 1);
        const fs::path copy_path = assets_folder / (prefix + "_" + platform::fs::fit_name(name, limit));

        // Taken before copying, as the value the finished copy has to match.
        const auto source_hash = platform::blake3_file(opened_source);
        if (!source_hash)
            return std::unexpected(ExportError::collect(
                fmt::format("cannot hash {}: {}", path_text(source), source_hash.error().message())));
        // When source and copy are one file, writing would replace the source with itself, so the
        // copy step is left out.
        if (same_file(opened_source, copy_path)) {
            // The photo already is its copy (a project collected before): verified where it lies.
            send(progress, started - 1, ids.size(), "verifying", id);
        } else {
            auto writer = pfs::AtomicFileWriter::create(copy_path, {.mode = 0644});
            if (!writer)
                return std::unexpected(ExportError::collect(
                    fmt::format("cannot copy {}: {}", path_text(source), writer.error().message())));
            if (auto copied = pfs::copy_contents(in->fd.get(), writer->native_handle()); !copied)
                return std::unexpected(ExportError::collect(
                    fmt::format("cannot copy {}: {}", path_text(source), copied.error().message())));
            // Still counts the photo as unfinished, hence `started - 1`; the count rises with
            // "verified".
            send(progress, started - 1, ids.size(), "verifying", id);
            // The temporary file is hashed, not the final one, so a copy that differs from its
            // source does not get the final name.
            const auto copy_hash = platform::blake3_file(writer->temp_path());
            if (!copy_hash)
                return std::unexpected(ExportError::collect(
                    fmt::format("cannot verify {}: {}", path_text(copy_path), copy_hash.error().message())));
            // A differing copy is dropped and noted, and the run goes on. The photo then appears
            // in `fingerprint_mismatches` but not in `files`, unlike in `collect_assets`, which
            // keeps the copy.
            if (*copy_hash != *source_hash) {
                writer->abandon();
                result.fingerprint_mismatches.push_back(id);
                continue;
            }
            if (auto committed = writer->commit(); !committed)
                return std::unexpected(ExportError::collect(
                    fmt::format("cannot copy {}: {}", path_text(source), committed.error().message())));
        }
        const std::uint64_t source_size = size_or_zero(opened_source);
        // `fingerprint_ok` is plainly true, because this line is reached only when the hashes
        // matched or source and copy are the same file.
        result.files.push_back({id, path_text(source), path_text(copy_path), size_or_zero(copy_path), true});
        send(progress, started, ids.size(), "verified", id);
        if (platform::test_points::armed()) platform::test_points::reach("collect-photo-copied");
        result.total_bytes += source_size;
    }
    // Needed because the estimate and the copy loop both add to `missing`.
    sort_unique(result.missing);
    sort_unique(result.fingerprint_mismatches);

    const std::string project_name = project.filename().native();
    // The copy takes the project's own file name unless that is empty or not valid UTF-8.
    const fs::path copy_path =
        target /
        (project_name.empty() || !text::is_valid_utf8(project_name) ? std::string("album.albumproj") : project_name);
    // After a cancel the database would point at an incomplete set of copies, so none is made and
    // `project_path` is not set.
    if (!result.cancelled) {
        send(progress, ids.size(), ids.size(), "project", path_text(copy_path.filename()));
        if (auto copied = copy_project(*database, copy_path, target, options, result.files, result.missing,
                                       result.fingerprint_mismatches, rows);
            !copied)
            return std::unexpected(std::move(copied.error()));
        result.total_bytes += size_or_zero(copy_path);
        result.project_path = path_text(copy_path);
    }
    // Written after the project copy, so a failed project copy returns its error before a new
    // manifest is made.
    auto manifest =
        write_manifest(target, *album, result.files, result.missing, result.fingerprint_mismatches, result.cancelled);
    if (!manifest) return std::unexpected(std::move(manifest.error()));
    result.manifest_path = std::move(*manifest);
    result.copied_files = result.files.size();
    result.elapsed_ms = elapsed_ms(start);
    return result;
}

}  // namespace folio_harbor::export_engine::collect
