#pragma once

// The album-asset picture scheme: which family an address belongs to, and the answers of the
// cache family (thumbnails, previews, full-size proxies, soft proofs and share previews).
// Nothing is served straight from a granted folder: a missing cached picture is made from
// the photo's source file only when the granted folders admit that file.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "image_engine/thumbnail_cache.hpp"
#include "project_engine/active_read_roots.hpp"

namespace folio_harbor::asset_protocol {

inline constexpr std::string_view kImmutable = "public, max-age=31536000, immutable";
inline constexpr std::string_view kNoStore = "no-store";

// A picture answer carries exactly Content-Type and Cache-Control; an error answer no
// headers, only its status and a short text.
struct AssetResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    friend bool operator==(const AssetResponse&, const AssetResponse&) = default;
};

[[nodiscard]] AssetResponse error_response(int status, std::string_view text);
[[nodiscard]] AssetResponse picture_response(std::string_view content_type, std::string body,
                                             std::string_view cache_control);

enum class Route { Cull, Turned, Gallery, Cache };
// By the path's first bytes: "/cull/", "/turned/", "/gallery/", anything else.
[[nodiscard]] Route route_of(std::string_view path);

// Makes the wanted cached picture (long edge at most `edge`) from the photo's source file
// when it is missing and the granted folders admit the source; before that applies the
// untagged Adobe RGB rule once per process and entry. Returns `wanted` either way.
std::filesystem::path ensure_proxy(const image_engine::ThumbnailCache& cache,
                                   const project_engine::read_roots::ActiveReadRoots& roots,
                                   std::string_view fingerprint, const std::filesystem::path& wanted,
                                   std::uint32_t edge);

// The answer of a cache-family address ("/thumb/K", "/preview/K", "/hires/K", "/proof/KEY",
// "/proof/KEY_mask", "/share/KEY"); the query is not looked at.
[[nodiscard]] AssetResponse handle_album_asset_request(const image_engine::ThumbnailCache& cache,
                                                       const project_engine::read_roots::ActiveReadRoots& roots,
                                                       std::string_view path);

// Whether every character is a hexadecimal digit (and there is at least one).
[[nodiscard]] bool is_hex_key(std::string_view text);

}  // namespace folio_harbor::asset_protocol
