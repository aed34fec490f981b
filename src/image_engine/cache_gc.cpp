/*
 * Brings a picture folder down to a byte limit by deleting the least recently used pictures.
 * prune_directory lists the regular files, select_evictions chooses names from that list without
 * touching the disk, and the chosen files are then unlinked one by one. Other files and protected
 * pictures count toward the total but are never chosen, so the folder can stay above the limit.
 */
#include "image_engine/cache_gc.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "text/utf8.hpp"

namespace folio_harbor::image_engine::cache_gc {
namespace {

// The key of an evictable picture name, or none.
std::optional<std::string_view> picture_key(std::string_view name) {
    // The cut is the length of the suffix, so "ab_360.jpg" and "ab_1600.jpg" both give the key
    // "ab", and protecting one key covers each of its sizes. The result is a view into name.
    if (name.ends_with("_360.jpg")) return name.substr(0, name.size() - 8);
    if (name.size() > 8 && (name.ends_with("_1600.jpg") || name.ends_with("_3200.jpg"))) {
        return name.substr(0, name.size() - 9);
    }
    return std::nullopt;
}

// Times before 1970 become 0; converted directly to unsigned they would turn huge and look like
// the newest files.
std::uint64_t whole_seconds(const struct timespec& time) {
    return time.tv_sec > 0 ? static_cast<std::uint64_t>(time.tv_sec) : 0;
}

}  // namespace

const json::Fields<PruneReport>& json_record(json::Tag<PruneReport>) {
    static const json::Fields<PruneReport> fields{
        "PruneReport",
        json::field("removedFiles", &PruneReport::removed_files),
        json::field("freedBytes", &PruneReport::freed_bytes),
        json::field("remainingBytes", &PruneReport::remaining_bytes),
    };
    return fields;
}

std::vector<std::string> select_evictions(std::span<const CacheEntry> entries, std::uint64_t limit_bytes,
                                          const KeySet& protected_keys) {
    std::uint64_t total = 0;
    for (const CacheEntry& entry : entries) total += entry.size;
    if (total <= limit_bytes) return {};

    std::vector<const CacheEntry*> candidates;
    for (const CacheEntry& entry : entries) {
        const auto key = picture_key(entry.name);
        if (key && !protected_keys.contains(*key)) candidates.push_back(&entry);
    }
    // Oldest first, with the name deciding equal times so that the choice does not depend on
    // directory order.
    std::stable_sort(candidates.begin(), candidates.end(), [](const CacheEntry* a, const CacheEntry* b) {
        if (a->last_used != b->last_used) return a->last_used < b->last_used;
        return a->name < b->name;
    });
    std::vector<std::string> names;
    for (const CacheEntry* candidate : candidates) {
        // Checked before each pick, so no more is chosen than needed: sizes 50, 40 and 30 from
        // oldest to newest with a limit of 80 lose only the first, leaving 70.
        if (total <= limit_bytes) break;
        names.push_back(candidate->name);
        total -= candidate->size;
    }
    return names;
}

std::expected<PruneReport, std::error_code> prune_directory(const std::filesystem::path& folder,
                                                            std::uint64_t limit_bytes, const KeySet& protected_keys,
                                                            const std::stop_token& stop) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return std::unexpected(std::error_code(errno, std::generic_category()));
    // The descriptor belongs to dir, so the unlinking below has to finish before closedir.
    const int dir_fd = ::dirfd(dir);
    std::vector<CacheEntry> entries;
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        struct stat status {};
        // Links are not followed, so a symbolic link fails the regular-file test and is neither
        // counted nor removed. A file that vanished since it was listed is skipped.
        if (::fstatat(dir_fd, item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(status.st_mode) || !text::is_valid_utf8(name)) continue;
        // The later of access and change time is used, because some mounts do not keep access
        // times up to date.
        entries.push_back({std::string(name), static_cast<std::uint64_t>(status.st_size),
                           std::max(whole_seconds(status.st_atim), whole_seconds(status.st_mtim))});
    }

    PruneReport report;
    // The keys are views into the names held by entries, which must not change while this map is
    // in use.
    std::unordered_map<std::string_view, std::uint64_t> sizes;
    for (const CacheEntry& entry : entries) {
        report.remaining_bytes += entry.size;
        sizes.emplace(entry.name, entry.size);
    }
    for (const std::string& name : select_evictions(entries, limit_bytes, protected_keys)) {
        if (stop.stop_requested()) break;
        // A file that cannot be removed stays in remainingBytes, and no other is chosen in its
        // place.
        if (::unlinkat(dir_fd, name.c_str(), 0) != 0) continue;
        const std::uint64_t size = sizes.at(name);
        report.removed_files += 1;
        report.freed_bytes += size;
        report.remaining_bytes -= size;
    }
    ::closedir(dir);
    return report;
}

}  // namespace folio_harbor::image_engine::cache_gc
