#pragma once

// Keeping a picture cache folder under a byte limit: the least recently used pictures go
// first, the records beside them and the pictures of protected keys never do. Pictures are
// the names ending "_360.jpg", "_1600.jpg" or "_3200.jpg"; their key is the name without
// that ending. Every other regular file counts toward the total and stays.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <system_error>
#include <vector>

#include "json/record.hpp"

namespace folio_harbor::image_engine::cache_gc {

using KeySet = std::set<std::string, std::less<>>;

struct CacheEntry {
    std::string name;
    std::uint64_t size = 0;
    std::uint64_t last_used = 0;  // whole seconds since 1970: the later of access and change of content
};

struct PruneReport {
    std::uint64_t removed_files = 0;
    std::uint64_t freed_bytes = 0;
    std::uint64_t remaining_bytes = 0;
    friend bool operator==(const PruneReport&, const PruneReport&) = default;
};
// Keys removedFiles, freedBytes, remainingBytes.
const json::Fields<PruneReport>& json_record(json::Tag<PruneReport>);

// The names to delete, in deletion order: nothing when the entries fit the limit; else the
// unprotected pictures, oldest first (ties by name in byte order), until they fit.
[[nodiscard]] std::vector<std::string> select_evictions(std::span<const CacheEntry> entries, std::uint64_t limit_bytes,
                                                        const KeySet& protected_keys);

// Lists the folder's regular files (links and subfolders are neither counted nor deleted)
// and deletes what select_evictions picks; a file that cannot be deleted is skipped. A stop
// request ends the deleting between two files; the report counts what went. Fails only when
// the folder cannot be listed.
[[nodiscard]] std::expected<PruneReport, std::error_code> prune_directory(const std::filesystem::path& folder,
                                                                          std::uint64_t limit_bytes,
                                                                          const KeySet& protected_keys,
                                                                          const std::stop_token& stop = {});

}  // namespace folio_harbor::image_engine::cache_gc
