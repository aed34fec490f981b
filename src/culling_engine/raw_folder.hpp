#pragma once

// The index of a separate folder of RAW files, and the RAW that belongs to a JPEG: first
// by file stem, checked by capture time, camera body and picture shape, otherwise by the
// exact capture instant. Indexing only lists folders; file contents are read by look-ups.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/fs/fs_error.hpp"

namespace folio_harbor::culling_engine::raw_folder {

// What identifies one shot in time.
struct Instant {
    std::optional<std::string> serial;
    std::int64_t capture_ms = 0;  // capture seconds x 1000, rounded half away from zero
    bool has_subseconds = false;

    // From the file's container, else from the system's metadata; none when undated.
    [[nodiscard]] static std::optional<Instant> of(const std::filesystem::path& path);
    // Same time (to the millisecond when both carry sub-seconds, else to the second) and
    // no two different serials.
    [[nodiscard]] bool agrees_with(const Instant& other) const;

    friend bool operator==(const Instant&, const Instant&) = default;
};

struct RawMatch {
    enum class Kind {
        none,
        found,    // the RAW belongs to the frame
        by_stem,  // a RAW of the frame's stem that could not be confirmed
    };
    Kind kind = Kind::none;
    std::filesystem::path path;

    friend bool operator==(const RawMatch&, const RawMatch&) = default;
};

// Adds the RAW files (regular files or links to them) of the folder and of its subfolders
// down to `depth` levels, leaving out folders whose name begins with a dot and never
// following linked folders. An error inside a subfolder only ends that subfolder.
[[nodiscard]] platform::fs::FsResult<void> collect(const std::filesystem::path& folder, unsigned depth,
                                                   std::vector<std::filesystem::path>& paths);

class RawFolder {
public:
    // The folder and five levels below it.
    [[nodiscard]] static platform::fs::FsResult<RawFolder> scan(const std::filesystem::path& folder);

    // May be called from several threads; the instants of all RAWs are read at most once.
    [[nodiscard]] RawMatch look_up(const std::filesystem::path& jpeg) const;

    // In path order.
    [[nodiscard]] const std::vector<std::filesystem::path>& paths() const { return paths_; }

private:
    struct Instants {
        std::once_flag once;
        std::vector<std::optional<Instant>> list;
    };

    const std::vector<std::optional<Instant>>& instants() const;

    std::vector<std::filesystem::path> paths_;
    std::unordered_map<std::string, std::vector<std::size_t>> by_stem_;
    std::unique_ptr<Instants> instants_ = std::make_unique<Instants>();
};

}  // namespace folio_harbor::culling_engine::raw_folder
