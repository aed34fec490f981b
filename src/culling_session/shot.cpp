/*
 * Reads a frame's exposure data and its upright pixel size from the files on disk. Both lookups
 * follow links and treat a file that cannot be opened as one that tells nothing, so the caller
 * gets an empty result, not an error. Exposure data prefers the RAW, while the size prefers the
 * camera JPEG.
 */
#include "culling_session/shot.hpp"

#include "culling_engine/embedded.hpp"
#include "platform/fs/read.hpp"

namespace folio_harbor::culling_session::shot {

namespace {

ShotInfo read_file(const std::filesystem::path& path) {
    auto opened = platform::fs::open_regular_file(path, platform::fs::FollowLinks::Yes);
    if (!opened) return {};
    return culling_engine::embedded::shot::read_shot(opened->fd.get());
}

namespace emb = culling_engine::embedded;

// The largest picture of the file: a JPEG's own frame, a RAW's biggest embedded JPEG. The
// camera stores them unrotated; orientations 5 to 8 turn the frame a quarter.
std::optional<PixelSize> largest_picture(const std::filesystem::path& path) {
    auto opened = platform::fs::open_regular_file(path, platform::fs::FollowLinks::Yes);
    if (!opened) return std::nullopt;
    const emb::Container container = emb::read_container(opened->fd.get());
    if (container.previews.empty()) return std::nullopt;
    // Taking the last preview relies on the container listing its previews with the biggest at the
    // end.
    const emb::EmbeddedJpeg& big = container.previews.back();
    if (big.width == 0 || big.height == 0) return std::nullopt;
    // A 6000 x 4000 picture with orientation 6 is reported as 4000 x 6000.
    const bool quarter = container.info.orientation >= 5 && container.info.orientation <= 8;
    return quarter ? PixelSize{big.height, big.width} : PixelSize{big.width, big.height};
}

}  // namespace

std::optional<PixelSize> pixel_size_of(const CullFrame& frame) {
    if (const std::filesystem::path* jpeg = frame.camera_jpeg())
        if (auto size = largest_picture(*jpeg)) return size;
    if (frame.raw) return largest_picture(*frame.raw);
    return std::nullopt;
}

ShotInfo shot_of(const CullFrame& frame) {
    // A frame without a RAW must have a JPEG, which is dereferenced unchecked.
    const std::filesystem::path& primary = frame.raw ? *frame.raw : *frame.jpeg;
    ShotInfo info = read_file(primary);
    // The path comparison saves a second read when the JPEG was the primary.
    if (info == ShotInfo{} && frame.jpeg && frame.jpeg->compare(primary) != 0) {
        ShotInfo other = read_file(*frame.jpeg);
        if (other != ShotInfo{}) return other;
    }
    return info;
}

}  // namespace folio_harbor::culling_session::shot
