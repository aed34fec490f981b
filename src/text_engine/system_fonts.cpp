/*
 * Finds the font files on the computer, groups their faces into families and hands out the bytes
 * of the chosen faces. The folders from font_dirs() go through scan(), and families() keeps that
 * one result for the process; every lookup by id searches it. On first use loaded() reads a
 * family's faces, builds a font system for them and caches the answer under a mutex that at_hand()
 * merely tries to take. Both loading and previews get their bytes through read_face().
 */
#include "text_engine/system_fonts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>

#include <fontconfig/fontconfig.h>

#include "platform/fs/read.hpp"
#include "text/unicode_case.hpp"
#include "text_engine/sfnt.hpp"

namespace folio_harbor::text_engine {

namespace {

namespace fs = std::filesystem;

// One usable face of one file, alive only during scan(). The grouping there holds pointers to
// these records, so their vector must not grow or be reordered once it is sorted.
struct ScannedFace {
    std::string family;
    fs::path path;
    // Empty when the face gives no OS/2 data, which embedding_ok() treats as not permitted.
    std::optional<std::uint16_t> fs_type;
    std::uint32_t face_index = 0;
    std::uint16_t weight = 400;
    bool bold = false;
    bool italic = false;
};

bool is_font_extension(const fs::path& path) {
    const std::string ext = path.extension().string();
    static constexpr std::array<std::string_view, 8> kExtensions{".ttf", ".ttc", ".otf", ".otc",
                                                                 ".TTF", ".TTC", ".OTF", ".OTC"};
    // The spelling must match exactly: ".ttf" and ".TTF" pass, ".Ttf" does not.
    return std::ranges::find(kExtensions, ext) != kExtensions.end();
}

// The font files under a folder, subfolders followed; an unreadable folder gives nothing.
void collect_files(const fs::path& folder, std::vector<fs::path>& out) {
    // font_dirs() can yield empty paths, for instance from "/a::/b".
    if (folder.empty()) return;
    std::error_code ec;
    auto it = fs::recursive_directory_iterator(
        folder, fs::directory_options::follow_directory_symlink | fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // A failed step ends the walk but keeps the files found so far. An error from
        // is_regular_file() only skips that entry, as the next increment resets the code.
        if (ec) break;
        if (it->is_regular_file(ec) && is_font_extension(it->path())) out.push_back(it->path());
    }
}

// Reads the italic angle, a big-endian 16.16 number at bytes 4 to 7, hence the minimum of 8 bytes.
// Only zero or not matters: -12 degrees is stored as FFF40000 and counts as italic.
bool post_italic(std::string_view file, std::uint32_t index) {
    const auto post = sfnt::find_table(file, index, sfnt::tag("post"));
    if (!post || post->size() < 8) return false;
    const auto* p = reinterpret_cast<const std::uint8_t*>(post->data());
    const std::int32_t angle =
        std::int32_t((std::uint32_t(p[4]) << 24) | (std::uint32_t(p[5]) << 16) | (std::uint32_t(p[6]) << 8) | p[7]);
    return angle != 0;
}

void scan_file(const fs::path& path, std::vector<ScannedFace>& out) {
    auto data = platform::fs::read_file(path, {.cap = kMaxFontFileBytes});
    if (!data) return;
    const std::string_view file(*data);
    const std::uint32_t count = sfnt::face_count(file);
    for (std::uint32_t index = 0; index < count; ++index) {
        if (!parses_as_font(file, index)) continue;
        // Variable fonts carry an fvar table and are left out, so each listed face has one fixed
        // weight.
        if (sfnt::find_table(file, index, sfnt::tag("fvar"))) continue;
        // Name 1 is the family name. Faces without one, or with a name starting with a dot, are
        // not listed.
        auto family = sfnt::family_name(file, index, 1);
        if (!family || family->starts_with('.')) continue;
        ScannedFace face{std::move(*family), path, std::nullopt, index};
        if (const auto os2 = sfnt::os2(file, index)) {
            face.weight = os2->weight_class;
            face.bold = (os2->fs_selection & (1u << 5)) != 0;
            // Bit 0 is italic and bit 9 oblique; bit 9 has a meaning only from OS/2 version 4 on,
            // so older tables are not asked for it.
            face.italic = (os2->fs_selection & 1u) != 0 || (os2->version >= 4 && (os2->fs_selection & (1u << 9)) != 0);
            face.fs_type = os2->fs_type;
        }
        face.italic = face.italic || post_italic(file, index);
        out.push_back(std::move(face));
    }
}

// Paths compared component by component.
bool path_less(const fs::path& a, const fs::path& b) {
    // This differs from comparing whole strings: "a/x" sorts before "a-b/x" because the component
    // "a" is shorter than "a-b", while as plain text "-" would sort before "/".
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](const fs::path& x, const fs::path& y) { return x.native() < y.native(); });
}

