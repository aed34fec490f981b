#pragma once

// The culling pictures behind "album-asset://localhost/cull/<name>": the strict grammar of
// the names (G-thumb-I, G-view-I, G-full-I, G-face-I-N), the handler a queue worker runs
// for a request, the scaled preview of a frame, the source of face close-ups, and the
// reasons one face gives on its own.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "asset_protocol/album_asset.hpp"
#include "culling_engine/decide.hpp"
#include "culling_session/files.hpp"
#include "image_io/culling_image.hpp"

namespace folio_harbor::culling_session {
class CullWindowState;
}

namespace folio_harbor::culling_session::media {

using culling_engine::decide::Reason;
using culling_engine::scene::SceneRead;
using culling_engine::signals::FaceSignals;
using culling_engine::thresholds::Thresholds;

enum class NameKind : std::uint8_t { Thumb, View, Full, Face };

struct ParsedName {
    std::uint64_t generation = 0;
    NameKind kind = NameKind::Thumb;
    std::uint64_t frame = 0;
    std::uint64_t face = 0;
    friend bool operator==(const ParsedName&, const ParsedName&) = default;
};

[[nodiscard]] std::optional<ParsedName> parse(std::string_view name);

// The answer to one request path ("/cull/..."), made on the calling thread.
[[nodiscard]] asset_protocol::AssetResponse handle_cull_asset_request(CullWindowState& state, std::string_view path);

struct Oriented {
    image_io::CgImage image;
    std::uint8_t orientation = 1;
};

// The frame at most `max_size` pixels on its long edge, with its EXIF orientation.
[[nodiscard]] std::optional<Oriented> preview(const CullFrame& frame, std::int32_t max_size);
// The frame's preview encoded at quality 0.85; empty when it cannot be made.
[[nodiscard]] std::vector<std::uint8_t> preview_jpeg(const CullFrame& frame, std::int32_t max_size);
// A picture encoded as the frames' previews are; empty when it cannot be.
[[nodiscard]] std::vector<std::uint8_t> picture_jpeg(const image_io::CgImage& image, std::uint8_t orientation);
// The largest picture of the frame to crop faces from.
[[nodiscard]] std::optional<Oriented> closeup_source(const CullFrame& frame);

// The crop rectangle of a face in stored (not upright) coordinates of a picture `width` by
// `height` stored with `orientation`.
[[nodiscard]] image_io::CropRect face_crop(const image_engine::analysis::NormRect& rect, std::uint32_t width,
                                           std::uint32_t height, std::uint8_t orientation);

// The reasons the frame would get with only face `index` (given as `face`) judged.
[[nodiscard]] std::vector<Reason> face_reasons(const FrameSignals& frame, std::size_t index, const FaceSignals& face,
                                               const SceneRead& reading, const Thresholds& t);

}  // namespace folio_harbor::culling_session::media
