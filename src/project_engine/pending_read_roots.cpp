#include "project_engine/pending_read_roots.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <optional>
#include <unordered_map>

#include <sys/stat.h>

#include "path_guard/path_facts.hpp"

namespace folio_harbor::project_engine::read_roots {

namespace fs = std::filesystem;

const json::Fields<ReadAssetRef>& json_record(json::Tag<ReadAssetRef>) {
    static const json::Fields<ReadAssetRef> fields{
        "ReadAssetRef",
        json::field("photoId", &ReadAssetRef::photo_id),
        json::field("absolutePath", &ReadAssetRef::absolute_path),
    };
    return fields;
}

const json::Fields<PendingFolder>& json_record(json::Tag<PendingFolder>) {
    static const json::Fields<PendingFolder> fields{
        "PendingFolder",
        json::field("path", &PendingFolder::path),
        json::field("photoCount", &PendingFolder::photo_count),
        json::field("grantable", &PendingFolder::grantable),
    };
    return fields;
}

const json::Fields<PendingReadRoots>& json_record(json::Tag<PendingReadRoots>) {
    static const json::Fields<PendingReadRoots> fields{
        "PendingReadRoots",
        json::field("folders", &PendingReadRoots::folders),
        json::field("photoIds", &PendingReadRoots::photo_ids),
        json::field("missingPhotoIds", &PendingReadRoots::missing_photo_ids),
        json::field("prompted", &PendingReadRoots::prompted),
        json::field("canPrompt", &PendingReadRoots::can_prompt),
    };
    return fields;
}

namespace {

// The names of a path one by one, as path_guard::path_names gives them (no empty and no
// "." names), without building the list.
class Names {
public:
    explicit Names(std::string_view path) : rest_(path) {}
    // The next name; empty at the end.
    std::string_view next() {
        for (;;) {
            while (!rest_.empty() && rest_.front() == '/') rest_.remove_prefix(1);
            if (rest_.empty()) return {};
            const std::size_t slash = rest_.find('/');
            const std::string_view name = rest_.substr(0, slash);
            rest_.remove_prefix(slash == std::string_view::npos ? rest_.size() : slash);
            if (name != ".") return name;
        }
    }

private:
    std::string_view rest_;
};

// path_guard::lies_under, name by name.
bool lies_under(std::string_view path, std::string_view folder) {
    const bool path_absolute = !path.empty() && path.front() == '/';
    const bool folder_absolute = !folder.empty() && folder.front() == '/';
    if (path_absolute != folder_absolute) return false;
    Names path_names(path);
    Names folder_names(folder);
    for (;;) {
        const std::string_view wanted = folder_names.next();
        if (wanted.empty()) return true;
        if (path_names.next() != wanted) return false;
    }
}

// Resolves many photo paths against one copy of the roots as ReadRoots::resolve would, but
// with the work a photo shares with its neighbours done once: the application's folders are
// made canonical once, and each parent folder once, so that a photo that is not a link
// costs one lstat. Any path outside that plain shape (a link, a ".." name, a path that is
// not absolute, an unusual error) goes through ReadRoots::resolve itself.
class WaitingPhotos {
public:
    explicit WaitingPhotos(const ReadRoots& roots) : roots_(roots) {
        const AccessFolders& folders = roots.folders();
        for (const fs::path* folder : {&folders.data, &folders.caches, &folders.config}) {
            if (!folder->empty()) app_folders_.push_back(path_guard::canonical_or_same(*folder).native());
        }
    }

    // Whether the photo at `path` resolves Denied.
    bool denied(const std::string& path) {
        const std::string_view text(path);
        // The plain shape: absolute, ending in a name, no name that starts with a dot (so no
        // "." or ".." name) and no NUL byte.
        if (text.empty() || text.front() != '/' || text.back() == '/' || text.find("/.") != std::string_view::npos ||
            text.find('\0') != std::string_view::npos) {
            return slow(path);
        }
        struct stat info {};
        const bool present = ::lstat(path.c_str(), &info) == 0;
        if (present && S_ISLNK(info.st_mode)) return slow(path);
        if (!present && errno != ENOENT) return slow(path);
        const std::size_t slash = text.rfind('/');
        const Parent& parent = parent_of(slash == 0 ? std::string_view("/") : text.substr(0, slash));
        if (!parent.canonical) return slow(path);
        canonical_.assign(*parent.canonical);
        if (canonical_ != "/") canonical_ += '/';
        canonical_.append(text.substr(slash + 1));
        // A present photo is read at its canonical path; a missing one is judged by the
        // path as given for the application's folders and rebuilt on its folder otherwise.
        if (app_owned(present ? std::string_view(canonical_) : text)) return false;
        return !covered(canonical_);
    }

private:
    struct Parent {
        std::optional<std::string> canonical;  // none when the folder cannot be made canonical
    };

