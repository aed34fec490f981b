/*
 * Matches photo records below an old folder to files below a new one and writes the outcome to the
 * database. Planning tries each photo's former relative place first and falls back to an index of
 * the new tree, gathering one update per photo without changing any record. Previewing reduces
 * that plan to counts and names, while applying passes its updates to storage. One stop token runs
 * through planning and applying, and a stopped run must not be written because its plan covers
 * only some of the photos.
 */
#include "project_engine/relink.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <utility>

#include "image_engine/fast_fingerprint.hpp"
#include "image_io/metadata.hpp"
#include "path_guard/path_facts.hpp"
#include "storage/storage_try.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::project_engine::relink {

namespace fs = std::filesystem;
using storage::AssetRelinkUpdate;
using storage::PhotoAssetRecord;
using storage::StorageError;

const json::Fields<RelinkPreview>& json_record(json::Tag<RelinkPreview>) {
    static const json::Fields<RelinkPreview> fields{
        "RelinkPreview",
        json::field("total", &RelinkPreview::total),
        json::field("found", &RelinkPreview::found),
        json::field("notFound", &RelinkPreview::not_found),
    };
    return fields;
}

const json::Fields<RelinkResult>& json_record(json::Tag<RelinkResult>) {
    static const json::Fields<RelinkResult> fields{
        "RelinkResult",
        json::field("updated", &RelinkResult::updated),
        json::field("missing", &RelinkResult::missing),
        json::field("ambiguous", &RelinkResult::ambiguous),
    };
    return fields;
}

namespace {

std::string child_of(const std::string& folder, std::string_view name) {
    std::string child = folder;
    // A root that already ends in a slash gets no second one: "/" and "a" give "/a", "/mnt/x" and
    // "a" give "/mnt/x/a".
    if (child.empty() || child.back() != '/') child.push_back('/');
    child.append(name);
    return child;
}

std::string join_names(std::span<const std::string_view> names) {
    std::string joined;
    for (std::string_view name : names) {
        if (!joined.empty()) joined.push_back('/');
        joined.append(name);
    }
    return joined;
}

std::string trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

std::optional<std::uint64_t> regular_file_size(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file counts here, although the tree
    // index leaves links out.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

bool fingerprint_matches(const std::string& path, const PhotoAssetRecord& photo) {
    auto computed = image_engine::compute_fast_fingerprint(path);
    // A fingerprint that cannot be computed counts as no match, not as an error.
    return computed && computed->fingerprint == photo.fast_fingerprint;
}

bool size_matches(std::optional<std::uint64_t> size, const PhotoAssetRecord& photo) {
    // The sign is checked before the cast, since a stored -1 would otherwise turn into a huge
    // unsigned size.
    return size && photo.file_size_bytes >= 0 && *size == static_cast<std::uint64_t>(photo.file_size_bytes);
}

// The photo's place below the old root, or none when it cannot name a place below the
// new root (empty, absolute, or climbing out with "..").
std::optional<std::string> relative_part(const PhotoAssetRecord& photo, std::string_view old_root) {
    std::string relative;
    if (photo.relative_path) {
        relative = *photo.relative_path;
    } else {
        const auto names = path_guard::path_names(photo.absolute_path);
        const auto root_names = path_guard::path_names(old_root);
        // The caller must have checked that the photo lies under the old root, or the subspan
        // would start past the end. "/old/a/b.jpg" under "/old" gives "a/b.jpg".
        relative = join_names(std::span(names).subspan(root_names.size()));
    }
    // A photo path equal to the old root leaves an empty text here, which would otherwise name the
    // new root itself.
    if (relative.empty() || relative.front() == '/' || path_guard::has_parent_reference(relative)) return std::nullopt;
    // The system calls take C strings, so a path with a NUL inside would be cut there and a
    // different file would be checked.
    if (relative.find('\0') != std::string::npos) return std::nullopt;
    return relative;
}

}  // namespace

const std::vector<std::string>* FileIndex::find(const std::string& name) const {
    const auto found = entries.find(name);
    // The pointer refers into the map and is valid only as long as the index lives and this entry
    // is unchanged.
    return found == entries.end() ? nullptr : &found->second;
}

FileIndex index_tree(const fs::path& root, std::stop_token stop) {
    FileIndex index;
    std::vector<std::string> folders{root.string()};
    while (!folders.empty()) {
        // Checked once per folder. A stopped walk returns what it has so far, so the caller has to
        // ask the token before relying on the index.
        if (stop.stop_requested()) break;
        const std::string folder = std::move(folders.back());
        folders.pop_back();
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) continue;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            unsigned char type = entry->d_type;
            std::string path = child_of(folder, name);
            // Some file systems do not report the entry type, so it is looked up. lstat keeps a
            // link a link, and everything that is neither file nor folder becomes DT_LNK, which
            // neither branch below takes.
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (::lstat(path.c_str(), &info) != 0) continue;
                type = S_ISREG(info.st_mode) ? DT_REG : S_ISDIR(info.st_mode) ? DT_DIR : DT_LNK;
            }
            if (type == DT_DIR) {
                // Links to folders never get here, so a link pointing back up the tree cannot make
                // the walk endless.
                folders.push_back(std::move(path));
            } else if (type == DT_REG && text::is_valid_utf8(name)) {
                index.entries[std::string(name)].push_back(std::move(path));
            }
        }
        ::closedir(dir);
    }
    return index;
}

