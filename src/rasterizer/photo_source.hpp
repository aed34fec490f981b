#pragma once

// Where a render finds its photos: the file of a photo id and the EXIF orientation recorded
// for it. The export's asset index implements it for real renders; tests and the command-line
// renderer pass the in-memory one below. The rasterizer borrows a source for a whole render
// and only reads it.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs/read.hpp"

namespace folio_harbor::rasterizer {

class PhotoSource {
public:
    virtual ~PhotoSource() = default;
    // The photo's absolute path, or none when the id is unknown, waiting for permission,
    // flagged missing, has no path, or its path is not a regular file at the time of the call.
    [[nodiscard]] virtual std::optional<std::filesystem::path> resolved_path(std::string_view photo_id) const = 0;
    // The EXIF orientation 1..8 recorded for the photo; 1 without an entry.
    [[nodiscard]] virtual std::uint16_t exif_orientation(std::string_view photo_id) const = 0;
    // The photo's file opened for reading, `path` being what resolved_path answered; by
    // default that path opened now (links followed). A source that holds its photos'
    // folders opens the file through them instead.
    [[nodiscard]] virtual platform::fs::FsResult<platform::fs::OpenedFile> open_photo(
        std::string_view photo_id, const std::filesystem::path& path) const;
};

// A fixed map of photos, with the file-system check made on each lookup.
class MemoryPhotoSource final : public PhotoSource {
public:
    struct Entry {
        std::optional<std::filesystem::path> path;
        std::uint16_t exif_orientation = 1;
        bool missing = false;
    };

    void add(std::string photo_id, Entry entry) { entries_.insert_or_assign(std::move(photo_id), std::move(entry)); }
    void add(std::string photo_id, std::filesystem::path path, std::uint16_t exif_orientation = 1) {
        add(std::move(photo_id), Entry{std::move(path), exif_orientation, false});
    }

    [[nodiscard]] std::optional<std::filesystem::path> resolved_path(std::string_view photo_id) const override;
    [[nodiscard]] std::uint16_t exif_orientation(std::string_view photo_id) const override;

private:
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace folio_harbor::rasterizer
