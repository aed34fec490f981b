#pragma once

// The recent-projects list: "recent.json" in the configuration folder, newest first, at most
// 20 entries, each with the card the welcome page shows without opening the project. The
// store keeps nothing in memory; every operation reads the file afresh.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.hpp"
#include "platform/platform_paths.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::project_engine::recent {

inline constexpr std::size_t kMaxRecentProjects = 20;
inline constexpr std::string_view kRecentFileName = "recent.json";
// The English text of "diskName.untitledAlbum".
inline constexpr std::string_view kUntitledAlbumEnglish = "Untitled Album";

struct RecentProjectCard {
    std::optional<std::uint32_t> spread_count;
    std::optional<std::string> cover_url;
    std::optional<std::uint32_t> page_width_mm;
    std::optional<std::uint32_t> page_height_mm;
    friend bool operator==(const RecentProjectCard&, const RecentProjectCard&) = default;
};

struct RecentProject {
    std::string path;  // exactly as given; the entry's identity
    std::string title;
    std::string last_opened_iso;
    std::optional<std::uint32_t> spread_count;
    std::optional<std::string> cover_url;
    std::optional<std::uint32_t> page_width_mm;
    std::optional<std::uint32_t> page_height_mm;
    friend bool operator==(const RecentProject&, const RecentProject&) = default;
};
const json::Fields<RecentProject>& json_record(json::Tag<RecentProject>);

// The file stem of the path's last name (the text before its last dot; a leading dot does
// not count), or none when the path ends in a root or "..".
[[nodiscard]] std::optional<std::string> file_stem_title(std::string_view path);

class RecentProjectsStore {
public:
    // `untitled_title` gives the title of a path without a file name (asked only then).
    explicit RecentProjectsStore(
        std::filesystem::path folder,
        std::function<std::string()> untitled_title = [] { return std::string(kUntitledAlbumEnglish); });
    // The store of the application: the configuration folder of `paths`.
    [[nodiscard]] static RecentProjectsStore for_application(const platform::PlatformPaths& paths);

    [[nodiscard]] std::filesystem::path file() const { return folder_ / kRecentFileName; }

    // All entries in file order; an unreadable or damaged file reads as empty.
    [[nodiscard]] std::vector<RecentProject> read_all() const;
    [[nodiscard]] std::expected<void, storage::StorageError> write_all(const std::vector<RecentProject>& entries) const;
    // At most 20 entries, newest `lastOpenedIso` first (stable for equal times).
    [[nodiscard]] std::vector<RecentProject> list() const;
    // Puts the project first with the current time; card values not given keep those of an
    // earlier entry of the same path.
    [[nodiscard]] std::expected<void, storage::StorageError> add_with_card(std::string_view path,
                                                                           std::string_view title,
                                                                           const RecentProjectCard& card) const;
    // Drops every entry of the path and rewrites the file (also when none was dropped).
    [[nodiscard]] std::expected<void, storage::StorageError> remove(std::string_view path) const;

private:
    std::filesystem::path folder_;
    std::function<std::string()> untitled_title_;
};

}  // namespace folio_harbor::project_engine::recent
