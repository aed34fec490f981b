/*
 * Renders a BundleInput into the in-memory texts of the bundle's files. build_files calls one
 * renderer per generated file: the JSON ones fill a writer that pretty sets up, while render_logs
 * builds plain text line by line. collect_system_info is the part that asks the machine itself,
 * and its result goes in through BundleInput::system. Calls share nothing but constant text and
 * the field table that describes RuntimeStats to the JSON code.
 */
#include "diagnostics/bundle.hpp"

#include <unistd.h>

#include <cmath>

#include "json/write.hpp"
#include "observability/scrub_pii.hpp"
#include "platform/fs/read.hpp"

namespace folio_harbor::diagnostics::bundle {
namespace {

// Fixed text that repeats the file names used in build_files and the count in kLogEntries; neither
// is derived, so a change there has to be made here too.
constexpr std::string_view kReadme =
    "Corvane diagnostics bundle\n"
    "\n"
    "Included:\n"
    "system.json       app version, Linux version, CPU architecture, core count, memory\n"
    "preferences.json  a fixed list of app settings (language, theme, DPI, cache limits)\n"
    "lab_catalog.json  which print-lab catalogs are installed (name, version, trust, lab count)\n"
    "logs.txt          the last 50 warnings/errors from this session, with file paths removed\n"
    "runtime.json      this session's numbers: memory, preview files, last scan time, analysis speed\n"
    "\n"
    "Never included: photos or thumbnails, project files, album/client names, file paths,\n"
    "studio name or logo, the e-mail address, output folders.\n";

constexpr std::string_view kNoEntries = "(no warnings or errors recorded in this session)\n";

// Returns a view into the caller's text, not a copy. "  a b " has first = 2 and last = 4, so three
// characters remain.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n\v\f");
    return text.substr(first, last - first + 1);
}

// A failed read and an empty file both give an empty string, which lets collect_system_info use
// one test for its fallback.
std::string read_small_file(const char* path) {
    auto text = platform::fs::read_file(path, {.cap = 16 * 1024, .past_cap = platform::fs::PastCap::Stop});
    return text ? std::move(*text) : std::string();
}

// The callback has to close each object or array it opens, since nothing is closed for it here.
std::string pretty(const auto& write) {
    std::string out;
    json::TextWriter writer(out, json::TextLayout::pretty);
    write(writer);
    return out;
}

std::string system_json(const SystemInfo& s) {
    return pretty([&](json::Writer& w) {
        w.begin_object();
        // The comma operator runs its operands left to right, so the key is written before its
        // value.
        w.write_key("appVersion"), w.write_string(s.app_version);
        w.write_key("osVersion"), w.write_string(s.os_version);
        w.write_key("arch"), w.write_string(s.arch);
        w.write_key("cpuCores"), w.write_u64(s.cpu_cores);
        w.write_key("memoryGb"), w.write_f64(s.memory_gb);
        w.end_object();
    });
}

// A setting reaches the file only by being named here; a new member of PreferencesDigest stays out
// of the bundle until a line is added.
std::string preferences_json(const PreferencesDigest& p) {
    return pretty([&](json::Writer& w) {
        w.begin_object();
        w.write_key("language"), w.write_string(p.language);
        w.write_key("theme"), w.write_string(p.theme);
        w.write_key("units"), w.write_string(p.units);
        w.write_key("exportDpi"), w.write_u64(p.export_dpi);
        w.write_key("jpegQuality"), w.write_u64(p.jpeg_quality);
        w.write_key("pdfQuality"), w.write_u64(p.pdf_quality);
        w.write_key("autosaveSeconds"), w.write_u64(p.autosave_seconds);
        w.write_key("undoDepth"), w.write_u64(p.undo_depth);
        w.write_key("cacheLimitMb"), w.write_u64(p.cache_limit_mb);
        w.write_key("analysisCacheLimitMb"), w.write_u64(p.analysis_cache_limit_mb);
        w.write_key("workerThreads"), w.write_u64(p.worker_threads);
        w.write_key("canvasAntiAliasing"), w.write_bool(p.canvas_anti_aliasing);
        w.write_key("previewQuality"), w.write_string(p.preview_quality);
        w.end_object();
    });
}

// Keeps the order of the input; with no catalogs the result is an empty array, not an empty file.
std::string catalogs_json(const std::vector<CatalogDigest>& catalogs) {
    return pretty([&](json::Writer& w) {
        w.begin_array();
        for (const auto& c : catalogs) {
            w.begin_object();
            w.write_key("catalogId"), w.write_string(c.catalog_id);
            w.write_key("catalogVersion"), w.write_u64(c.catalog_version);
            w.write_key("publisher"), w.write_string(c.publisher);
            w.write_key("trust"), w.write_string(c.trust);
            w.write_key("labCount"), w.write_u64(c.lab_count);
            w.write_key("publishedAtIso"), w.write_string(c.published_at_iso);
            w.end_object();
        }
        w.end_array();
    });
}

// These keys are spelled out again in json_record below, so a renamed key has to change in both
// places.
std::string runtime_json(const RuntimeStats& r) {
    return pretty([&](json::Writer& w) {
        w.begin_object();
        w.write_key("rssMemoryMb"), w.write_f64(r.rss_memory_mb);
        w.write_key("cachedThumbnails"), w.write_u64(r.cached_thumbnails);
        w.write_key("thumbnailCacheMb"), w.write_f64(r.thumbnail_cache_mb);
        w.write_key("analysisCacheMb"), w.write_f64(r.analysis_cache_mb);
        w.write_key("lastScanMs"), w.write_u64(r.last_scan_ms);
        w.write_key("photosPerSecond"), w.write_f64(r.photos_per_second);
        w.end_object();
    });
}

}  // namespace