    bool slow(const std::string& path) const { return std::holds_alternative<Denied>(roots_.resolve(path)); }

    bool app_owned(std::string_view path) const {
        return std::any_of(app_folders_.begin(), app_folders_.end(),
                           [&](const std::string& folder) { return lies_under(path, folder); });
    }

    bool covered(std::string_view path) const {
        return std::any_of(roots_.roots().begin(), roots_.roots().end(),
                           [&](const fs::path& root) { return lies_under(path, root.native()); });
    }

    // The photo's folder as its path gives it; photos listed by path come folder by folder.
    const Parent& parent_of(std::string_view folder) {
        if (last_ != nullptr && last_key_ == folder) return *last_;
        auto found = parents_.find(std::string(folder));
        if (found == parents_.end()) {
            Parent parent;
            if (auto canonical = path_guard::canonicalize(folder)) parent.canonical = std::move(*canonical);
            found = parents_.emplace(std::string(folder), std::move(parent)).first;
        }
        last_key_ = found->first;
        last_ = &found->second;
        return *last_;
    }

    const ReadRoots& roots_;
    std::vector<std::string> app_folders_;
    std::unordered_map<std::string, Parent> parents_;
    std::string last_key_;
    const Parent* last_ = nullptr;
    std::string canonical_;  // the photo's canonical path, reused from photo to photo
};

bool is_folder(const std::string& folder) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

bool waits_for_permission(const ReadRoots& roots, std::string_view path) {
    if (!std::holds_alternative<Denied>(roots.resolve(path))) return false;
    const fs::path photo(path);
    return is_folder(path_guard::path_text(photo.has_parent_path() ? photo.parent_path() : photo));
}

PendingReadRoots count_waiting_photos(const ReadRoots& roots, const RootRecord& record,
                                      std::span<const ReadAssetRef> photos) {
    PendingReadRoots pending;
    WaitingPhotos waiting(roots);
    // std::map over std::string orders keys byte by byte; the value says whether the folder is
    // there. Only the folder is looked at: nothing inside it is read.
    std::map<std::string, std::uint64_t> counts;
    std::map<std::string, bool> present;
    // The last waiting photo's folder, for the next photo with the same text before its name.
    std::string last_prefix;
    const std::pair<const std::string, bool>* last_folder = nullptr;
    for (const ReadAssetRef& photo : photos) {
        if (!waiting.denied(photo.absolute_path)) continue;
        const std::string_view text(photo.absolute_path);
        const std::size_t slash = text.rfind('/');
        const bool named = slash != std::string_view::npos && slash + 1 < text.size();
        if (!named || last_folder == nullptr || text.substr(0, slash + 1) != last_prefix) {
            const fs::path path(photo.absolute_path);
            const std::string folder = path_guard::path_text(path.has_parent_path() ? path.parent_path() : path);
            auto [known, added] = present.try_emplace(folder, false);
            if (added) {
                struct stat info {};
                known->second = ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
            }
            last_folder = &*known;
            if (named) last_prefix.assign(text.substr(0, slash + 1));
        }
        const auto& [folder, is_there] = *last_folder;
        if (!named) last_folder = nullptr;
        if (!is_there) {
            pending.missing_photo_ids.push_back(photo.photo_id);
            continue;
        }
        pending.photo_ids.push_back(photo.photo_id);
        ++counts[folder];
    }
    for (const auto& [folder, count] : counts) {
        pending.folders.push_back(PendingFolder{folder, count, !is_protected_root(fs::path(folder), roots.folders())});
    }
    pending.prompted = record.prompted;
    pending.can_prompt = !pending.folders.empty() && !record.prompted;
    return pending;
}

bool all_grantable(const PendingReadRoots& pending, std::span<const std::string> requested) {
    return std::all_of(requested.begin(), requested.end(), [&](const std::string& root) {
        return std::any_of(pending.folders.begin(), pending.folders.end(),
                           [&](const PendingFolder& folder) { return folder.grantable && folder.path == root; });
    });
}

}  // namespace folio_harbor::project_engine::read_roots
