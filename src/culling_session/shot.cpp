#include "culling_session/shot.hpp"

#include "platform/fs/read.hpp"

namespace folio_harbor::culling_session::shot {

namespace {

ShotInfo read_file(const std::filesystem::path& path) {
    auto opened = platform::fs::open_regular_file(path, platform::fs::FollowLinks::Yes);
    if (!opened) return {};
    return culling_engine::embedded::shot::read_shot(opened->fd.get());
}

}  // namespace

ShotInfo shot_of(const CullFrame& frame) {
    const std::filesystem::path& primary = frame.raw ? *frame.raw : *frame.jpeg;
    ShotInfo info = read_file(primary);
    if (info == ShotInfo{} && frame.jpeg && frame.jpeg->compare(primary) != 0) {
        ShotInfo other = read_file(*frame.jpeg);
        if (other != ShotInfo{}) return other;
    }
    return info;
}

}  // namespace folio_harbor::culling_session::shot
