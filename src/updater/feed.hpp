#pragma once

// The update feed: the manifest {"version","notes","url","signature"} fetched over https (plain
// http only on this computer's loopback addresses), the version rules, and the package's
// download into a 0600 file with a cap, progress records, a cancel flag and a stall limit.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "json/record.hpp"
#include "updater/update_error.hpp"

namespace folio_harbor::updater {

inline constexpr std::size_t kMaxManifestBytes = 64 * 1024;
inline constexpr std::uint64_t kMaxPackageBytes = 512ull * 1024 * 1024;
inline constexpr std::string_view kTrustedCommentPrefix = "corvane-update ";

struct Manifest {
    std::string version;
    std::optional<std::string> notes;
    std::string url;
    std::string signature;  // the ".minisig" file's text
};
const json::Fields<Manifest>& json_record(json::Tag<Manifest>);

struct DownloadProgress {
    std::uint64_t downloaded = 0;
    std::optional<std::uint64_t> total;
};
const json::Fields<DownloadProgress>& json_record(json::Tag<DownloadProgress>);

// Dotted numeric versions ("0.9.3"): one to four parts of at most nine digits each. Nothing
// else is a version, so a version is always safe as a folder name.
[[nodiscard]] bool is_version(std::string_view text);
// a < b for two versions; parts missing at the end count as 0.
[[nodiscard]] bool version_less(std::string_view a, std::string_view b);

// Whether an address may be fetched: https, or http on 127.0.0.1, [::1] or localhost.
[[nodiscard]] bool address_allowed(std::string_view address);

// The manifest at the address, read with a time limit and the size cap, strictly.
// A check_failed error on any failure.
[[nodiscard]] std::expected<Manifest, UpdateError> fetch_manifest(const std::string& address,
                                                                  std::chrono::milliseconds time_limit);

struct DownloadOptions {
    std::uint64_t cap = kMaxPackageBytes;
    // No byte for this long fails the download.
    std::chrono::milliseconds stall_limit{60'000};
    // Fewer than `min_window_bytes` in one window of `rate_window` fails it too.
    std::chrono::milliseconds rate_window{60'000};
    std::uint64_t min_window_bytes = 60 * 1024;  // 1 KiB/s
    // The whole download, however steady.
    std::chrono::milliseconds overall_limit{2 * 60 * 60 * 1000};
    std::chrono::milliseconds tick{50};
};

using ProgressSink = std::function<void(const DownloadProgress&)>;

// Streams the package at `address` into a new 0600 file in `folder` (made 0700 when missing)
// and returns its path. On any failure the file is removed and the error is download_cancelled,
// download_stalled (no data or too little in a window, or not finished within the overall
// limit) or install_failed. `cancel` is looked at every tick.
[[nodiscard]] std::expected<std::filesystem::path, UpdateError> download_package(const std::string& address,
                                                                                 const std::filesystem::path& folder,
                                                                                 const ProgressSink& progress,
                                                                                 const std::atomic<bool>& cancel,
                                                                                 const DownloadOptions& options = {});

}  // namespace folio_harbor::updater
