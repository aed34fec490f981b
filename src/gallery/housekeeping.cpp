/*
 * Takes ended galleries out of the store and deletes scratch folders that stored records no longer
 * call for. Both jobs delete through remove_tree, which drops file errors, so a folder that could
 * not go stays for a later clean_scratch. The store does its own locking, while uploads are
 * respected only through the flag passed in.
 */
#include "gallery/housekeeping.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "gallery/commands.hpp"

namespace folio_harbor::gallery::housekeeping {

void remove_tree(const std::filesystem::path& path) {
    std::error_code error;
    // symlink_status never follows the entry; a link (to a folder or not) is removed as itself.
    const auto status = std::filesystem::symlink_status(path, error);
    if (error) return;
    if (std::filesystem::is_directory(status)) {
        std::filesystem::directory_iterator entries(path, std::filesystem::directory_options::none, error);
        if (!error)
            for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
                if (error) break;
                remove_tree(it->path());
            }
    }
    // Works on a single entry or an emptied folder; a child that could not be deleted makes this
    // fail quietly and keeps its parents too.
    std::filesystem::remove(path, error);
}

std::expected<void, GalleryError> remove(const Store& store, const std::filesystem::path& scratch_root,
                                         const std::string& id, std::int64_t now) {
    auto record = store.load(id);
    if (!record) return std::unexpected(record.error());
    // The end moment counts as expired: with expires_at 1000, a call at now 1000 passes and one at
    // 999 is refused.
    if (!is_closed(record->state) && record->expires_at > now)
        return std::unexpected(
            GalleryError{GalleryError::Kind::BadRequest, "only an expired or deleted gallery leaves the list"});
    if (auto removed = store.remove(id); !removed) return removed;
    remove_tree(scratch_root / id);
    return {};
}

bool clean_scratch(const Store& store, const std::filesystem::path& scratch_root,
                   const std::atomic<bool>& upload_running) {
    // Names are gathered before the records are read, so a folder created in between is not in the
    // list and cannot be mistaken for an unneeded one.
    std::vector<std::string> names;
    if (!upload_running.load()) {
        std::error_code error;
        std::filesystem::directory_iterator entries(scratch_root, error);
        if (!error)
            for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
                if (error) break;
                names.push_back(it->path().filename().string());
            }
    }
    const auto records = store.list();
    // The flag is read again because an upload may have begun while the records loaded.
    if (!upload_running.load()) {
        for (const auto& name : names) {
            if (name == "new") continue;
            const bool needed = std::any_of(records.begin(), records.end(), [&](const GalleryRecord& r) {
                return r.id == name && (r.state == RecordState::uploading ||
                                        std::any_of(r.items.begin(), r.items.end(),
                                                    [](const RecordItem& item) { return item.pending.has_value(); }));
            });
            if (!needed) remove_tree(scratch_root / name);
        }
    }
    return std::any_of(records.begin(), records.end(),
                       [](const GalleryRecord& r) { return r.state == RecordState::incomplete && r.unfinished; });
}

}  // namespace folio_harbor::gallery::housekeeping
