/*
 * Answers requests for cached pictures by turning an address into a file in the thumbnail cache
 * and returning its bytes. Proofs and share previews are only read, while the three photo sizes go
 * through ensure_proxy, which may first apply the colour rule and make the missing picture. A
 * source file is used for that only when the cache's record names it and the granted folders admit
 * it. A process-wide set under a mutex remembers which entries had their colour rule handled.
 */
#include "asset_protocol/album_asset.hpp"

#include <sys/stat.h>

#include <mutex>
#include <set>

#include "image_io/probe.hpp"
#include "platform/fs/read.hpp"

namespace folio_harbor::asset_protocol {
namespace {

namespace fs = std::filesystem;
using image_engine::ThumbnailCache;
using project_engine::read_roots::ActiveReadRoots;

// Cached pictures are at most a few megabytes; proofs and previews stay far below this.
constexpr std::size_t kPictureCap = std::size_t(256) << 20;

// False for any stat failure, a refused folder as well as a missing file; links are followed.
bool present(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::optional<std::string> read_whole(const fs::path& path) {
    auto bytes = platform::fs::read_file(path, {.cap = kPictureCap});
    if (!bytes) return std::nullopt;
    return std::move(*bytes);
}

// The source file of the entry when it exists and the granted folders admit it.
std::optional<fs::path> granted_source(const ThumbnailCache& cache, const ActiveReadRoots& roots,
                                       std::string_view fingerprint) {
    const auto entry = cache.get_metadata(fingerprint);
    if (!entry || !present(entry->last_known_source_path) || !roots.is_allowed(entry->last_known_source_path)) {
        return std::nullopt;
    }
    return fs::path(entry->last_known_source_path);
}

// Meta records whose colour rule is known to be applied in this process.
void refresh_color_rule_once(const ThumbnailCache& cache, const ActiveReadRoots& roots, std::string_view fingerprint) {
    // The lock is held through the refresh, so a second request for the same entry waits and then
    // finds it in the set; requests for other entries wait too.
    static std::mutex mutex;
    static std::set<fs::path> applied;
    const fs::path meta = cache.meta_path(fingerprint);
    std::lock_guard lock(mutex);
    if (applied.contains(meta)) return;
    auto entry = cache.get_metadata(fingerprint);
    if (!entry) return;
    if (entry->color_rule_version != 0) {
        applied.insert(meta);
        return;
    }
    const fs::path source = entry->last_known_source_path;
    // Returning without recording the entry lets a later request try again once the source is back
    // or its folder is granted.
    if (!present(source) || !roots.is_allowed(entry->last_known_source_path)) return;
    (void)cache.refresh_color_rule(fingerprint, *entry, source);
    applied.insert(meta);
}

}  // namespace

AssetResponse error_response(int status, std::string_view text) { return {status, {}, std::string(text)}; }

AssetResponse picture_response(std::string_view content_type, std::string body, std::string_view cache_control) {
    return {200,
            {{"Content-Type", std::string(content_type)}, {"Cache-Control", std::string(cache_control)}},
            std::move(body)};
}

// The closing slash is part of the match, so `/cull` without one falls to the cache family.
Route route_of(std::string_view path) {
    if (path.starts_with("/cull/")) return Route::Cull;
    if (path.starts_with("/turned/")) return Route::Turned;
    if (path.starts_with("/gallery/")) return Route::Gallery;
    return Route::Cache;
}

bool is_hex_key(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        if (!is_hex(c)) return false;
    }
    return true;
}

fs::path ensure_proxy(const ThumbnailCache& cache, const ActiveReadRoots& roots, std::string_view fingerprint,
                      const fs::path& wanted, std::uint32_t edge) {
    refresh_color_rule_once(cache, roots, fingerprint);
    // The outcome of making the picture is not reported; callers learn it by looking for the file.
    if (!present(wanted)) {
        if (const auto source = granted_source(cache, roots, fingerprint)) {
            (void)image_io::generate_proxy_jpeg(*source, wanted, static_cast<std::int32_t>(edge));
        }
    }
    return wanted;
}

AssetResponse handle_album_asset_request(const ThumbnailCache& cache, const ActiveReadRoots& roots,
                                         std::string_view path) {
    while (path.starts_with('/')) path.remove_prefix(1);
    // Exactly one slash must remain: `thumb/ab12` splits into kind and name, while `thumb` and
    // `thumb/a/b` are refused.
    const auto slash = path.find('/');
    if (slash == std::string_view::npos || path.find('/', slash + 1) != std::string_view::npos) {
        return error_response(400, "Invalid album-asset path");
    }
    const std::string_view kind = path.substr(0, slash);
    const std::string_view name = path.substr(slash + 1);

    if (kind == "proof") {
        // The suffix is cut only for the check: `ab12_mask` is checked as `ab12` but read as
        // ab12_mask.png. Allowing just hex digits in the key keeps separators and dots out of the
        // file name.
        const std::string_view key = name.ends_with("_mask") ? name.substr(0, name.size() - 5) : name;
        if (!is_hex_key(key)) return error_response(400, "Proof image not found");
        auto bytes = read_whole(cache.folder() / "proof" / (std::string(name) + ".png"));
        if (!bytes) return error_response(404, "Proof image not found");
        return picture_response("image/png", std::move(*bytes), kImmutable);
    }
    if (kind == "share") {
        if (!is_hex_key(name)) return error_response(400, "Share preview not found");
        auto bytes = read_whole(cache.folder() / "share" / (std::string(name) + ".png"));
        if (!bytes) return error_response(404, "Share preview not found");
        return picture_response("image/png", std::move(*bytes), kImmutable);
    }

    std::string fingerprint;
    // Unlike in the two kinds above, other characters are dropped, not refused: `ab-12` becomes
    // `ab12`. Only a name with no hex digit at all is an error, and that is tested before an
    // unknown kind is.
    for (const char c : name) {
        if (is_hex(c)) fingerprint.push_back(c);
    }
    if (fingerprint.empty()) return error_response(400, "Invalid fingerprint");
    fs::path chosen;
    if (kind == "thumb") {
        chosen =
            ensure_proxy(cache, roots, fingerprint, cache.thumb_360_path(fingerprint), image_engine::kThumbnailEdge);
    } else if (kind == "preview") {
        chosen =
            ensure_proxy(cache, roots, fingerprint, cache.preview_1600_path(fingerprint), image_engine::kPreviewEdge);
        // A smaller picture is sent when this one could not be made. It is not generated here, so
        // it helps only if already cached.
        if (!present(chosen)) chosen = cache.thumb_360_path(fingerprint);
    } else if (kind == "hires") {
        chosen = ensure_proxy(cache, roots, fingerprint, cache.proxy_3200_path(fingerprint), image_engine::kProxyEdge);
        // Steps down one size at a time. The last choice may be missing too; the read below then
        // leads to 404.
        if (!present(chosen)) chosen = cache.preview_1600_path(fingerprint);
        if (!present(chosen)) chosen = cache.thumb_360_path(fingerprint);
    } else {
        return error_response(404, "Unknown asset tier");
    }
    auto bytes = read_whole(chosen);
    if (!bytes) return error_response(404, "Thumbnail not found in cache");
    return picture_response("image/jpeg", std::move(*bytes), kImmutable);
}

}  // namespace folio_harbor::asset_protocol