std::optional<std::string> exif_capture_time(const fs::path& file) {
    auto facts = image_io::metadata::read_facts(file);
    if (!facts) return std::nullopt;
    return std::move(facts->date_time_original);
}

bool capture_time_agrees(const fs::path& candidate, const PhotoAssetRecord& photo) {
    // A missing time on either side is no evidence against the candidate. The stored side is
    // tested first, so the image is read only when there is something to compare.
    if (!photo.captured_at_iso) return true;
    const std::string stored = trimmed(*photo.captured_at_iso);
    if (stored.empty()) return true;
    const auto found = exif_capture_time(candidate);
    if (!found) return true;
    return trimmed(*found) == stored;
}

AssetRelinkUpdate relink_update(std::string_view photo_id, const fs::path& file, const fs::path& new_root) {
    AssetRelinkUpdate update;
    update.id = std::string(photo_id);
    update.absolute_path = path_guard::path_text(file);
    const std::string file_text = file.string();
    const std::string root_text = new_root.string();
    if (path_guard::lies_under(file_text, root_text)) {
        const auto names = path_guard::path_names(file_text);
        const auto root_names = path_guard::path_names(root_text);
        // A file equal to the root has no names left over, so its relative path stays unset.
        // "/new/a/b.jpg" under "/new" gives "a/b.jpg".
        if (names.size() > root_names.size()) {
            update.relative_path = text::utf8_lossy(join_names(std::span(names).subspan(root_names.size())));
        }
    }
    update.is_missing = false;
    return update;
}

