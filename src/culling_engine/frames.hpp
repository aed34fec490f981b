#pragma once

// A shoot folder as frames: its RAW and JPEG files grouped by file stem, compared as bytes
// (files whose names differ in letter case or in bytes that are not UTF-8 are two frames),
// a JPEG paired with the RAW of its own stem or else of the one stem that differs only in
// letter case, a pair kept as one frame only when their capture times and picture shapes
// agree, and the capture time of a frame.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "culling_engine/signals.hpp"
#include "image_io/probe.hpp"
#include "platform/fs/fs_error.hpp"
#include "platform/fs/held_folder.hpp"

namespace folio_harbor::culling_engine {

// Lower-cased stem (of its lossy UTF-8 form) to its frame, in the byte order of the
// lower-cased stems, then of the stems; stems that differ only in letter case or in bytes
// that are not UTF-8 share a key and stay separate frames. A frame's name is the lossy
// form of its RAW's stem, else of its JPEG's.
using FolderMap = std::multimap<std::string, signals::CullFrame>;

struct PairProbe {
    std::optional<double> capture_time;  // seconds, as the container reader counts them
    std::optional<double> aspect;        // long side over short side, at least 1
};

// The system's metadata of a file, for files the container reader cannot date or size.
using MetadataReader = image_io::ImageResult<image_io::HeaderProperties> (*)(const std::filesystem::path&);

// The RAW and JPEG files of the folder (regular files, or links to them) as frames; two
// files of one kind and stem (IMG.JPG, IMG.jpg) are two frames, the first in path order
// the one a RAW of that stem pairs with. Fails only when the folder or one of its entries
// cannot be read.
[[nodiscard]] platform::fs::FsResult<FolderMap> list_folder(const std::filesystem::path& folder);
// The frames in stem order; a RAW and JPEG that do not agree become two frames, RAW first.
[[nodiscard]] platform::fs::FsResult<std::vector<signals::CullFrame>> scan_folder(
    const std::filesystem::path& folder, MetadataReader metadata = image_io::read_metadata_properties);
// Capture time and aspect from the file's container, completed from the system's metadata
// when the container leaves either open. Never fails: what cannot be read is absent.
[[nodiscard]] PairProbe pair_probe(const std::filesystem::path& path,
                                   MetadataReader metadata = image_io::read_metadata_properties);
// The capture time in the container of the frame's RAW, else of its JPEG.
[[nodiscard]] std::optional<double> frame_capture_time(const signals::CullFrame& frame);

// The frames with every file inside `folder` reached through the held folder instead;
// files elsewhere (a separate folder of RAW files) keep their paths.
[[nodiscard]] std::vector<signals::CullFrame> through_folder(std::span<const signals::CullFrame> frames,
                                                             const std::filesystem::path& folder,
                                                             const platform::fs::HeldFolder& held);

}  // namespace folio_harbor::culling_engine