SystemFaceRef ref_of(const ScannedFace& face) { return {face.path, face.fs_type, face.face_index}; }

bool embedding_ok(const SystemFaceRef& regular, const std::optional<SystemFaceRef>& bold) {
    const auto ok = [](const SystemFaceRef& face) {
        return face.fs_type && sfnt::fs_type_permits_embedding(*face.fs_type);
    };
    return ok(regular) && (!bold || ok(*bold));
}

// Matches the name exactly, including case. The first call may wait for the scan; the pointer
// stays valid because the list never changes afterwards.
const SystemFamily* find_family(std::string_view id) {
    if (!is_system_id(id)) return nullptr;
    const std::string_view name = id.substr(kSystemPrefix.size());
    for (const SystemFamily& family : families())
        if (family.name == name) return &family;
    return nullptr;
}

}  // namespace

std::vector<fs::path> font_dirs() {
    std::vector<fs::path> dirs;
    // A variable that is set but empty still counts as set: it gives one empty path, nothing is
    // scanned and fontconfig is not asked.
    if (const char* value = std::getenv("FOLIOHARBOR_FONT_DIRS")) {
        std::string_view rest(value);
        while (true) {
            const auto colon = rest.find(':');
            dirs.emplace_back(std::string(rest.substr(0, colon)));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
        return dirs;
    }
    // The configuration belongs to the caller, so it is destroyed here, after the folder names
    // have been copied out.
    if (FcConfig* config = FcInitLoadConfig()) {
        if (FcStrList* list = FcConfigGetFontDirs(config)) {
            while (FcChar8* dir = FcStrListNext(list)) dirs.emplace_back(reinterpret_cast<const char*>(dir));
            FcStrListDone(list);
        }
        FcConfigDestroy(config);
    }
    return dirs;
}

std::vector<SystemFamily> scan(const std::vector<fs::path>& folders) {
    std::vector<fs::path> files;
    for (const fs::path& folder : folders) collect_files(folder, files);
    std::vector<ScannedFace> faces;
    for (const fs::path& file : files) scan_file(file, faces);
    // Directory order is arbitrary. Sorting by path and index makes the choices below repeatable,
    // since the earlier face wins a tie.
    std::stable_sort(faces.begin(), faces.end(), [](const ScannedFace& a, const ScannedFace& b) {
        if (path_less(a.path, b.path)) return true;
        if (path_less(b.path, a.path)) return false;
        return a.face_index < b.face_index;
    });
    std::map<std::string, std::vector<const ScannedFace*>> groups;
    for (const ScannedFace& face : faces) groups[face.family].push_back(&face);

    std::vector<SystemFamily> out;
    for (const auto& [name, group] : groups) {
        std::vector<const ScannedFace*> candidates;
        for (const ScannedFace* face : group)
            if (!face->italic) candidates.push_back(face);
        // A family with only italic faces still gets a regular one, picked from those.
        if (candidates.empty()) candidates = group;
        const ScannedFace* regular = nullptr;
        for (const ScannedFace* face : candidates) {
            // Not bold comes before bold, then the weight nearest 400. Weights 300, 400 and 700
            // (bold) give (0,100), (0,0) and (1,300), so 400 wins; 300 and 500 tie and the first
            // stays.
            const auto key = [](const ScannedFace* f) { return std::pair(f->bold, std::abs(int(f->weight) - 400)); };
            if (regular == nullptr || key(face) < key(regular)) regular = face;
        }
        const ScannedFace* bold = nullptr;
        for (const ScannedFace* face : candidates) {
            // A bold face must be heavier than the regular one and either weigh 600 or more or
            // carry the bold flag. Among several the nearest to 700 wins: of 600 and 900, that is
            // 600.
            if (face->weight <= regular->weight || !(face->weight >= 600 || face->bold)) continue;
            if (bold == nullptr || std::abs(int(face->weight) - 700) < std::abs(int(bold->weight) - 700)) bold = face;
        }
        SystemFamily family{name, ref_of(*regular), std::nullopt};
        if (bold != nullptr) family.bold = ref_of(*bold);
        out.push_back(std::move(family));
    }
    std::vector<std::string> lowered;
    // Indices are sorted instead of the families, so each lowered name stays matched to its
    // family. Names differing only in case keep the map's byte order.
    std::vector<std::size_t> order(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        lowered.push_back(text::to_lower_full(out[i].name));
        order[i] = i;
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return lowered[a] < lowered[b]; });
    std::vector<SystemFamily> sorted;
    for (std::size_t i : order) sorted.push_back(std::move(out[i]));
    return sorted;
}

