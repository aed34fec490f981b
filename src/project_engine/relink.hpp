#pragma once

// Finding a project's photos again after their folder moved: plan which file under the new
// root is which photo (same relative location first, then a unique file of the same name,
// size and capture time, with the fast fingerprint breaking ties), preview the plan, or
// apply it to the photo records.
//
// The walk of the new root can be stopped through a stop token; a plan made while a stop
// was requested is incomplete and reports `cancelled`, and relink_folder then writes
// nothing.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "json/record.hpp"
#include "storage/photo_asset.hpp"
#include "storage/sqlite_storage.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::project_engine::relink {

struct RelinkPlan {
    std::vector<storage::AssetRelinkUpdate> updates;  // one per photo under the old root
    std::uint64_t found = 0;
    std::uint64_t missing = 0;
    std::vector<std::string> ambiguous;  // old absolute paths
    std::vector<std::string> not_found;  // file names
    std::uint64_t total = 0;
    bool cancelled = false;
};

struct RelinkPreview {
    std::uint64_t total = 0;
    std::uint64_t found = 0;
    std::vector<std::string> not_found;
    friend bool operator==(const RelinkPreview&, const RelinkPreview&) = default;
};
const json::Fields<RelinkPreview>& json_record(json::Tag<RelinkPreview>);

struct RelinkResult {
    std::uint64_t updated = 0;
    std::uint64_t missing = 0;
    std::vector<std::string> ambiguous;
    bool cancelled = false;  // not part of the reply
    friend bool operator==(const RelinkResult&, const RelinkResult&) = default;
};
const json::Fields<RelinkResult>& json_record(json::Tag<RelinkResult>);

// The files of a folder tree by exact file name. Folders are walked without following
// symbolic links; only regular files are indexed; unreadable folders are skipped.
struct FileIndex {
    // name -> paths, in walk order
    std::unordered_map<std::string, std::vector<std::string>> entries;
    [[nodiscard]] const std::vector<std::string>* find(const std::string& name) const;
};
[[nodiscard]] FileIndex index_tree(const std::filesystem::path& root, std::stop_token stop = {});

// The EXIF capture date-time (DateTimeOriginal) of an image file, or none when the file
// cannot be read or carries none.
[[nodiscard]] std::optional<std::string> exif_capture_time(const std::filesystem::path& file);

// True when the photo has no stored capture time, the candidate has none, or both agree
// after trimming white space.
[[nodiscard]] bool capture_time_agrees(const std::filesystem::path& candidate, const storage::PhotoAssetRecord& photo);

// The update of a matched photo: its new path, the path relative to the new root (none
// when it does not lie under it), present.
[[nodiscard]] storage::AssetRelinkUpdate relink_update(std::string_view photo_id, const std::filesystem::path& file,
                                                       const std::filesystem::path& new_root);

[[nodiscard]] std::expected<RelinkPlan, storage::StorageError> plan_relink(const storage::SqliteStorage& database,
                                                                           std::string_view old_root,
                                                                           std::string_view new_root,
                                                                           std::stop_token stop = {});
[[nodiscard]] std::expected<RelinkPreview, storage::StorageError> preview_relink(const storage::SqliteStorage& database,
                                                                                 std::string_view old_root,
                                                                                 std::string_view new_root,
                                                                                 std::stop_token stop = {});
// Writes the plan's updates (nothing when the plan or `stop` says cancelled).
[[nodiscard]] std::expected<RelinkResult, storage::StorageError> apply_plan(const storage::SqliteStorage& database,
                                                                            RelinkPlan plan, std::stop_token stop = {});
// plan_relink then apply_plan on one database.
[[nodiscard]] std::expected<RelinkResult, storage::StorageError> relink_folder(const storage::SqliteStorage& database,
                                                                               std::string_view old_root,
                                                                               std::string_view new_root,
                                                                               std::stop_token stop = {});

}  // namespace folio_harbor::project_engine::relink
