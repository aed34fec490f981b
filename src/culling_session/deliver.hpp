#pragma once

// The copies a cull output places in its folders: JPEG names free of clashes, delivered
// JPEGs (camera JPEG, the RAW's full-size preview, or the RAW developed), byte copies of
// shoot files, and the check of the chosen folders. Nothing here replaces a file: a copy is
// written beside its target under a temporary name and moved in only while the target is
// still absent (renameat2 RENAME_NOREPLACE, else link and unlink).

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "culling_engine/frames.hpp"
#include "culling_engine/signals.hpp"

namespace folio_harbor::culling_session::deliver {

using culling_engine::signals::CullFrame;

// A chosen folder is held open for a run: every file goes in through its descriptor (openat
// and renameat2 relative to it), so a folder replaced after it was checked, by a link or
// another folder, changes nothing.
using Folder = platform::fs::HeldFolder;

struct JpegName {
    std::string name;
    bool renamed = false;
    friend bool operator==(const JpegName&, const JpegName&) = default;
};

enum class JpegSource { CameraJpeg, EmbeddedPreview, DevelopedRaw };

struct Written {
    std::filesystem::path path;
    JpegSource source = JpegSource::CameraJpeg;
};
struct Copied {
    std::filesystem::path path;
};
struct Existing {};
struct Missing {};
struct DiskFull {};
struct Failed {
    std::string text;
};

using JpegOutcome = std::variant<Written, Existing, Missing, Failed, DiskFull>;
using CopyOutcome = std::variant<Copied, Existing, Failed, DiskFull>;

// One entry per frame: a camera JPEG keeps its name; a RAW-only frame gets stem.jpg, else
// stem_RAW.jpg, stem_RAW2.jpg, ... (compared without case), marked renamed.
[[nodiscard]] std::vector<JpegName> jpeg_names(std::span<const CullFrame> frames);

// "output-folder-is-shoot" or "output-folders-same", compared in canonical form.
[[nodiscard]] std::optional<std::string> check_folders(const std::filesystem::path& shoot,
                                                       std::span<const std::filesystem::path> outputs);

// The last listed embedded preview with a long side of at least 2,400 pixels, 1 byte to
// 128 MiB, with the container's orientation written in; none otherwise.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> embedded_full_size(const std::filesystem::path& raw);

using JpegInput = std::variant<std::filesystem::path, std::span<const std::uint8_t>>;

// The bytes to deliver: re-rendered when a limit below the long edge is given, else the
// source's own bytes (without GPS unless it is kept).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> jpeg_at(const JpegInput& source,
                                                                            std::uint32_t long_edge,
                                                                            std::optional<std::uint32_t> limit,
                                                                            bool keep_gps, double quality);

// The written path is the held folder's entry (Folder::entry).
[[nodiscard]] JpegOutcome deliver_jpeg(const CullFrame& frame, const std::string& name, const Folder& folder,
                                       double quality, std::optional<std::uint32_t> limit, bool keep_gps, bool develop);
// The same into a folder opened for this one file.
[[nodiscard]] JpegOutcome deliver_jpeg(const CullFrame& frame, const std::string& name,
                                       const std::filesystem::path& folder, double quality,
                                       std::optional<std::uint32_t> limit, bool keep_gps, bool develop);

// The source copied into the folder under its own name.
[[nodiscard]] CopyOutcome copy_new(const std::filesystem::path& source, const Folder& folder);
[[nodiscard]] CopyOutcome copy_new(const std::filesystem::path& source, const std::filesystem::path& folder);

// ".<name>.<pid>-<n>.partial" beside the target; n counts every call of the process. A name
// too long for that is cut to fit 255 bytes: ".<cut name>~<16 hex digits>.<pid>-<n>.partial",
// the name cut at a character boundary and the digits from the BLAKE3 hash of the whole name.
[[nodiscard]] std::filesystem::path temporary(const std::filesystem::path& target);

}  // namespace folio_harbor::culling_session::deliver