const std::vector<SystemFamily>& families() {
    // Runs once, so fonts installed later and later changes to the environment variable are not
    // seen.
    static const std::vector<SystemFamily> scanned = scan(font_dirs());
    return scanned;
}

std::vector<FontInfo> system_font_info_list() {
    std::vector<FontInfo> list;
    for (const SystemFamily& family : families()) {
        const std::string id = std::string(kSystemPrefix) + family.name;
        // The weights are nominal: 400 and 700 stand for the regular and bold faces whatever their
        // real weights are.
        list.push_back(FontInfo{id, family.name, id, "system",
                                family.bold ? std::vector<std::uint16_t>{400, 700} : std::vector<std::uint16_t>{400},
                                "", embedding_ok(family.regular, family.bold), true});
    }
    return list;
}

std::optional<std::string> read_face(const SystemFaceRef& face) {
    auto data = platform::fs::read_file(face.path, {.cap = kMaxFontFileBytes});
    if (!data) return std::nullopt;
    auto standalone = sfnt::standalone_face(*data, face.face_index);
    // Checked again after extraction, as the file may have changed since the scan.
    if (!standalone || !parses_as_font(*standalone)) return std::nullopt;
    return standalone;
}

namespace {

struct LoadedCache {
    std::mutex mutex;
    // A null value records that the family could not be loaded.
    std::map<std::string, std::unique_ptr<LoadedFamily>, std::less<>> families;
};

LoadedCache& loaded_cache() {
    // Never destroyed: an export still rendering while the process exits may read it.
    static auto& cache = *new LoadedCache();
    return cache;
}

}  // namespace

bool at_hand(std::string_view id) {
    if (!is_system_id(id)) return true;
    LoadedCache& cache = loaded_cache();
    const std::unique_lock lock(cache.mutex, std::try_to_lock);
    // True also for a kept null answer, since loaded() then returns without reading files.
    return lock.owns_lock() && cache.families.contains(id);
}

const LoadedFamily* loaded(std::string_view id) {
    LoadedCache& loaded_families = loaded_cache();
    auto& cache = loaded_families.families;
    // Held through the scan and the file reads, so a family is loaded once even when two callers
    // ask together. The returned pointer outlives the lock because entries are never removed.
    const std::lock_guard lock(loaded_families.mutex);
    if (const auto it = cache.find(id); it != cache.end()) return it->second.get();
    std::unique_ptr<LoadedFamily> answer;
    // An unknown id or an unreadable regular face leaves the answer null; an unreadable bold face
    // only leaves out the bold.
    if (const SystemFamily* family = find_family(id)) {
        if (auto regular = read_face(family->regular)) {
            answer = std::make_unique<LoadedFamily>();
            answer->regular = std::make_shared<const std::string>(std::move(*regular));
            if (family->bold) {
                if (auto bold = read_face(*family->bold))
                    answer->bold = std::make_shared<const std::string>(std::move(*bold));
            }
            std::vector<ExtraFace> extra{{std::string(id), 400, {*answer->regular, answer->regular}}};
            if (answer->bold) extra.push_back({std::string(id), 700, {*answer->bold, answer->bold}});
            answer->font_system = build_font_system(extra);
            answer->embedding_permitted = embedding_ok(family->regular, family->bold);
        }
    }
    // Null is stored too, so a failed load is not tried again in this process.
    return cache.emplace(std::string(id), std::move(answer)).first->second.get();
}

std::optional<std::string> face_bytes_for_webview(std::string_view id, bool bold, bool preview) {
    const SystemFamily* family = find_family(id);
    // Also guarantees that the bold face exists where it is dereferenced below.
    if (family == nullptr || (bold && !family->bold)) return std::nullopt;
    if (!preview) {
        const LoadedFamily* loaded_family = loaded(id);
        if (loaded_family == nullptr) return std::nullopt;
        const auto& bytes = bold ? loaded_family->bold : loaded_family->regular;
        if (!bytes) return std::nullopt;
        return *bytes;
    }
    const SystemFaceRef& face = bold ? *family->bold : family->regular;
    std::error_code ec;
    const auto size = fs::file_size(face.path, ec);
    if (ec) return std::nullopt;
    // A large collection may still hold a small face, so it is read and the extracted size is
    // tested afterwards. A 20 MiB .ttc with a 4 MiB face passes, while a 7 MiB .ttf is refused
    // unread.
    if (size > kPreviewMaxBytes) {
        std::string ext = face.path.extension().string();
        std::ranges::transform(ext, ext.begin(), [](char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        if (ext != ".ttc" && ext != ".otc") return std::nullopt;
    }
    auto standalone = read_face(face);
    if (!standalone || standalone->size() > kPreviewMaxBytes) return std::nullopt;
    return standalone;
}

}  // namespace folio_harbor::text_engine
