#pragma once

// The diagnostics bundle: a handful of small files that describe this machine and session to
// support without personal data (no photos, projects, client or album names, paths, studio
// name, mail addresses or output folders). The caller gathers the input; this builds the
// files in their fixed order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnostics/log.hpp"
#include "diagnostics/zip.hpp"
#include "json/record.hpp"

namespace folio_harbor::diagnostics::bundle {

inline constexpr std::size_t kLogEntries = 50;

struct SystemInfo {
    std::string app_version;
    std::string os_version;  // "unknown" when the system does not say
    std::string arch;
    std::uint32_t cpu_cores = 1;
    double memory_gb = 0;
};

// The fixed list of settings the bundle carries, already in their JSON words.
struct PreferencesDigest {
    std::string language;
    std::string theme;
    std::string units;
    std::uint32_t export_dpi = 0;
    std::uint32_t jpeg_quality = 0;
    std::uint32_t pdf_quality = 0;
    std::uint32_t autosave_seconds = 0;
    std::uint32_t undo_depth = 0;
    std::uint32_t cache_limit_mb = 0;
    std::uint32_t analysis_cache_limit_mb = 0;
    std::uint32_t worker_threads = 0;
    bool canvas_anti_aliasing = false;
    std::string preview_quality;
};

struct CatalogDigest {
    std::string catalog_id;
    std::uint32_t catalog_version = 0;
    std::string publisher;
    std::string trust;  // "bundled", "verified" or "custom"
    std::uint64_t lab_count = 0;
    std::string published_at_iso;
};

// This session's figures as the interface reports them; a missing field is 0.
struct RuntimeStats {
    double rss_memory_mb = 0;
    std::uint64_t cached_thumbnails = 0;
    double thumbnail_cache_mb = 0;
    double analysis_cache_mb = 0;
    std::uint64_t last_scan_ms = 0;
    double photos_per_second = 0;
};

// Every key optional (missing = 0); null, a negative or fractional count is refused.
const json::Fields<RuntimeStats>& json_record(json::Tag<RuntimeStats>);

struct BundleInput {
    SystemInfo system;
    PreferencesDigest preferences;
    std::vector<CatalogDigest> catalogs;
    std::vector<log::LogEntry> log_entries;  // oldest first
    std::optional<RuntimeStats> runtime;
};

// The machine's facts: the version given, the distribution's VERSION_ID from os-release,
// the build's architecture, the online processors and the physical memory.
[[nodiscard]] SystemInfo collect_system_info(std::string_view app_version);
// The same over an os-release text and a memory size in bytes (0 = unknown), for tests.
[[nodiscard]] std::string os_version_of(std::string_view os_release_text);
[[nodiscard]] double memory_gb_of(std::uint64_t bytes);

// The text of "logs.txt": at most the newest 50 entries, oldest first, paths removed and
// each message on one line.
[[nodiscard]] std::string render_logs(const std::vector<log::LogEntry>& entries);
// The number of entries render_logs writes.
[[nodiscard]] std::size_t logged_count(const std::vector<log::LogEntry>& entries);

// README.txt, system.json, preferences.json, lab_catalog.json, logs.txt and, when runtime
// figures were given, runtime.json.
[[nodiscard]] std::vector<zip::ZipFile> build_files(const BundleInput& input);

}  // namespace folio_harbor::diagnostics::bundle
