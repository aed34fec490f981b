#pragma once

// The recent culling sessions ("recent.json" in the culling data folder): at most 12
// entries, newest opening first, each with the shoot's progress; the list of the shoots
// home with covers, and the deletion of a shoot's files. Every change of the file runs
// under one process mutex.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/record.hpp"

namespace folio_harbor::culling_session::recent {

inline constexpr std::size_t kMaxEntries = 12;

struct Entry {
    std::string key;
    std::string folder;
    std::string folder_name;
    std::uint64_t frames = 0;
    std::uint64_t measured = 0;
    std::uint64_t reviewed = 0;
    std::uint64_t picked = 0;
    std::optional<std::uint64_t> rejected;
    std::optional<std::uint64_t> edit;
    std::optional<std::uint64_t> remaining;
    double review_seconds = 0;
    std::int64_t opened_ms = 0;
    friend bool operator==(const Entry&, const Entry&) = default;
};
const json::Fields<Entry>& json_record(json::Tag<Entry>);

struct RecentFile {
    std::uint32_t version = 0;
    std::vector<Entry> sessions;
};
const json::Fields<RecentFile>& json_record(json::Tag<RecentFile>);

struct ShootCounts {
    std::uint64_t picked = 0;
    std::uint64_t rejected = 0;
    std::uint64_t edit = 0;
    std::uint64_t remaining = 0;
    friend bool operator==(const ShootCounts&, const ShootCounts&) = default;
};

struct RecentCounts {
    std::optional<std::pair<std::uint64_t, double>> review;
    std::optional<ShootCounts> marks;
    std::uint64_t frames = 0;
    std::uint64_t measured = 0;
};

struct RecentSession {
    std::string key;
    std::string folder_name;
    std::uint64_t frames = 0;
    std::uint64_t measured = 0;
    std::uint64_t reviewed = 0;
    std::uint64_t picked = 0;
    std::optional<std::uint64_t> rejected;
    std::optional<std::uint64_t> edit;
    std::optional<std::uint64_t> remaining;
    std::optional<std::int64_t> exported_ms;
    double review_seconds = 0;
    std::int64_t opened_ms = 0;
    bool available = false;
    std::optional<std::string> cover;
};
const json::Fields<RecentSession>& json_record(json::Tag<RecentSession>);

[[nodiscard]] std::filesystem::path recent_path();
[[nodiscard]] std::vector<Entry> read(const std::filesystem::path& path);
[[nodiscard]] std::expected<void, std::string> record(const std::string& key, const std::string& folder,
                                                      const RecentCounts& counts, bool create);
[[nodiscard]] std::expected<void, std::string> record_at(const std::filesystem::path& path, const std::string& key,
                                                         const std::string& folder, const RecentCounts& counts,
                                                         bool create);
[[nodiscard]] std::vector<RecentSession> list_at(const std::filesystem::path& path);
[[nodiscard]] std::expected<void, std::string> forget_at(const std::filesystem::path& path, const std::string& key);
// Removes every entry of the folder whose name begins with the key and a dot. The key must
// be a session key: anything else removes nothing.
[[nodiscard]] std::expected<void, std::string> delete_files(const std::filesystem::path& folder,
                                                            const std::string& key);

}  // namespace folio_harbor::culling_session::recent