const json::Fields<RuntimeStats>& json_record(json::Tag<RuntimeStats>) {
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid.
    static const json::Fields<RuntimeStats> fields{
        "RuntimeStats",
        json::field_with_default("rssMemoryMb", &RuntimeStats::rss_memory_mb, 0.0),
        json::field_with_default("cachedThumbnails", &RuntimeStats::cached_thumbnails, std::uint64_t{0}),
        json::field_with_default("thumbnailCacheMb", &RuntimeStats::thumbnail_cache_mb, 0.0),
        json::field_with_default("analysisCacheMb", &RuntimeStats::analysis_cache_mb, 0.0),
        json::field_with_default("lastScanMs", &RuntimeStats::last_scan_ms, std::uint64_t{0}),
        json::field_with_default("photosPerSecond", &RuntimeStats::photos_per_second, 0.0),
    };
    return fields;
}

// Takes the first non-empty VERSION_ID. For VERSION_ID="24.04" the 11-character prefix is cut,
// then the matching quotes, leaving 24.04.
std::string os_version_of(std::string_view text) {
    while (!text.empty()) {
        const auto end = text.find('\n');
        auto line = trim(text.substr(0, end));
        // Moves on before the line is tested; otherwise the continue below would examine the same
        // line for ever. A last line without a newline leaves the text empty and ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.starts_with("VERSION_ID=")) continue;
        auto value = trim(line.substr(11));
        // The size test keeps a lone quote character from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
            value = trim(value.substr(1, value.size() - 2));
        }
        // An empty value does not end the search; a later VERSION_ID line may still supply one.
        if (!value.empty()) return std::string(value);
    }
    return "unknown";
}

double memory_gb_of(std::uint64_t bytes) {
    // The divisor is 2^30. For example, 33500000000 bytes give about 31.199, which rounds to 31.2.
    const double gb = static_cast<double>(bytes) / 1073741824.0;
    return std::round(gb * 10.0) / 10.0;  // one decimal, halves away from zero
}

SystemInfo collect_system_info(std::string_view app_version) {
    SystemInfo info;
    info.app_version = std::string(app_version);
    auto os_release = read_small_file("/etc/os-release");
    // The second path is tried only when the first gave no text; if both are empty, os_version_of
    // returns "unknown".
    if (os_release.empty()) os_release = read_small_file("/usr/lib/os-release");
    info.os_version = os_version_of(os_release);
#if defined(__x86_64__)
    info.arch = "x86_64";
#elif defined(__aarch64__)
    info.arch = "aarch64";
#else
    info.arch = "unknown";
#endif
    const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, which must not reach the unsigned cast; the count falls back
    // to 1.
    info.cpu_cores = cores > 0 ? static_cast<std::uint32_t>(cores) : 1;
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page_size = ::sysconf(_SC_PAGESIZE);
    // Both values are checked before the casts, and widened before multiplying so that the product
    // is computed in 64 bits. A failed query gives 0.0, the value for unknown memory.
    info.memory_gb = pages > 0 && page_size > 0
                         ? memory_gb_of(static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page_size))
                         : 0.0;
    return info;
}

std::size_t logged_count(const std::vector<log::LogEntry>& entries) { return std::min(entries.size(), kLogEntries); }

std::string render_logs(const std::vector<log::LogEntry>& entries) {
    const std::size_t count = logged_count(entries);
    if (count == 0) return std::string(kNoEntries);
    std::string out;
    // With 200 entries, count is 50 and the loop starts at index 150. The subtraction cannot wrap,
    // because logged_count never exceeds the size.
    for (std::size_t i = entries.size() - count; i < entries.size(); ++i) {
        const auto& e = entries[i];
        auto message = observability::scrub_pii(e.message);
        for (auto& c : message) {
            // Each break becomes one space, so "a\r\nb" gets two and the message keeps its length.
            if (c == '\r' || c == '\n') c = ' ';
        }
        // A line is the time followed by, for example, Warn [scan] slow disk.
        out += e.time;
        out += ' ';
        out += log::level_title(e.level);
        out += " [";
        out += observability::scrub_pii(e.source);
        out += "] ";
        out += message;
        out += '\n';
    }
    return out;
}

std::vector<zip::ZipFile> build_files(const BundleInput& input) {
    std::vector<zip::ZipFile> files;
    files.push_back({"README.txt", std::string(kReadme)});
    files.push_back({"system.json", system_json(input.system)});
    files.push_back({"preferences.json", preferences_json(input.preferences)});
    files.push_back({"lab_catalog.json", catalogs_json(input.catalogs)});
    files.push_back({"logs.txt", render_logs(input.log_entries)});
    // Presence alone decides: figures that are all zero still produce the file.
    if (input.runtime) files.push_back({"runtime.json", runtime_json(*input.runtime)});
    return files;
}

}  // namespace folio_harbor::diagnostics::bundle