std::expected<RelinkPlan, StorageError> plan_relink(const storage::SqliteStorage& database, std::string_view old_root,
                                                    std::string_view new_root, std::stop_token stop) {
    struct stat root_info {};
    const std::string new_root_text(new_root);
    // The NUL test comes first because stat would see only the text before it and could approve
    // another folder.
    if (new_root_text.find('\0') != std::string::npos || ::stat(new_root_text.c_str(), &root_info) != 0 ||
        !S_ISDIR(root_info.st_mode)) {
        return std::unexpected(StorageError::invalid_path("new root is not a directory: " + new_root_text));
    }
    CORVANE_STORAGE_TRY_ASSIGN(std::vector<PhotoAssetRecord> photos, database.list_photo_assets());

    RelinkPlan plan;
    // Walking the whole new tree is costly, so the index is built for the first photo not found at
    // its former place and then reused for the rest.
    std::optional<FileIndex> index;
    const fs::path root_path(new_root_text);
    for (const PhotoAssetRecord& photo : photos) {
        // Photos elsewhere are neither counted nor updated; this test also meets the precondition
        // of relative_part.
        if (!path_guard::lies_under(std::string_view(photo.absolute_path), old_root)) continue;
        ++plan.total;
        // The photo is already counted at this point, so in a cancelled plan the total can exceed
        // found plus missing by one.
        if (stop.stop_requested()) {
            plan.cancelled = true;
            return plan;
        }

        std::optional<std::string> accepted;
        bool ambiguous = false;
        if (const auto relative = relative_part(photo, old_root)) {
            const std::string candidate = child_of(new_root_text, *relative);
            const auto size = regular_file_size(candidate);
            // At the former place a matching fingerprint is enough; failing that, equal size and
            // no conflicting capture time are accepted too.
            if (size && (fingerprint_matches(candidate, photo) ||
                         (size_matches(size, photo) && capture_time_agrees(candidate, photo)))) {
                accepted = candidate;
            }
        }
        if (!accepted) {
            if (!index) index = index_tree(root_path, stop);
            // The walk may have been cut short, and a partial index could make a photo look
            // missing or an ambiguous name look unique.
            if (stop.stop_requested()) {
                plan.cancelled = true;
                return plan;
            }
            // Points at strings inside the index, which is not changed after it is built.
            std::vector<const std::string*> candidates;
            if (const auto* paths = index->find(photo.file_name)) {
                for (const std::string& path : *paths) {
                    // Size goes first because it needs only a stat, while the capture time means
                    // reading the image.
                    if (size_matches(regular_file_size(path), photo) && capture_time_agrees(path, photo)) {
                        candidates.push_back(&path);
                    }
                }
            }
            // A sole candidate is taken without comparing fingerprints.
            if (candidates.size() == 1) {
                accepted = *candidates.front();
            } else if (candidates.size() > 1) {
                const std::string* only = nullptr;
                std::size_t matches = 0;
                for (const std::string* path : candidates) {
                    if (fingerprint_matches(*path, photo)) {
                        ++matches;
                        only = path;
                    }
                }
                // Exactly one match settles the tie. With three candidates, two matching
                // fingerprints leave the photo ambiguous, and so does none.
                if (matches == 1) {
                    accepted = *only;
                } else {
                    ambiguous = true;
                }
            }
        }

        if (accepted) {
            plan.updates.push_back(relink_update(photo.id, fs::path(*accepted), root_path));
            ++plan.found;
        } else {
            // The old paths are kept and only the missing flag is set. An ambiguous photo counts
            // as missing as well, so in a finished plan found plus missing equals the total.
            plan.updates.push_back(AssetRelinkUpdate{photo.id, photo.absolute_path, photo.relative_path, true});
            ++plan.missing;
            if (ambiguous) plan.ambiguous.push_back(photo.absolute_path);
            plan.not_found.push_back(photo.file_name);
        }
    }
    return plan;
}

std::expected<RelinkPreview, StorageError> preview_relink(const storage::SqliteStorage& database,
                                                          std::string_view old_root, std::string_view new_root,
                                                          std::stop_token stop) {
    CORVANE_STORAGE_TRY_ASSIGN(RelinkPlan plan, plan_relink(database, old_root, new_root, stop));
    // Nothing is written to the database on this path.
    return RelinkPreview{plan.total, plan.found, std::move(plan.not_found)};
}

std::expected<RelinkResult, StorageError> apply_plan(const storage::SqliteStorage& database, RelinkPlan plan,
                                                     std::stop_token stop) {
    // The updated count is the number of photos found, although the plan's updates also mark the
    // missing ones.
    RelinkResult result{plan.found, plan.missing, std::move(plan.ambiguous), plan.cancelled};
    // A cancelled plan is incomplete: nothing of it is written.
    if (plan.cancelled || stop.stop_requested()) {
        // The stop may have come after a complete plan, so the flag is set here too; the counts
        // remain those of the plan.
        result.cancelled = true;
        return result;
    }
    CORVANE_STORAGE_TRY(database.apply_asset_relinks(plan.updates));
    return result;
}

std::expected<RelinkResult, StorageError> relink_folder(const storage::SqliteStorage& database,
                                                        std::string_view old_root, std::string_view new_root,
                                                        std::stop_token stop) {
    CORVANE_STORAGE_TRY_ASSIGN(RelinkPlan plan, plan_relink(database, old_root, new_root, stop));
    // The same token is passed on, so a stop requested between planning and writing still prevents
    // the write.
    return apply_plan(database, std::move(plan), std::move(stop));
}

}  // namespace folio_harbor::project_engine::relink
