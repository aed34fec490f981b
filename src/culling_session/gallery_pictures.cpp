/*
 * Ties the photo items of a gallery record to pictures and answers requests for them with JPEG
 * bytes. A request is checked, its gallery's map of item to source is taken from a short in-memory
 * list or built by load, and the source found is rendered. build first looks for views already
 * cached on disk, using the identities in the session's signals file, and turns to the shoot
 * folder only for the items left over. The lists of parsed signals files and of built galleries
 * are shared between requests, each under its own mutex.
 */
#include "culling_session/gallery_pictures.hpp"

#include <array>
#include <condition_variable>
#include <list>
#include <mutex>
#include <set>

#include "culling_engine/frames.hpp"
#include "culling_session/culling_window.hpp"
#include "culling_session/files.hpp"
#include "culling_session/media.hpp"
#include "gallery/store.hpp"
#include "json/parse.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/platform_paths.hpp"

namespace folio_harbor::culling_session::gallery_pictures {

namespace fs = std::filesystem;
namespace ap = asset_protocol;
using culling_engine::signals::CullFrame;

std::string_view status_name(Status status) {
    switch (status) {
        case Status::NoShoot: return "noShoot";
        case Status::FolderMissing: return "folderMissing";
        case Status::RecordGone: return "recordGone";
        case Status::FolderUnreadable: return "folderUnreadable";
        case Status::FramesMissing: return "framesMissing";
    }
    return "framesMissing";
}

bool is_gallery_id(std::string_view id) {
    if (id.size() != 26) return false;
    for (const char c : id)
        if (!((c >= 'a' && c <= 'z') || (c >= '2' && c <= '7'))) return false;
    return true;
}

namespace {

// One number bounds three things: the parsed signals files kept, the built galleries kept and the
// renders running at once.
constexpr std::size_t kKept = 4;
constexpr std::int32_t kSmall = 480;
constexpr std::int32_t kLarge = 1616;

// Folds ASCII letters only, so "É" and "é" stay different keys.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string stem_of(std::string_view name) { return fs::path(std::string(name)).stem().string(); }

// The entry whose stem equals `stem` byte for byte, else the one entry whose stem differs
// from it only in letter case; none when there is neither or more than one of the latter.
// `entries` is keyed by the lower-cased stem; `stem_at` gives an entry's own stem.
template <typename Map, typename StemAt>
const typename Map::mapped_type* matching(const Map& entries, const std::string& stem, StemAt stem_at) {
    // With entries "IMG_1" and "img_1", asking for "img_1" returns the second, while "Img_1" meets
    // two candidates and returns null rather than a guess. The pointer leads into `entries`, so it
    // is good only while that map lives.
    const auto [from, to] = entries.equal_range(lower(stem));
    const typename Map::mapped_type* folded = nullptr;
    std::size_t candidates = 0;
    for (auto it = from; it != to; ++it) {
        if (stem_at(it->second) == stem) return &it->second;
        folded = &it->second;
        ++candidates;
    }
    return candidates == 1 ? folded : nullptr;
}

fs::path galleries_folder() { return platform::PlatformPaths::from_environment().app_data_dir() / "galleries"; }

using IdentityMap = std::multimap<std::string, FrameIdentity>;

struct ReadMap {
    fs::path path;
    std::uint64_t size = 0;
    fs::file_time_type modified;
    std::shared_ptr<const IdentityMap> map;
};

// The frame identities of a signals file, parsed once per version of the file.
std::shared_ptr<const IdentityMap> identities(const fs::path& signals) {
    static std::mutex mutex;
    static std::list<ReadMap> read;
    std::error_code error;
    const std::uint64_t size = fs::file_size(signals, error);
    // The empty map is not kept, so a signals file that appears later is read on the next call.
    if (error) return std::make_shared<IdentityMap>();
    const auto modified = fs::last_write_time(signals, error);
    {
        // The lock is released before the file is parsed, so a long parse holds up no other
        // caller. Two callers may parse the same file at once; the later one then replaces the
        // earlier entry.
        std::lock_guard lock(mutex);
        for (const ReadMap& entry : read)
            if (entry.path == signals && entry.size == size && entry.modified == modified) return entry.map;
    }
    // Takes three keys from each entry and does not look at the file's version. An entry that
    // lacks one, or holds another type there, is skipped; text that does not parse leaves the map
    // empty.
    auto map = std::make_shared<IdentityMap>();
    if (auto text = read_capped(signals, kLargeFileCap))
        if (auto parsed = json::parse(*text); parsed && parsed->as_object())
            if (const auto* list = parsed->as_object()->find("signals"); list && list->as_array())
                for (const auto& entry : *list->as_array()) {
                    const auto* object = entry.as_object();
                    if (!object) continue;
                    const auto* name = object->find("name");
                    const auto* bytes = object->find("size");
                    const auto* ms = object->find("modifiedMs");
                    if (!name || !name->as_string() || !bytes || !bytes->as_i64() || !ms || !ms->as_i64()) continue;
                    FrameIdentity identity{*name->as_string(), static_cast<std::uint64_t>(*bytes->as_i64()),
                                           *ms->as_i64()};
                    const std::string key = lower(stem_of(identity.name));
                    map->emplace(key, std::move(identity));
                }
    std::lock_guard lock(mutex);
    // Drops the older version of this path first, so a path has one entry. New entries go to the
    // front and a hit does not move its entry, so the one parsed longest ago leaves first.
    read.remove_if([&](const ReadMap& entry) { return entry.path == signals; });
    read.push_front({signals, size, modified, map});
    while (read.size() > kKept) read.pop_back();
    return map;
}

// `folder` must already be canonical, as the comparison is with a resolved parent. A link in the
// folder that leads to a file elsewhere, or in a subfolder, gives false, and so does a file that
// cannot be resolved.
bool inside(const fs::path& file, const fs::path& folder) {
    std::error_code error;
    const fs::path resolved = fs::canonical(file, error);
    return !error && resolved.parent_path() == folder;
}

std::mutex& known_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::list<std::pair<std::string, std::shared_ptr<const Pictures>>>& known() {
    static std::list<std::pair<std::string, std::shared_ptr<const Pictures>>> list;
    return list;
}

// At most four pictures are rendered at once.
class Gate {
public:
    void enter() {
        std::unique_lock lock(mutex_);
        // The predicate is checked again after each wake, so a spurious wake or a slot taken
        // meanwhile just waits on.
        free_.wait(lock, [&] { return running_ < kKept; });
        ++running_;
    }
    void leave() {
        {
            std::lock_guard lock(mutex_);
            --running_;
        }
        free_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable free_;
    std::size_t running_ = 0;
};

// Only a picture may be cached, for an hour; failures are marked no-store so that a later request
// asks again.
ap::AssetResponse respond(int status, std::string body) {
    if (status == 200) return ap::picture_response("image/jpeg", std::move(body), "max-age=3600");
    ap::AssetResponse response;
    response.status = status;
    response.headers = {{"Cache-Control", "no-store"}};
    response.body = std::move(body);
    return response;
}

// An empty result means no picture could be made. A path source is a cached view: the large form
// passes its bytes on unchanged once they start with the JPEG marker FF D8, and the small form is
// made from it as from a frame with that one file. A frame source is rendered from the shoot's own
// files.
std::vector<std::uint8_t> render(const Pictures& pictures, const Source& source, bool large,
                                 const views::Views& views) {
    if (const auto* file = std::get_if<fs::path>(&source)) {
        if (large) {
            auto read = platform::fs::read_file(*file, {.cap = kSmallFileCap * 8});
            if (!read || read->size() < 2 || static_cast<unsigned char>((*read)[0]) != 0xFF ||
                static_cast<unsigned char>((*read)[1]) != 0xD8)
                return {};
            return std::vector<std::uint8_t>(read->begin(), read->end());
        }
        return media::preview_jpeg(CullFrame{file->stem().string(), std::nullopt, *file}, kSmall);
    }
    const CullFrame& frame = std::get<CullFrame>(source);
    if (!large) return media::preview_jpeg(frame, kSmall);
    // Taken once, so that the lookup and the store below use the same identity even if the file
    // changes during the render.
    const FrameIdentity id = identity(frame);
    if (auto cached = views::read(views, pictures.key, id)) return std::move(*cached);
    auto made = media::preview_jpeg(frame, kLarge);
    // An empty render is not stored, so the next request tries again.
    if (!made.empty()) views::write(views, pictures.key, id, made);
    return made;
}

}  // namespace

Pictures build(const gallery::GalleryRecord& record, const fs::path& culling_folder, const views::Views& views) {
    Pictures pictures;
    std::vector<std::pair<std::string, std::string>> items;
    // Filled before any return, so `ids` lists the photo items even when none of them gets a
    // source.
    for (const auto& item : record.items)
        if (item.kind == gallery::wire::ItemKind::photo && item.stem) {
            items.emplace_back(item.id, *item.stem);
            pictures.ids.push_back(item.id);
        }
    // The key becomes part of file names below, so it must have the session key form before it is
    // used.
    if (!record.shoot_key || !is_session_key(*record.shoot_key)) {
        pictures.status = Status::NoShoot;
        return pictures;
    }
    pictures.key = *record.shoot_key;
    const fs::path signals = culling_folder / (pictures.key + ".signals.json");
    const fs::path marks = culling_folder / (pictures.key + ".marks.json");
    const auto map = identities(signals);
    std::vector<std::pair<std::string, std::string>> waiting;
    // This pass does not touch the shoot folder: the identity recorded in the signals file is
    // enough to find a cached view, so those pictures still show when the folder is away.
    for (const auto& [id, stem] : items) {
        if (const FrameIdentity* found =
                matching(*map, stem, [](const FrameIdentity& identity) { return stem_of(identity.name); }))
            if (auto view = views::path(views, pictures.key, *found)) {
                std::error_code error;
                if (fs::is_regular_file(*view, error)) {
                    pictures.sources.emplace(id, *view);
                    continue;
                }
            }
        waiting.emplace_back(id, stem);
    }
    if (waiting.empty()) return pictures;
    std::error_code error;
    if (!record.shoot || !fs::is_directory(*record.shoot, error)) {
        // A remaining signals or marks file shows that the session is still known and only its
        // folder is gone. Sources found in the first pass stay in the result beside the status.
        pictures.status =
            fs::exists(signals, error) || fs::exists(marks, error) ? Status::FolderMissing : Status::RecordGone;
        return pictures;
    }
    const auto checked = path_guard::ensure_allowed_read_directory(*record.shoot);
    // Resolved so that inside() can compare parents. A refused folder is never listed and ends as
    // FolderUnreadable, like one that fails to list.
    const fs::path folder = checked ? fs::canonical(*record.shoot, error) : fs::path();
    auto listing = checked && !error ? culling_engine::list_folder(folder)
                                     : platform::fs::FsResult<culling_engine::FolderMap>(
                                           std::unexpected(platform::fs::FsError::other("refused")));
    if (!listing) {
        pictures.status = Status::FolderUnreadable;
        return pictures;
    }
    bool missing = false;
    for (const auto& [id, stem] : waiting) {
        const CullFrame* found = matching(*listing, stem, [](const CullFrame& frame) { return frame.name; });
        if (!found) {
            missing = true;
            continue;
        }
        const CullFrame& frame = *found;
        // Only files that lie directly in the shoot folder, whatever links point at.
        if ((frame.raw && !inside(*frame.raw, folder)) || (frame.jpeg && !inside(*frame.jpeg, folder))) {
            missing = true;
            continue;
        }
        // Looked up again with the identity of the file as it is now, which may differ from the
        // recorded one that found no view above.
        if (auto view = views::path(views, pictures.key, identity(frame)); view && fs::is_regular_file(*view, error)) {
            pictures.sources.emplace(id, *view);
        } else {
            pictures.sources.emplace(id, frame);
        }
    }
    if (missing) pictures.status = Status::FramesMissing;
    return pictures;
}

std::shared_ptr<const Pictures> load(std::string_view id, const views::Views& views) {
    auto record = gallery::Store::read_file(galleries_folder(), id);
    if (!record) return nullptr;
    // Built before the lock is taken, so reading a slow folder does not block requests for other
    // galleries. Callers share ownership, so a result stays valid after it drops off the list.
    auto pictures = std::make_shared<const Pictures>(build(*record, culling_dir(), views));
    std::lock_guard lock(known_mutex());
    known().remove_if([&](const auto& entry) { return entry.first == id; });
    known().emplace_front(std::string(id), pictures);
    while (known().size() > kKept) known().pop_back();
    return pictures;
}

ap::AssetResponse handle_gallery_asset_request(std::string_view path, const views::Views& views) {
    if (path.empty()) path = "/";
    constexpr std::string_view kPrefix = "/gallery/";
    if (!path.starts_with(kPrefix)) return respond(400, "Invalid gallery picture");
    std::string_view rest = path.substr(kPrefix.size());
    bool large = false;
    // The suffix goes before the split: "G/P/view" becomes "G/P", otherwise the picture id would
    // be "P/view" and be refused.
    if (rest.ends_with("/view")) {
        large = true;
        rest.remove_suffix(5);
    }
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return respond(400, "Invalid gallery picture");
    const std::string_view gallery_id = rest.substr(0, slash);
    const std::string_view picture_id = rest.substr(slash + 1);
    // This also refuses further slashes, since everything after the first one counts as the
    // picture id and "/" is not an allowed character.
    if (!is_gallery_id(gallery_id) || !is_gallery_id(picture_id)) return respond(400, "Invalid gallery picture");
    auto record_path = gallery::Store::path(galleries_folder(), gallery_id);
    std::error_code error;
    // Checked on each request, even for a gallery in the list, so its pictures stop being served
    // once the record file is gone.
    if (!record_path || !fs::is_regular_file(*record_path, error)) return respond(404, "");
    std::shared_ptr<const Pictures> pictures;
    {
        std::lock_guard lock(known_mutex());
        for (const auto& [id, entry] : known())
            if (id == gallery_id) pictures = entry;
    }
    if (!pictures) pictures = load(gallery_id, views);
    if (!pictures) return respond(404, "");
    const auto source = pictures->sources.find(std::string(picture_id));
    if (source == pictures->sources.end()) return respond(404, "");
    // One gate for all requests; lookups stay outside it, so only rendering waits for a slot.
    static Gate gate;
    gate.enter();
    const auto jpeg = render(*pictures, source->second, large, views);
    gate.leave();
    if (jpeg.empty()) return respond(422, "");
    return respond(200, std::string(jpeg.begin(), jpeg.end()));
}

}  // namespace folio_harbor::culling_session::gallery_pictures
